// The budgeted rebuild of the level-of-detail thresholds and the per-frame
// terrain upkeep.
#include "terrain_fixture.h"
#include "core/settings.h"

#include <cmath>
#include <cstring>

namespace {

terrain_ptr bumpy_terrain(int order = 6)
{
    test_random rnd(11);
    return make_terrain(order, 2.0f, [&](int i, int j) {
        return 10.0f * std::sin(i * 0.07f) * std::cos(j * 0.05f) + rnd.uniform(0.0f, 0.5f);
    });
}

std::vector<float> thresholds(const terrain* t)
{
    return std::vector<float>(t->lod_thresholds, t->lod_thresholds + terrain_node_count(t->order));
}

// Runs a whole pass with the given budget per call and returns the calls used.
int run_pass(terrain* t, int budget)
{
    ++t->change_count;
    int calls = 0;
    do {
        terrain_rebuild_lod(t, budget);
        ++calls;
    } while (t->rebuild_state != t->change_count);
    return calls;
}

TEST(TerrainRebuild, BudgetsGiveTheSameThresholdsAsOnePass)
{
    terrain_ptr t = bumpy_terrain();
    ASSERT_EQ(t->rebuild_state, 1);
    std::vector<float> once = thresholds(t.get());
    int previous_calls = 0;
    for (int budget : {8000, 7, 1}) {
        int calls = run_pass(t.get(), budget);
        // A call always measures at least one row, so 7 and 1 take as many.
        EXPECT_GE(calls, previous_calls) << budget;
        if (budget == 7) {
            EXPECT_GT(calls, previous_calls * 100);
        }
        previous_calls = calls;
        std::vector<float> got = thresholds(t.get());
        ASSERT_EQ(got.size(), once.size());
        EXPECT_EQ(memcmp(got.data(), once.data(), got.size() * sizeof(float)), 0) << "budget " << budget;
        EXPECT_EQ(t->rebuild_level, t->order);
        EXPECT_EQ(t->rebuild_row, 0);
        EXPECT_EQ(t->rebuild_col, 0);
        EXPECT_EQ(t->error_row, 0);
    }
}

TEST(TerrainRebuild, ANodeIsNeverBelowItsChildren)
{
    terrain_ptr t = bumpy_terrain();
    for (int k = 0; k < t->order; ++k)
        for (int r = 0; r < (1 << k); ++r)
            for (int c = 0; c < (1 << k); ++c) {
                float own = t->lod_thresholds[terrain_node_index(k, r, c)];
                for (int d = 0; d < 4; ++d)
                    EXPECT_GE(own, t->lod_thresholds[terrain_node_index(k + 1, 2 * r + (d >> 1), 2 * c + (d & 1))]);
            }
}

TEST(TerrainRebuild, FlatFieldFinestLevelIsHalfTheDiagonalSquared)
{
    terrain_ptr t = make_terrain(6, 3.0f, [](int, int) { return 4.0f; });
    float half = (float)((double)t->extent * std::sqrt(0.5)) * std::ldexp(1.0f, -t->order);
    int n = t->order;
    for (int r = 0; r < (1 << n); ++r)
        for (int c = 0; c < (1 << n); ++c)
            ASSERT_EQ(t->lod_thresholds[terrain_node_index(n, r, c)], half * half);
    // Coarser levels come from the neighbours' reach, well above their own
    // half diagonal.
    for (int k = 0; k < n; ++k) {
        float own = (float)((double)t->extent * std::sqrt(0.5)) * std::ldexp(1.0f, -k);
        EXPECT_GT(t->lod_thresholds[terrain_node_index(k, 0, 0)], own * own);
    }
}

TEST(TerrainRebuild, AnEditShowsOnlyWhenThePassEnds)
{
    terrain_ptr t = bumpy_terrain();
    std::vector<float> before = thresholds(t.get());
    for (int j = 60; j < 70; ++j)
        for (int i = 60; i < 70; ++i)
            terrain_set_height(t.get(), i, j, 80.0f);
    ++t->change_count;
    int calls = 0;
    while (t->rebuild_state != t->change_count) {
        EXPECT_EQ(thresholds(t.get()), before) << "after " << calls << " calls";
        terrain_rebuild_lod(t.get(), rebuild_budget_frame);
        ++calls;
    }
    EXPECT_GT(calls, 2);
    EXPECT_NE(thresholds(t.get()), before);
    // The same as a fresh unlimited pass over the edited heights.
    std::vector<float> budgeted = thresholds(t.get());
    run_pass(t.get(), rebuild_budget_unlimited);
    EXPECT_EQ(thresholds(t.get()), budgeted);
}

TEST(TerrainRebuild, ABumpDuringAPassStartsAnotherAfterIt)
{
    terrain_ptr t = bumpy_terrain();
    int start = ++t->change_count;
    terrain_rebuild_lod(t.get(), 100);
    EXPECT_EQ(t->rebuild_state, -start);
    ++t->change_count;
    while (t->rebuild_state < 0)
        terrain_rebuild_lod(t.get(), 5000);
    EXPECT_EQ(t->rebuild_state, start);
    terrain_rebuild_lod(t.get(), 100);
    EXPECT_EQ(t->rebuild_state, -t->change_count);
}

TEST(TerrainRebuild, CurrentThresholdsCostNothing)
{
    terrain_ptr t = bumpy_terrain();
    t->rebuild_budget = 12345;
    terrain_rebuild_lod(t.get(), 1);
    EXPECT_EQ(t->rebuild_budget, 12345);
}

TEST(TerrainTriangleError, MeasuresTheLargestDeviationFromTheCorners)
{
    // A tilted plane with one raised sample inside the triangle.
    terrain_ptr t = make_terrain(6, 1.0f, [](int i, int j) { return 0.25f * i + 0.5f * j + (i == 5 && j == 3 ? 2.0f : 0.0f); });
    t->rebuild_error = 0;
    t->error_row = 0;
    t->rebuild_budget = rebuild_budget_unlimited;
    EXPECT_EQ(terrain_triangle_error(t.get(), 0, 0, 16, 16), 1);
    EXPECT_EQ(t->rebuild_error, 2.0f);
    // The same sample lies outside the mirrored triangle (right angle at 16, 16).
    t->rebuild_error = 0;
    EXPECT_EQ(terrain_triangle_error(t.get(), 16, 16, 0, 0), 1);
    EXPECT_EQ(t->rebuild_error, 0.0f);
    // A small budget stops after the first row and resumes where it stopped.
    t->rebuild_error = 0;
    t->rebuild_budget = 1;
    EXPECT_EQ(terrain_triangle_error(t.get(), 0, 0, 16, 16), 0);
    EXPECT_EQ(t->error_row, 1);
    EXPECT_EQ(t->rebuild_error, 0.0f);
    int calls = 1;
    do {
        t->rebuild_budget = 1;
        ++calls;
    } while (!terrain_triangle_error(t.get(), 0, 0, 16, 16));
    // One call a row for the 17 rows, and one that finds them all done.
    EXPECT_EQ(calls, 18);
    EXPECT_EQ(t->rebuild_error, 2.0f);
    EXPECT_EQ(t->error_row, 0);
}

TEST(TerrainUpdate, RefreshesEveryPeriodPlusOneCalls)
{
    message_capture capture;
    terrain_ptr t = bumpy_terrain();
    reshade_period = 0;
    terrain_update(t.get()); // puts the frame counter at 0
    EXPECT_EQ(capture.refreshes, 1);
    reshade_period = 3;
    std::vector<int> refreshed;
    for (int call = 1; call <= 12; ++call) {
        int before = capture.refreshes;
        terrain_update(t.get());
        if (capture.refreshes != before)
            refreshed.push_back(call);
    }
    EXPECT_EQ(refreshed, (std::vector<int>{4, 8, 12}));
    reshade_period = 0;
}

TEST(TerrainUpdate, UpdateAllFinishesThePassAndReplacesTheRings)
{
    message_capture capture;
    terrain_ptr t = bumpy_terrain();
    ++t->change_count;
    terrain_update(t.get());
    t->ring_centre[0] = 12;
    terrain_update_all(t.get());
    EXPECT_EQ(t->rebuild_state, t->change_count);
    EXPECT_EQ(t->ring_centre[0], ring_centre_unplaced);
    EXPECT_EQ(capture.refreshes, 2);
}

TEST(TerrainBacklog, AgeOfTheOldestPendingRefresh)
{
    terrain_ptr t = make_terrain(7, 1.0f, [](int, int) { return 0.0f; });
    settings_record saved = settings;
    settings.ground_texture_reduction = 1; // what the default sliders give
    EXPECT_EQ(terrain_rebuild_backlog(t.get()), 0);
    t->texture_frame = 100;
    t->detail_slot_stamps[3] = 90;
    t->ring_stamps[0][1][1] = 40; // level 0 is below the first ring level
    t->ring_stamps[2][3][0] = 70;
    EXPECT_EQ(terrain_rebuild_backlog(t.get()), 30);
    settings.ground_texture_reduction = 0; // rings from level 0
    EXPECT_EQ(terrain_rebuild_backlog(t.get()), 60);
    settings.ground_texture_reduction = 8; // first level 8: no rings
    EXPECT_EQ(terrain_rebuild_backlog(t.get()), 10);
    settings = saved;
}

} // namespace

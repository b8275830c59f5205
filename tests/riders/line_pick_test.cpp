// Weighing a section's lines for a pick: the chain lift between 40 s and
// 60 s, the start compression, the match by position and by path, the
// recency damping, the winner's tie rule and the marking of a pick.
#include "line_table_fixture.h"

#include "riders/line_pick.h"
#include "riders/line_score_cache.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int tics_per_second = 128;

class LinePick : public ::testing::Test {
protected:
    line_table table{3, 3};
    line_pick_input in = {};
    line_pick_weights out = {};
    void SetUp() override
    {
        for (int s = 0; s < 6; ++s) {
            table.lane(s, 0, 0, 5, 0, 100);
            table.lane(s, 1, 1, 5, 0, 200);
        }
        for (int s = 0; s < 6; ++s)
            for (int i = 0; i < lines_per_section; ++i)
                table.slot(s, i)->last_picked_tic = -1000000;
        in.section = 1;
        in.mode = cost_mode_safe;
        in.frame_position = {1000, 0, 1000}; // far from every line: no match
    }
    void at_seconds(float s) { in.current_tic = (int)(s * tics_per_second); }
};

TEST_F(LinePick, TheChainTakesOverBetweenFortyAndSixtySeconds)
{
    int* row = table.chain_row(cost_mode_safe);
    row[1] = table.slot(1, 1)->line_id; // the slower lane is chained
    at_seconds(39.0f);
    line_pick_weigh(&in, &out);
    EXPECT_FLOAT_EQ(out.score[1], 0.5f);
    EXPECT_EQ(out.winner, 0);
    at_seconds(50.0f);
    line_pick_weigh(&in, &out);
    EXPECT_FLOAT_EQ(out.score[1], 0.75f);
    at_seconds(60.0f);
    line_pick_weigh(&in, &out);
    EXPECT_FLOAT_EQ(out.score[1], 1.0f);
    EXPECT_EQ(out.winner, 0); // equal totals: the lower index
    // Exploration has no chain row.
    in.mode = cost_mode_explore;
    line_pick_weigh(&in, &out);
    EXPECT_FLOAT_EQ(out.score[1], 1.0f); // both lanes cost the same in mode 3
}

TEST_F(LinePick, TheStartSectionCompressesScores)
{
    in.section = 0;
    at_seconds(10.0f);
    line_pick_weigh(&in, &out);
    EXPECT_FLOAT_EQ(out.score[0], 1.0f);
    EXPECT_FLOAT_EQ(out.score[1], 0.2f * 0.5f + 0.8f);
}

TEST_F(LinePick, TheStartCompressionWeighsAStepBelowAFifth)
{
    // A lane a little slower than the best scores 800 / 824 over the
    // window, where 0.19999999 and 0.2 weigh it one float step apart.
    for (int s = 0; s < 6; ++s)
        table.lane(s, 1, 1, 5, 0, 103);
    line_score_cache_clear();
    at_seconds(10.0f);
    line_pick_weigh(&in, &out);
    const float raw = out.score[1];
    EXPECT_FLOAT_EQ(raw, 800.0f / 824.0f);
    in.section = 0;
    line_pick_weigh(&in, &out);
    EXPECT_EQ(out.score[1], 0.19999999f * raw + 0.8f);
    EXPECT_NE(out.score[1], 0.2f * raw + 0.8f);
}

TEST_F(LinePick, ANewPathMatchesLinesStartingNearTheRider)
{
    at_seconds(100.0f);
    in.frame_position = {100.0f, 0.0f, 5.0f}; // on lane 1's first point
    line_pick_weigh(&in, &out);
    EXPECT_FLOAT_EQ(out.match[1], 10.0f);
    // Lane 0 starts 5 ft off: u = 95/96.
    EXPECT_NEAR(out.match[0], 10.0f * (95.0f / 96) * (95.0f / 96) * (95.0f / 96), 1e-4f);
    in.frame_position = {100.0f, 0.0f, 5.0f + 52.0f}; // 52 ft: u = 0.5
    line_pick_weigh(&in, &out);
    EXPECT_FLOAT_EQ(out.match[1], 10.0f * 0.125f);
    EXPECT_EQ(out.match[2], 0.0f); // empty slots
}

TEST_F(LinePick, APathMatchesTheLineThatContinuesIt)
{
    at_seconds(100.0f);
    const line_point path[3] = {{70, 0, 5, 30, 0}, {80, 0, 5, 30, 0}, {90, 0, 5, 30, 0}};
    in.path = path;
    in.path_count = 3;
    line_pick_weigh(&in, &out);
    EXPECT_FLOAT_EQ(out.match[1], 1.0f); // lane 1 carries straight on
    EXPECT_NEAR(out.match[0], 0.0f, 0.01f); // 5 ft across: A = 0
    EXPECT_EQ(out.winner, 1);            // 0.5 + 1 beats 1 + 0
    // Too fast for the line's start: S falls 0.2 per ft/s beyond 15.
    const line_point fast[3] = {{70, 0, 5, 42.5f, 0}, {80, 0, 5, 42.5f, 0}, {90, 0, 5, 42.5f, 0}};
    in.path = fast;
    line_pick_weigh(&in, &out);
    EXPECT_NEAR(out.match[1], 0.5f, 1e-6f);
}

TEST_F(LinePick, ALineUnwindingOutOfATurnMatchesWithinTheFollowRule)
{
    // A path ending on a circle of 100 ft about the origin, and lines
    // starting on that circle whose second point lies off it by a drift:
    // outward (the line unwinding out of the turn) the match is full within
    // the 2 ft a line may follow another by and nothing at 4 ft; inward
    // (tightening) full within 1 ft and nothing at 3 ft.
    at_seconds(100.0f);
    const float radius = 100.0f;
    auto on_circle = [&](float angle, float r) {
        return line_point{r * std::cos(angle), 0.0f, r * std::sin(angle), 30.0f, 0.0f};
    };
    const line_point path[3] = {on_circle(-0.2f, radius), on_circle(-0.1f, radius), on_circle(0.0f, radius)};
    in.path = path;
    in.path_count = 3;
    struct drift_case {
        float drift; // ft, outward positive
        float match;
    };
    const float half = 0.5f * 0.5f * 0.5f, most = 0.55f * 0.55f * 0.55f;
    const drift_case cases[] = {
        {0.0f, 1.0f},   {1.0f, 1.0f},  {1.9f, 1.0f}, // out of Foundry's hairpin the lanes drift 1.5 to 2 ft
        {2.0f, 1.0f},   {3.0f, half},  {4.0f, 0.0f},  {-1.0f, 1.0f},
        {-1.9f, most}, {-2.0f, half}, {-3.0f, 0.0f},
    };
    for (const drift_case& c : cases) {
        const line_point start[2] = {on_circle(0.1f, radius), on_circle(0.2f, radius + c.drift)};
        table.put(1, 5, start, 2);
        line_pick_weigh(&in, &out);
        EXPECT_NEAR(out.match[5], c.match, 1e-3f) << "drift " << c.drift;
    }
}

TEST_F(LinePick, RecentlyPickedLinesWeighLess)
{
    at_seconds(100.0f);
    table.slot(1, 0)->last_picked_tic = in.current_tic - 192; // 1.5 s ago
    line_pick_weigh(&in, &out);
    EXPECT_FLOAT_EQ(out.total[0], 0.5f);
    EXPECT_FLOAT_EQ(out.total[1], 0.5f);
    EXPECT_EQ(out.winner, 0);
    // Empty slots score a little (no chain against the best chain), so
    // one of them wins over two lines just taken...
    table.slot(1, 0)->last_picked_tic = in.current_tic;
    table.slot(1, 1)->last_picked_tic = in.current_tic;
    line_pick_weigh(&in, &out);
    EXPECT_EQ(out.winner, 2);
    EXPECT_GT(out.total[2], 0.0f);
    // ...and with every slot just taken nothing is above 0: line 0.
    for (int i = 0; i < lines_per_section; ++i)
        table.slot(1, i)->last_picked_tic = in.current_tic;
    line_pick_weigh(&in, &out);
    EXPECT_EQ(out.winner, 0);
}

TEST_F(LinePick, MarkingAPickMarksLinesEndingNearby)
{
    line_point near_end[10];
    for (int k = 0; k < 10; ++k)
        near_end[k] = {100.0f + 10.0f * k, 0.0f, 2.0f + (k == 9 ? 0.5f : 30.0f), 30, 0};
    table.put(1, 7, near_end, 10); // ends 2.5 ft from lane 0's end
    line_pick_mark(1, 0, 5000);
    EXPECT_EQ(table.slot(1, 0)->last_picked_tic, 5000);
    EXPECT_EQ(table.slot(1, 7)->last_picked_tic, 5000);
    EXPECT_EQ(table.slot(1, 1)->last_picked_tic, -1000000); // 5 ft away
    EXPECT_EQ(table.slot(1, 2)->last_picked_tic, -1000000); // empty
}

} // namespace

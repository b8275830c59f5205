// Racing lines: costs by mode, the pair-time estimate, the circumcentre,
// the transition rule, storing a path into a slot and the choice of the line
// a full section evicts.
#include "line_table_fixture.h"

#include "riders/racing_lines.h"

#include "core/limits.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct cost_case {
    const char* name;
    int mode, completed, failed, sum_section;
    int expected;
};

class LineCost : public ::testing::TestWithParam<cost_case> {};

TEST_P(LineCost, FollowsTheModeTable)
{
    const cost_case& c = GetParam();
    racing_line l = {};
    racing_line_reset(&l);
    l.runs_completed = c.completed;
    l.runs_failed = c.failed;
    l.sum_section_tics = c.sum_section;
    EXPECT_EQ(line_cost(&l, c.mode), c.expected);
}

const cost_case cost_cases[] = {
    {"safe_needs_five_runs", 0, 4, 0, 400, 1000000},
    {"safe_clean", 0, 5, 0, 500, 100},
    {"safe_one_failure", 0, 5, 1, 500, 206},       // 640 / 6 + 100
    {"bold_one_failure", 1, 5, 1, 500, 221},       // 640 x 8/7 / 6 + 100
    {"bold_needs_five_runs", 1, 4, 0, 400, 1000000},
    {"brave_one_run_is_enough", 2, 1, 0, 80, 80},
    {"brave_no_runs", 2, 0, 0, 0, 1000000},
    {"brave_one_failure", 2, 5, 1, 500, 526},      // 640 x 4 / 6 + 100
    {"brave_penalty_capped_at_five_seconds", 2, 1, 5, 100, 740},
    {"explore_untried", 3, 0, 0, 0, 0},
    {"explore_three_runs", 3, 3, 0, 0, 6000},      // floor(log2 3) + 5
    {"explore_one_run_two_failures", 3, 1, 2, 0, 8000},
    {"explore_shuns_failing_lines", 3, 1, 5, 0, 100000},
    {"explore_six_tries_not_failing_enough", 3, 5, 1, 0, 8000},
    // Counts from a damaged file reach neither a logarithm of a negative
    // number nor a division by zero, and a huge sum saturates.
    {"explore_negative_counts", 3, -10, 0, 0, 0},
    {"safe_failures_cancel_runs", 0, 5, -5, 500, 100},
    {"brave_sum_saturates", 2, 1, 5, INT_MAX, INT_MAX},
};

INSTANTIATE_TEST_SUITE_P(Modes, LineCost, ::testing::ValuesIn(cost_cases),
                         [](const ::testing::TestParamInfo<cost_case>& info) { return std::string(info.param.name); });

TEST(LinePairEstimate, TestedUntriedAndFailedLines)
{
    racing_line l = {};
    racing_line_reset(&l);
    EXPECT_EQ(line_pair_estimate(&l), 1250000); // an empty slot: 1000000 x 5/4
    l.pair_tics = 1000;
    EXPECT_EQ(line_pair_estimate(&l), 1250);
    l.runs_failed = 2;
    EXPECT_EQ(line_pair_estimate(&l), 1890);
    l.runs_completed = 4;
    l.runs_failed = 1;
    l.sum_pair_tics = 800;
    EXPECT_EQ(line_pair_estimate(&l), 128 + 200);
    l.runs_completed = 3;
    l.runs_failed = -3; // a damaged file: no division by zero
    l.sum_pair_tics = 300;
    EXPECT_EQ(line_pair_estimate(&l), 100);
}

TEST(LineCircumcentre, CircleAndStraightLine)
{
    vec3 c = line_circumcentre({15, 7, 20, 0, 0}, {10, 1, 25, 0, 0}, {5, 2, 20, 0, 0});
    EXPECT_NEAR(c.x, 10.0f, 1e-4f);
    EXPECT_NEAR(c.z, 20.0f, 1e-4f);
    EXPECT_EQ(c.y, 7.0f); // y from the first point
    c = line_circumcentre({0, 0, 30, 0, 0}, {30, 0, 0, 0, 0}, {0, 0, -30, 0, 0});
    EXPECT_NEAR(c.x, 0.0f, 1e-3f);
    EXPECT_NEAR(c.z, 0.0f, 1e-3f);
    // Points in line: a centre a million half-chords off to the side.
    c = line_circumcentre({0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {20, 0, 0, 0, 0});
    EXPECT_NEAR(c.x, 5.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(c.z), 1.0e7f, 1.0f);
}

// Points on a circle of radius r round the origin, from angle a0 in steps.
std::vector<line_point> arc(float r, float a0, float step, int n, float speed = 30.0f)
{
    std::vector<line_point> p;
    for (int k = 0; k < n; ++k) {
        float a = a0 + step * (float)k;
        p.push_back({r * std::cos(a), 0.0f, r * std::sin(a), speed, 0.0f});
    }
    return p;
}

TEST(LineMayFollow, StraightLanes)
{
    line_table t(3, 3);
    racing_line* a = t.lane(0, 0, 1);
    EXPECT_TRUE(line_may_follow(a, t.lane(1, 0, 1)));
    EXPECT_FALSE(line_may_follow(a, t.lane(1, 1, 2)));
    EXPECT_FALSE(line_may_follow(a, t.lane(1, 2, 0)));
    // Too few points on either side.
    EXPECT_FALSE(line_may_follow(t.lane(0, 1, 1, 0, 0, 0, 30.0f, 2), t.lane(1, 3, 1)));
    EXPECT_TRUE(line_may_follow(t.lane(0, 2, 1, 0, 0, 0, 30.0f, 3), t.lane(1, 4, 1, 0, 0, 0, 30.0f, 2)));
    EXPECT_FALSE(line_may_follow(a, t.lane(1, 5, 1, 0, 0, 0, 30.0f, 1)));
}

TEST(LineMayFollow, NoMoreThanFifteenFeetPerSecondSlower)
{
    line_table t(3, 3);
    racing_line* a = t.lane(0, 0, 1, 0, 0, 0, 50.0f);
    EXPECT_TRUE(line_may_follow(a, t.lane(1, 0, 1, 0, 0, 0, 35.0f)));
    EXPECT_FALSE(line_may_follow(a, t.lane(1, 1, 1, 0, 0, 0, 34.5f)));
    // Airborne points carry negative speeds; their size counts.
    EXPECT_TRUE(line_may_follow(a, t.lane(1, 2, 1, 0, 0, 0, -36.0f)));
}

TEST(LineMayFollow, AlongTheCurveNotAcrossIt)
{
    line_table t(3, 3);
    std::vector<line_point> turn = arc(50.0f, 0.0f, 0.1f, 6);
    racing_line* a = t.put(0, 0, turn.data(), 6);
    struct {
        float r0, r1;
        bool follows;
    } cases[] = {
        {50.0f, 50.0f, true},  // on round the same turn
        {52.0f, 52.0f, true},  // within 2.5 ft of it
        {53.0f, 53.0f, false}, // outside
        {47.0f, 47.0f, false},
        {50.0f, 51.9f, true},  // drifting out by less than 2 ft
        {50.0f, 47.0f, false}, // cutting across it
    };
    int slot = 0;
    for (const auto& c : cases) {
        line_point b[2] = {{c.r0 * std::cos(0.6f), 0, c.r0 * std::sin(0.6f), 30, 0},
                           {c.r1 * std::cos(0.7f), 0, c.r1 * std::sin(0.7f), 30, 0}};
        EXPECT_EQ(line_may_follow(a, t.put(1, slot++, b, 2)), c.follows) << c.r0 << " " << c.r1;
    }
}

TEST(RacingLineStore, CopiesNumbersAndKeepsTheLastPick)
{
    line_table t(3, 3);
    racing_line* l = t.slot(2, 4);
    l->last_picked_tic = 777;
    l->runs_completed = 9;
    line_point p[3] = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}};
    ASSERT_TRUE(racing_line_store(l, p, 3, 300, 700));
    EXPECT_EQ(l->point_count, 3);
    EXPECT_EQ(l->points[2].lean, 15.0f);
    EXPECT_EQ(l->section_tics, 300);
    EXPECT_EQ(l->pair_tics, 700);
    EXPECT_EQ(l->runs_completed, 0);
    EXPECT_EQ(l->best_section_tics, 1000000);
    EXPECT_EQ(l->best_pair_tics, 1000000);
    EXPECT_EQ(l->last_picked_tic, 777);
    EXPECT_EQ(l->line_id, 1);
    ASSERT_TRUE(racing_line_store(l, p, 2, 1, 2));
    EXPECT_EQ(l->line_id, 2);
    EXPECT_EQ(track.line_id_counter, 2);
    EXPECT_FALSE(racing_line_store(l, p, 0, 1, 2));
    EXPECT_FALSE(racing_line_store(l, p, kMaxLinePoints + 1, 1, 2));
    EXPECT_EQ(l->point_count, 2);
}

TEST(TableSections, FoldIntoTheNormalLap)
{
    line_table t(5, 4);
    EXPECT_EQ(line_table_sections(), 9);
    const int folded[][2] = {{0, 0}, {4, 4}, {5, 5}, {8, 8}, {9, 5}, {12, 8}, {13, 5}, {-1, -1}};
    for (const auto& f : folded)
        EXPECT_EQ(table_section(f[0]), f[1]) << f[0];
    EXPECT_EQ(section_lines(9), nullptr);
    EXPECT_EQ(section_lines(-1), nullptr);
    racing_line* l = t.lane(6, 7, 0);
    EXPECT_EQ(find_line_by_id(6, l->line_id), l);
    EXPECT_EQ(find_line_by_id(5, l->line_id), nullptr);
    EXPECT_EQ(find_line_by_id(6, 0), nullptr);
}

TEST(TableSections, NothingWithoutATable)
{
    track_free_timing();
    EXPECT_EQ(line_table_sections(), 0);
    EXPECT_EQ(table_section(3), -1);
    EXPECT_EQ(section_lines(0), nullptr);
}

// Fills a section for the eviction tests: every slot a line of its own
// lane, so no two starts lie within 2 ft of each other unless asked.
class Eviction : public ::testing::Test {
protected:
    line_table table{3, 3};
    racing_line* lines = section_lines(0);
    racing_line* line(int i, int completed, int failed, int sum_pair, float lane)
    {
        line_point p[3] = {{0, 0, lane, 30, 0}, {10, 0, lane, 30, 0}, {20, 0, lane, 30, 0}};
        racing_line_store(&lines[i], p, 3, 500, 1000);
        lines[i].runs_completed = completed;
        lines[i].runs_failed = failed;
        lines[i].sum_pair_tics = sum_pair;
        return &lines[i];
    }
};

TEST_F(Eviction, WithManyGoodLinesTheSlowestOfAllGoes)
{
    for (int i = 0; i < 23; ++i)
        line(i, 10, 0, 10 * (1000 + i), (float)i); // averages 1000 .. 1022
    line(30, 10, 0, 10 * 1500, 23.0f);               // slowest, and good
    line(31, 1, 5, 500, 24.0f);                      // failing but faster: 533 + 500
    EXPECT_EQ(autopilot_line_times(lines), 30);
}

TEST_F(Eviction, OtherwiseOnlyAFailingLineGoes)
{
    for (int i = 0; i < 21; ++i) // 22 good lines with line 30
        line(i, 10, 0, 10 * (1000 + i), (float)i);
    line(30, 10, 0, 10 * 1500, 22.0f);
    EXPECT_EQ(autopilot_line_times(lines), -1);
    line(31, 1, 1, 100, 23.0f); // f >= c: 320 + 100
    line(32, 2, 3, 200, 24.0f); // 384 + 100
    EXPECT_EQ(autopilot_line_times(lines), 32);
}

TEST_F(Eviction, ADistinctStartCountsThreeQuarters)
{
    // Lines 0 and 1 start at the same place, line 2 alone: its 1200 counts
    // as 900, below line 1's 1000.
    line(0, 0, 1, 0, 0.0f)->pair_tics = 400;  // 500 + 640
    line(1, 0, 1, 0, 0.5f)->pair_tics = 288;  // 360 + 640
    line(2, 0, 1, 0, 40.0f)->pair_tics = 448; // 560 + 640, x 3/4 = 900
    EXPECT_EQ(autopilot_line_times(lines), 0);
    lines[0].pair_tics = 288; // now 0 and 1 tie: the lower index goes
    EXPECT_EQ(autopilot_line_times(lines), 0);
}

} // namespace

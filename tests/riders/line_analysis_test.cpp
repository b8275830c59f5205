// The line analysis: best chains per cost mode over hand-built lane tables,
// ties to the lowest line, untested lines kept out of the chain rows, the
// programme against an exhaustive search over random tables, and the
// window scores.
#include "line_table_fixture.h"

#include "riders/line_analysis.h"

#include "core/random.h"
#include "core/settings.h"

#include "../test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Three lanes through all six sections of a 3 + 3 table; only lines of the
// same lane follow each other. Lane 0 (slot 2) is fast but fails now and
// then, lane 1 (slot 0) slow and clean, lane 2 (slot 1) fastest with one
// run only.
class Lanes : public ::testing::Test {
protected:
    line_table table{3, 3};
    racing_line* in[6][3];
    void SetUp() override
    {
        for (int s = 0; s < 6; ++s) {
            in[s][0] = table.lane(s, 2, 0, 5, 1, 100);
            in[s][1] = table.lane(s, 0, 1, 5, 0, 300);
            in[s][2] = table.lane(s, 1, 2, 1, 0, 50);
        }
    }
    std::vector<int> ids_of_lane(int lane)
    {
        std::vector<int> ids;
        for (int s = 0; s < 6; ++s)
            ids.push_back(in[s][lane]->line_id);
        return ids;
    }
    std::vector<int> row(int mode)
    {
        int* r = table.chain_row(mode);
        return std::vector<int>(r, r + 6);
    }
};

TEST_F(Lanes, EachModeChainsItsCheapestLap)
{
    autopilot_analyze_lines();
    // Safe and bold: lane 0's 206 and 221 a section beat lane 1's 300.
    EXPECT_EQ(row(0), ids_of_lane(0));
    EXPECT_EQ(row(1), ids_of_lane(0));
    // Brave weighs failures four times (526) and takes one run as enough:
    // lane 2 at 50 a section wins, but a line with fewer than 5 runs never
    // stands in a chain row.
    EXPECT_EQ(row(2), std::vector<int>(6, 0));
    // Two more runs on one lane 2 line still leave the rest out.
    in[4][2]->runs_completed = 5;
    in[4][2]->sum_section_tics = 250;
    autopilot_analyze_lines();
    EXPECT_EQ(row(2), (std::vector<int>{0, 0, 0, 0, in[4][2]->line_id, 0}));
}

TEST_F(Lanes, TheProgrammeCostsTheSectionsNotTheArrival)
{
    uint8_t back[2 * line_matrix_size];
    line_matrix d;
    autopilot_line_dp(back, d, 3, 3, cost_mode_safe);
    EXPECT_EQ(d[2][2], 3 * 206);
    EXPECT_EQ(d[0][0], 3 * 300);
    EXPECT_EQ(d[2][0], no_chain_cost); // lanes never meet
    EXPECT_EQ(d[5][5], no_chain_cost); // empty slots
    EXPECT_EQ(back[2 * lines_per_section + 2], 2);
    EXPECT_EQ(back[2 * lines_per_section + 0], no_line);
}

TEST_F(Lanes, DebugLevelLogsBothLapCosts)
{
    log_capture log;
    settings.debug_level = 1;
    int row[6];
    autopilot_lap_analysis(row, cost_mode_safe);
    settings.debug_level = 0;
    EXPECT_EQ(log.count("First lap: 4.828125\n"), 1); // 618 tics
    EXPECT_EQ(log.count("Normal lap: 4.828125\n"), 1);
}

TEST(LineAnalysis, EqualCostsGoToTheLowestLine)
{
    line_table t(3, 3);
    for (int s = 0; s < 6; ++s) {
        t.lane(s, 7, 0, 5, 0, 100);
        t.lane(s, 3, 0, 5, 0, 100);
        t.lane(s, 9, 0, 5, 0, 100);
    }
    autopilot_analyze_lines();
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(t.chain_row(0)[s], t.slot(s, 3)->line_id) << s;
}

TEST(LineAnalysis, TheFirstLapArrivesOnTheLoopsFirstLine)
{
    // The loop runs in lane 1; the first lap's lane 0 is cheaper but ends
    // in the wrong lane, so the first lap takes a line that changes lanes.
    line_table t(3, 3);
    for (int s = 0; s < 3; ++s)
        t.lane(s, 0, 0, 5, 0, 10);
    for (int s = 3; s < 6; ++s)
        t.lane(s, 0, 1, 5, 0, 100);
    t.lane(0, 1, 1, 5, 0, 200);
    t.lane(1, 1, 1, 5, 0, 200);
    // Section 2, slot 2: from lane 0 into lane 1.
    line_point change[6] = {{200, 0, 0, 30, 0},  {210, 0, 0, 30, 0},  {220, 0, 2.5f, 30, 0},
                            {230, 0, 5, 30, 0}, {240, 0, 5, 30, 0}, {250, 0, 5, 30, 0}};
    racing_line* across = t.put(2, 2, change, 6, 5, 0, 50);
    autopilot_analyze_lines();
    const int* row = t.chain_row(0);
    EXPECT_EQ(row[0], t.slot(0, 0)->line_id);
    EXPECT_EQ(row[1], t.slot(1, 0)->line_id);
    EXPECT_EQ(row[2], across->line_id);
    EXPECT_EQ(row[3], t.slot(3, 0)->line_id);
}

TEST(LineAnalysis, NoLinesNoChains)
{
    line_table t(4, 3);
    for (int m = 0; m < 3; ++m)
        for (int s = 0; s < 7; ++s)
            t.chain_row(m)[s] = 99;
    autopilot_analyze_lines();
    for (int m = 0; m < 3; ++m)
        for (int s = 0; s < 7; ++s)
            EXPECT_EQ(t.chain_row(m)[s], 0);
    float scores[lines_per_section];
    line_window_scores(2, scores, cost_mode_safe);
    for (float s : scores)
        EXPECT_EQ(s, 1.0f);
}

TEST(LineAnalysis, WindowScoresAreRelativeToTheBestChain)
{
    line_table t(3, 3);
    for (int s = 0; s < 6; ++s) {
        t.lane(s, 4, 0, 5, 0, 100);
        t.lane(s, 5, 1, 5, 0, 200);
    }
    float scores[lines_per_section];
    line_window_scores(4, scores, cost_mode_safe); // 8 sections, folded round the normal lap
    EXPECT_FLOAT_EQ(scores[4], 1.0f);
    EXPECT_FLOAT_EQ(scores[5], 0.5f);
    EXPECT_FLOAT_EQ(scores[0], 800.0f / no_chain_cost);
}

TEST(LineAnalysis, ANegativeCostReachesRowsThatStartNoChain)
{
    // Slot 3 of section 0 is empty, so its row starts with no chain; a line
    // of section 1 whose file gave it a negative time still lowers that
    // row's sum below no_chain_cost, and a row left out for holding no
    // chain would miss it.
    line_table t(3, 3);
    t.lane(0, 0, 0, 5, 0, 100);
    t.lane(1, 0, 0, 5, 0, -50);
    t.lane(2, 0, 0, 5, 0, 100);
    uint8_t back[line_matrix_size];
    line_matrix d;
    autopilot_line_dp(back, d, 0, 2, cost_mode_safe);
    EXPECT_EQ(d[0][0], 100 - 50);
    EXPECT_EQ(d[3][0], no_chain_cost - 50);
    EXPECT_EQ(back[3 * lines_per_section + 0], 0);
    EXPECT_EQ(d[3][1], no_chain_cost);
    EXPECT_EQ(back[3 * lines_per_section + 1], no_line);
    // With every cost positive the same row holds no chain.
    t.lane(1, 0, 0, 5, 0, 50);
    autopilot_line_dp(back, d, 0, 2, cost_mode_safe);
    EXPECT_EQ(d[0][0], 150);
    EXPECT_EQ(d[3][0], no_chain_cost);
    EXPECT_EQ(back[3 * lines_per_section + 0], no_line);
}

TEST(LineAnalysis, WindowScoresOfRowsWithNoChain)
{
    // A short normal lap comes round six times in the window; the empty
    // slots and the line that leads nowhere score against no chain.
    line_table t(2, 1);
    for (int s = 0; s < 3; ++s)
        t.lane(s, 2, 0, 5, 0, 100);
    t.lane(2, 7, 2, 5, 0, 100, 30.0f, 2); // two points: may be arrived on, never left
    float scores[lines_per_section];
    line_window_scores(2, scores, cost_mode_safe);
    EXPECT_FLOAT_EQ(scores[2], 1.0f);
    EXPECT_FLOAT_EQ(scores[7], 800.0f / no_chain_cost);
    EXPECT_FLOAT_EQ(scores[0], 800.0f / no_chain_cost);
}

// The programme against every chain of a small random table: lines in
// three lanes with random speeds, costs and empty slots.
class AgainstExhaustiveSearch : public ::testing::TestWithParam<uint32_t> {};

// Five tries a section of the table to put a line in one of its first
// slots: random lane, speed, runs (least_runs or up to 7 more), failures
// and time; a try on a slot in use puts nothing.
void random_lanes(line_table& t, uint32_t seed, int slots, int least_runs)
{
    mt19937_state rng;
    mt19937_seed(&rng, seed);
    for (int s = 0; s < line_table_sections(); ++s)
        for (int k = 0; k < 5; ++k) {
            int slot = (int)(mt19937_next(&rng) % (uint32_t)slots);
            if (t.slot(s, slot)->point_count)
                continue;
            int lane = (int)(mt19937_next(&rng) % 3);
            float speed = 20.0f + (float)(mt19937_next(&rng) % 40);
            int runs = least_runs + (int)(mt19937_next(&rng) % 8);
            int failed = (int)(mt19937_next(&rng) % 3);
            int tics = 50 + (int)(mt19937_next(&rng) % 400);
            t.lane(s, slot, lane, runs, failed, tics, speed);
        }
}

int brute_force(int first, int count, int r, int b, int mode)
{
    // Best cost over chains l0 = r, l1, ..., l_count = b.
    std::vector<int64_t> best(lines_per_section, no_chain_cost);
    best[r] = 0;
    for (int p = 0; p < count; ++p) {
        const racing_line* la = section_lines(table_section(first + p));
        const racing_line* lb = section_lines(table_section(first + p + 1));
        std::vector<int64_t> next(lines_per_section, no_chain_cost);
        for (int a = 0; a < lines_per_section; ++a) {
            if (best[a] >= no_chain_cost)
                continue;
            for (int c = 0; c < lines_per_section; ++c)
                if (line_may_follow(&la[a], &lb[c])) {
                    int64_t sum = best[a] + line_cost(&la[a], mode);
                    if (sum < next[c])
                        next[c] = sum;
                }
        }
        best = next;
    }
    return (int)best[b];
}

TEST_P(AgainstExhaustiveSearch, SameCostsAndAConsistentBackTrace)
{
    line_table t(3, 3);
    random_lanes(t, GetParam(), 12, 0);
    for (int mode = 0; mode < 4; ++mode) {
        const int first = 1, count = 5;
        std::vector<uint8_t> back((count - 1) * line_matrix_size);
        line_matrix d;
        autopilot_line_dp(back.data(), d, first, count, mode);
        for (int r = 0; r < 12; ++r)
            for (int b = 0; b < 12; ++b) {
                ASSERT_EQ(d[r][b], brute_force(first, count, r, b, mode)) << mode << " " << r << " " << b;
                if (d[r][b] >= no_chain_cost)
                    continue;
                // Walking the back pointers gives a chain of that cost.
                int cost = 0, arrive = b;
                std::vector<int> chain(count);
                chain[0] = r;
                for (int p = count - 1; p >= 1; --p) {
                    int a = back[(p - 1) * line_matrix_size + r * lines_per_section + arrive];
                    ASSERT_LT(a, no_line);
                    chain[p] = a;
                    arrive = a;
                }
                for (int p = 0; p < count; ++p) {
                    const racing_line* here = section_lines(table_section(first + p));
                    const racing_line* next = section_lines(table_section(first + p + 1));
                    int to = p + 1 < count ? chain[p + 1] : b;
                    ASSERT_TRUE(line_may_follow(&here[chain[p]], &next[to]));
                    cost += line_cost(&here[chain[p]], mode);
                }
                EXPECT_EQ(cost, d[r][b]);
            }
    }
}

TEST_P(AgainstExhaustiveSearch, TheThreeModesAnalysedTogetherAsEachAlone)
{
    line_table t(3, 2);
    random_lanes(t, GetParam(), 9, 5); // tested lines, so that chains name them
    autopilot_analyze_lines();
    for (int mode = 0; mode < 3; ++mode) {
        int alone[5];
        autopilot_lap_analysis(alone, mode);
        EXPECT_EQ(std::vector<int>(alone, alone + 5), std::vector<int>(t.chain_row(mode), t.chain_row(mode) + 5))
            << mode;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, AgainstExhaustiveSearch, ::testing::Values(1u, 2u, 3u, 17u, 1234u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "seed_" + std::to_string(info.param);
                         });

} // namespace

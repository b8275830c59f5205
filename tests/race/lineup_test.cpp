// The line-up: the robot order, the codes' choice of robot rows (with the
// counter wrapping past 80 riders), the watched slot and dropped second
// players, start points from the starting gates or the middle of the
// terrain, and the lift loop that sets a rider clear of the ground.
#include "race_fixture.h"

#include "core/random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace race_test;

TEST(RobotOrder, IsAPermutationThatTheSeedFixes)
{
    seed_random(7);
    make_robot_order();
    std::vector<int> first(robot_order, robot_order + kRobotRiders);
    std::vector<int> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < kRobotRiders; ++i)
        EXPECT_EQ(sorted[i], i);
    seed_random(7);
    make_robot_order();
    EXPECT_EQ(std::vector<int>(robot_order, robot_order + kRobotRiders), first);
    seed_random(8);
    make_robot_order();
    EXPECT_NE(std::vector<int>(robot_order, robot_order + kRobotRiders), first);
    EXPECT_EQ(robot_counter, 0);
}

TEST(RobotTable, RowsAreNumberedTwentyToNinetyNineWithTheirSets)
{
    for (int i = 0; i < kRobotRiders; ++i)
        EXPECT_EQ(atoi(robot_riders[i].number), kFirstRobotNumber + i);
    EXPECT_STREQ(robot_riders[0].bike, "kx125");
    EXPECT_STREQ(robot_riders[0].rider_set, "falcon");
    EXPECT_STREQ(robot_riders[3].bike_skin, "@kx125-alt1.png"); // number 23, a "plus" row
    EXPECT_EQ(robot_riders[4].bike_skin, nullptr);
    EXPECT_STREQ(robot_riders[39].bike, "yz250f_se(2006)");
    EXPECT_STREQ(robot_riders[39].rider_set, "kite");
    EXPECT_STREQ(robot_riders[61].wheel_skin, "@wheels-alt2.png"); // number 81
    EXPECT_STREQ(robot_riders[61].body_skin, "@rider_body-alt2.png");
    EXPECT_STREQ(robot_riders[79].bike_skin, "@rmz250-alt1.png");
    EXPECT_STREQ(robot_riders[79].rider_set, "heron");
}

class RobotPick : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < kRobotRiders; ++i)
            robot_order[i] = kRobotRiders - 1 - i; // 79, 78, ... 0
        robot_counter = 0;
    }
};

TEST_F(RobotPick, CodeTwoTakesTheRowAtTheCounter)
{
    EXPECT_EQ(pick_robot_row(2), 79);
    robot_counter = 5;
    EXPECT_EQ(pick_robot_row(2), 74);
}

TEST_F(RobotPick, ANumberedCodeSwapsItsRowInOnceAndThenTakesWhateverIsAtTheCounter)
{
    EXPECT_EQ(pick_robot_row(1020), 0); // number 20
    EXPECT_EQ(robot_order[0], 0);
    EXPECT_EQ(robot_order[79], 79);
    robot_counter = 1;
    EXPECT_EQ(pick_robot_row(1020), robot_order[1]);
    EXPECT_NE(robot_order[1], 0);
}

TEST_F(RobotPick, BikeClassCodesFindTheirClassAfterTheCounterOrKeepTheRow)
{
    // Entry 0 holds row 79 (a 250); code 3 brings the last "125" row
    // searched from the end of the order: row 0..19 hold the 125s, and
    // entry 79 (row 0) is met first.
    EXPECT_EQ(pick_robot_row(3), 0);
    EXPECT_TRUE(strstr(robot_riders[robot_order[0]].bike, "125"));
    // With every "125" row before the counter, the row at the counter stays.
    for (int i = 0; i < kRobotRiders; ++i)
        robot_order[i] = i;
    robot_counter = 20;
    EXPECT_EQ(pick_robot_row(3), 20);
    // The search runs from the end of the order even when the row at the
    // counter would do: code 4 swaps in row 79, the last "250".
    EXPECT_EQ(pick_robot_row(4), 79);
    EXPECT_EQ(robot_order[79], 20);
}

TEST_F(RobotPick, TheCounterWrapsPastTheTable)
{
    robot_counter = kRobotRiders;
    EXPECT_EQ(pick_robot_row(2), robot_order[0]);
    robot_counter = 2 * kRobotRiders - 1;
    EXPECT_EQ(pick_robot_row(2), robot_order[kRobotRiders - 1]);
    // At the last entry no swap is looked for.
    EXPECT_EQ(pick_robot_row(1020), robot_order[kRobotRiders - 1]);
}

struct lineup_case {
    const char* label;
    std::vector<int> given; // leading codes, the rest 0; empty for a practice ride
    bool practice;
    bool demo;
    int watched;
    std::vector<int> expected; // leading codes after preparation
};

class PrepareLineup : public ::testing::TestWithParam<lineup_case> {};

TEST_P(PrepareLineup, WatchedSlotAndCodes)
{
    const lineup_case& c = GetParam();
    std::vector<int> given(kLineupSlots, 0);
    std::copy(c.given.begin(), c.given.end(), given.begin());
    int out[kLineupSlots];
    EXPECT_EQ(prepare_lineup(c.practice ? nullptr : given.data(), out, c.demo), c.watched);
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(out[i], c.expected[i]) << i;
    for (int i = int(c.expected.size()); i < kLineupSlots; ++i)
        EXPECT_EQ(out[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareLineup,
    ::testing::Values(lineup_case{"ThreeRobots", {2, 2, 2}, false, false, 0, {2, 2, 2}},
                      lineup_case{"TwoPlayersKeepTheFirst", {0, 1, 2, 1}, false, false, 1, {0, 1, 2, 0}},
                      lineup_case{"RobotThenPlayer", {2, 0, 1}, false, false, 2, {2, 0, 1}},
                      lineup_case{"EmptyGetsOneRobot", {}, false, false, -1, {2}},
                      lineup_case{"EmptyWithADemo", {}, false, true, 0, {}},
                      lineup_case{"Practice", {}, true, false, 0, {1}}),
    [](const auto& info) { return std::string(info.param.label); });

class StartPoints : public ::testing::Test {
protected:
    void SetUp() override { saved = track.starting_gate_count; }
    void TearDown() override { track.starting_gate_count = saved; }
    int saved = 0;
};

TEST_F(StartPoints, RowsStandTenFeetApartBehindTheirGates)
{
    track.starting_gate_count = 4;
    for (int g = 0; g < 4; ++g) {
        track.starting_gate_x[g] = 100.0f + 4.0f * float(g);
        track.starting_gate_z[g] = 200.0f;
        track.starting_gate_heading[g] = 0.5f;
    }
    float x, z, h;
    lineup_start_point(9, 1024.0f, &x, &z, &h); // gate 1, third row
    float back = 10.0f * 2.0625f;
    EXPECT_FLOAT_EQ(h, 0.5f);
    EXPECT_NEAR(x, 104.0f + std::sin(0.5f) * back, 1e-4f);
    EXPECT_NEAR(z, 200.0f + std::cos(0.5f) * back, 1e-4f);
    EXPECT_NEAR(std::hypot(x - 104.0f, z - 200.0f), 20.625f, 1e-4f);
    lineup_start_point(2, 1024.0f, &x, &z, &h); // gate 2, first row
    EXPECT_NEAR(std::hypot(x - 108.0f, z - 200.0f), 0.625f, 1e-5f);
}

TEST_F(StartPoints, WithoutGatesRidersLineUpAlongXFromTheMiddle)
{
    track.starting_gate_count = 0;
    for (int p : {0, 1, 7}) {
        float x, z, h;
        lineup_start_point(p, 1024.0f, &x, &z, &h);
        EXPECT_FLOAT_EQ(x, 512.0f + 5.0f * float(p));
        EXPECT_FLOAT_EQ(z, 512.0f);
        EXPECT_FLOAT_EQ(h, 0.0f);
    }
}

int touches_left = 0;

int touching_a_while(rider*)
{
    if (touches_left > 0) {
        --touches_left;
        return 1;
    }
    return 0;
}

class LiftLoop : public RaceFixture {};

TEST_F(LiftLoop, ARiderTouchingTheGroundIsLiftedAQuarterFootAtATime)
{
    std::vector<int> lineup = robots(1);
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    ASSERT_EQ(track_state.loaded, 1);
    rider* r = rider_slots[0];
    ASSERT_NE(r, nullptr);
    float x = 600.0f, z = 400.0f;
    const terrain* t = track.ground;
    float sample = t->heights[int(x / t->spacing) + int(z / t->spacing) * t->size];
    race_hooks h = {};
    h.collide_terrain = touching_a_while;
    install_race_hooks(&h);
    touches_left = 3;
    EXPECT_FLOAT_EQ(place_rider_on_ground(r, x, z, 0.0f), sample + 0.75f);
    touches_left = 0;
    EXPECT_FLOAT_EQ(place_rider_on_ground(r, x, z, 0.0f), sample);
    // With the real ground test the rider ends clear of the ground.
    reset_race_hooks();
    float height = place_rider_on_ground(r, x, z, 1.0f);
    EXPECT_GE(height, sample);
    EXPECT_EQ(race_services.collide_terrain(r), 0);
    physics_empty_contacts();
}

} // namespace

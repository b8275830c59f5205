// The race tic: the order in which wheel contacts are served, the
// starting-gate statues falling after the drop (held while touched, not by
// a bike leaning on them since before the drop, still after 10 s), the
// online false-start rule, and computer riders on the default tracks
// leaving the gate, hooking up at the launch and passing their first
// timing gates.
#include "race_fixture.h"

#include "riders/autopilot.h"
#include "riders/lap_timing.h"
#include "riders/rider_build.h"

#include <cmath>

namespace {

using namespace race_test;

TEST(WheelContactOrder, TheRiderServedFirstMovesOnByOneEachTic)
{
    rider_slots_clear();
    int occupied[] = {0, 5, 7};
    for (int k : occupied)
        rider_slots[k] = rider_slot_record(k);
    int order[rider_slot_count];
    ASSERT_EQ(wheel_contact_order(0, order), 3);
    EXPECT_EQ((std::vector<int>(order, order + 3)), (std::vector<int>{0, 5, 7}));
    wheel_contact_order(1, order);
    EXPECT_EQ((std::vector<int>(order, order + 3)), (std::vector<int>{5, 7, 0}));
    wheel_contact_order(5, order);
    EXPECT_EQ((std::vector<int>(order, order + 3)), (std::vector<int>{7, 0, 5}));
    rider_slots_clear();
    EXPECT_EQ(wheel_contact_order(3, order), 0);
}

class GateStatues : public ::testing::Test {
protected:
    void SetUp() override
    {
        race_session_reset();
        track_objects_create();
        statue s = {};
        s.angle = 3.25f; // upright: posed without the ground
        s.contact_tic = -1;
        dyn_array_append(&track.statues, &s);
        track.starting_gate_count = 1;
        track.gate_statue[0] = 0;
        track.gate_raise[0] = 0.5f;
        track.gate_fall_speed[0] = 3.0f;
        gate_drop_tic = 100;
    }
    void TearDown() override
    {
        track_objects_free();
        gate_drop_tic = 0;
        current_tic = 0;
    }
};

TEST_F(GateStatues, RaisedUntilTheDropThenFallingFasterEachTic)
{
    current_tic = 50;
    animate_gate_statues();
    EXPECT_FLOAT_EQ(track.gate_raise[0], 1.0f);
    EXPECT_FLOAT_EQ(track.gate_fall_speed[0], 0.0f);
    // Raised 33.75 degrees from its lowered pose.
    EXPECT_NEAR(track_statue(0)->orientation[4], std::cos(0.5890486f), 1e-6f);
    current_tic = 100; // at the drop nothing moves
    animate_gate_statues();
    EXPECT_FLOAT_EQ(track.gate_raise[0], 1.0f);
    current_tic = 101;
    animate_gate_statues();
    float speed = 32.0f / 128.0f;
    EXPECT_FLOAT_EQ(track.gate_fall_speed[0], speed);
    EXPECT_FLOAT_EQ(track.gate_raise[0], 1.0f - speed / 128.0f);
    int tics = 0;
    while (track.gate_raise[0] > 0.0f && tics < 128) {
        ++current_tic;
        animate_gate_statues();
        ++tics;
    }
    // Down in about a quarter of a second, the speed held to 8 a second.
    EXPECT_GT(tics, 25);
    EXPECT_LT(tics, 40);
    EXPECT_LE(track.gate_fall_speed[0], 8.0f);
    EXPECT_NEAR(track_statue(0)->orientation[4], 1.0f, 1e-6f);
}

TEST_F(GateStatues, ATouchedGateHoldsAndRestartsFromRestAndNothingMovesAfterTenSeconds)
{
    current_tic = 120;
    track.gate_raise[0] = 0.5f;
    track_statue(0)->contact_tic = current_tic;
    animate_gate_statues();
    EXPECT_FLOAT_EQ(track.gate_raise[0], 0.5f);
    EXPECT_FLOAT_EQ(track.gate_fall_speed[0], 0.0f);
    current_tic = 100 + 10 * 128 + 1;
    track.gate_fall_speed[0] = 3.0f;
    animate_gate_statues();
    EXPECT_FLOAT_EQ(track.gate_raise[0], 0.5f);
    EXPECT_FLOAT_EQ(track.gate_fall_speed[0], 3.0f);
}

TEST_F(GateStatues, ABikeLeaningOnTheGateAtTheDropDoesNotHoldItButALaterTouchDoes)
{
    statue* s = track_statue(0);
    // Leaning on the raised gate from before the drop, without a break.
    for (current_tic = 98; current_tic <= 110; ++current_tic) {
        s->contact_tic = current_tic;
        animate_gate_statues();
    }
    float speed = 10 * 32.0f / 128.0f;
    EXPECT_FLOAT_EQ(track.gate_fall_speed[0], speed);
    EXPECT_LT(track.gate_raise[0], 1.0f - 9 * speed / 128.0f / 2.0f);
    // One tic apart, then touched again: now the touch holds the gate.
    animate_gate_statues();
    ++current_tic;
    float held = track.gate_raise[0];
    for (int k = 0; k < 4; ++k, ++current_tic) {
        s->contact_tic = current_tic;
        animate_gate_statues();
        EXPECT_FLOAT_EQ(track.gate_raise[0], held);
        EXPECT_FLOAT_EQ(track.gate_fall_speed[0], 0.0f);
    }
}

TEST_F(GateStatues, ATouchThatBeginsAfterTheDropHolds)
{
    current_tic = 99;
    animate_gate_statues(); // raised and untouched before the drop
    current_tic = 101;
    track_statue(0)->contact_tic = current_tic;
    animate_gate_statues();
    EXPECT_FLOAT_EQ(track.gate_raise[0], 1.0f);
    EXPECT_FLOAT_EQ(track.gate_fall_speed[0], 0.0f);
}

class RaceTic : public RaceFixture {
protected:
    void TearDown() override
    {
        server_socket = -1;
        own_slot = kNoOwnSlot;
        RaceFixture::TearDown();
    }
};

struct false_start_case {
    const char* label;
    float moved; // ft from the start point before the drop
    bool penalised;
};

class FalseStart : public RaceTic, public ::testing::WithParamInterface<false_start_case> {};

// Online, the own rider held at its gate: 3 ft or more from its start point
// before the drop earns the penalty, once, holding it until 15 s after it.
TEST_P(FalseStart, OnlyThreeFeetOrMoreBeforeTheDropIsPenalised)
{
    std::vector<int> lineup(kLineupSlots + 1, 0);
    lineup[0] = 1;
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    ASSERT_EQ(track_state.loaded, 1);
    ASSERT_NE(rider_slots[0], nullptr);
    server_socket = 3; // online from here on
    own_slot = 0;
    gate_drop_tic = current_tic + 200;
    rider_translate(rider_slots[0], GetParam().moved, 0.0f, 0.0f);
    rider_set_kinematic(rider_slots[0]); // the test places it; the world does not move it
    int tic = current_tic;
    simulate_tick();
    simulate_tick();
    if (GetParam().penalised) {
        EXPECT_EQ(session.false_start_hold_tics, gate_drop_tic - tic + 1920 - 1);
        int shown = 0;
        for (const std::string& m : messages())
            shown += m.find("15 second false start penalty") != std::string::npos;
        EXPECT_EQ(shown, 1);
    } else {
        EXPECT_EQ(session.false_start_hold_tics, 0);
        EXPECT_FALSE(any_message_has("false start"));
    }
}

INSTANTIATE_TEST_SUITE_P(Distances, FalseStart,
                         ::testing::Values(false_start_case{"TwoPointNineFeet", 2.9f, false},
                                           false_start_case{"ThreeFeet", 3.01f, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(RaceTic, OfflineTheFalseStartRuleNeverApplies)
{
    std::vector<int> lineup(kLineupSlots + 1, 0);
    lineup[0] = 1;
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    ASSERT_NE(rider_slots[0], nullptr);
    rider_translate(rider_slots[0], 10.0f, 0.0f, 0.0f);
    simulate_tick();
    EXPECT_EQ(session.false_start_hold_tics, 0);
    EXPECT_FALSE(any_message_has("false start"));
}

// Three computer riders, every fifth gate: after the drop they leave the
// gate, each passing its first timing gate, and the gate statues go down.
TEST_F(RaceTic, ComputerRidersLeaveTheGateAndPassTheirFirstTimingGates)
{
    std::vector<int> lineup(kLineupSlots + 1, 0);
    const int slots[] = {0, 5, 10};
    for (int k : slots)
        lineup[k] = 2;
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    ASSERT_EQ(track_state.loaded, 1);
    EXPECT_EQ(riders_of(slot_autopilot), 3);
    int positions[3];
    for (int i = 0; i < 3; ++i)
        positions[i] = rider_get_timing_position(rider_slots[slots[i]]);
    while (current_tic < gate_drop_tic + 30 * 128)
        simulate_tick();
    EXPECT_EQ(current_tic, gate_drop_tic + 30 * 128);
    int most = 0;
    for (int i = 0; i < 3; ++i) {
        int passed = rider_get_timing_position(rider_slots[slots[i]]) - positions[i];
        EXPECT_GE(passed, 1) << slots[i];
        most = passed > most ? passed : most;
    }
    EXPECT_GE(most, 2);
    for (int g = 0; g < track.starting_gate_count; ++g)
        EXPECT_FLOAT_EQ(track.gate_raise[g], 0.0f) << g;
}

// Computer riders launch with the throttle open and the clutch let in over
// a quarter second: on the default tracks' dirt a rear tyre that breaks
// loose must hook up again, not burn in place for the two seconds of the
// launch (it did, for about 250 tics, while spin cost the tyre its grip).
struct launch_case {
    const char* track;
    int riders;
};

class Launch : public RaceTic, public ::testing::WithParamInterface<launch_case> {};

TEST_P(Launch, ComputerRidersHookUpSoonAfterTheDrop)
{
    track_state.selected_track = find_track_folder(GetParam().track);
    ASSERT_GE(track_state.selected_track, 0);
    const int n = GetParam().riders;
    std::vector<int> lineup = robots(n);
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    ASSERT_EQ(track_state.loaded, 1);
    std::vector<int> spinning(n, 0);
    while (current_tic < gate_drop_tic + 3 * 128) {
        simulate_tick();
        for (int k = 0; k < n; ++k) {
            const wheel_contact& rear = rider_slots[k]->rear_contact;
            const float s2 = rear.slip.x * rear.slip.x + rear.slip.y * rear.slip.y + rear.slip.z * rear.slip.z;
            spinning[k] += rear.depth > 0.0f && s2 > 10.0f * 10.0f;
        }
    }
    // Tics with the rear tyre on the ground sliding faster than 10 ft/s, in
    // the first 3 s: less than one second's worth.
    for (int k = 0; k < n; ++k)
        EXPECT_LT(spinning[k], 128) << "rider " << k << " spun its rear tyre for " << spinning[k] << " tics";
}

INSTANTIATE_TEST_SUITE_P(DefaultTracks, Launch,
                         ::testing::Values(launch_case{"tracks/ridgeback", 6}, launch_case{"tracks/foundry", 3}),
                         [](const auto& info) { return std::string(info.param.track + 7); });

} // namespace

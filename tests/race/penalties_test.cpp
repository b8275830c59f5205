// Penalties: track cuts priced against the other riders' times over the
// same stretch, and the online false start.
#include "race_rules_fixture.h"

#include "race/penalties.h"

#include "riders/rider_setup.h"

namespace {

class Penalties : public race_rules_test {};

TEST_F(Penalties, TwoSkippedGatesRidden3sFasterCost4s)
{
    rider* a = add_rider(0, "1", "kx125");
    rider* b = add_rider(1, "2", "kx125");
    rider* c = add_rider(2, "3", "kx125");
    // Stretch 2..5 (three sections): a takes 3 x 200, b 3 x 300; the
    // average is 750 tics. c skips indices 3 and 4 and takes 750 - 384.
    stamp(a, 8, 100, 200);
    stamp(b, 8, 100, 300);
    stamp(c, 8, 100, 250);
    rider_set_gate_time(c, 3, -1);
    rider_set_gate_time(c, 4, -1);
    int at2 = rider_get_gate_time(c, 2);
    for (int i = 5; i < 8; ++i)
        rider_set_gate_time(c, i, at2 + 750 - 384 + 250 * (i - 5));
    update_running_order();
    EXPECT_EQ(track_cut_penalty(c), 384 + 128);
    EXPECT_EQ(track_cut_penalty(a), 0);
    EXPECT_EQ(track_cut_penalty(b), 0);
}

TEST_F(Penalties, SkippingTheFirstGatesIsMeasuredFromTic0)
{
    rider* a = add_rider(0, "1", "kx125");
    rider* c = add_rider(1, "2", "kx125");
    stamp(a, 4, 1000, 100); // index 1 at tic 1100
    stamp(c, 4, 1000, 100);
    rider_set_gate_time(c, 0, -1);
    rider_set_gate_time(c, 1, 800);
    update_running_order();
    // The others took 1100 tics from tic 0 to index 1 (c's own first lap
    // is not timed there); c took 800.
    EXPECT_EQ(track_cut_penalty(c), 1100 + 128 - 800);
}

TEST_F(Penalties, AStretchNobodyTimedIsPricedAtAMinute)
{
    rider* c = add_rider(0, "1", "kx125");
    stamp(c, 5, 100, 100);
    rider_set_gate_time(c, 2, -1);
    update_running_order();
    EXPECT_EQ(track_cut_penalty(c), 60 * 128 + 128 - 200);
}

TEST_F(Penalties, NoGatesNoPenalty)
{
    rider* c = add_rider(0, "1", "kx125");
    stamp(c, 5, 100, 100);
    rider_set_gate_time(c, 2, -1);
    track.timing_gate_count = 0;
    EXPECT_EQ(track_cut_penalty(c), 0);
    track.timing_gate_count = circle_gates + 1;
}

TEST_F(Penalties, ALapLaterTheStretchIsTimedInEveryNormalLap)
{
    // F = 9, N = 8: index 12 to 15 of lap 2 and 20 to 23 of lap 3 are the
    // same stretch. a rides laps of 800 then 1600 tics there (300 and 600
    // over the stretch: 450 on average).
    rider* a = add_rider(0, "1", "kx125");
    rider* c = add_rider(1, "2", "kx125");
    stamp(a, 17, 100, 100);
    for (int i = 17; i < 25; ++i)
        rider_set_gate_time(a, i, 1700 + 200 * (i - 16));
    a->gates_passed = 25;
    stamp(c, 17, 100, 100);
    rider_set_gate_time(c, 13, -1);
    rider_set_gate_time(c, 14, -1);
    update_running_order();
    // c's own lap-2 stretch has the holes; a's two laps average 450.
    EXPECT_EQ(track_cut_penalty(c), 450 + 128 - 300);
}

class FalseStart : public race_rules_test {
protected:
    rider* own = nullptr;
    void SetUp() override
    {
        race_rules_test::SetUp();
        own = add_rider(0, "1", "kx125");
        mover(0).at(10.0f, 2.0f, 10.0f);
        arm_false_start(own);
        gate_drop_tic = 640;
        current_tic = 100;
    }
    void TearDown() override
    {
        false_start_hold_tics = 0;
        race_rules_test::TearDown();
    }
};

TEST_F(FalseStart, ThreeFeetFromTheGateIsAFalseStartAndTwoPointNineIsNot)
{
    mover(0).at(12.9f, 2.0f, 10.0f);
    apply_false_start_rule(own);
    EXPECT_EQ(false_start_hold_tics, 0);
    EXPECT_FLOAT_EQ(own->sit_dab, 1.0f) << "held at the gate with a dab";
    EXPECT_TRUE(messages.empty());
    mover(0).at(13.0f, 2.0f, 10.0f);
    apply_false_start_rule(own);
    EXPECT_EQ(false_start_hold_tics, 640 - 100 + 1920);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "15 second false start penalty");
}

TEST_F(FalseStart, TheHoldLastsUntil15sAfterTheDropAndIsToldOnce)
{
    mover(0).at(20.0f, 2.0f, 10.0f);
    apply_false_start_rule(own);
    int held = 0;
    for (++current_tic; false_start_hold_tics > 0; ++current_tic) {
        own->throttle = 1.0f;
        apply_false_start_rule(own);
        ++held;
        EXPECT_FLOAT_EQ(own->throttle, 0.0f);
        EXPECT_FLOAT_EQ(own->front_brake, 1.0f);
        EXPECT_FLOAT_EQ(own->rear_brake, 1.0f);
    }
    EXPECT_EQ(held, 640 - 100 + 1920);
    EXPECT_EQ(current_tic, 640 + 1920 + 1);
    EXPECT_EQ(messages.size(), 1u);
    // After the drop the rule no longer looks at the distance.
    own->throttle = 1.0f;
    apply_false_start_rule(own);
    EXPECT_FLOAT_EQ(own->throttle, 1.0f);
    EXPECT_EQ(false_start_hold_tics, 0);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(FalseStart, TheDropTicItselfStillCounts)
{
    current_tic = 640;
    mover(0).at(10.0f, 5.0f, 10.0f);
    apply_false_start_rule(own);
    EXPECT_EQ(false_start_hold_tics, 1920);
    false_start_hold_tics = 0;
    current_tic = 641;
    apply_false_start_rule(own);
    EXPECT_EQ(false_start_hold_tics, 0);
}

} // namespace

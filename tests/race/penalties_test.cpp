// Penalties: track cuts priced against the other riders' times over the
// same stretch.
#include "race_rules_fixture.h"

#include "race/penalties.h"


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

} // namespace

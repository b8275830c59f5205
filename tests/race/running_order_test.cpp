// The running order: rank order, the lap marks of lap and timed races, who
// keeps a race from ending, the off-course test and gate gaps.
#include "race_rules_fixture.h"

namespace {

class RunningOrder : public race_rules_test {};

struct rank_case {
    const char* name;
    running_entry entries[4];
    int expected_slots[4];
};

class RankOrder : public ::testing::TestWithParam<rank_case> {};

TEST_P(RankOrder, SortsByGatesThenLastGateThenSlot)
{
    const rank_case& c = GetParam();
    running_entry e[4];
    std::copy(c.entries, c.entries + 4, e);
    sort_running_entries(e, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(e[i].slot, c.expected_slots[i]) << i;
}

const rank_case rank_cases[] = {
    {"MoreGatesFirst", {{0, 3, 50}, {1, 5, 90}, {2, 4, 10}, {3, 0, 0}}, {1, 2, 0, 3}},
    {"EqualGatesEarlierLastGate", {{0, 5, 300}, {1, 5, 200}, {2, 5, 250}, {3, 6, 400}}, {3, 1, 2, 0}},
    {"NoGatesBySlot", {{7, 0, 0}, {3, 0, 0}, {9, 0, 0}, {1, 0, 0}}, {1, 3, 7, 9}},
    {"EqualTimesBySlot", {{5, 2, 100}, {4, 2, 100}, {6, 3, 120}, {2, 2, 100}}, {6, 2, 4, 5}},
};
INSTANTIATE_TEST_SUITE_P(Cases, RankOrder, ::testing::ValuesIn(rank_cases),
                         [](const ::testing::TestParamInfo<rank_case>& info) { return std::string(info.param.name); });

TEST_F(RunningOrder, ARaceByLapsKeepsItsLapMarks)
{
    reset_race_timing(0, 5);
    EXPECT_EQ(session.halfway_lap, 3);
    EXPECT_EQ(race_laps, 5);
    rider* a = add_rider(0, "1", "kx125");
    for (int n = 1; n < 30; n += 7) {
        current_tic = n * 400;
        stamp(a, n, 100, 100);
        update_running_order();
        EXPECT_EQ(session.halfway_lap, 3);
        EXPECT_EQ(race_laps, 5);
    }
}

TEST_F(RunningOrder, ATimedRaceEndsTheLapsAfterTheLapDuringWhichTimeRanOut)
{
    // 10 minutes and 1 lap. Laps of 120 s from 1 s: the leader ends lap 5
    // at 601 s, after the time is up, so the race ends one lap later, at
    // the end of lap 6.
    const int lap = 128 * 120, F = 9, N = 8;
    reset_race_timing(10 * 60 * 128, 1);
    EXPECT_EQ(session.halfway_lap, lap_not_known);
    EXPECT_EQ(race_laps, lap_not_known);
    rider* a = add_rider(0, "1", "kx125");
    rider* b = add_rider(1, "2", "kx125");
    auto ride_to = [&](int tic) {
        current_tic = tic;
        for (rider* r : {a, b}) {
            int step = r == a ? lap / 8 : lap / 8 + 100;
            int n = 0;
            while (n < 80 && 128 + step * n <= tic)
                ++n;
            stamp(r, n, 128, step);
        }
        update_running_order();
    };
    ride_to(4 * 60 * 128);
    EXPECT_EQ(session.halfway_lap, lap_not_known);
    ride_to(5 * 60 * 128 + 1);
    // The leader is in its third lap at half time.
    EXPECT_EQ(session.halfway_lap, (rider_get_timing_position(a) - F) / N + 2);
    EXPECT_EQ(race_laps, lap_not_known);
    ride_to(10 * 60 * 128 + 10);
    EXPECT_EQ(race_laps, lap_not_known) << "lap 5 not yet ended by anyone";
    ride_to(10 * 60 * 128 + 128 * 60);
    ASSERT_GE(rider_get_laps_completed(a), 5);
    EXPECT_EQ(race_laps, 6);
    ride_to(10 * 60 * 128 + 128 * 250);
    EXPECT_EQ(race_laps, 6);
}

TEST_F(RunningOrder, AReplayedRiderWhoseRecordingEndedLongAgoDoesNotHoldTheRaceUp)
{
    static int newest = 0;
    running_order_hooks h = {};
    h.history_newest_tic = [](int slot) { return slot == 1 ? newest : -1; };
    running_order_set_hooks(&h);
    rider* a = add_rider(0, "1", "kx125");
    add_rider(1, "2", "kx125", slot_from_history);
    stamp(a, 17, 100, 100); // finished the two laps
    current_tic = 5000;
    newest = current_tic - 1280; // 10 s ago: still racing
    update_running_order();
    EXPECT_EQ(session.results_final, 0);
    newest = current_tic - 1281;
    update_running_order();
    EXPECT_EQ(session.results_final, 1);
    // Once final, gate crossings no longer reorder anything.
    stamp(rider_slots[1], 20, 10, 10);
    refresh_running_order();
    EXPECT_EQ(running_order[0].slot, 0);
}

TEST_F(RunningOrder, OnlineRidersNotHeardFromForASecondAreExcused)
{
    static int heard = 0;
    running_order_hooks h = {};
    server_socket = 3;
    own_slot = 0;
    h.last_heard_tic = [](int) { return heard; };
    running_order_set_hooks(&h);
    rider* own = add_rider(0, "1", "kx125");
    add_rider(1, "2", "kx125", slot_from_history);
    stamp(own, 17, 100, 100);
    current_tic = 4000;
    heard = current_tic - 127;
    update_running_order();
    EXPECT_EQ(session.results_final, 0);
    heard = current_tic - 128;
    update_running_order();
    EXPECT_EQ(session.results_final, 1);
    server_socket = -1;
    own_slot = kNoOwnSlot;
}

TEST_F(RunningOrder, OffCourse)
{
    rider* a = add_rider(0, "1", "kx125");
    rider* b = add_rider(1, "2", "kx125");
    EXPECT_EQ(rider_off_course(a), 1) << "no gate yet";
    current_tic = 2000;
    stamp(a, 6, 100, 100); // 100 tics a section
    stamp(b, 3, 100, 100);
    update_running_order();
    EXPECT_EQ(rider_off_course(a), 0);
    // b rides section 3 (index 2 to 3): allowed 1.5 x 100 tics + 10 s after
    // its gate at tic 300.
    current_tic = 300 + 150 + 1280 - 1;
    EXPECT_EQ(rider_off_course(b), 0);
    current_tic = 300 + 150 + 1280;
    EXPECT_EQ(rider_off_course(b), 1);
    off_course_bias = 20.0f;
    EXPECT_EQ(rider_off_course(b), 0);
    off_course_bias = 10.0f;
}

TEST_F(RunningOrder, GateTimeGaps)
{
    rider* a = add_rider(0, "1", "kx125");
    rider* b = add_rider(1, "2", "kx125");
    stamp(a, 6, 100, 100);
    stamp(b, 4, 150, 100);
    update_running_order();
    ASSERT_EQ(running_order[0].slot, 0);
    // At b's last gate (index 3): a at 400, b at 450.
    EXPECT_EQ(gate_time_gap(running_order, 0, 1), 50);
    stamp(b, 6, 130, 100);
    update_running_order();
    EXPECT_EQ(gate_time_gap(running_order, 0, 1), 30);
    rider_slots[1] = nullptr;
    update_running_order();
    EXPECT_EQ(gate_time_gap(running_order, 0, 0), 0) << "one rider";
    rider_slots[1] = b;
}

} // namespace

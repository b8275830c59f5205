// Lap timing: laps completed and the position within the lap, storing and
// resetting gate times (indices from outside checked before the array
// grows), lap times, and the finishing rule with its latch.
#include "circle_track.h"

#include "riders/lap_timing.h"
#include "riders/race_state.h"
#include "riders/rider_hooks.h"

#include "core/limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> messages;

// Timing of 5 indices in the first lap and 4 in each later one (numbers
// only: no gate is ever crossed here).
class LapTiming : public ::testing::Test {
protected:
    moved_rider a{0}, b{1};
    void SetUp() override
    {
        track.timing_gate_count = 5;
        track.first_lap_length = 5;
        track.normal_lap_length = 4;
        gate_drop_tic = 1000;
        race_laps = 3;
        running_count = 0;
        messages.clear();
        rider_hooks h = {};
        h.show_message = [](const char* text) { messages.push_back(text); };
        rider_set_hooks(&h);
    }
    void TearDown() override
    {
        track.timing_gate_count = track.first_lap_length = track.normal_lap_length = 0;
        gate_drop_tic = race_laps = running_count = 0;
        rider_set_hooks(nullptr);
    }
    // Passes indices 0 .. n - 1 at tics from, from + step, ...
    static void pass(rider* r, int n, int from, int step)
    {
        for (int i = 0; i < n; ++i)
            rider_set_gate_time(r, i, from + step * i);
        r->gates_passed = n;
    }
    static void lead(int slot)
    {
        running_order[0] = {slot, rider_slots[slot]->gates_passed, 0};
        running_count = 2;
    }
};

TEST_F(LapTiming, LapsFollowTheIndexArithmetic)
{
    const int cases[][3] = {{0, 0, 0}, {4, 0, 4}, {5, 1, 1}, {8, 1, 4}, {9, 2, 1}, {12, 2, 4}, {13, 3, 1}};
    for (const auto& c : cases) {
        a.r->gates_passed = c[0];
        EXPECT_EQ(rider_get_laps_completed(a.r), c[1]) << c[0];
        EXPECT_EQ(rider_lap_gate_index(a.r), c[2]) << c[0];
        EXPECT_EQ(rider_get_timing_position(a.r), c[0]);
    }
}

TEST_F(LapTiming, GateTimesGrowWithGaps)
{
    rider_set_gate_time(a.r, 10, 777);
    ASSERT_EQ(a.r->gate_tics.count, 11);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rider_get_gate_time(a.r, i), -1) << i;
    EXPECT_EQ(rider_get_gate_time(a.r, 10), 777);
    EXPECT_EQ(rider_get_gate_time(a.r, 11), -1);
    EXPECT_EQ(rider_get_gate_time(a.r, -1), -1);
    rider_set_gate_time(a.r, 3, 300);
    EXPECT_EQ(rider_get_gate_time(a.r, 3), 300);
    rider_set_gate_time(a.r, -4, 1);
    EXPECT_EQ(a.r->gate_tics.count, 11);
    EXPECT_TRUE(messages.empty());
}

TEST_F(LapTiming, AnIndexFromOutsideIsCheckedBeforeTheArrayGrows)
{
    rider_set_gate_time(a.r, kMaxTimingIndex + 1, 5);
    rider_set_gate_time(a.r, 2147483647, 5);
    EXPECT_EQ(a.r->gate_tics.count, 0);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Gate index 1048577 refused (at most 1048576)\n");
    rider_set_gate_time(a.r, kMaxTimingIndex, 5);
    EXPECT_EQ(rider_get_gate_time(a.r, kMaxTimingIndex), 5);
    a.r->gates_passed = 4;
    rider_reset_timing(a.r, kMaxTimingIndex + 1);
    EXPECT_EQ(a.r->gates_passed, 4);
    EXPECT_EQ(messages.size(), 3u);
}

TEST_F(LapTiming, ResetKeepsTheTimesBeforeThePosition)
{
    pass(a.r, 7, 100, 10);
    a.r->finished = 1;
    a.r->down = 2;
    rider_reset_timing(a.r, 3);
    EXPECT_EQ(a.r->gates_passed, 3);
    EXPECT_EQ(a.r->gate_tics.count, 3);
    EXPECT_EQ(a.r->finished, 0);
    EXPECT_EQ(a.r->down, 0);
    pass(b.r, 7, 100, 10);
    b.r->finished = 1;
    rider_reset_timing(b.r, 9);
    EXPECT_EQ(b.r->gate_tics.count, 7);
    EXPECT_EQ(b.r->gates_passed, 9);
    EXPECT_EQ(b.r->finished, 1); // moved on, not back
    rider_reset_timing(b.r, -1);
    EXPECT_EQ(b.r->gate_tics.count, 0);
}

TEST_F(LapTiming, LapTimes)
{
    pass(a.r, 13, 1100, 128); // index i at 1100 + 128 i
    EXPECT_FLOAT_EQ(rider_get_lap_time(a.r, 1), (1100 + 128 * 4 - 1000) / 128.0f);
    EXPECT_FLOAT_EQ(rider_get_lap_time(a.r, 2), 4.0f); // indices 4 to 8
    EXPECT_FLOAT_EQ(rider_get_lap_time(a.r, 3), 4.0f);
    EXPECT_EQ(rider_get_lap_time(a.r, 4), 0.0f); // not yet completed
    EXPECT_EQ(rider_get_lap_time(a.r, 0), 0.0f);
    a.r->gates_passed = 11; // lap 3 under way: the last completed is lap 2
    rider_set_gate_time(a.r, 8, 1100 + 128 * 8 + 64);
    EXPECT_FLOAT_EQ(rider_get_lap_time(a.r, -1), 4.5f);
    rider_set_gate_time(a.r, 4, -1); // a skipped lap end
    EXPECT_EQ(rider_get_lap_time(a.r, 1), 0.0f);
    EXPECT_EQ(rider_get_lap_time(a.r, 2), 0.0f);
    a.r->gates_passed = 4;
    EXPECT_EQ(rider_get_lap_time(a.r, -1), 0.0f); // no lap yet
}

TEST_F(LapTiming, TheFinishLatchesOnceTheLeaderIsThrough)
{
    // The race's last index is 5 + 4 x 2 - 1 = 12. The leader passed it at
    // tic 10000.
    pass(a.r, 13, 10000 - 12 * 100, 100);
    lead(0);
    EXPECT_EQ(rider_is_finished(a.r), 1);
    // A rider whose next lap end comes after the leader's finish is
    // finished from then on; one whose last lap end came before is not.
    pass(b.r, 9, 9100, 100); // index 8 (end of lap 2) at 9900
    EXPECT_EQ(rider_is_finished(b.r), 0);
    rider_set_gate_time(b.r, 9, 10000);
    rider_set_gate_time(b.r, 10, 10030);
    rider_set_gate_time(b.r, 11, 10060);
    rider_set_gate_time(b.r, 12, 10100);
    b.r->gates_passed = 12;
    EXPECT_EQ(rider_is_finished(b.r), 0); // its lap end at 12 not passed yet
    b.r->gates_passed = 13;
    EXPECT_EQ(rider_is_finished(b.r), 1);
    EXPECT_EQ(b.r->finished, 1);
    // The latch holds whatever the order says now.
    running_count = 0;
    EXPECT_EQ(rider_is_finished(b.r), 1);
}

TEST_F(LapTiming, TheLeaderHasNotFinishedBeforeTheLastIndex)
{
    pass(a.r, 12, 5000, 100);
    lead(0);
    EXPECT_EQ(rider_is_finished(a.r), 0);
    running_count = 0;
    EXPECT_EQ(rider_is_finished(a.r), 0); // no order, no leader
}

TEST_F(LapTiming, WithoutTimingEverythingIsZero)
{
    pass(a.r, 13, 100, 100);
    lead(0);
    track.timing_gate_count = 0;
    EXPECT_EQ(rider_get_laps_completed(a.r), 0);
    EXPECT_EQ(rider_lap_gate_index(a.r), 0);
    EXPECT_EQ(rider_get_lap_time(a.r, 1), 0.0f);
    EXPECT_EQ(rider_is_finished(a.r), 0);
    moved_rider c{2};
    EXPECT_EQ(rider_get_gate_time(c.r, 0), -1);
}

} // namespace

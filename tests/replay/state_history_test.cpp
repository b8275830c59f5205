// The state history's rings: insertion order and the full ring, the
// bracketing lookup inside, before and after the stored range, refused
// slots and tics, and the quantised-field interpolators.
#include "replay/state_history.h"

#include "core/hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> shown;
void capture(const char* text)
{
    shown.push_back(text);
}

// A frame whose first byte names the tic it was made for (mod 256).
std::vector<uint8_t> frame_for(int tic)
{
    std::vector<uint8_t> f(state_frame_bytes, 0);
    f[0] = uint8_t(tic);
    f[1] = uint8_t(tic >> 8);
    return f;
}

class StateHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        shown.clear();
        core_hooks h = {};
        h.show_message = capture;
        set_core_hooks(&h);
        reset_state_history();
    }
    void TearDown() override
    {
        set_core_hooks(nullptr);
        reset_state_history();
    }
    static void add(int slot, int tic)
    {
        add_state_to_history(slot, frame_for(tic).data(), tic);
    }
    // The stored tics from the head toward older entries, up to an empty one.
    static std::vector<int> walk(int slot)
    {
        std::vector<int> tics;
        int at = history_head(slot);
        for (int n = 0; n < kHistoryLength && history_tic(slot, at) >= 0; ++n) {
            tics.push_back(history_tic(slot, at));
            at = (at + kHistoryLength - 1) % kHistoryLength;
        }
        return tics;
    }
};

TEST_F(StateHistory, ClearedRingHoldsNothing)
{
    for (int i = 0; i < kHistoryLength; ++i)
        EXPECT_EQ(history_tic(3, i), -1);
    EXPECT_EQ(history_head(3), 0);
    EXPECT_EQ(history_fill(3), 0);
    int a, b;
    EXPECT_EQ(find_history_slots(3, 100, &a, &b), 0);
}

TEST_F(StateHistory, StatesOutOfOrderAreSortedAndDuplicatesIgnored)
{
    for (int tic : {10, 30, 20, 40, 5, 30})
        add(7, tic);
    EXPECT_EQ(walk(7), (std::vector<int>{40, 30, 20, 10, 5}));
    // The first state of tic 30 stays: its frame names tic 30.
    int a, b;
    ASSERT_EQ(find_history_slots(7, 30, &a, &b), 1);
    EXPECT_EQ(history_tic(7, b), 30);
    EXPECT_EQ(history_frame(7, b)[0], 30);
    EXPECT_EQ(history_fill(7), 5);
    EXPECT_EQ(history_take_fill(7), 5);
    EXPECT_EQ(history_fill(7), 0);
}

TEST_F(StateHistory, FullRingLosesItsOldestAndDropsOlderStates)
{
    for (int tic = 0; tic < 200; ++tic)
        add(0, tic * 4);
    std::vector<int> tics = walk(0);
    ASSERT_EQ(tics.size(), size_t(kHistoryLength));
    EXPECT_EQ(tics.front(), 199 * 4);
    EXPECT_EQ(tics.back(), (200 - kHistoryLength) * 4);
    EXPECT_EQ(history_fill(0), kHistoryLength);
    // Older than all 128: dropped.
    add(0, 1);
    EXPECT_EQ(walk(0).back(), (200 - kHistoryLength) * 4);
    // Between two stored ones: goes in, the oldest goes out.
    add(0, 199 * 4 - 2);
    tics = walk(0);
    EXPECT_EQ(tics[0], 199 * 4);
    EXPECT_EQ(tics[1], 199 * 4 - 2);
    EXPECT_EQ(tics.back(), (201 - kHistoryLength) * 4);
    for (size_t i = 1; i < tics.size(); ++i)
        EXPECT_LT(tics[i], tics[i - 1]);
}

TEST_F(StateHistory, RefusedSlotsAndTics)
{
    add_state_to_history(-1, frame_for(1).data(), 1);
    add_state_to_history(160, frame_for(1).data(), 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "add_state_to_history: slot out of range");
    add_state_to_history(2, frame_for(0).data(), -1);
    add_state_to_history(2, frame_for(0).data(), -500);
    EXPECT_TRUE(walk(2).empty());
    EXPECT_EQ(history_fill(2), 0);
}

struct bracket_case {
    const char* name;
    std::vector<int> stored;
    int tic;
    int older, newer; // expected tics of the two entries
};

class Bracket : public StateHistory, public ::testing::WithParamInterface<bracket_case> {};

TEST_P(Bracket, FindsTheEntriesAround)
{
    const bracket_case& c = GetParam();
    for (int t : c.stored)
        add(1, t);
    int a, b;
    ASSERT_EQ(find_history_slots(1, c.tic, &a, &b), 1);
    EXPECT_EQ(history_tic(1, a), c.older);
    EXPECT_EQ(history_tic(1, b), c.newer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bracket,
    ::testing::Values(bracket_case{"one_state", {50}, 10, 50, 50}, bracket_case{"one_state_after", {50}, 90, 50, 50},
                      bracket_case{"before_range", {20, 40, 60}, 5, 20, 40},
                      bracket_case{"inside", {20, 40, 60}, 41, 40, 60},
                      bracket_case{"on_newer", {20, 40, 60}, 40, 20, 40},
                      bracket_case{"after_range", {20, 40, 60}, 99, 40, 60},
                      bracket_case{"negative_is_zero", {0, 8}, -30, 0, 8},
                      bracket_case{"first_tic", {0, 8}, 0, 0, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateHistory, AllEntriesAtOrAfterTheTicGiveTheTwoOldest)
{
    for (int tic = 0; tic < 300; ++tic)
        add(4, 1000 + tic);
    int a, b;
    ASSERT_EQ(find_history_slots(4, 10, &a, &b), 1);
    EXPECT_EQ(history_tic(4, a), 1000 + 300 - kHistoryLength);
    EXPECT_EQ(history_tic(4, b), 1000 + 301 - kHistoryLength);
}

struct lerp_case {
    const char* name;
    int bits;       // 8, 16, 24, or 0 for the wheel angle
    uint32_t older, newer;
    float f;
    uint32_t expected;
};

class Lerp : public ::testing::TestWithParam<lerp_case> {};

TEST_P(Lerp, FormsTheField)
{
    const lerp_case& c = GetParam();
    uint8_t a[4] = {}, b[4] = {}, out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    int bytes = c.bits == 0 ? 1 : c.bits / 8;
    for (int i = 0; i < bytes; ++i) {
        a[i] = uint8_t(c.older >> (8 * i));
        b[i] = uint8_t(c.newer >> (8 * i));
    }
    switch (c.bits) {
    case 0: lerp_angle8(out, a, b, c.f); break;
    case 8: lerp_u8(out, a, b, c.f); break;
    case 16: lerp_u16(out, a, b, c.f); break;
    default: lerp_u24(out, a, b, c.f); break;
    }
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | out[i];
    EXPECT_EQ(v, c.expected);
    EXPECT_EQ(out[bytes], 0xAA) << "wrote past the field";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lerp,
    ::testing::Values(lerp_case{"u8_half", 8, 0, 255, 0.5f, 128}, lerp_case{"u8_clamped_high", 8, 200, 250, 3.0f, 255},
                      lerp_case{"u8_clamped_low", 8, 50, 10, 3.0f, 0}, lerp_case{"u16_quarter", 16, 0, 65535, 0.25f, 16384},
                      lerp_case{"u24_start", 24, 100, 16777215, 0.0f, 100},
                      lerp_case{"u24_runs_on", 24, 1000000, 1100000, 2.0f, 1200000},
                      // 250 to 5 is taken forwards through 255.
                      lerp_case{"angle_wraps_forward", 0, 250, 5, 0.3f, 253},
                      lerp_case{"angle_wraps_through_zero", 0, 250, 10, 0.4f, 1},
                      // 5 to 250 is taken backwards by 10/255.
                      lerp_case{"angle_backwards", 0, 5, 250, 1.0f, 250},
                      // 200 to 100: a backward change past an eighth is the forward one.
                      lerp_case{"angle_long_forward", 0, 200, 100, 1.0f, 100},
                      lerp_case{"angle_long_forward_quarter", 0, 200, 100, 0.25f, 239}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateHistory, PoseFrameRunsPositionsOnAtMostSixtyFourTics)
{
    uint8_t a[state_frame_bytes] = {}, b[state_frame_bytes] = {};
    // x at 1000 and 1100 (24-bit), engine speed and fork changing.
    a[0] = 0xE8, a[1] = 0x03; // 1000
    b[0] = 0x4C, b[1] = 0x04; // 1100
    a[19] = 10, b[19] = 20;
    a[37] = 0, b[37] = 100;
    a[36] = 0x31, b[36] = 0x42;
    for (int q : {9, 26}) // identity quaternions
        a[q] = b[q] = 0xFF, a[q + 1] = b[q + 1] = 0xFF;
    add_state_to_history(5, a, 100);
    add_state_to_history(5, b, 110);
    uint8_t out[state_frame_bytes];
    const uint8_t *older, *newer;
    int span;
    // Half way.
    ASSERT_EQ(history_pose_frame(5, 105, 6, out, &older, &newer, &span), 1);
    EXPECT_EQ(span, 10);
    EXPECT_EQ(out[0] | out[1] << 8, 1050);
    EXPECT_EQ(out[19], 15);
    EXPECT_EQ(out[36], 0x31); // status from the older frame
    // On the newer tic: the newer frame unchanged.
    ASSERT_EQ(history_pose_frame(5, 110, 6, out, &older, &newer, &span), 1);
    EXPECT_EQ(memcmp(out, b, state_frame_bytes), 0);
    // 20 tics past: x runs on (f = 3), the fork stays at the newer value.
    ASSERT_EQ(history_pose_frame(5, 130, 6, out, &older, &newer, &span), 1);
    EXPECT_EQ(out[0] | out[1] << 8, 1300);
    EXPECT_EQ(out[19], 20);
    EXPECT_EQ(out[37], 100);
    // Far past: held at 64 tics beyond the newest state.
    ASSERT_EQ(history_pose_frame(5, 5000, 6, out, &older, &newer, &span), 1);
    EXPECT_EQ(out[0] | out[1] << 8, 1000 + 100 * (10 + 64) / 10);
    // Before the range: the older state as it is, span 1.
    ASSERT_EQ(history_pose_frame(5, 3, 6, out, &older, &newer, &span), 1);
    EXPECT_EQ(memcmp(out, a, state_frame_bytes), 0);
    EXPECT_EQ(span, 1);
    // A version-4 demo jumps from state to state.
    ASSERT_EQ(history_pose_frame(5, 105, 4, out, &older, &newer, &span), 1);
    EXPECT_EQ(memcmp(out, a, state_frame_bytes), 0);
    // An empty slot poses nothing.
    EXPECT_EQ(history_pose_frame(6, 105, 6, out, &older, &newer, &span), 0);
}

TEST_F(StateHistory, QuaternionsTakeTheShorterWay)
{
    uint8_t a[state_frame_bytes] = {}, b[state_frame_bytes] = {};
    // a: +identity (w = 1); b: -identity (w = -1), the same turn.
    auto put = [](uint8_t* f, int at, const int v[4]) {
        for (int i = 0; i < 4; ++i)
            f[at + 2 * i] = uint8_t(v[i]), f[at + 2 * i + 1] = uint8_t(v[i] >> 8);
    };
    const int plus[4] = {65535, 32768, 32768, 32768}, minus[4] = {0, 32768, 32768, 32768};
    put(a, 9, plus), put(b, 9, minus), put(a, 26, plus), put(b, 26, plus);
    add_state_to_history(9, a, 0);
    add_state_to_history(9, b, 8);
    uint8_t out[state_frame_bytes];
    const uint8_t *older, *newer;
    int span;
    ASSERT_EQ(history_pose_frame(9, 4, 6, out, &older, &newer, &span), 1);
    // The older is negated to meet the newer: the result is -identity, not
    // a zero quaternion half way.
    int w = out[9] | out[10] << 8;
    EXPECT_EQ(w, 0);
}

} // namespace

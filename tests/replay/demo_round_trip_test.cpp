// A race of three computer riders recorded for about 2000 tics: the file
// parsed on its own (header, rider block, the chunk chain both ways, the
// states payloads), then played back, where every recorded state comes
// back through the history within one step of each field and the riders
// pass the same gates.
#include "demo_fixture.h"

#include "riders/lap_timing.h"
#include "riders/rider_frames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

using namespace demo_test;

struct field {
    int at, bytes;
    bool wraps;
};

// Every field of a frame, as integers; wheel angles wrap.
constexpr field kFields[] = {{0, 3, false},  {3, 3, false},  {6, 3, false},  {9, 2, false},  {11, 2, false},
                             {13, 2, false}, {15, 2, false}, {17, 1, false}, {18, 1, false}, {19, 1, false},
                             {20, 2, false}, {22, 2, false}, {24, 2, false}, {26, 2, false}, {28, 2, false},
                             {30, 2, false}, {32, 2, false}, {34, 1, true},  {35, 1, true},  {37, 2, false}};

int field_value(const uint8_t* f, const field& x)
{
    int v = 0;
    for (int i = x.bytes - 1; i >= 0; --i)
        v = (v << 8) | f[x.at + i];
    return v;
}

// The largest difference of any field, in steps of that field; the status
// byte's gear bits and high nibble count as fields of their own.
int worst_step(const uint8_t* a, const uint8_t* b)
{
    int worst = 0;
    for (const field& x : kFields) {
        int d = std::abs(field_value(a, x) - field_value(b, x));
        if (x.wraps && d > 128)
            d = 256 - d;
        worst = std::max(worst, d);
    }
    worst = std::max(worst, std::abs((a[36] & 7) - (b[36] & 7)));
    worst = std::max(worst, std::abs((a[36] >> 4) - (b[36] >> 4)));
    return worst;
}

using states_by_tic = std::map<int, std::map<int, std::string>>; // tic -> rider index -> frame

class DemoRoundTrip : public DemoFixture {};

TEST_F(DemoRoundTrip, ThreeComputerRidersRecordedAndPlayedBack)
{
    constexpr int kTics = 2000;
    std::vector<int> lineup = robots(3);
    load_track(lineup.data(), 0, 1, 0, 1, 0);
    ASSERT_TRUE(track_state.loaded);
    ASSERT_TRUE(demo_recording());
    ASSERT_EQ(demo_recorded_count(), 3);
    int drop = gate_drop_tic;
    run_tics(kTics);
    int gates[3];
    for (int k = 0; k < 3; ++k)
        gates[k] = rider_get_timing_position(rider_slots[k]);
    int end_tic = current_tic;
    finish_demo();
    ASSERT_FALSE(demo_recording());

    std::string bytes = read_file(home_file("demos/default.tqdemo"));
    ASSERT_FALSE(bytes.empty());
    parsed_demo d = parse_demo(bytes, 3);
    ASSERT_TRUE(d.ok);
    char header[64];
    snprintf(header, sizeof header, "TQ06 3 0 1 %4d", drop);
    EXPECT_EQ(d.header, header);
    EXPECT_EQ(d.track, "tracks/ridgeback");
    for (const auto& r : d.riders) {
        EXPECT_NE(r[0].find('|'), std::string::npos);
        EXPECT_EQ(count_of(r[0], "|"), 4);
        EXPECT_FALSE(r[1].empty());
        EXPECT_EQ(r[2], "Roborider");
        EXPECT_EQ(r[3], "");
    }
    EXPECT_TRUE(d.forward_ends_at_end);
    EXPECT_TRUE(d.backward_reaches_first);
    ASSERT_GT(d.chunks.size(), size_t(kTics / 16));

    states_by_tic recorded;
    int last_tic[3] = {-1, -1, -1};
    int previous_chunk_tic = -1;
    for (const parsed_chunk& c : d.chunks) {
        ASSERT_EQ(c.type, 1);
        ASSERT_EQ(c.length % 44, 0u);
        EXPECT_GT(c.tic, previous_chunk_tic);
        previous_chunk_tic = c.tic;
        for (size_t at = 0; at < c.payload.size(); at += 44) {
            int index = uint8_t(c.payload[at]);
            int tic = int(get32(c.payload, at + 1));
            ASSERT_LT(index, 3);
            EXPECT_GT(tic, last_tic[index]);
            EXPECT_LE(tic, c.tic);
            last_tic[index] = tic;
            recorded[tic][index] = c.payload.substr(at + 5, 39);
        }
    }
    EXPECT_EQ(recorded.begin()->first, 0);
    EXPECT_EQ(recorded.rbegin()->first, end_tic);
    EXPECT_EQ(recorded.size(), size_t(end_tic / 4 + 1));

    // Playback: the demo's riders in the empty line-up's slots.
    std::vector<int> empty(kLineupSlots + 1, 0);
    demo_path = "@demos/default.tqdemo";
    load_track(empty.data(), 1, 0, 0, 1, 0);
    demo_path = nullptr;
    ASSERT_TRUE(demo_playing());
    ASSERT_EQ(demo_rider_count(), 3);
    EXPECT_EQ(gate_drop_tic, drop);
    EXPECT_EQ(riders_of(slot_from_history), 3);
    int compared = 0, worst = 0;
    while (current_tic < end_tic) {
        auto at = recorded.find(current_tic);
        if (at != recorded.end()) {
            for (const auto& [index, frame] : at->second) {
                int slot = demo_rider_slot(index);
                ASSERT_GE(slot, 0);
                pose_from_history(slot);
                uint8_t packed[state_frame_bytes];
                rider_pack_frame(rider_slots[slot], packed);
                int step = worst_step(packed, reinterpret_cast<const uint8_t*>(frame.data()));
                worst = std::max(worst, step);
                EXPECT_LE(step, 1) << "tic " << current_tic << " rider " << index;
                ++compared;
            }
        }
        simulate_tick();
    }
    EXPECT_EQ(compared, int(recorded.size() - 1) * 3);
    simulate_tick();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(rider_get_timing_position(rider_slots[demo_rider_slot(k)]), gates[k]) << "rider " << k;
}

} // namespace

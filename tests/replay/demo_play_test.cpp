// The demo reader over demos made in memory: the header and rider block
// (a table of good and bad ones), states going to the mapped slots at their
// tics, the read-ahead of 64 tics, skipped chunks, the event handlers and
// the bounds a demo from outside is held to.
#include "demo_builder.h"

#include "replay/demo_play.h"
#include "replay/state_history.h"

#include "core/files.h"
#include "core/hooks.h"
#include "race/session.h"
#include "riders/race_state.h"
#include "riders/rider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace demo_test;

// Feeds the demo reader byte strings built in memory and checks what comes out. A test opens the
// bytes through the fixture, maps the demo's riders to history slots, moves current_tic by hand
// and calls read_demo_chunks, then looks at the histories, the session, the reader's position or
// the texts collected here. The order matters: mapping needs an opened demo, and states need a
// mapped slot to land in. Three tables drive the same steps over many inputs: headers, erosion
// commands and hostile files.
std::vector<std::string> shown;
void capture(const char* text)
{
    // Kept as a std::string of its own, so a test can compare the text after the reader has reused
    // its buffer.
    shown.push_back(text);
}

class DemoReader : public ::testing::Test {
protected:
    // A member and not a local, because the stream is given a pointer into it. It must stay
    // unchanged for as long as the demo is open.
    std::string held; // the bytes the stream reads
    void SetUp() override
    {
        // The list is a global shared by the tests, so what an earlier test showed has to go
        // first.
        shown.clear();
        core_hooks h = {};
        h.show_message = capture;
        set_core_hooks(&h);
        race_session_reset();
        reset_state_history();
        current_tic = 0;
    }
    void TearDown() override
    {
        // Closed here, while held still exists: the fixture's members are destroyed after
        // TearDown.
        close_demo_playback();
        reset_state_history();
        set_core_hooks(nullptr);
        current_tic = 0;
    }
    int open(const std::string& bytes)
    {
        // The bytes are stored before the stream is made over them, so a caller may pass a
        // temporary string. The result is 1 for an opened demo and 0 for a refused one.
        held = bytes;
        return open_demo_playback_stream(file_open_bytes(held.data(), held.size(), 0));
    }
    // Every rider k plays in slot 10 + k.
    static void map_riders()
    {
        // The count comes from the opened demo, so this has to follow open(). Rider 0 goes to slot
        // 10 and rider 1 to slot 11, which keeps demo indices and slot numbers apart in the
        // checks.
        for (int k = 0; k < demo_rider_count(); ++k)
            map_demo_rider(k, 10 + k);
    }
    static int newest(int slot)
    {
        // A slot that has taken no state is expected to give -1 here.
        return history_tic(slot, history_head(slot));
    }
};

struct header_case {
    // Becomes part of the test's name, so it must be unique in its table and hold just letters,
    // digits and underscores.
    const char* name;
    std::string text;
    int opens;
    // Compared when opens is 1; a refused case leaves them at 0 and they are not looked at.
    int version, riders, gate_drop;
};

class DemoHeader : public DemoReader, public ::testing::WithParamInterface<header_case> {};

TEST_P(DemoHeader, OpensOrRefuses)
{
    const header_case& c = GetParam();
    // A value no case expects, so a matching gate drop can only have come from opening the demo.
    gate_drop_tic = -5;
    EXPECT_EQ(open(c.text), c.opens);
    EXPECT_EQ(demo_playing(), c.opens);
    if (!c.opens) {
        // A refused demo must leave no riders and no track behind, even when it failed late, in
        // the middle of the rider block.
        EXPECT_EQ(demo_rider_count(), 0);
        EXPECT_EQ(demo_track_folder(), nullptr);
        return;
    }
    EXPECT_EQ(playing_demo_version(), c.version);
    EXPECT_EQ(demo_rider_count(), c.riders);
    EXPECT_EQ(gate_drop_tic, c.gate_drop);
    EXPECT_STREQ(demo_track_folder(), "tracks/t");
}

// A version-6 rider takes four lines: the bike and skins split by bars, the number, the name, and
// an empty line that ends the rider.
const std::string kRider6 = "crf450r|body|bike|wheels|head\n12\nName\n\n";

// A header without its fourth number gives 1792, and a gate drop of -2147483647 is held to -999.
// Version 6 skips extra lines up to the empty one, so the second rider is still found; versions 5
// and 4 have no empty line, with two lines per rider. Each refused case breaks one thing, such as
// a version outside 4 to 6, 161 riders, or a track line with no line break.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemoHeader,
    ::testing::Values(
        header_case{"v6", "TQ06 1 0 3 1800\ntracks/t\n" + kRider6, 1, 6, 1, 1800},
        header_case{"v6_no_gate_drop", "TQ06 1 0 3\ntracks/t\n" + kRider6, 1, 6, 1, 1792},
        header_case{"v6_three_numbers", "TQ06 0 0\ntracks/t\n", 1, 6, 0, 1792},
        header_case{"v6_padded_gate_drop", "TQ06 0 0 3 -950\ntracks/t\n", 1, 6, 0, -950},
        header_case{"v6_extra_lines_ignored", "TQ06 2 0 3 100\ntracks/t\nb||||\n1\nA\nextra\nmore\n\nb\n2\nB\n\n", 1, 6, 2, 100},
        header_case{"v5", "TQ05 2 0 3 100\ntracks/t\nb|s\n1\nc\n2\n", 1, 5, 2, 100},
        header_case{"v4", "TQ04 1 0 3 100\ntracks/t\nb\n1\n", 1, 4, 1, 100},
        header_case{"gate_drop_held_to_bounds", "TQ06 0 0 3 -2147483647\ntracks/t\n", 1, 6, 0, -999},
        header_case{"v7", "TQ07 1 0 3 1800\ntracks/t\n" + kRider6, 0, 0, 0, 0},
        header_case{"v3", "TQ03 0 0 3 1800\ntracks/t\n", 0, 0, 0, 0},
        header_case{"two_numbers", "TQ06 1\ntracks/t\n" + kRider6, 0, 0, 0, 0},
        header_case{"not_a_demo", "hello\nworld\n", 0, 0, 0, 0},
        header_case{"empty", "", 0, 0, 0, 0},
        header_case{"track_line_cut", "TQ06 0 0 3 1\ntracks/t", 0, 0, 0, 0},
        header_case{"block_cut_short", "TQ06 2 0 3 1800\ntracks/t\n" + kRider6 + "b||||\n2\n", 0, 0, 0, 0},
        header_case{"block_without_empty_line", "TQ06 1 0 3 1800\ntracks/t\nb\n1\nName\n", 0, 0, 0, 0},
        header_case{"too_many_riders", "TQ06 161 0 3 1800\ntracks/t\n", 0, 0, 0, 0},
        header_case{"negative_riders", "TQ06 -1 0 3 1800\ntracks/t\n", 0, 0, 0, 0},
        header_case{"line_too_long", "TQ06 0 0 3 1\n" + std::string(2000, 'x') + "\n", 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DemoReader, RiderBlockGivesTheIdentities)
{
    // The first rider has a part and a digit too many: "sixth" is dropped and "1234" is cut to
    // "123". The second has empty parts and an empty name line, which must come back as null and
    // not as empty strings.
    ASSERT_EQ(open("TQ06 2 0 3 1800\ntracks/t\ncrf450r|body|bike|wheels|head|sixth\n1234\nName\n\nkx||\n7\n\n\n"), 1);
    rider_identity id;
    ASSERT_EQ(demo_rider_identity(0, &id), 1);
    EXPECT_STREQ(id.bike, "crf450r");
    EXPECT_STREQ(id.body_skin, "body");
    EXPECT_STREQ(id.bike_skin, "bike");
    EXPECT_STREQ(id.wheel_skin, "wheels");
    EXPECT_STREQ(id.head_skin, "head");
    EXPECT_STREQ(id.number, "123");
    EXPECT_STREQ(id.name, "Name");
    ASSERT_EQ(demo_rider_identity(1, &id), 1);
    EXPECT_STREQ(id.bike, "kx");
    EXPECT_EQ(id.body_skin, nullptr);
    EXPECT_EQ(id.head_skin, nullptr);
    EXPECT_EQ(id.name, nullptr);
    EXPECT_EQ(demo_rider_identity(2, &id), 0);
    // Track loading hands the riders out in turn.
    ASSERT_EQ(next_demo_rider(4, &id), 1);
    // Handing out a rider also ties it to the slot passed in: the calls for slots 4 and 9 map
    // riders 0 and 1, and the call for slot 11 finds none left.
    EXPECT_STREQ(id.bike, "crf450r");
    ASSERT_EQ(next_demo_rider(9, &id), 1);
    EXPECT_EQ(next_demo_rider(11, &id), 0);
    EXPECT_EQ(demo_rider_slot(0), 4);
    EXPECT_EQ(demo_rider_slot(1), 9);
}

TEST_F(DemoReader, StatesReachTheirSlotsSixtyFourTicsAhead)
{
    ASSERT_EQ(open(steady_demo(2, 1600).bytes), 1);
    map_riders();
    current_tic = 0;
    read_demo_chunks();
    // Chunks are read until one stamped more than 64 tics ahead.
    EXPECT_EQ(demo_reader_state().next_tic, 80);
    EXPECT_EQ(newest(10), 80);
    EXPECT_EQ(newest(11), 80);
    for (current_tic = 1; current_tic <= 1000; ++current_tic) {
        read_demo_chunks();
        int ahead = demo_reader_state().next_tic - current_tic;
        // Chunks lie 16 tics apart, so the lead swings between 65 and 80. At tic 15 it is 65; at
        // tic 16 it would be 64, so the chunk at 96 is read and the lead is 80 again.
        ASSERT_GT(ahead, 64);
        ASSERT_LE(ahead, 80);
    }
    int a, b;
    // Entries come every 4 tics, so 998 falls between 996 and 1000. The frame's first byte is the
    // low byte of its tic, 1000 - 768 = 232.
    ASSERT_EQ(find_history_slots(10, 998, &a, &b), 1);
    EXPECT_EQ(history_tic(10, a), 996);
    EXPECT_EQ(history_tic(10, b), 1000);
    EXPECT_EQ(history_frame(10, b)[0], uint8_t(1000));
    EXPECT_TRUE(shown.empty());
}

TEST_F(DemoReader, FirstStatesChunkSetsTheClock)
{
    demo_builder d(1);
    d.chunk(1, 38400, state_entry(0, 38400));
    ASSERT_EQ(open(d.bytes), 1);
    map_riders();
    current_tic = 0;
    read_demo_chunks();
    // Without a time trial the clock jumps to the demo's first tic; left at 0, it would be 38400
    // tics short of the first state.
    EXPECT_EQ(current_tic, 38400);
    EXPECT_EQ(demo_reader_state().first_chunk_tic, 38400);
}

TEST_F(DemoReader, TimeTrialGhostIsPlacedAtTheCurrentTic)
{
    session.time_trial = 1;
    demo_builder d(1);
    d.chunk(1, 38400, state_entry(0, 38400) + state_entry(0, 38404));
    ASSERT_EQ(open(d.bytes), 1);
    map_demo_rider(0, 1);
    current_tic = 50000;
    read_demo_chunks();
    EXPECT_EQ(current_tic, 50000);
    // Here the demo moves to the clock: the offset is 11600, and the entry of tic 38404 is stored
    // at 50004.
    EXPECT_EQ(demo_reader_state().tic_offset, 50000 - 38400);
    EXPECT_EQ(newest(1), 50004);
}

TEST_F(DemoReader, ChunksThatDoNotFitAreSkippedWhole)
{
    demo_builder d(1);
    d.chunk(1, 0, state_entry(0, 0));
    // One byte more than a whole entry. The chunk is dropped altogether, its good first entry
    // included.
    d.chunk(1, 4, state_entry(0, 4) + "x");        // 45 bytes
    d.chunk(9, 8, std::string(100, '\x01'));        // no handler
    d.chunk(1, 12, state_entry(0, 12));
    ASSERT_EQ(open(d.bytes), 1);
    map_riders();
    read_demo_chunks();
    EXPECT_EQ(newest(10), 12);
    int a, b;
    // Tic 3 lies between 0 and 12, which shows that the entry for tic 4 was never stored.
    ASSERT_EQ(find_history_slots(10, 3, &a, &b), 1);
    EXPECT_EQ(history_tic(10, a), 0);
    EXPECT_EQ(history_tic(10, b), 12);
    EXPECT_EQ(demo_reader_state().read_position, int64_t(d.size()));
}

struct erode_case {
    const char* name;
    std::string payload;
    // The rate is 77 before reading, so a case that expects 77 says the command was not obeyed.
    int rate;
};

class DemoErode : public DemoReader, public ::testing::WithParamInterface<erode_case> {};

TEST_P(DemoErode, SetsTheRateWithinBounds)
{
    demo_builder d(0);
    d.chunk(3, 0, GetParam().payload);
    ASSERT_EQ(open(d.bytes), 1);
    session.erosion_rate = 77;
    read_demo_chunks();
    EXPECT_EQ(session.erosion_rate, GetParam().rate);
}

// Rates are held to 0 through 102400. The last payload starts with a good command but is 2007
// bytes long, and it must change nothing.
INSTANTIATE_TEST_SUITE_P(Cases, DemoErode,
                         ::testing::Values(erode_case{"plain", "erode 300", 300},
                                           erode_case{"huge", "erode 2147483647", 102400},
                                           erode_case{"negative", "erode -40", 0},
                                           erode_case{"not_erode", "corrode 5", 77},
                                           erode_case{"cut_payload", "erode 5" + std::string(2000, ' '), 77}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DemoReader, ChatLinesAreShownCut)
{
    demo_builder d(0);
    d.chunk(2, 0, "hello there");
    d.chunk(2, 1, std::string(3000, 'y'));
    // Shown correctly only if the reader passed over all 3000 bytes of the line before and not
    // just the 1023 it kept.
    d.chunk(2, 2, "after");
    ASSERT_EQ(open(d.bytes), 1);
    read_demo_chunks();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "hello there");
    EXPECT_EQ(shown[1], std::string(1023, 'y'));
    EXPECT_EQ(shown[2], "after");
}

TEST_F(DemoReader, OldFormatsFeedOneFramePerTicToHistoryRiders)
{
    // Version 5: per tic one 39-byte frame for each of the demo's riders.
    std::string v5 = "TQ05 2 0 3 100\ntracks/t\nb\n1\nb\n2\n";
    // There are no chunk headers here: a tic is 78 bytes, and its number follows from its place in
    // the file. Bytes 0 and 2 carry the tic and the rider, to tell the frames apart later.
    for (int tic = 0; tic < 40; ++tic)
        for (int k = 0; k < 2; ++k) {
            std::string frame(39, '\0');
            frame[0] = char(tic);
            frame[2] = char(k);
            v5 += frame;
        }
    ASSERT_EQ(open(v5), 1);
    // Only slots that hold history-driven riders take frames, in slot order.
    rider* fake = reinterpret_cast<rider*>(&shown);
    // The reader only has to find these slots taken. No rider object is behind the pointer, so
    // nothing run before the slots are cleared may follow it.
    rider_slots[3] = fake;
    rider_slots[8] = fake;
    slot_status[3] = slot_status[8] = slot_from_history;
    current_tic = 0;
    read_demo_chunks();
    // With the clock at 0 the old formats are read up to tic 8, and the frame stored there is the
    // one marked 8.
    EXPECT_EQ(newest(3), 8);
    EXPECT_EQ(history_frame(3, history_head(3))[2], 0);
    EXPECT_EQ(history_frame(8, history_head(8))[2], 1);
    EXPECT_EQ(history_frame(8, history_head(8))[0], 8);
    // Cleared before TearDown, so no later code takes the pointer for a rider.
    rider_slots[3] = rider_slots[8] = nullptr;
}

// Demos from outside: every case opens or not as it says, and reading it
// for many tics neither crashes nor stores what it must not.
struct hostile_case {
    const char* name;
    std::string bytes;
    int newest; // newest tic in slot 10 after reading, -1 none
};

class HostileDemo : public DemoReader, public ::testing::WithParamInterface<hostile_case> {};

TEST_P(HostileDemo, ReadsWithinBounds)
{
    const hostile_case& c = GetParam();
    // The header and rider block are good in every case; the damage is in the chunks.
    ASSERT_EQ(open(c.bytes), 1);
    map_riders();
    for (current_tic = 0; current_tic < 3000; current_tic += 7)
        read_demo_chunks();
    EXPECT_EQ(newest(10), c.newest);
    // Rider index 1 would land in slot 11 if it were not checked against the demo's count of one.
    for (int k = 11; k < rider_slot_count; ++k)
        EXPECT_EQ(newest(k), -1) << "slot " << k;
    EXPECT_LE(demo_reader_state().read_position, int64_t(c.bytes.size()));
    EXPECT_GE(demo_reader_state().read_position, demo_reader_state().data_start);
}

demo_builder one_rider()
{
    // Each case chains its chunks on a fresh temporary. The calls return a reference to it, and
    // .bytes is copied into the case before the temporary ends.
    return demo_builder(1);
}

// A bad chunk tic ends the reading: after -5 the good chunk at 32 is not reached, so the newest
// stays 0. A bad entry tic or rider index loses just that entry. The huge states length,
// 3960000000, still fits 32 bits and is a multiple of 44, so the one entry really there is taken,
// giving 16. Chunks too long for their buffer, or of an unknown type, are passed over and the next
// one is read.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileDemo,
    ::testing::Values(
        hostile_case{"huge_length", one_rider().chunk(1, 0, state_entry(0, 0)).raw_chunk(0xFFFFFFF0u, 16, 7, "abc").bytes, 0},
        hostile_case{"huge_states_length",
                     one_rider().chunk(1, 0, state_entry(0, 0)).raw_chunk(44u * 90000000u, 16, 1, state_entry(0, 16)).bytes,
                     16},
        hostile_case{"negative_chunk_tic",
                     one_rider().chunk(1, 0, state_entry(0, 0)).chunk(1, -5, state_entry(0, 4)).chunk(1, 32, state_entry(0, 32)).bytes,
                     0},
        hostile_case{"huge_chunk_tic",
                     one_rider().chunk(1, 0, state_entry(0, 0)).chunk(1, 0x7FFFFFFF, state_entry(0, 8)).bytes, 0},
        hostile_case{"negative_entry_tic", one_rider().chunk(1, 0, state_entry(0, -7) + state_entry(0, 4)).bytes, 4},
        hostile_case{"huge_entry_tic", one_rider().chunk(1, 0, state_entry(0, 0x7FFFFFF0) + state_entry(0, 4)).bytes, 4},
        hostile_case{"rider_index_past_count",
                     one_rider().chunk(1, 0, state_entry(1, 0) + state_entry(200, 0) + state_entry(255, 4)).bytes, -1},
        hostile_case{"truncated_entry", one_rider().chunk(1, 0, state_entry(0, 0)).raw_chunk(44, 16, 1, "short").bytes, 0},
        hostile_case{"erosion_too_long", one_rider().chunk(5, 0, std::string(5000, '\x7f')).chunk(1, 4, state_entry(0, 4)).bytes,
                     4},
        hostile_case{"script_and_unknown", one_rider().chunk(6, 0, "x").chunk(0, 1, "").chunk(255, 2, "zz").chunk(1, 3, state_entry(0, 3)).bytes,
                     3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DemoReader, ReadingStopsAtTheEndOfTheFile)
{
    ASSERT_EQ(open(steady_demo(1, 160).bytes), 1);
    map_riders();
    // Most of these calls come after the last chunk, and they must neither move the position nor
    // add states.
    for (current_tic = 0; current_tic < 2000; ++current_tic)
        read_demo_chunks();
    EXPECT_EQ(newest(10), 160);
    EXPECT_EQ(demo_reader_state().read_position, int64_t(held.size()));
}

} // namespace

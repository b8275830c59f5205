// Demos on the default track: rewind and skip of a played race, erosion
// applied once across rewinds, a played demo cut at every offset and
// rewound, the time-trial ghost and the promotion of a faster lap, the
// backups of the default demo, the header of a big race, and names.
#include "demo_builder.h"
#include "demo_fixture.h"

#include "riders/lap_timing.h"
#include "riders/racing_lines.h"
#include "riders/rider_frames.h"
#include "terrain/track.h"
#include "terrain/erosion.h"

#include "core/files.h"
#include "core/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace demo_test;

// Records races to demo files and plays them back through the full track loading and tick loop, or
// opens demos built by hand. The usual path is a load with a line-up, a run of tics, finish_demo
// to complete the file, and a second load with demo_path set and an empty line-up. demo_path is
// cleared straight after that load, so a later load does not pick the demo up again. The hooks are
// plain functions, so what they note goes into globals that the tests reset.
void write_bytes(const std::string& path, const std::string& bytes)
{
    // An output stream does not create folders, so without this the write would fail on a fresh
    // home.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<int> roost_rates;
void note_roost_rate()
{
    // Notes the setting as it stands during the tick, which a check made after the skip could not
    // see.
    roost_rates.push_back(settings.roost_frequency);
}

class DemoRace : public DemoFixture {
protected:
    // A race of n computer riders recorded for the tics, then opened for
    // playback on the same track.
    void record_and_play(int riders, int tics)
    {
        std::vector<int> lineup = robots(riders);
        load_track(lineup.data(), 0, 1, 0, 1, 0);
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // and may report more failures.
        ASSERT_TRUE(demo_recording());
        run_tics(tics);
        // The recording has to be closed before the second load opens the same file.
        finish_demo();
        std::vector<int> empty(kLineupSlots + 1, 0);
        demo_path = "@demos/default.tqdemo";
        load_track(empty.data(), 1, 0, 0, 1, 0);
        demo_path = nullptr;
        ASSERT_TRUE(demo_playing());
        ASSERT_EQ(riders_of(slot_from_history), riders);
    }
    // The track with no rider and nothing played.
    void load_without_riders()
    {
        std::vector<int> empty(kLineupSlots + 1, 0);
        // Names a demo that does not exist, so the track loads with nothing to play and no rider
        // in any slot.
        demo_path = "@demos/missing.tqdemo";
        load_track(empty.data(), 1, 0, 0, 1, 0);
        demo_path = nullptr;
        ASSERT_TRUE(track_state.loaded);
        ASSERT_EQ(riders_of(slot_from_history) + riders_of(slot_autopilot) + riders_of(slot_local_human), 0);
    }
    std::string held;
    int open_bytes(const std::string& bytes)
    {
        // Replacing the string pulls the bytes from under an open stream, so the demo before must
        // be closed first.
        held = bytes;
        return open_demo_playback_stream(file_open_bytes(held.data(), held.size(), 0));
    }
};

TEST_F(DemoRace, RewindOneSecondAtTic1000AndSkipOneSecond)
{
    record_and_play(2, 1400);
    race_hooks h = {};
    h.update_roost_particles = note_roost_rate;
    install_race_hooks(&h);
    while (current_tic < 1000)
        simulate_tick();
    uint8_t at_1000[2][state_frame_bytes];
    // Kept to compare with the frames at the same tic after going back and forth.
    for (int k = 0; k < 2; ++k)
        rider_pack_frame(rider_slots[demo_rider_slot(k)], at_1000[k]);

    advance_to_time(-1.0f);
    // A second is 128 tics, so the target is 1000 - 128 = 872.
    EXPECT_EQ(current_tic, 872);
    for (int k = 0; k < 2; ++k) {
        rider* r = rider_slots[demo_rider_slot(k)];
        // Gates passed after the target must have been taken back. With none passed there is no
        // last gate, and the index would be -1.
        int passed = rider_get_timing_position(r);
        if (passed > 0) {
            EXPECT_LE(rider_get_gate_time(r, passed - 1), 871) << "rider " << k;
        }
    }
    // The walk stopped at a chunk at least 64 tics before the target.
    EXPECT_GE(demo_reader_state().next_tic - 64, 872 - 1 - 64);

    // The ticks run so far were noted too; only those of the skip are to be counted.
    roost_rates.clear();
    settings.roost_frequency = 1000;
    advance_to_time(1.0f);
    EXPECT_EQ(current_tic, 872 + 128);
    // The skip runs its 128 tics one by one with the roost rate at 0, then puts the player's own
    // 1000 back.
    ASSERT_EQ(roost_rates.size(), 128u);
    for (int rate : roost_rates)
        EXPECT_EQ(rate, 0);
    EXPECT_EQ(settings.roost_frequency, 1000);
    // The same tic shows the same race.
    for (int k = 0; k < 2; ++k) {
        uint8_t again[state_frame_bytes];
        rider_pack_frame(rider_slots[demo_rider_slot(k)], again);
        // Just the first 9 bytes are compared, so a difference further on in the frame would not
        // show here.
        EXPECT_EQ(memcmp(again, at_1000[k], 9), 0) << "rider " << k;
    }
}

TEST_F(DemoRace, RewindBeforeTic64GoesBackToTheFirstChunk)
{
    record_and_play(1, 400);
    while (current_tic < 100)
        simulate_tick();
    advance_to_time(-1.0f);
    // The target would be 100 - 128 = -28, before the demo begins. The rewind stops at the first
    // chunk instead, and the clock ends at 1.
    EXPECT_EQ(current_tic, 1);
    int a, b;
    ASSERT_EQ(find_history_slots(demo_rider_slot(0), 0, &a, &b), 1);
    EXPECT_EQ(history_tic(demo_rider_slot(0), a), 0);
}

TEST_F(DemoRace, NoRewindOrSkipWhileARiderIsLocal)
{
    std::vector<int> lineup = robots(1);
    load_track(lineup.data(), 0, 1, 0, 1, 0);
    run_tics(300);
    finish_demo();
    // Racing against the demo: the player at gate 0.
    std::vector<int> against(kLineupSlots + 1, 0);
    against[0] = 1;
    demo_path = "@demos/default.tqdemo";
    load_track(against.data(), 1, 0, 0, 1, 0);
    demo_path = nullptr;
    ASSERT_TRUE(demo_playing());
    EXPECT_EQ(slot_status[0], slot_local_human);
    run_tics(200);
    int tic = current_tic;
    advance_to_time(-1.0f);
    // Both calls must leave the clock alone: a rider under live control has no recorded states to
    // go back to.
    EXPECT_EQ(current_tic, tic);
    advance_to_time(1.0f);
    EXPECT_EQ(current_tic, tic);
}

TEST_F(DemoRace, ErosionChunkIsAppliedOnceAcrossRewinds)
{
    // The erosion chunk goes in at tic 20, between the states chunks at 16 and 32, so the file
    // stays in tic order.
    demo_builder d = steady_demo(1, 16);
    std::string erosion(17, '\x40');
    erosion[0] = 1;
    d.chunk(5, 20, erosion);
    for (int tic = 32; tic <= 480; tic += 16)
        d.chunk(1, tic, states_payload(1, {tic - 12, tic - 8, tic - 4, tic}));
    write_bytes(home_file("demos/erode.tqdemo"), d.bytes);
    std::vector<int> empty(kLineupSlots + 1, 0);
    demo_path = "@demos/erode.tqdemo";
    load_track(empty.data(), 1, 0, 0, 1, 0);
    demo_path = nullptr;
    ASSERT_TRUE(demo_playing());
    // Track loading emptied the queue before it read the first chunks,
    // the erosion chunk among them.
    run_tics(150);
    // Taken before the rewind; the mark checked below is what tells the reader that this chunk was
    // already applied.
    int queued = erosion_queue.count;
    EXPECT_GE(queued, 1);
    EXPECT_GT(demo_reader_state().erosion_mark, 0);
    advance_to_time(-1.0f); // target 21: back to the first chunk
    // Takes the reader past tic 20 a second time. Without the mark the queue would grow by the
    // same erosion again.
    run_tics(100);
    EXPECT_EQ(erosion_queue.count, queued);
}

TEST_F(DemoRace, DemoCutAtEveryOffsetPlaysAndRewindsWithinBounds)
{
    load_without_riders();
    // Holds states before and after one chunk each of types 2, 3, 5 and 6, so the cuts fall inside
    // every kind of payload as well as inside the chunk headers.
    demo_builder d = steady_demo(2, 96);
    d.chunk(2, 100, "chat line");
    d.chunk(3, 101, "erode 20");
    std::string erosion(21, '\x40');
    erosion[0] = 1;
    d.chunk(5, 102, erosion);
    d.chunk(6, 103, "script says");
    d.chunk(1, 112, states_payload(2, {100, 104, 108, 112}));
    d.chunk(1, 128, states_payload(2, {116, 120, 124, 128}));
    int opened = 0;
    // Runs up to and including the full size, so the uncut demo is tried as well.
    for (size_t n = 0; n <= d.size(); ++n) {
        if (!open_bytes(d.bytes.substr(0, n)))
            continue;
        ++opened;
        // The mapping belongs to the opened demo and has to be made again for every prefix.
        map_demo_rider(0, 10);
        map_demo_rider(1, 11);
        for (current_tic = 0; current_tic < 200; current_tic += 9)
            read_demo_chunks();
        // The loop leaves the clock at 207, so the first rewind aims at 79 and the second before
        // the start. Both walk back from wherever the cut stopped the reader.
        advance_to_time(-1.0f);
        advance_to_time(-1.0f);
        demo_reader_position p = demo_reader_state();
        ASSERT_GE(p.read_position, p.data_start) << n;
        ASSERT_LE(p.read_position, int64_t(n)) << n;
        // Closed before the next prefix overwrites the bytes this stream reads.
        close_demo_playback();
    }
    // Every prefix that holds the whole rider block opens.
    EXPECT_EQ(opened, int(d.size() - demo_builder(2).size()) + 1);
}

// What the line table holds: every line's points, runs and identity.
uint64_t line_table_fingerprint()
{
    uint64_t h = 1469598103934665603ull;
    // XOR and then multiply makes the result depend on order, so the same numbers on another line
    // give another value. The cast keeps a negative int from spreading its sign over the upper 32
    // bits.
    auto mix = [&](int v) { h = (h ^ uint32_t(v)) * 1099511628211ull; };
    for (int s = 0; s < line_table_sections(); ++s)
        for (int i = 0; i < lines_per_section; ++i) {
            const racing_line& l = section_lines(s)[i];
            // The number of points goes in, not their positions, so a line that moved but kept its
            // counts looks unchanged.
            mix(l.point_count), mix(l.runs_completed), mix(l.runs_failed), mix(l.line_id);
        }
    return h;
}

// Replayed riders pass the gates and teach the racing lines as every rider
// does offline, so "--learn" with a demo learns from it.
TEST_F(DemoRace, ReplayedRidersPassGatesAndTeachTheLines)
{
    std::vector<int> lineup = robots(3);
    load_track(lineup.data(), 0, 1, 0, 1, 0);
    // 25 seconds after the gate drop, at 128 tics a second, which gives the riders time to pass
    // several gates.
    int end = gate_drop_tic + 25 * 128;
    run_tics(end);
    int recorded_gates = 0;
    // Read before the second load, which replaces these riders.
    for (int k = 0; k < 3; ++k)
        recorded_gates += rider_get_timing_position(rider_slots[k]);
    finish_demo();
    std::vector<int> empty(kLineupSlots + 1, 0);
    demo_path = "@demos/default.tqdemo";
    load_track(empty.data(), 1, 0, 0, 1, 0);
    demo_path = nullptr;
    ASSERT_TRUE(demo_playing());
    // Taken after the second load, so a change can only come from the replay and not from the
    // recorded race.
    uint64_t before = line_table_fingerprint();
    while (current_tic <= end)
        simulate_tick();
    int passed = 0;
    for (int k = 0; k < demo_rider_count(); ++k)
        passed += rider_get_timing_position(rider_slots[demo_rider_slot(k)]);
    // Guards the comparison below: with no gates passed, two zeros would agree and prove nothing.
    EXPECT_GT(recorded_gates, 3);
    EXPECT_EQ(passed, recorded_gates);
    EXPECT_NE(line_table_fingerprint(), before);
}

// How many times the fastest lap was opened as a ghost.
int ghost_loads = 0;
int counting_open()
{
    int opened = open_demo_playback();
    // Adds the result and not 1, so an attempt that opened nothing is not counted as a ghost.
    ghost_loads += opened;
    return opened;
}

TEST_F(DemoRace, TimeTrialGhostInSlotOneAndFasterLapPromoted)
{
    load_track(nullptr, 0, 0, 0, 1000, 0);
    ASSERT_TRUE(session.time_trial);
    ASSERT_TRUE(rider_slots[0]);
    // The own rider rides itself.
    slot_status[0] = slot_autopilot;
    race_services.autopilot_set_personality(rider_slots[0], "tester");
    race_hooks h = {};
    h.open_demo_playback = counting_open;
    install_race_hooks(&h);
    ghost_loads = 0;
    std::string fast = home_file("tracks/ridgeback/fastlap.tqdemo");
    std::string last = home_file("tracks/ridgeback/lastlap.tqdemo");
    // n is the total since the counter was reset, not a number of further loads. The limit of
    // 200000 ticks makes a ghost that never comes a failed test and not an endless one.
    auto run_until_loads = [&](int n) {
        for (int i = 0; i < 200000 && ghost_loads < n; ++i)
            simulate_tick();
        return ghost_loads >= n;
    };
    // The first lap end starts the recording; the second keeps that lap as
    // the fastest (none was kept) and races it as the ghost.
    ASSERT_TRUE(run_until_loads(1));
    std::string first_fast = read_file(fast);
    ASSERT_FALSE(first_fast.empty());
    EXPECT_EQ(first_fast, read_file(last));
    ASSERT_TRUE(rider_slots[1]);
    EXPECT_EQ(slot_status[1], slot_from_history);
    EXPECT_EQ(demo_rider_slot(0), 1);
    // The ghost's demo begins at a lap end, so it starts one short of the first lap's gate count
    // and not at 0.
    EXPECT_EQ(rider_get_timing_position(rider_slots[1]), track.first_lap_length - 1);
    // The new recording holds the own rider alone, although the ghost is in slot 1 by now.
    EXPECT_EQ(demo_recorded_count(), 1);

    // A lap the ghost led is not kept.
    rider_reset_timing(rider_slots[1], 1 << 19);
    ASSERT_TRUE(run_until_loads(2));
    EXPECT_EQ(read_file(fast), first_fast);
    std::string second_last = read_file(last);
    // The last lap is written whether or not it was the faster one; only the fastest-lap file
    // stays as it was.
    EXPECT_NE(second_last, first_fast);

    // A lap finished ahead of the ghost replaces the fastest lap.
    rider_reset_timing(rider_slots[1], 0);
    ASSERT_TRUE(run_until_loads(3));
    std::string third_fast = read_file(fast);
    EXPECT_NE(third_fast, first_fast);
    EXPECT_EQ(third_fast, read_file(last));
    EXPECT_GT(time_trial_best_tics, 0);
}

struct backup_case {
    const char* name;
    int setting;
    int existing;                       // default00 .. existing-1 made first
    std::vector<std::pair<int, int>> moved; // backup n holds what was backup m (-1: the old default)
    bool old_default_kept;
};

class DemoBackups : public DemoRace, public ::testing::WithParamInterface<backup_case> {};

TEST_P(DemoBackups, RotateBeforeRecording)
{
    const backup_case& c = GetParam();
    auto backup = [&](int n) {
        char name[64];
        // Two digits at least: 7 gives default07, while 100 would give default100.
        snprintf(name, sizeof name, "demos/default%02d.tqdemo", n);
        return home_file(name);
    };
    write_bytes(home_file("demos/default.tqdemo"), "old default");
    // Each backup holds its own number, so the checks can tell where a file came from after the
    // shift.
    for (int n = 0; n < c.existing; ++n)
        write_bytes(backup(n), "backup " + std::to_string(n));
    // Set before the recording starts, since that is when the old files are moved.
    demo_backups = c.setting;
    start_demo_recording();
    ASSERT_TRUE(demo_recording());
    finish_demo();
    // The new recording has taken the name, so the old text is either in a backup or gone.
    EXPECT_EQ(read_file(home_file("demos/default.tqdemo")).substr(0, 4), "TQ06");
    for (auto [n, was] : c.moved)
        EXPECT_EQ(read_file(backup(n)), was < 0 ? "old default" : "backup " + std::to_string(was)) << n;
    if (!c.old_default_kept) {
        // With no backups asked for, the old text must not turn up under any number from 0 to 100.
        for (int n = 0; n < 101; ++n)
            EXPECT_NE(read_file(backup(n)), "old default");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoBackups,
    ::testing::Values(backup_case{"none", 0, 0, {}, false},
                      backup_case{"three", 3, 3, {{0, -1}, {1, 0}, {2, 1}}, true},
                      // 150 means 100: backup 98 moves to 99, the old 99 is gone.
                      backup_case{"capped_at_100", 150, 100, {{0, -1}, {1, 0}, {50, 49}, {99, 98}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

double fixed_clock()
{
    // A constant, so the hidden gate drop is the same on every run.
    return 12.37;
}

TEST_F(DemoRace, SeventeenRidersHideTheGateDropUntilTheEnd)
{
    std::vector<int> lineup = robots(17);
    load_track(lineup.data(), 0, 0, 0, 1, 0);
    ASSERT_EQ(riders_of(slot_autopilot), 17);
    demo_record_hooks hooks = {fixed_clock};
    set_demo_record_hooks(&hooks);
    gate_drop_tic = 1800;
    start_demo_recording();
    ASSERT_TRUE(demo_recording());
    // Puts states behind the header, so the checks below also cover data that finishing must not
    // disturb.
    record_demo_states(1);
    // The file on disk while recording (its temporary name).
    std::string written;
    for (const auto& e : std::filesystem::directory_iterator(home / "Tarnhill" / "demos"))
        written = read_file(e.path().string());
    ASSERT_FALSE(written.empty());
    int riders = 0, tics = -1, laps = -1, drop = 0;
    ASSERT_EQ(sscanf(written.c_str(), "TQ06 %d %d %d %d", &riders, &tics, &laps, &drop), 4);
    EXPECT_EQ(riders, 17);
    // The bounds are 1800 - 95 and 1800 - 32: the header must not give away the true tic while the
    // race is on.
    EXPECT_GE(drop, 1705);
    EXPECT_LE(drop, 1768);
    finish_demo();
    set_demo_record_hooks(nullptr);
    std::string done = read_file(home_file("demos/default.tqdemo"));
    EXPECT_EQ(done.substr(0, done.find('\n')), "TQ06 17 0 1 1800");
    // The true gate drop is written over the lowered one. Both take four characters, so the size
    // and everything after the first line stay as they were.
    EXPECT_EQ(done.size(), written.size());
    EXPECT_EQ(done.substr(done.find('\n')), written.substr(written.find('\n')));
}

TEST(DemoHeaderGateDrop, LoweredThirtyTwoToNinetyFiveTicksAndAlwaysFourCharacters)
{
    for (int i = 0; i < 2000; ++i) {
        // Steps the clock from 0 to just under 26 seconds, to try many different reductions.
        double clock = i * 0.013;
        int shown = demo_header_gate_drop(17, 1800, clock);
        ASSERT_GE(shown, 1800 - 95);
        ASSERT_LE(shown, 1800 - 32);
        // Hiding starts at 17 riders; with 16 the true tic is shown.
        EXPECT_EQ(demo_header_gate_drop(16, 1800, clock), 1800);
        char four[16];
        // -950 - 95 would be -1045, five characters, so the result has to stop at -999 to keep its
        // width. The next line covers the other side: 20 - 32 = -12 is padded to four.
        EXPECT_EQ(snprintf(four, sizeof four, "%4d", demo_header_gate_drop(17, -950, clock)), 4);
        EXPECT_EQ(snprintf(four, sizeof four, "%4d", demo_header_gate_drop(17, 20, clock)), 4);
    }
    EXPECT_EQ(demo_header_gate_drop(40, 12000, 0.5), 12000); // above 9999 nothing is hidden
    EXPECT_EQ(demo_header_gate_drop(1, -5000, 0.0), -999);
}

TEST_F(DemoRace, NamedDemoIsRenamed)
{
    start_demo_recording();
    // The name is given while the recording runs, and finish_demo acts on it.
    snprintf(pending_demo_name, sizeof pending_demo_name, "%s", "sunday.tqdemo");
    finish_demo();
    EXPECT_FALSE(read_file(home_file("demos/sunday.tqdemo")).empty());
    EXPECT_FALSE(std::filesystem::exists(home_file("demos/default.tqdemo")));
    // Emptied once used, or the next recording would be renamed over this one.
    EXPECT_EQ(pending_demo_name[0], 0);
}

void long_identity(rider_identity* out)
{
    // Static because the identity carries just a pointer to the text, which is read after this
    // function has returned.
    static std::string skin(300, 's');
    *out = {};
    out->bike = "crf450r";
    out->number = "42";
    out->name = "Max";
    out->body_skin = skin.c_str();
}

TEST_F(DemoRace, RiderIdentityFallsBackToTheShortForm)
{
    race_hooks h = {};
    h.player_identity = long_identity;
    install_race_hooks(&h);
    char out[200];
    // The full form needs 318 characters and does not fit in 200, so the skins are left out as a
    // whole and not cut. The short form is 7 + 1 + 2 + 1 + 3 = 14 characters long.
    EXPECT_EQ(format_rider_identity(out, sizeof out), int(strlen("crf450r\n42\nMax")));
    EXPECT_STREQ(out, "crf450r\n42\nMax");
    char big[1000];
    format_rider_identity(big, sizeof big);
    // With room enough the full form is used; the three skins that were not set leave empty parts
    // between the bars.
    EXPECT_EQ(std::string(big), "crf450r|" + std::string(300, 's') + "|||\n42\nMax");
}

} // namespace

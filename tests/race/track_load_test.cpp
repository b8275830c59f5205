// Track loading of the default track, headless: the riders of the line-up
// at their gates, the race length, restarts on the same folder, folders
// named from outside, the starting-gate statue check, a practice ride, and
// a field of 160 computer riders that leaves the gate, and a lone one that
// waits upright and rides away over the dropped gate.
#include "race_fixture.h"

#include "riders/autopilot.h"
#include "riders/lap_timing.h"
#include "riders/rider_setup.h"
#include "terrain/objects.h"
#include "terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <cstring>
#include <set>

namespace {

using namespace race_test;

class TrackLoad : public RaceFixture {};

float horizontal_distance(rider* r, float x, float z)
{
    const dReal* p = dBodyGetPosition(rider_get_frame_body(r));
    return std::hypot(float(p[0]) - x, float(p[2]) - z);
}

TEST_F(TrackLoad, TheDefaultTrackLoadsWithThreeComputerRidersAtTheFirstGates)
{
    std::vector<int> lineup = robots(3);
    load_track(lineup.data(), 0, 0, 0, 5, 1);
    ASSERT_EQ(track_state.loaded, 1);
    EXPECT_STREQ(track_state.long_name, "Ridgeback Motocross Park");
    EXPECT_EQ(riders_of(slot_autopilot), 3);
    EXPECT_EQ(riders_of(slot_local_human), 0);
    EXPECT_EQ(current_tic, 0);
    EXPECT_GE(gate_drop_tic, 13 * 128);
    EXPECT_LT(gate_drop_tic, 15 * 128);
    EXPECT_EQ(session.halfway_lap, 3);
    EXPECT_EQ(race_laps, 5);
    EXPECT_EQ(session.watched_slot, 0);
    ASSERT_GT(track.starting_gate_count, 3);
    for (int k = 0; k < 3; ++k) {
        rider* r = rider_slots[k];
        ASSERT_NE(r, nullptr);
        // The first three entries of the robot order, in gate order.
        EXPECT_STREQ(rider_get_number(r), robot_riders[robot_order[k]].number);
        EXPECT_STREQ(session.rider_names[k], "Roborider");
        float x, z, h;
        lineup_start_point(k, track.ground->extent, &x, &z, &h);
        // The frame body sits a little off the start point, by the bike's
        // own layout turned to the gate's heading.
        EXPECT_LT(horizontal_distance(r, x, z), 4.0f);
    }
    for (int k = 3; k < rider_slot_count; ++k)
        EXPECT_EQ(rider_slots[k], nullptr);
}

struct length_case {
    int time_limit, laps, halfway, race_laps;
};

class RaceLength : public RaceFixture, public ::testing::WithParamInterface<length_case> {};

TEST_P(RaceLength, HalfwayAndRaceLapsFollowTheLength)
{
    std::vector<int> lineup = robots(1);
    load_track(lineup.data(), 0, 0, GetParam().time_limit, GetParam().laps, 0);
    ASSERT_EQ(track_state.loaded, 1);
    EXPECT_EQ(session.halfway_lap, GetParam().halfway);
    EXPECT_EQ(race_laps, GetParam().race_laps);
    EXPECT_EQ(session.finish_tics, GetParam().time_limit);
    EXPECT_EQ(session.finish_laps, GetParam().laps);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RaceLength,
                         ::testing::Values(length_case{0, 5, 3, 5}, length_case{0, 4, 2, 4},
                                           length_case{7680, 5, 1000000, 1000000}),
                         [](const auto& info) {
                             return std::string(info.param.time_limit ? "Timed" : "Laps") +
                                    std::to_string(info.param.laps);
                         });

// What the track script would add each time it is loaded.
void script_adds_objects(const char*)
{
    create_statue(100.0f, 0.0f, 100.0f, 0.0f, nullptr, nullptr, nullptr);
    create_billboard(100.0f, 0.0f, 100.0f, 4.0f, 1.0f, "@script.png");
}

TEST_F(TrackLoad, ARestartOnTheSameFolderKeepsTheTrackAndDoesNotPileUpScriptObjects)
{
    race_hooks h = {};
    h.load_track_script = script_adds_objects;
    install_race_hooks(&h);
    std::vector<int> lineup = robots(2);
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    ASSERT_EQ(track_state.loaded, 1);
    int statues = track.statues.count, billboards = track.billboards.count;
    EXPECT_EQ(statues, track_state.file_statue_count + 1);
    EXPECT_EQ(billboards, track_state.file_billboard_count + 1);
    for (int restart = 0; restart < 3; ++restart) {
        load_track(lineup.data(), 0, 0, 0, 3, 1);
        EXPECT_EQ(track.statues.count, statues);
        EXPECT_EQ(track.billboards.count, billboards);
        EXPECT_EQ(track.billboard_sort_indices.count, 2 * billboards);
    }
    EXPECT_EQ(track_state.loads, 1); // never read again
    EXPECT_EQ(riders_of(slot_autopilot), 2);
    track_state.force_reload = 1;
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    EXPECT_EQ(track_state.loads, 2);
    EXPECT_EQ(track_state.force_reload, 0);
    EXPECT_EQ(track.statues.count, statues);
}

struct folder_case {
    const char* label;
    const char* name;
    bool allowed;
};

class OutsideFolders : public RaceFixture, public ::testing::WithParamInterface<folder_case> {};

TEST_P(OutsideFolders, OnlyCatalogueFoldersPass)
{
    const char* folder = catalogue_folder(GetParam().name);
    if (GetParam().allowed) {
        ASSERT_NE(folder, nullptr);
        EXPECT_STREQ(folder, "tracks/ridgeback");
    } else {
        EXPECT_EQ(folder, nullptr);
        EXPECT_FALSE(messages().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Names, OutsideFolders,
                         ::testing::Values(folder_case{"Catalogue", "tracks/ridgeback", true},
                                           folder_case{"Parent", "../tracks/ridgeback", false},
                                           folder_case{"ParentInside", "tracks/../tracks/ridgeback", false},
                                           folder_case{"Absolute", "/etc", false},
                                           folder_case{"AbsoluteHome", "/tmp/tracks/ridgeback", false},
                                           folder_case{"Unknown", "tracks/nowhere", false},
                                           folder_case{"Empty", "", false}),
                         [](const auto& info) { return std::string(info.param.label); });

int demo_closed = 0;

TEST_F(TrackLoad, ADemoNamingAFolderOutsideTheCatalogueIsClosedAndTheChosenTrackLoads)
{
    demo_closed = 0;
    race_hooks h = {};
    h.open_demo_playback = [] { return 1; };
    h.demo_track_folder = []() -> const char* { return "../../../etc"; };
    h.close_demo_playback = [] { ++demo_closed; };
    install_race_hooks(&h);
    std::vector<int> lineup = robots(1);
    load_track(lineup.data(), 1, 0, 0, 3, 1);
    ASSERT_EQ(track_state.loaded, 1);
    EXPECT_STREQ(track_state.folder, "tracks/ridgeback");
    EXPECT_GE(demo_closed, 1);
    EXPECT_TRUE(any_message_has("not in the track list"));
}

TEST_F(TrackLoad, AStartingGateNamingNoStatueIsClearedAndTheGatesStillAnimate)
{
    std::vector<int> lineup = robots(1);
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    ASSERT_EQ(track_state.loaded, 1);
    ASSERT_GT(track.starting_gate_count, 2);
    EXPECT_EQ(check_gate_statues(), 0); // the default track's are sound
    track.gate_statue[0] = track.statues.count + 5;
    track.gate_statue[1] = -7;
    EXPECT_EQ(check_gate_statues(), 2);
    EXPECT_EQ(track.gate_statue[0], -1);
    EXPECT_EQ(track.gate_statue[1], -1);
    EXPECT_TRUE(any_message_has("Starting gate 0"));
    current_tic = gate_drop_tic + 1;
    animate_gate_statues();
    EXPECT_LT(track.gate_raise[2], 1.0f);
}

TEST_F(TrackLoad, APracticeRidePlacesThePlayerAloneAtTheLapEnd)
{
    load_track(nullptr, 0, 0, 0, 1000, 1);
    ASSERT_EQ(track_state.loaded, 1);
    EXPECT_EQ(current_tic, kPracticeStartTic);
    EXPECT_EQ(riders_of(slot_local_human), 1);
    EXPECT_EQ(riders_of(slot_autopilot), 0);
    ASSERT_NE(rider_slots[0], nullptr);
    EXPECT_EQ(session.restart_gates_back, 3);
    EXPECT_EQ(session.time_trial, 1);
    EXPECT_EQ(rider_get_timing_position(rider_slots[0]), track.first_lap_length - 1);
}

// The timing gate a time-trial restart aims at with `back` gates back.
const timing_gate& restart_gate(int back)
{
    int first = track.first_lap_length, normal = track.normal_lap_length;
    int index = std::max(first + normal - back, first);
    index = first + (index - first) % normal;
    return track.timing_gates[track.lap_gate_list[index] % flagged_gate];
}

// With the throttle held, a restarted rider rides through its gate the way
// the gate is passed, not back towards where it came from.
TEST_F(TrackLoad, ATimeTrialRestartRidesAwayThroughItsGate)
{
    load_track(nullptr, 0, 0, 0, 1000, 1);
    ASSERT_EQ(track_state.loaded, 1);
    rider* r = rider_slots[0];
    ASSERT_NE(r, nullptr);
    for (int back : {3, 5}) {
        session.restart_gates_back = back;
        restart_rider();
        r = rider_slots[0];
        const timing_gate& g = restart_gate(back);
        float length = std::hypot(g.direction[0], g.direction[2]);
        ASSERT_GT(length, 0.0f);
        const dReal* p = dBodyGetPosition(rider_get_frame_body(r));
        float x0 = float(p[0]), z0 = float(p[2]);
        int end = current_tic + 3 * 128;
        for (int tic = 0; current_tic < end; ++tic) {
            // Into first gear, then the throttle open and the clutch out.
            rider_shift(r, tic < 8 ? 1 : 0);
            rider_set_clutch_input(r, 1.0f);
            rider_set_throttle_input(r, 1.0f);
            simulate_tick();
        }
        p = dBodyGetPosition(rider_get_frame_body(r));
        float along = ((float(p[0]) - x0) * g.direction[0] + (float(p[2]) - z0) * g.direction[2]) / length;
        EXPECT_GT(along, 15.0f) << "restart " << back << " gates back";
    }
}

// Each abort puts the rider one more gate back; the count is read by the
// restart, and the last-lap readout does not survive it.
TEST_F(TrackLoad, ATimeTrialRestartPlacesByTheGatesBackAndClearsTheLastLap)
{
    load_track(nullptr, 0, 0, 0, 1000, 1);
    ASSERT_EQ(track_state.loaded, 1);
    ASSERT_GT(track.normal_lap_length, 4);
    const float* last_place = nullptr;
    for (int back : {2, 3, 4}) {
        session.restart_gates_back = back;
        time_trial_last_tics = 1234;
        restart_rider();
        rider* r = rider_slots[0];
        ASSERT_NE(r, nullptr);
        const timing_gate& g = restart_gate(back);
        EXPECT_LT(horizontal_distance(r, g.position[0], g.position[2]), 4.0f) << back;
        EXPECT_NE(g.position, last_place) << back;
        last_place = g.position;
        EXPECT_EQ(time_trial_last_tics, 0);
        EXPECT_EQ(rider_get_timing_position(r), track.first_lap_length - 1);
    }
}

// The default track's timing gates with every gate turned to heading 0
// (facing -z), put in the home folder where they shadow the data folder's.
void write_heading_zero_gates(const std::filesystem::path& home)
{
    std::string text = read_file(std::string(TQ_DEFAULT_DATA_DIR) + "/tracks/ridgeback/timing_gates");
    ASSERT_FALSE(text.empty());
    text = std::regex_replace(text, std::regex("\\] -?[0-9.]+\n"), "] 0.000000\n");
    text = std::regex_replace(text, std::regex("\\] \\[[-0-9. ]+\\]\n"), "] [0.000000 0.000000 -1.000000]\n");
    std::filesystem::path folder = home / "Tarnhill" / "tracks" / "ridgeback";
    std::filesystem::create_directories(folder);
    FILE* f = fopen((folder / "timing_gates").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// Bikes placed square to the world's axes with the feet down on their first
// steps (computer riders waiting at heading-0 gates, a time-trial restart at
// a heading-0 gate) stay on the ground: the engine meets a degenerate set at
// most on one step of each start, and no bike falls through.
TEST_F(TrackLoad, BikesPlacedAtHeadingZeroStayOnTheGround)
{
    write_heading_zero_gates(home);
    const int degenerate_before = physics.degenerate_steps;
    std::vector<int> lineup = robots(3);
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    ASSERT_EQ(track_state.loaded, 1);
    ASSERT_EQ(track.starting_gate_heading[0], 0.0f);
    for (int i = 0; i < 3 * 128; ++i)
        simulate_tick();
    for (int k = 0; k < 3; ++k) {
        const dReal* p = dBodyGetPosition(rider_get_frame_body(rider_slots[k]));
        EXPECT_GT(float(p[1]), terrain_height_at(track.ground, float(p[0]), float(p[2]))) << k;
    }

    load_track(nullptr, 0, 0, 0, 1000, 1);
    ASSERT_EQ(track_state.loaded, 1);
    rider* r = rider_slots[0];
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < 3 * 128; ++i) {
        rider_set_dab_input(r, 1.0f);
        simulate_tick();
    }
    // At most the first step of each start finds the set degenerate; the
    // seat then waits.
    EXPECT_LE(physics.degenerate_steps - degenerate_before, 2);
    const dReal* p = dBodyGetPosition(rider_get_frame_body(r));
    EXPECT_GT(float(p[1]), terrain_height_at(track.ground, float(p[0]), float(p[2])));
}

TEST_F(TrackLoad, ATerrainThatDoesNotLoadLeavesNoTrackAndNoRiders)
{
    std::vector<int> lineup = robots(2);
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    ASSERT_EQ(track_state.loaded, 1);
    track_state.selected_track = -1; // no folder to load
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    EXPECT_EQ(track_state.loaded, 0);
    EXPECT_EQ(riders_of(slot_autopilot), 0);
}

// More computer riders than the robot table has rows: the counter wraps, so
// all 160 are built, the second 80 repeating the first 80's rows, and the
// whole field leaves the gate when it drops.
TEST_F(TrackLoad, OneHundredSixtyComputerRidersLoadAndLeaveTheGate)
{
    std::vector<int> lineup = robots(rider_slot_count);
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    ASSERT_EQ(track_state.loaded, 1);
    ASSERT_EQ(riders_of(slot_autopilot), rider_slot_count);
    std::set<std::string> first;
    for (int k = 0; k < kRobotRiders; ++k)
        first.insert(rider_get_number(rider_slots[k]));
    EXPECT_EQ(first.size(), size_t(kRobotRiders));
    for (int k = kRobotRiders; k < rider_slot_count; ++k)
        EXPECT_STREQ(rider_get_number(rider_slots[k]), rider_get_number(rider_slots[k - kRobotRiders]));

    float start[rider_slot_count][2];
    for (int k = 0; k < rider_slot_count; ++k) {
        const dReal* p = dBodyGetPosition(rider_get_frame_body(rider_slots[k]));
        start[k][0] = float(p[0]);
        start[k][1] = float(p[2]);
    }
    // The gate drops two seconds after the riders start revving at 5 s,
    // then six seconds of racing.
    gate_drop_tic = ready_tic + 2 * 128;
    while (current_tic < gate_drop_tic + 6 * 128)
        simulate_tick();
    int left = 0;
    for (int k = 0; k < rider_slot_count; ++k) {
        rider* r = rider_slots[k];
        ASSERT_NE(r, nullptr);
        const dReal* p = dBodyGetPosition(rider_get_frame_body(r));
        ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << k;
        left += horizontal_distance(r, start[k][0], start[k][1]) > 15.0f;
    }
    // A crowded start leaves a few riders tangled at the back.
    EXPECT_GE(left, rider_slot_count * 3 / 4);
}

// One computer rider alone, the way the game starts a race: seated upright in
// its gate until the drop, then away over the lowered gate and down the
// start straight. A gate that still stands as a wall once dropped holds it a
// bike length out of the gate with its rear wheel spinning.
TEST_F(TrackLoad, ALoneComputerRiderWaitsUprightAndRidesAwayOverTheDroppedGate)
{
    std::vector<int> lineup = robots(1);
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    ASSERT_EQ(track_state.loaded, 1);
    rider* r = rider_slots[0];
    ASSERT_NE(r, nullptr);
    const dReal* p = dBodyGetPosition(rider_get_frame_body(r));
    float x0 = float(p[0]), z0 = float(p[2]);
    auto upright = [r] { return dBodyGetRotation(rider_get_frame_body(r))[5] > 0.9; };
    while (current_tic < gate_drop_tic) {
        simulate_tick();
        ASSERT_TRUE(upright()) << "tic " << current_tic;
    }
    EXPECT_LT(horizontal_distance(r, x0, z0), 2.0f);
    while (current_tic < gate_drop_tic + 6 * 128)
        simulate_tick();
    EXPECT_GT(horizontal_distance(r, x0, z0), 60.0f);
    EXPECT_EQ(r->crash_timer, 0);
}

} // namespace

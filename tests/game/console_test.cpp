// The console line: every command of the table with its return value, its
// answer and its effect; chat; the track info file; the position log.
#include "game/console.h"
#include "core/hooks.h"
#include "replay/demo_record.h"

#include "game/control_hooks.h"
#include "game/frame_loop.h"
#include "game/game.h"
#include "game/key_camera.h"
#include "game/messages.h"
#include "game/setting_widgets.h"
#include "race/track_load.h"
#include "terrain/track.h"
#include "tests/game/home_fixture.h"
#include "view/billboards.h"
#include "view/cameras.h"
#include "view/race_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Console lines go through handle_console_line, and the tests compare its return value, the newest
// line of the message ring and the globals that the command changed. SetUp puts those globals into
// a known state and installs hooks, so that chat lands in chat_sent and messages reach the ring.
// Most commands are rows of one table, whose test calls SetUp again before each row. Commands that
// write files, and chat, whose result depends on earlier lines and on the clock, have tests of
// their own.
const char* bike_class = nullptr; // the watched rider's class; null: no rider
// Lines handed to the send_chat hook, in order. Like the two variables around it, it stands
// outside the fixture because the lambdas in SetUp capture nothing.
std::vector<std::string> chat_sent;
int online_now = 0;

class Console : public ::testing::Test {
protected:
    home_folder_env env;

    // Besides GoogleTest, the table test calls this before each of its rows with no TearDown in
    // between, so it must work on whatever state a command left behind.
    void SetUp() override
    {
        // This comes first because it sets the sliders too; the field of view of 90 below would
        // otherwise be overwritten with the default.
        reset_config_defaults();
        hide_spam = 0;
        reset_console_state();
        reset_control_hooks();
        control_hooks.online = [] { return online_now; };
        control_hooks.send_chat = [](const char* text) { chat_sent.push_back(text); };
        // The network client's answers reach the message ring as in the game.
        core_hooks hooks = {};
        hooks.show_message = show_message;
        set_core_hooks(&hooks);
        console_watched_bike_class = [] { return bike_class; };
        bike_class = nullptr;
        online_now = 0;
        chat_sent.clear();
        // Chat lines are spaced by this clock. A fixed start lets a test move it by exact amounts.
        game.sim_clock = 100.0;
        free_camera = {};
        fov_slider.value = 90.0;
        // Despite its name this does not concern free_camera, cleared above: it empties the list
        // of camera keys. The "/addkey" row relies on that, as it expects exactly one key
        // afterwards.
        free_camera_keys();
        keycam_mode = 0;
        clear_position_log();
        frame_time_log_count = 0;
        for (int& n : frame_time_histogram)
            n = 0;
        // With no track loaded, "/savetrackinfo" in the table returns 1 and says nothing; the test
        // of the file itself sets this to 1.
        track_state.loaded = 0;
        track_state.force_reload = 0;
        stutter_threshold = 0.0;
        render_stats_maxima = {};
    }
    void TearDown() override
    {
        // The state is global and outlives the fixture, so the hooks, keys, log and clock are put
        // back for the tests that follow.
        reset_console_state();
        reset_control_hooks();
        free_camera_keys();
        clear_position_log();
        track_state = {};
        game.sim_clock = 0.0;
        set_core_hooks(nullptr);
    }
};

// One console line with what must hold before and after it. An empty answer is a check as well:
// the command must have added no message.
struct command_case {
    const char* line;
    std::function<void()> before; // may be empty
    int result;
    const char* answer; // the newest message afterwards; "" for none
    std::function<void()> effect; // the checks of what it changed; may be empty
};

float pipe_value(int i)
{
    return console_state.pipe_bands[i];
}

TEST_F(Console, EveryCommandAnswersAndActsAsItsTableRowSays)
{
    // Several rows fix how a line is matched. "/togglespy " with a trailing space is no command
    // and returns 0, while "/bbopt-4" needs no space before its number. "/fovea" still counts as
    // "/fov", but "ea" is no number, so it gets the usage text and the slider stays at 90.
    const command_case cases[] = {
        {"/savetrackinfo", nullptr, 1, "", nullptr},
        {"/renderstats", [] { render_stats_maxima.most[2] = 9; }, 1, "",
         [] {
             EXPECT_EQ(game.draw_render_stats, 1);
             // The row puts 9 here first, so a zero shows that switching the display on also
             // starts the maxima afresh.
             EXPECT_EQ(render_stats_maxima.most[2], 0);
         }},
        {"/togglespy", nullptr, 1, "Spy mode ON", [] { EXPECT_EQ(game.spy, 1); }},
        {"/togglespy ", nullptr, 0, "", [] { EXPECT_EQ(game.spy, 0); }},
        {"/togglegraph", nullptr, 1, "Suspension graph ON", [] { EXPECT_EQ(console_state.suspension_graph_on, 1); }},
        {"/bbopt 3", nullptr, 1, "Billboard optimization window is now 3",
         [] { EXPECT_EQ(game.billboard_optimize_lookahead, 3); }},
        {"/bbopt-4", nullptr, 1, "Billboard optimization window is now -4", nullptr},
        {"/bboptx", nullptr, 1, "Billboard optimization window is now 8", nullptr},
        {"/pipe", nullptr, 0, "", nullptr},
        {"/pipe", [] { bike_class = "450f"; }, 1, "Pipe updated",
         [] {
             EXPECT_FLOAT_EQ(pipe_value(0), 5.0f);
             EXPECT_FLOAT_EQ(pipe_value(1), 0.918207f);
             EXPECT_FLOAT_EQ(pipe_value(2), -0.85f);
             EXPECT_EQ(console_state.pipe_counts[0], 0);
             EXPECT_EQ(console_state.pipe_counts[1], 15);
         }},
        {"/pipe 2 0.5 x 9", [] { bike_class = "125"; }, 1,
         "Pipe updated",
         [] {
             // The arguments replace the values from the left. "x" is no number, so the third
             // value is -0.75, and the 9 after it does not move up into that place.
             EXPECT_FLOAT_EQ(pipe_value(0), 2.0f);
             EXPECT_FLOAT_EQ(pipe_value(1), 0.5f);
             EXPECT_FLOAT_EQ(pipe_value(2), -0.75f);
             EXPECT_EQ(console_state.pipe_counts[1], 15);
         }},
        {"/namedemo final", nullptr, 1, "Not currently recording a demo", nullptr},
        {"/namedemo ../final", nullptr, 1, "Demo name refused: it must name a file inside the demos folder", nullptr},
        {"/namedemo .final", nullptr, 1, "Demo name refused: it must name a file inside the demos folder", nullptr},
        {"/camangle 90 -30", nullptr, 0, "", [] { EXPECT_EQ(free_camera.yaw, 0.0f); }},
        {"/camangle 90 -30",
         [] {
             bike_class = "125";
             // A camera that is already turning, so the check for a rate of 0 below shows that
             // aiming also stops the turn.
             free_camera.yaw_rate = 2.0f;
         },
         1, "Camera aimed",
         [] {
             // The arguments are degrees and the camera holds radians: 90 becomes pi/2 = 1.5707964
             // and -30 becomes -pi/6 = -0.5235988.
             EXPECT_NEAR(free_camera.yaw, 1.5707964f, 1e-6);
             EXPECT_NEAR(free_camera.pitch, -0.5235988f, 1e-6);
             EXPECT_EQ(free_camera.yaw_rate, 0.0f);
         }},
        {"/camangle 90", [] { bike_class = "125"; }, 1, "Usage: camangle <yaw> <pitch>",
         [] { EXPECT_EQ(free_camera.yaw, 0.0f); }},
        {"/fov 75", nullptr, 1, "fov set", [] { EXPECT_EQ(fov_slider.value, 75.0); }},
        {"/fovea", nullptr, 1, "Usage: fov <degrees>", [] { EXPECT_EQ(fov_slider.value, 90.0); }},
        {"/fpshist",
         [] {
             // A different count in each bin shows their order in the answer: the first, with 1,
             // is labelled 128, and each label after it is half the one before, down to 1=8.
             for (int i = 0; i < kFrameTimeBins; ++i)
                 frame_time_histogram[i] = i + 1;
         },
         1, "128=1 64=2 32=3 16=4 8=5 4=6 2=7 1=8 ",
         [] {
             // Showing the histogram also empties it, so the next call counts from zero.
             for (int n : frame_time_histogram)
                 EXPECT_EQ(n, 0);
         }},
        {"/forcereload", nullptr, 1, "Track will be reloaded on next restart",
         [] { EXPECT_EQ(track_state.force_reload, 1); }},
        {"/readsetup ../config", nullptr, 1, "Error reading setup", nullptr},
        {"/writesetup .hidden", nullptr, 1, "Error writing setup", nullptr},
        {"/writesetup a\\b", nullptr, 1, "Error writing setup", nullptr},
        {"/randdump", nullptr, 1, "", nullptr},
        {"/addkey", nullptr, 1, "Keyframe added", [] {
             int n;
             camera_key_list(&n);
             EXPECT_EQ(n, 1);
         }},
        {"/deletekey", [] { add_camera_key(); }, 1, "Keyframe deleted", [] {
             int n;
             camera_key_list(&n);
             EXPECT_EQ(n, 0);
         }},
        {"/rmkey", [] { add_camera_key(); }, 1, "Keyframe deleted", nullptr},
        {"/clearkeys", [] { add_camera_key(); }, 1, "Keyframes cleared", [] {
             int n;
             camera_key_list(&n);
             EXPECT_EQ(n, 0);
         }},
        {"/listkeys", nullptr, 1, "", nullptr},
        {"/readkeys ../keys", nullptr, 1, "Error reading camera keys", nullptr},
        {"/readkeys", nullptr, 1, "Error reading camera keys", nullptr},
        {"/writekeys .keys", nullptr, 1, "Error saving camera keys", nullptr},
        {"/writekeys a/b", nullptr, 1, "Error saving camera keys", nullptr},
        {"/togglekeycam", nullptr, 1, "Keycam mode ON", [] { EXPECT_EQ(keycam_mode, 1); }},
        {"/togglefps", nullptr, 1, "FPS display ON", [] { EXPECT_EQ(game.draw_fps, 1); }},
        {"/toggletime", nullptr, 1, "Time display ON", [] { EXPECT_EQ(game.draw_time, 1); }},
        {"/toggleping", nullptr, 1, "Ping display OFF", [] { EXPECT_EQ(game.draw_ping, 0); }},
        {"/togglespam", nullptr, 1, "Hide spam ON", [] { EXPECT_EQ(hide_spam, 1); }},
        {"/togglespeed", nullptr, 1, "Speed display ON", [] { EXPECT_EQ(game.draw_speed, 1); }},
        {"\\togglespeed", nullptr, 1, "Speed display ON", nullptr},
        {"/sendfile my file", nullptr, 1, "Filename may only contain alphanumeric characters, '_' or '.'", nullptr},
        {"/sendfile ../x", nullptr, 1, "Filename may only contain alphanumeric characters, '_' or '.'", nullptr},
        {"/sendfile ..x", nullptr, 1, "Filename may not start with '.' or contain '..'", nullptr},
        {"/sendfile lap.txt", nullptr, 1, "Can't open file", nullptr},
        {"/ listfiles zzz_no_such_file", nullptr, 1, "", nullptr},
        {"/listfilesx", nullptr, 0, "", nullptr},
        {"/messagelines 7", nullptr, 1, "Maximum showing messages is now 7", [] { EXPECT_EQ(message_lines, 7); }},
        {"/messagelines", nullptr, 1, "Maximum showing messages is now 5", nullptr},
        {"/demobackups 3", nullptr, 1, "Now keeping 3 demo backups", [] { EXPECT_EQ(demo_backups, 3); }},
        {"/demobackups x", [] { demo_backups = 3; }, 1, "Now keeping 3 demo backups", [] { EXPECT_EQ(demo_backups, 3); }},
        {"/mapscale 100", nullptr, 1, "Map scale set to 8.000000", [] { EXPECT_EQ(game.map_scale, 8.0f); }},
        {"/mapscale 0.01", nullptr, 1, "Map scale set to 0.125000", nullptr},
        {"/mapscale nan", nullptr, 1, "Map scale set to 1.000000", nullptr},
        {"/mapscale 2.5", nullptr, 1, "Map scale set to 2.500000", nullptr},
        {"/hfvol", nullptr, 1, "", nullptr},
        {"/toggledecals", nullptr, 1, "", nullptr},
        {"/clearlog", [] { add_log_point(1, 2, 3, "a"); }, 1, "", [] { EXPECT_EQ(position_log.count, 0); }},
        {"/log e 5", nullptr, 1, "Logging 0x1, spacing 5.000000",
         [] {
             // The letter e sets bit 0x1 and 5 is the spacing. In "/log 5" the 5 stands where the
             // letters are expected, so no bit is set and the spacing is 10. In "/log xex" the
             // unknown letters are passed over.
             EXPECT_EQ(console_state.log_flags, 1);
             EXPECT_EQ(console_state.log_spacing, 5.0f);
         }},
        {"/log 5", nullptr, 1, "Logging 0x0, spacing 10.000000", [] { EXPECT_EQ(console_state.log_flags, 0); }},
        {"/log xex", nullptr, 1, "Logging 0x1, spacing 10.000000", nullptr},
        {"/reportstutter 0.25", nullptr, 1, "Stutter threshold set to 0.250000",
         [] { EXPECT_EQ(stutter_threshold, 0.25); }},
        {"/reportstutter inf", nullptr, 1, "Stutter threshold set to 0.000000", nullptr},
        {"/nosuchcommand", nullptr, 0, "", nullptr},
        {"/", nullptr, 0, "", nullptr},
    };
    for (const command_case& c : cases) {
        // Adds the console line to any failure below, which would otherwise not say which row it
        // belongs to.
        SCOPED_TRACE(c.line);
        // Each row starts from the same state, so rows can be added, removed or reordered freely.
        SetUp();
        // Without this, the answer of the row before would still be the newest message, and a row
        // that expects none would fail.
        clear_message_log();
        // This has to follow SetUp, which would wipe out what the row prepares.
        if (c.before)
            c.before();
        EXPECT_EQ(handle_console_line(c.line), c.result);
        EXPECT_STREQ(message_line(0), c.answer);
        if (c.effect)
            c.effect();
    }
}

TEST_F(Console, ChatNeedsTwoSecondsBetweenLinesAndAServer)
{
    EXPECT_EQ(handle_console_line("hello"), 1);
    EXPECT_STREQ(message_line(0), "Not connected to server");
    // At 101.5 only 1.5 of the 2 seconds have passed since "hello". That line counts for the
    // spacing even though no server was there to take it.
    game.sim_clock += 1.5;
    EXPECT_EQ(handle_console_line("again"), 0);
    EXPECT_STREQ(message_line(0), "No one likes a spammer");
    online_now = 1;
    // The clock now stands at 104.0, more than 2 seconds after both earlier lines.
    game.sim_clock += 2.5;
    std::string longest(600, 'x');
    EXPECT_EQ(handle_console_line(longest.c_str()), 1);
    // One entry in all: neither the offline line nor the refused one reached the hook. The
    // assertion also guards the index below.
    ASSERT_EQ(chat_sent.size(), 1u);
    // A line longer than 466 characters is cut to that length, not refused.
    EXPECT_EQ(chat_sent[0], std::string(466, 'x'));
}

TEST_F(Console, TheTrackInfoFileCarriesTheFortyDigitHash)
{
    track_state.loaded = 1;
    snprintf(track_state.folder, sizeof track_state.folder, "tracks/hill");
    track_state.long_name = "Hill Country";
    // Twenty different bytes from 1 to 19 * 13 + 1 = 248, so a swapped pair would show. The first,
    // 0x01, shows whether leading zeros are written: without them the hash would have fewer than
    // 40 digits.
    for (int i = 0; i < 20; ++i)
        track_state.track_digest[i] = uint8_t(i * 13 + 1);
    track.first_lap_length = 7;
    track.normal_lap_length = 5;
    track.starting_gate_count = 24;
    EXPECT_EQ(handle_console_line("/savetrackinfo"), 1);
    EXPECT_STREQ(message_line(0), "Track info saved to tracks/hill.trackinfo");
    std::string hash;
    char hex[3];
    for (int i = 0; i < 20; ++i) {
        snprintf(hex, sizeof hex, "%02x", unsigned(track_state.track_digest[i]));
        hash += hex;
    }
    ASSERT_EQ(hash.size(), 40u);
    // The file is named after the track's folder and lies beside it, not inside it.
    EXPECT_EQ(env.read("tracks/hill.trackinfo"), "dir=tracks/hill\nlongname=Hill Country\nfirstlap=7\nnormallap=5\n"
                                                 "gatecount=24\nhash=" + hash + "\n");
}

TEST_F(Console, FrameTimesAreSavedAndTheLogEmptied)
{
    // Exactly 1/128, halfway between two values of six decimals. The file is expected to show it
    // as 0.007812, the even neighbour, so the text does not give the time back exactly.
    frame_time_log[0] = 0.0078125f;
    frame_time_log[1] = 0.25f;
    frame_time_log_count = 2;
    EXPECT_EQ(handle_console_line("/saveframetimes"), 1);
    EXPECT_STREQ(message_line(0), "Frame times saved to \"frametimes.txt\"");
    EXPECT_EQ(env.read("frametimes.txt"), "0.007812\n0.250000\n");
    EXPECT_EQ(frame_time_log_count, 0);

    frame_time_log_count = 1;
    std::filesystem::remove(env.home() / "frametimes.txt");
    // A folder under the file's name makes opening it for writing fail. The file saved above was
    // removed first to make room for it.
    env.block("frametimes.txt");
    EXPECT_EQ(handle_console_line("/saveframetimes"), 1);
    EXPECT_STREQ(message_line(0), "Error opening \"frametimes.txt\" for writing");
    // After a failed save the times stay in the log, so they are not lost and the command can be
    // repeated.
    EXPECT_EQ(frame_time_log_count, 1);
}

TEST_F(Console, TheLogAppendsRiderPositionsFartherThanTheSpacing)
{
    // For a spacing of 5, the second point is too close to the first at 3, and the third is far
    // enough away at 6.
    const float a[3] = {0, 0, 0}, near[3] = {3, 0, 0}, far[3] = {6, 0, 0};
    log_rider_position(a, "off");
    EXPECT_EQ(position_log.count, 0);
    // An empty log answers with a very large distance, so the first point passes the spacing test.
    EXPECT_EQ(distance_to_last_log_point(1, 2, 3), 1000000.0f);
    handle_console_line("/log e 5");
    log_rider_position(a, "front\nrear");
    log_rider_position(near, "front\nrear");
    // The distance is taken from the last point that was logged, the origin, which gives 6.
    // Measured from the skipped point it would be 3, and this one would be dropped too.
    log_rider_position(far, "front\nrear");
    ASSERT_EQ(position_log.count, 2);
    EXPECT_FLOAT_EQ(distance_to_last_log_point(6, 4, 0), 4.0f);
    // Two points, each with a label of two lines, make four entries here.
    EXPECT_EQ(position_log_sort.count, 4);
    handle_console_line("/log e");
    // Leaving the number out brings back the spacing of 10 and does not keep the 5 set earlier.
    EXPECT_EQ(console_state.log_spacing, 10.0f);
    handle_console_line("/clearlog");
    EXPECT_EQ(position_log.count, 0);
    std::string long_label(2000, 'L');
    add_log_point(1, 1, 1, long_label.c_str());
    ASSERT_EQ(position_log.count, 1);
    // The label of 2000 characters is cut to 1023, and the point is still added.
    EXPECT_EQ(strlen(static_cast<const log_point*>(dyn_array_at(&position_log, 0))->label), 1023u);
}

} // namespace

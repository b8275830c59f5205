// The command line: every option's check, clamp and target, "--" and "=",
// file words, the OpenGL request, "tarnhill:" links, the start-up
// derivation, and a --password value that never reaches the log or stderr.
#include "replay/demo_play.h"
#include "game/options.h"
#include "net/net_client.h"

#include "core/settings.h"
#include "game/game.h"
#include "platform/log.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs the command-line parser over lists of words and compares the global option records, the
// returned status and the exact standard error with the expected ones. A table holds the bulk of
// the cases, each with its own check on the globals; other tests try the argument cursor on its
// own, and derive_run_options, which turns graphics values into settings. The globals outlive a
// parse, so the fixture resets them around each test, and loops that parse several times reset
// them in each round. The last tests read the captured log to see that a password is masked.
void reset_all()
{
    settings = settings_record{};
    run_options = run_options_record{};
    startup_options = startup_options_record{};
    game = game_record{};
    net_client_reset_all();
    demo_path = nullptr;
}

// What one run gives back directly; everything else it does is read from the globals afterwards.
struct parse_result {
    command_line_status status;
    std::string err;
};

// Runs the parser over the words (the program name is added in front).
parse_result parse(const std::vector<const char*>& words)
{
    // The vector is gone when parse returns, but the words belong to the caller. An option that
    // points at its word can therefore still be read by the checks, as long as the caller keeps
    // the text alive.
    std::vector<const char*> argv{"tarnhill"};
    argv.insert(argv.end(), words.begin(), words.end());
    testing::internal::CaptureStderr();
    command_line_status status = process_command_line(int(argv.size()), argv.data());
    // The capture has to be ended once per run: gtest allows only one capture of standard error at
    // a time, so the next parse could not start its own.
    return {status, testing::internal::GetCapturedStderr()};
}

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    // Resetting afterwards as well keeps these values from reaching tests that do not use this
    // fixture.
    void TearDown() override { reset_all(); }
};

struct option_case {
    const char* what;
    // Given in order, without the program name. An option that takes a value takes the next word
    // even if that begins with two dashes: {"--track", "--warp"} names a track and leaves warp at
    // 0.
    std::vector<const char*> words;
    command_line_status status;
    // Compared in full, so an empty string demands that the run prints nothing.
    const char* err; // exact standard error
    // Runs after the parse and reads the globals it left. It is empty in rows where the status and
    // the error text say enough.
    std::function<void()> check;
};

using S = command_line_status;

// The table is built on the first call and kept. Its checks capture nothing and look at the
// globals only when called, so it does not matter that the rows are made before any of them is
// parsed.
const std::vector<option_case>& option_cases()
{
    // A number out of range is clamped and the run goes on, while text that is no number ends it
    // with an error. With --erode, 0.5 is stored as 0.5 * 1024 = 512, 1000 is held at 100 and
    // stored as 102400, and -inf clamps to 0, but nan is refused. Infinity is not accepted
    // everywhere: --lock-fps refuses inf, and --detail refuses 1e300 because it does not fit a
    // float.
    static const std::vector<option_case> cases = {
        {"texture detail clamps high and sets both reductions", {"--texture-detail", "7"}, S::run, "",
         [] { EXPECT_EQ(settings.texture_detail, 4); EXPECT_EQ(settings.ground_texture_reduction, 4); }},
        {"texture detail clamps low", {"--texture-detail", "-3"}, S::run, "",
         [] { EXPECT_EQ(settings.texture_detail, 0); EXPECT_EQ(settings.ground_texture_reduction, 0); }},
        {"value after an equals sign", {"--texture-detail=2"}, S::run, "",
         [] { EXPECT_EQ(settings.texture_detail, 2); EXPECT_EQ(settings.ground_texture_reduction, 2); }},
        {"not a number", {"--texture-detail", "abc"}, S::error, "Bad arg for --texture-detail\n", [] {}},
        {"checked option standing last", {"--texture-detail"}, S::error, "Bad arg for --texture-detail\n", [] {}},
        {"empty value after equals", {"--roostfrequency="}, S::error, "Bad arg for --roostfrequency\n", [] {}},
        {"ground detail alone", {"--ground-texture-detail", "9"}, S::run, "",
         [] { EXPECT_EQ(settings.ground_texture_reduction, 4); EXPECT_EQ(settings.texture_detail, 0); }},
        {"roost frequency clamps", {"--roostfrequency", "5000"}, S::run, "",
         [] { EXPECT_EQ(settings.roost_frequency, 1000); }},
        {"huge integer saturates before the clamp", {"--roostfrequency", "99999999999999999999"}, S::run, "",
         [] { EXPECT_EQ(settings.roost_frequency, 1000); }},
        {"fake loss clamps", {"--fake-loss", "150"}, S::run, "", [] { EXPECT_EQ(fake_loss_percent, 100); }},
        {"fake lag in milliseconds", {"--fake-lag", "250"}, S::run, "",
         [] { EXPECT_DOUBLE_EQ(fake_lag_seconds, 0.25); }},
        {"fake lag clamps at a second", {"--fake-lag", "5000"}, S::run, "",
         [] { EXPECT_DOUBLE_EQ(fake_lag_seconds, 1.0); }},
        {"erode half", {"--erode", "0.5"}, S::run, "", [] { EXPECT_EQ(game.initial_erosion_rate, 512); }},
        {"erode clamps at 100", {"--erode", "1000"}, S::run, "", [] { EXPECT_EQ(game.initial_erosion_rate, 102400); }},
        {"erode minus infinity clamps to 0", {"--erode", "-inf"}, S::run, "",
         [] { EXPECT_EQ(game.initial_erosion_rate, 0); }},
        {"erode NaN is no number", {"--erode", "nan"}, S::error, "Bad arg for --erode\n", [] {}},
        {"lod scale floor", {"--lod-scale", "0"}, S::run, "", [] { EXPECT_FLOAT_EQ(settings.lod_scale, 0.000001f); }},
        {"lod bias unclamped", {"--lod-bias", "-75.5"}, S::run, "", [] { EXPECT_FLOAT_EQ(settings.lod_bias, -75.5f); }},
        {"detail unclamped", {"--detail", "0.01"}, S::run, "", [] { EXPECT_FLOAT_EQ(settings.ground_detail, 0.01f); }},
        {"detail beyond a float", {"--detail", "1e300"}, S::error, "Bad arg for --detail\n", [] {}},
        {"race threads", {"--race-threads", "4"}, S::run, "", [] { EXPECT_EQ(startup_options.race_threads, 4); }},
        {"race threads every core by default", {}, S::run, "", [] { EXPECT_EQ(startup_options.race_threads, 0); }},
        {"race threads clamp at the pool's most", {"--race-threads", "1000"}, S::run, "",
         [] { EXPECT_EQ(startup_options.race_threads, 64); }},
        {"race threads below zero take every core", {"--race-threads=-2"}, S::run, "",
         [] { EXPECT_EQ(startup_options.race_threads, 0); }},
        {"race threads not a number", {"--race-threads", "many"}, S::error, "Bad arg for --race-threads\n", [] {}},
        {"lock fps", {"--lock-fps", "60"}, S::run, "", [] { EXPECT_FLOAT_EQ(startup_options.lock_fps, 60.0f); }},
        {"lock fps infinite", {"--lock-fps", "inf"}, S::error, "Bad arg for --lock-fps\n", [] {}},
        {"chase centre needs three numbers", {"--chase-center", "0,3"}, S::error, "Bad arg for --chase-center\n", [] {}},
        {"chase centre comma must follow the number", {"--chase-center", "1 ,2,3"}, S::error,
         "Bad arg for --chase-center\n", [] {}},
        {"chase centre", {"--chase-center", "1,2.5,-3"}, S::run, "",
         [] {
             // All three numbers are needed, each comma directly after its number: "0,3" and "1
             // ,2,3" are both refused.
             EXPECT_FLOAT_EQ(startup_options.chase_center[0], 1.0f);
             EXPECT_FLOAT_EQ(startup_options.chase_center[1], 2.5f);
             EXPECT_FLOAT_EQ(startup_options.chase_center[2], -3.0f);
         }},
        {"glversion needs two numbers", {"--glversion", "4"}, S::error, "bad arg for --glversion\n", [] {}},
        {"glversion dialect alone is no version", {"--glversion", "core"}, S::error, "bad arg for --glversion\n",
         [] {}},
        {"glversion es after white space", {"--glversion", "3.3 es"}, S::run, "",
         [] {
             EXPECT_EQ(startup_options.gl_major, 3);
             EXPECT_EQ(startup_options.gl_minor, 3);
             // The profile is stored as a number: 0 for compatibility, 1 for core, 2 for es.
             EXPECT_EQ(startup_options.gl_profile, 2);
         }},
        {"glversion unknown dialect", {"--glversion", "3.3gl"}, S::error,
         "unknown OpenGL dialect for --glversion (must be 'compatibility', 'core' or 'es')\n", [] {}},
        {"glversion without dialect is compatibility", {"--glversion", "3.3"}, S::run, "",
         [] {
             EXPECT_EQ(startup_options.gl_major, 3);
             EXPECT_EQ(startup_options.gl_minor, 3);
             // Numbers without a dialect mean compatibility, although core is the profile when the
             // option is not given at all.
             EXPECT_EQ(startup_options.gl_profile, 0);
         }},
        {"glversion core run together", {"--glversion", "3.2core"}, S::run, "",
         [] {
             EXPECT_EQ(startup_options.gl_minor, 2);
             // The dialect may follow the numbers directly; white space between them, as in "3.3
             // es", is allowed but not needed.
             EXPECT_EQ(startup_options.gl_profile, 1);
         }},
        {"glversion compatibility after equals", {"--glversion=4.5compatibility"}, S::run, "",
         [] {
             EXPECT_EQ(startup_options.gl_major, 4);
             EXPECT_EQ(startup_options.gl_minor, 5);
             EXPECT_EQ(startup_options.gl_profile, 0);
         }},
        {"glversion dialect longer than 15 characters", {"--glversion", "3.2compatibilityXYZ"}, S::error,
         "unknown OpenGL dialect for --glversion (must be 'compatibility', 'core' or 'es')\n", [] {}},
        {"glversion standing last asks for 3.2 core", {"--glversion", "3.3es", "--glversion"}, S::run, "",
         [] {
             // The bare name at the end replaces the earlier 3.3es as a whole, version and
             // profile. An empty value is another matter: "--glversion=" is an error, even after a
             // good one.
             EXPECT_EQ(startup_options.gl_major, 3);
             EXPECT_EQ(startup_options.gl_minor, 2);
             EXPECT_EQ(startup_options.gl_profile, 1);
         }},
        {"glversion empty after equals has no numbers", {"--glversion", "4.6", "--glversion="}, S::error,
         "bad arg for --glversion\n", [] {}},
        {"glversion empty word has no numbers", {"--glversion", ""}, S::error, "bad arg for --glversion\n", [] {}},
        {"glversion blank word has no numbers", {"--glversion", "  "}, S::error, "bad arg for --glversion\n", [] {}},
        {"no options: 3.2 core, nothing else", {}, S::run, "",
         [] {
             EXPECT_EQ(startup_options.gl_major, 3);
             EXPECT_EQ(startup_options.gl_minor, 2);
             EXPECT_EQ(startup_options.gl_profile, 1);
             // Null means that no file word was given. At most one is allowed, and a second is an
             // error, also when both stand after "--" and look like options.
             EXPECT_EQ(demo_path, nullptr);
         }},
        {"single dash word", {"-x"}, S::error, "bad option '-x'\n", [] {}},
        {"switch with equals is no switch", {"--fugly=1"}, S::error, "bad option '--fugly=1'\n", [] {}},
        {"two file words", {"a.tqdemo", "b.tqdemo"}, S::error, "Too many files!\n", [] {}},
        {"one file word", {"--warp", "race.tqdemo"}, S::run, "",
         [] { EXPECT_STREQ(demo_path, "race.tqdemo"); EXPECT_EQ(startup_options.warp, 1); }},
        {"after -- a dashed word is the demo", {"--", "--race.tqdemo"}, S::run, "",
         [] { EXPECT_STREQ(demo_path, "--race.tqdemo"); }},
        {"after -- options are files", {"--", "--debug", "--fugly"}, S::error, "Too many files!\n", [] {}},
        {"-- standing last", {"--debug", "--"}, S::run, "",
         [] { EXPECT_EQ(demo_path, nullptr); EXPECT_EQ(settings.debug_level, 1); }},
        {"-- itself after --", {"--", "--"}, S::run, "", [] { EXPECT_STREQ(demo_path, "--"); }},
        {"a value may begin with two dashes", {"--track", "--warp"}, S::run, "",
         [] { EXPECT_STREQ(game.start_track, "--warp"); EXPECT_EQ(startup_options.warp, 0); }},
        {"width that is no number keeps the width", {"--width", "wide"}, S::run, "",
         [] { EXPECT_EQ(run_options.xres, 640); }},
        {"width and height", {"--width", "1024", "--height=768"}, S::run, "",
         [] { EXPECT_EQ(run_options.xres, 1024); EXPECT_EQ(run_options.yres, 768); }},
        {"depth that is no number becomes 0", {"--depth", "deep"}, S::run, "",
         [] { EXPECT_EQ(startup_options.colour_bits, 0); }},
        {"read-outs take decimal text", {"--zdepth", "24", "--draw-fps", "1", "--draw-ping", "0", "--draw-render-stats", "2"},
         S::run, "",
         [] {
             // Values that are not numbers do not fail in every option: --width with "wide" keeps
             // 640, while --depth with "deep" becomes 0. The name alone at the end leaves the old
             // value, as --draw-ping does in the next row.
             EXPECT_EQ(startup_options.depth_bits, 24);
             EXPECT_EQ(game.draw_fps, 1);
             EXPECT_EQ(game.draw_ping, 0);
             EXPECT_EQ(game.draw_render_stats, 2);
         }},
        {"unchecked option standing last keeps its value", {"--draw-ping"}, S::run, "",
         [] { EXPECT_EQ(game.draw_ping, 1); }},
        {"rotate line-up that is no number", {"--rotate-lineup", "x"}, S::run, "",
         [] { EXPECT_EQ(game.rotate_lineup_count, 0); }},
        {"rotate line-up", {"--rotate-lineup", "-3"}, S::run, "", [] { EXPECT_EQ(game.rotate_lineup_count, -3); }},
        {"connect link", {"--connect", "tarnhill:race.example.org:19800"}, S::run, "",
         [] {
             // The "tarnhill:" in front is dropped and the port is kept. The same text goes to
             // three places: the target to connect to, the server text and the first entry of the
             // history.
             EXPECT_STREQ(connect_target, "race.example.org:19800");
             EXPECT_STREQ(game.server_text, "race.example.org:19800");
             EXPECT_STREQ(game.server_history[0], "race.example.org:19800");
         }},
        {"connect plain name", {"--connect=race.example.org"}, S::run, "",
         [] { EXPECT_STREQ(connect_target, "race.example.org"); }},
        {"connect drops the start track", {"--track", "rabbithill", "--connect", "host"}, S::run, "",
         [] { EXPECT_EQ(game.start_track, nullptr); }},
        {"track alone", {"--track", "rabbithill"}, S::run, "", [] { EXPECT_STREQ(game.start_track, "rabbithill"); }},
        {"accepted and without visible effect", {"--nommx", "--novertexarrays", "--max-detail-distance", "300"}, S::run,
         "",
         [] {
             // Of the three options only --novertexarrays leaves a trace here. The two settings
             // below must still have the values of a fresh record, so the 300 has not gone into
             // the detail settings.
             EXPECT_EQ(run_options.no_vertex_arrays, 1);
             EXPECT_EQ(settings.texture_detail, 0);
             EXPECT_FLOAT_EQ(settings.ground_detail, 0.02f);
         }},
        {"max detail distance is still checked", {"--max-detail-distance", "far"}, S::error,
         "Bad arg for --max-detail-distance\n", [] {}},
        {"bikes only warns and eats its value", {"--bikes", "3", "--warp"}, S::run,
         "--bikes doesn't do anything anymore\n", [] { EXPECT_EQ(startup_options.warp, 1); }},
        {"password takes a dashed value", {"--password", "--debug"}, S::run, "",
         [] { EXPECT_STREQ(server_password, "--debug"); EXPECT_EQ(settings.debug_level, 0); }},
        {"switches", {"--fugly", "--nosound", "--record-video", "--editor", "--hidden-pause", "--hidden-hud",
                      "--accurate-skip", "--glfinish", "--print-orientation", "--practice", "--super-debug"},
         S::run, "",
         [] {
             EXPECT_EQ(run_options.fugly, 1);
             EXPECT_EQ(startup_options.nosound, 1);
             EXPECT_EQ(startup_options.record_video, 1);
             EXPECT_EQ(settings.editor_mode, 1);
             // The two "hidden" options clear a flag that says show, so here 0 is the sign that
             // the switch worked.
             EXPECT_EQ(startup_options.show_pause_notice, 0);
             EXPECT_EQ(startup_options.show_hud, 0);
             EXPECT_EQ(game.accurate_skip, 1);
             EXPECT_EQ(startup_options.gl_finish, 1);
             EXPECT_EQ(game.print_orientation, 1);
             EXPECT_EQ(settings.practice_mode, 1);
             // --super-debug sets level 2, where --debug sets 1.
             EXPECT_EQ(settings.debug_level, 2);
         }},
        {"learn then nolearn", {"--learn", "--nolearn"}, S::run, "", [] { EXPECT_EQ(settings.learning_enabled, 0); }},
        {"nolearn then learn", {"--nolearn", "--learn"}, S::run, "", [] { EXPECT_EQ(settings.learning_enabled, 1); }},
        {"record audio", {"--record-audio", "/tmp/tics.raw"}, S::run, "",
         [] { EXPECT_STREQ(startup_options.record_audio_file, "/tmp/tics.raw"); }},
        {"open home among others stops reading", {"--debug", "--open-home", "--bogus"}, S::open_home, "",
         [] { EXPECT_EQ(settings.debug_level, 1); }},
        {"an error ends at once", {"--warp", "-x", "--fugly"}, S::error, "bad option '-x'\n",
         [] { EXPECT_EQ(run_options.fugly, 0); }},
    };
    return cases;
}

TEST_F(OptionsTest, EveryCase)
{
    for (const option_case& c : option_cases()) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table, so without this a row would start with the values
        // of the rows before it, and the rows that expect a default would fail.
        reset_all();
        parse_result r = parse(c.words);
        // These are EXPECT checks, so a failing row does not keep the rest of the table from
        // running; the trace set above tells which row it was.
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        c.check();
    }
}

// The count includes the program name, so the sole argument means a count of 2. The parser itself
// also returns open_home when other options come first; this function tells the two situations
// apart.
TEST_F(OptionsTest, OnlyOpenHomeIsTheSoleArgument)
{
    const char* alone[] = {"tarnhill", "--open-home"};
    const char* with_debug[] = {"tarnhill", "--debug", "--open-home"};
    const char* none[] = {"tarnhill"};
    EXPECT_TRUE(only_open_home(2, alone));
    EXPECT_FALSE(only_open_home(3, with_debug));
    EXPECT_FALSE(only_open_home(1, none));
}

TEST_F(OptionsTest, ConnectNameIsCutToTheServerField)
{
    // Nine characters of prefix and 200 of name. The prefix goes first and the cut comes after it,
    // so the server text holds 127 letters of the name. The string has to live until the checks
    // are done, since the target may point into it.
    std::string name = "tarnhill:" + std::string(200, 'h');
    parse({"--connect", name.c_str()});
    EXPECT_EQ(strlen(game.server_text), 127u);
    EXPECT_EQ(strlen(connect_target), 200u); // the target keeps the whole name
    // The history's first index is 0, so -1 stands on no entry.
    EXPECT_EQ(game.server_history_cursor, -1);
}

// Walks one cursor through the words by hand. The count of remaining words goes from 5 to 4 with
// --width=800, to 3 with --debug and to 2 with "--", and a call that does not match leaves it
// alone.
TEST(ArgCursorTest, NextOptionAndMatchArgConsumeOnlyWhatMatches)
{
    const char* argv[] = {"tarnhill", "--width=800", "--debug", "--", "--width", "9"};
    arg_cursor c = make_arg_cursor(6, argv);
    const char* value = nullptr;
    EXPECT_EQ(c.remaining, 5);
    // The name must match in full up to the equals sign; otherwise --wid would take the 800 meant
    // for --width.
    EXPECT_EQ(next_option(&c, "--wid", &value), 0); // a prefix is another option
    EXPECT_EQ(next_option(&c, "--width", &value), 1);
    EXPECT_STREQ(value, "800");
    EXPECT_EQ(match_arg(&c, "--debu"), 0);
    EXPECT_EQ(match_arg(&c, "--debug"), 1);
    // The cursor now stands on "--". The two calls differ here: match_arg only says no, while
    // next_option steps over the word and marks the cursor as stopped.
    EXPECT_EQ(match_arg(&c, "--width"), 0); // a switch check leaves "--" alone
    EXPECT_EQ(c.stopped, 0);
    EXPECT_EQ(next_option(&c, "--width", &value), 0); // a value check consumes it
    EXPECT_EQ(c.stopped, 1);
    EXPECT_EQ(c.remaining, 2);
    // The next word is --width itself, yet neither call takes it any more. Once the cursor is
    // stopped, the words left over are file words, whatever they look like.
    EXPECT_EQ(next_option(&c, "--width", &value), 0);
    EXPECT_EQ(match_arg(&c, "--width"), 0);
    EXPECT_EQ(c.remaining, 2);
}

TEST(ArgCursorTest, NameStandingLastHasNoValue)
{
    const char* argv[] = {"tarnhill", "--track"};
    arg_cursor c = make_arg_cursor(2, argv);
    // Starts as something other than null, so that the null below must have been written by the
    // call.
    const char* value = "unset";
    // The name counts as found and is used up even without a value, so a caller has to look at the
    // value for null before using it. What follows depends on the option: --texture-detail reports
    // a bad argument, --draw-ping keeps its value and --glversion asks for 3.2 core.
    EXPECT_EQ(next_option(&c, "--track", &value), 1);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(c.remaining, 0);
}

TEST(DeriveTest, BuiltInWidgetValues)
{
    // This suite has no fixture, so the tests reset the settings themselves, here and at their
    // end.
    settings = settings_record{};
    // A default graphics_values does not give the same settings as a fresh record: the derivation
    // sets the texture detail to 1 and the ground detail to 0.0025, where the record starts with 0
    // and 0.02.
    derive_run_options(graphics_values{});
    EXPECT_EQ(settings.texture_detail, 1);
    EXPECT_EQ(settings.ground_texture_reduction, 1);
    EXPECT_EQ(settings.ground_texture_size, 128);
    EXPECT_FLOAT_EQ(settings.ground_detail, 0.0025f);
    EXPECT_FLOAT_EQ(settings.lod_scale, 1.0f);
    EXPECT_EQ(settings.roost_frequency, 250);
    EXPECT_EQ(settings.texture_compression, 1);
    EXPECT_EQ(settings.reflections_enabled, 1);
    settings = settings_record{};
}

TEST(DeriveTest, ModelDetailCurvesAndRanges)
{
    struct row {
        float model_detail;
        float bias;
        float scale;
    };
    // Bias falls from 50 to 0 between details 10 and 30; the scale is
    // (100 - detail) / 50, cubed above 1.
    for (row r : {row{0, 50, 8}, row{10, 50, 5.832f}, row{20, 25, 4.096f}, row{25, 12.5f, 3.375f},
                  row{50, 0, 1}, row{75, 0, 0.5f}, row{100, 0, 0}}) {
        // Starts each row from the default values, with only the model detail changed. At detail
        // 25 the bias is 50 * (30 - 25) / 20 = 12.5 and the scale is 75 / 50 = 1.5, cubed to
        // 3.375. At 75 the scale is 0.5 and stays so, since it is not above 1. At 0 the bias is
        // held at 50 instead of rising further.
        graphics_values v;
        v.model_geometric_detail = r.model_detail;
        derive_run_options(v);
        EXPECT_FLOAT_EQ(settings.lod_bias, r.bias) << r.model_detail;
        EXPECT_FLOAT_EQ(settings.lod_scale, r.scale) << r.model_detail;
    }
    graphics_values v;
    // The ends of the range: 0 gives a size of 32, and 5 gives 32 doubled five times, 1024.
    v.ground_texture_resolution = 5;
    v.model_texture_detail = 12; // beyond the slider: no reduction, not negative
    v.ground_texture_levels = 0;
    derive_run_options(v);
    EXPECT_EQ(settings.ground_texture_size, 1024);
    EXPECT_EQ(settings.texture_detail, 0);
    // The derivation does not stop at 4, where --ground-texture-detail clamps.
    EXPECT_EQ(settings.ground_texture_reduction, 10);
    v.ground_texture_resolution = 0;
    derive_run_options(v);
    EXPECT_EQ(settings.ground_texture_size, 32);
    settings = settings_record{};
}

// Builds on OptionsTest for its resets and adds a captured log. As a member, the capture exists
// before SetUp runs and lasts until after TearDown.
class PasswordTest : public OptionsTest {
protected:
    log_capture log_file;
};

TEST_F(PasswordTest, DebugLogsTheCommandLineWithoutThePassword)
{
    // The password comes as a word of its own, after an equals sign, and as a word that looks like
    // an option. The debug switch stands before it or after it, so the masking cannot depend on
    // the order or on the form.
    for (auto words : {std::vector<const char*>{"--debug", "--password", "hunter2", "--track", "rabbithill"},
                       std::vector<const char*>{"--password=hunter2", "--super-debug"},
                       std::vector<const char*>{"--super-debug", "--password", "--hunter2"}}) {
        // Clears the password of the round before, which would otherwise satisfy the null check
        // even if this round stored none.
        reset_all();
        log_reset();
        parse_result r = parse(words);
        ASSERT_EQ(r.status, S::run);
        // Has to stop the test on null, because strstr below may not be given a null pointer.
        ASSERT_NE(server_password, nullptr);
        EXPECT_NE(strstr(server_password, "hunter2"), nullptr); // kept for the connection
        std::string log = log_file.text();
        EXPECT_NE(log.find("Command line:"), std::string::npos);
        EXPECT_NE(log.find("--password"), std::string::npos);
        // Eight stars are looked for while hunter2 has seven characters, so a mask cut to the
        // length of that password would not pass.
        EXPECT_NE(log.find("********"), std::string::npos);
        EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
        // Standard error is searched as well, since the parser writes its complaints there and not
        // to the log.
        EXPECT_EQ(r.err.find("hunter2"), std::string::npos);
    }
}

TEST_F(PasswordTest, NoDebugLogsNoCommandLine)
{
    parse({"--password", "hunter2"});
    // Looks for the heading and not for the password: a masked command line would pass a search
    // for the password, but must not be logged here either.
    EXPECT_EQ(log_file.text().find("Command line:"), std::string::npos);
}

} // namespace

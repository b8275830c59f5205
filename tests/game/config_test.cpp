// "@config": the defaults a first run writes, the line order, a round trip of
// every setting moved off its default, the reader's rules (clamps, exact
// item names, duplicate keys, CRLF, the older keys, history entries, map
// scale, numbers that are not finite) and the replace-on-close write.
#include "replay/demo_record.h"
#include "game/config.h"

#include "game/bindings.h"
#include "game/game.h"
#include "game/messages.h"
#include "game/options.h"
#include "game/setting_widgets.h"
#include "game/setups.h"
#include "tests/game/home_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Settings live in globals, and these tests pass them through a real file in the home folder that
// the fixture holds. write_config turns the globals into "key=value" lines and read_config turns
// such lines back into globals; written() and read() in the fixture wrap the two directions. A
// round trip needs a fixed order: write, put the globals back to their defaults, then read, so
// that a value can only have come from the file. The reader's rules are a table of small files,
// each read by one parameterized test and followed by a check on the globals. The last tests look
// at the file itself, to see how a write replaces it and what a failed write returns.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Takes the part of each line before its first '='. On a line without one, find returns npos and
// substr keeps the whole line, so a malformed line still takes a place in the list and shifts the
// indices after it.
std::vector<std::string> keys_of(const std::string& text)
{
    std::vector<std::string> keys;
    for (const std::string& line : lines_of(text))
        keys.push_back(line.substr(0, line.find('=')));
    return keys;
}

class Config : public ::testing::Test {
protected:
    home_folder_env env;

    std::string written()
    {
        // write_config returns 1 on success. A failure is reported here but does not end the test,
        // so the caller still gets whatever the file holds.
        EXPECT_EQ(write_config(), 1);
        return env.read("config");
    }
    void read(const std::string& text)
    {
        // The text becomes the whole file, so a setting it does not name has no line at all and
        // keeps the value it had before the call.
        env.write("config", text);
        read_config();
    }
};

TEST_F(Config, AFirstRunWritesTheDefaultsInOrder)
{
    read_config(); // no file: nothing changes
    std::string text = written();
    std::vector<std::string> keys = keys_of(text);
    // An assertion that ends the test, because the fixed indices below would run past the end of a
    // shorter list.
    ASSERT_EQ(keys.size(), 178u);
    std::vector<std::string> head = {"xres", "yres", "draw_fps", "draw_time", "draw_ping", "draw_speed",
                                     "spy",  "track", "record", "skill",   "minutes",  "laps", "slot00"};
    // Twelve single settings come before the gates, so slot00 has index 12 and slot39 has index 12
    // + 39 = 51.
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 13), head);
    EXPECT_EQ(keys[51], "slot39");
    EXPECT_EQ(keys[52], "ghost_fade_distance");
    EXPECT_EQ(keys[53], "time_trial_abort");
    EXPECT_EQ(keys[54], "bike");
    // The set-up's keys form one block that starts at "bike", index 54, and ends 57 keys later at
    // 111, just before video_mode at 112.
    EXPECT_EQ(keys[54 + 57], "rider_mass_distribution");
    EXPECT_EQ(keys[112], "video_mode");
    EXPECT_EQ(keys[113], "server_name");
    EXPECT_EQ(keys[114], "server_name_hist00");
    // Sixteen history entries start at index 114, which puts the next key at 114 + 16 = 130. An
    // entry is written even when it is empty.
    EXPECT_EQ(keys[130], "ground_detail");
    EXPECT_EQ(keys[156], "demo_backups");
    EXPECT_EQ(keys[157], "map_scale");
    EXPECT_EQ(keys[158], "throttle_key");
    EXPECT_EQ(keys[177], "screenshot_key");

    for (const char* line : {
             "xres=640", "yres=480", "draw_ping=1", "track=rabbithill", "record=No", "skill=Novice",
             "minutes=0.000000", "laps=5.000000", "slot00=Empty", "slot17=Robot", "slot19=Human", "slot22=Robot",
             "slot23=Empty", "ghost_fade_distance=10.000000", "time_trial_abort=Yes", "bike=yz250f(2017)",
             "name=Joe Motocross", "number=999", "stability=100.000000", "roll_damping=80.000000",
             "direct_steering=0.125000", "land_damping_rampup=0.062500", "restricted_lock=1.000000",
             "rider_mass_distribution=0.330000", "video_mode=Default Fullscreen",
             "server_name=race.tarnhill.net:19800", "server_name_hist15=", "ground_detail=70.000000",
             "ground_texture_detail=9.000000", "ground_texture_dim=64x64", "ground_mipmaps=Yes",
             "texture_compress=No", "render_texture=Software", "use_shader=Yes", "roost_density=1000.000000",
             "reshade_delay=8.000000", "fov=110.000000", "third_person_distance=10.000000",
             "playback_mode=Playback Only", "billboard_optimize_lookahead=8", "message_lines=5",
             "map_scale=1.000000", "throttle_key=(k)x", "dab_key=(k)right ctrl", "rewind_key=(k)\\",
             "screenshot_key=(k)s"}) {
        // The newlines on both sides make this a match of a whole line. Without the closing one,
        // "server_name_hist15=" would also match an entry that holds a name; the one put before
        // the text lets its first line, xres, match too.
        EXPECT_EQ(count_of("\n" + text, std::string("\n") + line + "\n"), 1) << line;
    }
    // The defaults must also be the values of graphics preset 0, so changing one side alone fails
    // here.
    EXPECT_TRUE(graphics_preset_matches(0));
}

// Moves every setting the file holds away from its built-in value.
void move_everything()
{
    run_options.xres = 1024;
    run_options.yres = 768;
    game.draw_fps = game.draw_time = game.draw_speed = game.spy = 1;
    // Ping display is on by default, unlike the four flags above, so moving it means switching it
    // off.
    game.draw_ping = 0;
    game.default_track_name = "tracks/other";
    game.billboard_optimize_lookahead = 3;
    demo_backups = 2;
    game.map_scale = 2.5f;
    message_lines = 9;
    menu_choice* choices[] = {
        &record_demo_choice, &robot_skill_choice, &time_trial_abort_choice, &playback_mode_choice,
        &ground_texture_resolution_choice, &ground_mipmaps_choice, &compress_textures_choice,
        &render_method_choice, &use_shader_choice, &lens_flare_choice, &reflections_choice, &hide_rider_choice,
        &rigid_camera_choice, &bike_choice, &arcade_choice, &front_brake_choice, &rear_brake_choice,
        &stop_wheelies_choice, &auto_shift_choice, &auto_dab_choice, &auto_align_choice, &sticky_dab_choice,
        &reverse_steering_choice, &lean_indicator_choice, &video_mode_choice,
    };
    // The next item, wrapping from the last to the first. With a count of 3, item 2 becomes (2 +
    // 1) % 3 = 0, so the index stays valid and differs from the old one whenever there is more
    // than one item.
    for (menu_choice* c : choices)
        c->current = (c->current + 1) % c->count;
    // Gates move two items on, which changes them as long as there are more than two items to
    // choose from.
    for (menu_choice& c : gate_choices)
        c.current = (c.current + 2) % c.count;
    menu_slider* sliders[] = {
        &minutes_slider, &laps_slider, &ghost_fade_distance_slider, &ground_detail_slider,
        &ground_texture_levels_slider, &roost_density_slider, &reshade_delay_slider, &model_detail_slider,
        &model_texture_detail_slider, &fov_slider, &first_person_height_slider, &first_person_angle_slider,
        &first_person_gimbal_slider, &third_person_height_slider, &third_person_distance_slider, &volume_slider,
        &competitor_volume_slider, &stability_slider, &leveling_slider, &roll_damping_slider,
        &roll_limit_angle_slider, &roll_limit_factor_slider, &steering_damping_slider, &steering_strength_slider,
        &max_steering_force_slider, &direct_steering_slider, &slow_damping_speed_slider,
        &slow_damping_factor_slider, &land_damping_rampup_slider, &land_damping_falloff_slider,
        &land_damping_factor_slider, &full_lock_speed_slider, &restricted_lock_speed_slider,
        &restricted_lock_slider, &auto_clutch_rpms_slider, &brake_torque_slider, &rear_brake_torque_slider,
        &max_dab_speed_slider, &front_sprocket_slider, &rear_sprocket_slider, &rider_yspring_slider,
        &rider_ydamping_slider, &rider_zspring_slider, &rider_zdamping_slider, &rider_mass_distribution_slider,
    };
    for (menu_slider* s : sliders) {
        // One step above the minimum keeps the value inside the slider's range, so the reader's
        // clamp does not alter it on the way back. The sum is made in float and then widened, so
        // the stored double is a number that a float holds exactly.
        float moved = float(s->min) + float(s->step);
        // A slider whose default already is one step above its minimum would not have moved, so it
        // goes one step further.
        if (double(moved) == s->value)
            moved += float(s->step);
        s->value = double(moved);
    }
    for (menu_slider& s : fork_sliders)
        s.value = 13;
    for (menu_slider& s : shock_sliders)
        s.value = 87;
    text_field_set(&rider_name_field, "Someone Else");
    text_field_set(&rider_number_field, "42");
    text_field_set(&server_field, "localhost:19801");
    // Each name carries its index, so an entry read back into the wrong place changes the text of
    // the second write.
    for (int i = 0; i < 4; ++i)
        snprintf(setup_texture_names[i], kSetupTextureRoom, "skin-%d", i);
    for (int i = 0; i < kServerHistoryEntries; ++i)
        snprintf(game.server_history[i], kServerNameRoom, "server-%d", i);
    parse_binding(&control_bindings[binding_throttle], "(k)space");
    // The pair in front of the axis name is the range, low end first. Here the low end, 0.0625, is
    // greater than the high end, -0.9375, so the pair must come back in its order, not sorted.
    parse_binding(&control_bindings[binding_left], "(0.0625,-0.9375)XInputGamepad0.axis[0]");
    // The low end is -1/16384. Six decimals would turn it into -0.000061, so the exact comparison
    // in the round trip fails if the writer keeps too few digits.
    parse_binding(&control_bindings[binding_right], "(-0.00006103515625,1)XInputGamepad0.axis[0]");
}

TEST_F(Config, EverySettingMovedOffItsDefaultReadsBackEqual)
{
    // The text of the untouched settings, kept for the last check. The next written() replaces
    // this file, so read_config below finds the moved values.
    std::string defaults = written();
    move_everything();
    std::string moved = written();
    // Copies, because the reset below overwrites the sliders they come from.
    double rampup = land_damping_rampup_slider.value;
    double height = first_person_height_slider.value;
    double share = rider_mass_distribution_slider.value;
    // Without this reset, a line that the reader ignored would go unnoticed: the moved value would
    // still be in the global.
    reset_config_defaults();
    read_config();
    // The settings themselves, not only their text.
    EXPECT_EQ(land_damping_rampup_slider.value, rampup); // one 1/128 step
    EXPECT_EQ(first_person_height_slider.value, height);
    // Six decimals can be off by up to half of 1e-6, so a value that they cannot hold exactly is
    // compared with a tolerance.
    EXPECT_NEAR(rider_mass_distribution_slider.value, share, 1e-6);
    EXPECT_EQ(run_options.xres, 1024);
    EXPECT_EQ(game.map_scale, 2.5f);
    EXPECT_STREQ(game.server_history[15], "server-15");
    EXPECT_STREQ(control_bindings[binding_throttle].key_name, "space");
    EXPECT_STREQ(control_bindings[binding_left].axis_name, "XInputGamepad0.axis[0]");
    EXPECT_EQ(control_bindings[binding_left].range_high, -0.9375f);
    EXPECT_EQ(control_bindings[binding_right].range_low, -0.00006103515625f);
    // Writing again compares the settings that have no check of their own above, as far as they
    // appear in the file.
    EXPECT_EQ(written(), moved);
    reset_config_defaults();
    // The reset has to cover what move_everything changed; a setting it left out would show up as
    // a differing line.
    EXPECT_EQ(written(), defaults);
}

// One small config file and what must hold after it is read. The check is a plain function
// pointer, so its lambda can capture nothing and looks at the globals directly.
struct parse_case {
    const char* name;
    const char* text;
    void (*check)();
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of parse_case. It
// shows a failing case by name instead of as raw bytes.
void PrintTo(const parse_case& c, std::ostream* out)
{
    *out << c.name;
}

// Config already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in Test a second time.
class ConfigParse : public Config, public ::testing::WithParamInterface<parse_case> {};

TEST_P(ConfigParse, Holds)
{
    read(GetParam().text);
    GetParam().check();
}

// A check for a value that "stays" compares with the built-in default, such as 5 laps or a field
// of view of 110, so changing a default means changing these rows too. The last line of a text may
// lack its newline and still counts.
const parse_case kParseCases[] = {
    {"LapsAboveTheRangeClamp", "laps=99\n", [] { EXPECT_EQ(laps_slider.value, 50); }},
    {"LapsThatAreNoNumberStay", "laps=many\n", [] { EXPECT_EQ(laps_slider.value, 5); }},
    {"NonFiniteNumbersAreNoNumber", "laps=inf\nfov=nan\nmap_scale=inf\nleveling=-inf\n",
     [] {
         // Clamping infinity would give 50, as 99 laps does in the first row. The expected 5 shows
         // that the line is dropped before any clamp.
         EXPECT_EQ(laps_slider.value, 5);
         EXPECT_EQ(fov_slider.value, 110);
         EXPECT_EQ(game.map_scale, 1.0f);
         EXPECT_EQ(leveling_slider.value, 20);
     }},
    {"SkillInAnotherCaseStays", "skill=expert\n", [] { EXPECT_EQ(robot_skill_choice.current, 0); }},
    {"SkillByItsExactName", "skill=Expert\n", [] { EXPECT_EQ(robot_skill_choice.current, 2); }},
    {"MapScaleAboveClamps", "map_scale=20\n", [] { EXPECT_EQ(game.map_scale, 8.0f); }},
    {"MapScaleZeroClamps", "map_scale=0\n", [] { EXPECT_EQ(game.map_scale, 0.125f); }},
    {"ADuplicateKeyTakesItsLastValue", "laps=7\nxres=800\nlaps=9\n",
     [] {
         EXPECT_EQ(laps_slider.value, 9);
         // The xres line between the two laps lines is still read, so a repeated key affects
         // nothing but its own setting.
         EXPECT_EQ(run_options.xres, 800);
     }},
    {"CrlfLines", "laps=12\r\nskill=Amateur\r\ntrack=tracks/hill\r\n",
     [] {
         EXPECT_EQ(laps_slider.value, 12);
         // With the carriage return left on, the value would be "Amateur\r", which matches no item
         // name, and the choice would stay at 0.
         EXPECT_EQ(robot_skill_choice.current, 1);
         EXPECT_STREQ(game.default_track_name, "tracks/hill");
     }},
    {"UnknownKeysAndLinesWithoutEqualsAreSkipped", "nonsense\nlaps\n laps=3\nfoo=bar\nlaps=4",
     [] { EXPECT_EQ(laps_slider.value, 4); }},
    {"UseFboThenRenderTextureKeepsTheLater", "use_fbo=No\nrender_texture=Software\n",
     [] { EXPECT_EQ(render_method_choice.current, 0); }},
    {"UseFboAloneChoosesTheHardwareMethod", "use_fbo=No\n", [] { EXPECT_EQ(render_method_choice.current, 1); }},
    {"UseFboYes", "use_fbo=Yes\n", [] { EXPECT_EQ(render_method_choice.current, 2); }},
    {"GateLines", "slot00=Robot (4 stroke)\nslot39=Human\nslot40=Robot\nslot5=Robot\n",
     [] {
         EXPECT_EQ(gate_choices[0].current, int(gate_robot_four_stroke));
         EXPECT_EQ(gate_choices[39].current, int(gate_human));
         // "slot5" is not taken for "slot05": the number needs its two digits. "slot40" lies past
         // the last gate, 39, and must not write beyond the array.
         EXPECT_EQ(gate_choices[5].current, int(gate_empty));
     }},
    {"ServerNameIsCutToItsField",
     "server_name=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n",
     [] { EXPECT_EQ(strlen(game.server_text), 127u); }},
    {"ASetUpLineGoesToTheSetUp", "stability=0\n", [] { EXPECT_EQ(roll_limit_angle_slider.value, 90); }},
    {"ABindingLine", "pause_key=p\n", [] { EXPECT_STREQ(control_bindings[binding_pause].key_name, "p"); }},
};

// The suffix of a test's name comes from the table instead of a running number. GoogleTest accepts
// only letters, digits and underscores there, and no name twice.
INSTANTIATE_TEST_SUITE_P(Lines, ConfigParse, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<parse_case>& info) { return std::string(info.param.name); });

TEST_F(Config, HistoryEntriesReadBackWhatIsWritten)
{
    std::string longest(127, 'h');
    snprintf(game.server_history[0], kServerNameRoom, "%s", longest.c_str());
    std::string text = written();
    // The entry must be gone from memory before the read, or the comparison below would pass
    // without the file.
    clear_server_history();
    read_config();
    EXPECT_EQ(std::string(game.server_history[0]), longest);
    // Longer than any entry: ignored.
    clear_server_history();
    // A name of 128 characters is one too long and is dropped whole, whereas an overlong
    // server_name is cut to 127. The line after it is still read.
    read("server_name_hist03=" + std::string(128, 'x') + "\nserver_name_hist04=ok\n");
    EXPECT_STREQ(game.server_history[3], "");
    EXPECT_STREQ(game.server_history[4], "ok");
}

TEST_F(Config, ABindingSetToNothingIsNotWrittenAndComesBackAsItsDefault)
{
    control_binding& step = control_bindings[binding_step];
    // With neither a key nor an axis the binding is empty, and the writer leaves its line out.
    step.key_name = nullptr;
    step.axis_name = nullptr;
    std::string text = written();
    EXPECT_EQ(count_of(text, "step_key"), 0);
    // The missing line tells the reader nothing, so the "." checked below comes from this reset.
    reset_config_defaults();
    read_config();
    EXPECT_STREQ(control_bindings[binding_step].key_name, ".");
}

TEST_F(Config, TheCommandLineWidthIsWhatTheFileKeeps)
{
    const char* argv[] = {"tarnhill", "--width", "1024"};
    ASSERT_EQ(process_command_line(3, argv), command_line_status::run);
    EXPECT_EQ(count_of("\n" + written(), "\nxres=1024\n"), 1);
}

TEST_F(Config, AWriteReplacesTheOldFileInOneStep)
{
    env.write("config", "laps=9\n");
    // A second name for the same file on disk. Rewriting "config" in place would change what this
    // name shows too; a rename over it leaves the old contents reachable here.
    fs::create_hard_link(env.home() / "config", env.home() / "config.before");
    ASSERT_EQ(write_config(), 1);
    // The old file was renamed over, never rewritten in place.
    EXPECT_EQ(env.read("config.before"), "laps=9\n");
    EXPECT_NE(env.read("config"), "laps=9\n");
}

TEST_F(Config, AWriteThatCannotReplaceTheFileReportsFailure)
{
    env.write("config", "laps=9\n");
    // Folders where the new file would go, in every search directory.
    fs::remove(env.home() / "config");
    // The file had to be removed first, since a folder cannot take a name that a file holds. A
    // finished file cannot be renamed over a folder, so the replacing step fails.
    env.block("config");
    EXPECT_EQ(write_config(), 0);
    // The failed write must leave what stood in its way untouched.
    EXPECT_TRUE(fs::is_directory(env.home() / "config"));
}

} // namespace

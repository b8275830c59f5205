// The Graphics/Sound Setup and Advanced Graphics Setup screens: the preset
// buttons and the current-settings label over every preset-controlled value,
// what the presets leave alone, the video mode switch through a recording
// window seam, every value edited by the screens' keys through "@config" and
// back, and both screens rendered on a real context (skipped without a
// display) and kept as "menu_graphics.png" and "menu_advanced_graphics.png"
// in the artifacts folder.
#include "tests/view/menu_keys.h"
#include "view/menu_graphics.h"
#include "view/menus.h"

#include "core/fonts.h"
#include "core/gl.h"
#include "core/images.h"
#include "game/config.h"
#include "game/game.h"
#include "game/options.h"
#include "game/program.h"
#include "game/projection.h"
#include "game/setting_widgets.h"
#include "game/video_modes.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "tests/game/home_fixture.h"
#include "tests/render_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace menu_test_keys;


// One call of the window seam.
struct mode_call {
    window* w;
    int width, height, flags;
};
// Filled by record_mode and emptied in SetUp, so a test counts just its own calls.
std::vector<mode_call> mode_calls;

// Stands in for the real window switch: it notes the arguments and returns 1 without touching a
// window, so the tests that use it need no display.
int record_mode(window* w, int width, int height, int flags)
{
    mode_calls.push_back({w, width, height, flags});
    return 1;
}

// Shared base of the tests here. It starts from preset 0 with the recorder in place of the window
// switch, and its helpers reach a row by key presses, so the tests go through the same key
// handling as a player.
class GraphicsMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_setting_widgets();
        apply_graphics_preset(0); // as start-up does before "@config"
        reset_menus();
        install_menu_keys();
        // Has to follow reset_menus, which puts the default seam back and would throw the recorder
        // out.
        graphics_menu_hooks.set_window_mode = record_mode;
        mode_calls.clear();
    }
    void TearDown() override
    {
        // Also removes record_mode from the hooks, so later tests do not record into this file's
        // list.
        reset_menus();
        // Drops the list that a test may have built with build_video_modes, so the next test does
        // not see its modes.
        free_video_modes();
        program.opened_video_mode = video_mode_default_fullscreen;
    }

    // Opens the screen and walks the selection down to the row.
    void go_to(int screen, int row)
    {
        // Opening a screen puts the selection on row 0, so the number of Down presses equals the
        // row wanted. The check after the loop catches a row beyond the end, where the selection
        // would stop early.
        open_menu(screen);
        for (int i = 0; i < row; ++i)
            menu_key(kDown);
        ASSERT_EQ(menu_selection, row);
    }
    void press_preset(int n)
    {
        // The four preset buttons are rows 2 to 5, so preset 2 (Normal) is row 4.
        go_to(menu_graphics, 2 + n);
        menu_key(kEnter);
        ASSERT_EQ(current_menu, menu_graphics) << "a preset button leaves the screen";
    }
};

// --- Presets and the label ---------------------------------------------------

TEST_F(GraphicsMenus, EachPresetButtonNamesItsPresetAndKeepsTheScreenOpen)
{
    const char* const names[kGraphicsPresets] = {
        "Current Settings: Compatibility", "Current Settings: High FPS", "Current Settings: Normal",
        "Current Settings: High Detail"};
    // Neighbours in this order differ, and the first differs from preset 0 of SetUp, so each press
    // has to change something. Preset 2 comes twice, to show that it can be reached again from
    // another one.
    for (int n : {2, 3, 1, 0, 2}) {
        press_preset(n);
        EXPECT_STREQ(current_settings_label(), names[n]);
        // Checks the other presets too: two presets matching at once would make the label depend
        // on the order in which they are tried.
        for (int m = 0; m < kGraphicsPresets; ++m)
            EXPECT_EQ(graphics_preset_matches(m), m == n ? 1 : 0) << "preset " << n << " against " << m;
    }
}

// The preset values exactly as the table gives them, read back through the
// widgets the buttons set.
TEST_F(GraphicsMenus, PresetButtonsSetTheTableValues)
{
    // Two columns stand for several widgets: texture_levels is compared with both the ground and
    // the model texture sliders, and on_off with lens flares, reflections and shader use.
    struct want {
        double reshade, roost, model, texture_levels, ground;
        int on_off, method, compress, mipmaps, resolution;
    };
    // One line per preset, in button order: Compatibility, High FPS, Normal, High Detail.
    // Compatibility and Normal differ just in method, compress and resolution.
    const want table[kGraphicsPresets] = {
        {8, 1000, 50, 9, 70, 1, 0, 0, 1, 1},
        {10, 0, 25, 7, 50, 0, 2, 1, 1, 1},
        {8, 1000, 50, 9, 70, 1, 4, 1, 1, 2},
        {0, 1000, 75, 10, 90, 1, 4, 0, 1, 3},
    };
    for (int n = 0; n < kGraphicsPresets; ++n) {
        press_preset(n);
        const want& v = table[n];
        SCOPED_TRACE(n);
        // The comparison is exact on purpose: the table holds whole numbers, which floating point
        // stores without rounding.
        EXPECT_EQ(reshade_delay_slider.value, v.reshade);
        EXPECT_EQ(roost_density_slider.value, v.roost);
        EXPECT_EQ(model_detail_slider.value, v.model);
        EXPECT_EQ(ground_texture_levels_slider.value, v.texture_levels);
        EXPECT_EQ(model_texture_detail_slider.value, v.texture_levels);
        EXPECT_EQ(ground_detail_slider.value, v.ground);
        EXPECT_EQ(lens_flare_choice.current, v.on_off);
        EXPECT_EQ(reflections_choice.current, v.on_off);
        EXPECT_EQ(use_shader_choice.current, v.on_off);
        EXPECT_EQ(render_method_choice.current, v.method);
        EXPECT_EQ(compress_textures_choice.current, v.compress);
        EXPECT_EQ(ground_mipmaps_choice.current, v.mipmaps);
        EXPECT_EQ(ground_texture_resolution_choice.current, v.resolution);
    }
}

// One of the thirteen preset-controlled values: its row on the advanced
// screen, or none for the two that no screen shows.
struct preset_value_case {
    // Exactly one of slider and choice is set in each entry; the test tells the two kinds apart by
    // which pointer is not null.
    const char* name;
    int advanced_row; // 0: not on a screen
    menu_slider* slider;
    menu_choice* choice;
};

// Rows 1 to 11 follow the advanced screen from top to bottom, so a row added or moved there has to
// be renumbered here. An entry with row 0 must have a choice, since the test steps that one
// directly.
const preset_value_case kPresetValues[] = {
    {"GroundGeometricDetail", 1, &ground_detail_slider, nullptr},
    {"GroundTextureLevels", 2, &ground_texture_levels_slider, nullptr},
    {"GroundTextureResolution", 3, nullptr, &ground_texture_resolution_choice},
    {"EnableGroundMipmaps", 4, nullptr, &ground_mipmaps_choice},
    {"CompressTextures", 5, nullptr, &compress_textures_choice},
    {"ModelGeometricDetail", 6, &model_detail_slider, nullptr},
    {"ModelTextureDetail", 7, &model_texture_detail_slider, nullptr},
    {"RoostDensity", 8, &roost_density_slider, nullptr},
    {"ReshadeDelay", 9, &reshade_delay_slider, nullptr},
    {"EnableLensFlares", 10, nullptr, &lens_flare_choice},
    {"EnableReflections", 11, nullptr, &reflections_choice},
    {"UseShaderPrograms", 0, nullptr, &use_shader_choice},
    {"TerrainRenderingMethod", 0, nullptr, &render_method_choice},
};

// Joins the fixture's helpers with a parameter, so each value runs as a test of its own from a
// fresh SetUp.
class PresetValue : public GraphicsMenus, public ::testing::WithParamInterface<preset_value_case> {};

TEST_P(PresetValue, MovingItAwayIsCustomAndBackIsNormalAgain)
{
    const preset_value_case& c = GetParam();
    press_preset(2);
    ASSERT_STREQ(current_settings_label(), "Current Settings: Normal");
    // Just one of these two is used later; the other keeps its 0 because its pointer is null.
    double slider_before = c.slider ? c.slider->value : 0.0;
    int choice_before = c.choice ? c.choice->current : 0;
    // Left then right: Normal holds Roost Density at its top, and a choice
    // steps round in both directions.
    if (c.advanced_row > 0) {
        // Leaves the selection on this row, so the Right press further down acts on the same
        // widget without another walk.
        go_to(menu_advanced_graphics, c.advanced_row);
        menu_key(kLeft);
    } else {
        // The remainder keeps the index inside the list: the last entry steps to the first.
        c.choice->current = (c.choice->current + 1) % c.choice->count;
    }
    // Without this, a key that did nothing would show up as a wrong label instead of as a value
    // that did not move.
    if (c.slider)
        ASSERT_NE(c.slider->value, slider_before);
    else
        ASSERT_NE(c.choice->current, choice_before);
    EXPECT_STREQ(current_settings_label(), "Current Settings: Custom");
    if (c.advanced_row > 0)
        menu_key(kRight);
    else
        c.choice->current = choice_before;
    // Going back by one step must give the very value the preset set; a slider that drifted by
    // rounding would still read Custom.
    EXPECT_STREQ(current_settings_label(), "Current Settings: Normal");
}

INSTANTIATE_TEST_SUITE_P(Thirteen, PresetValue, ::testing::ValuesIn(kPresetValues),
                         [](const ::testing::TestParamInfo<preset_value_case>& info) { return info.param.name; });

TEST_F(GraphicsMenus, PresetsLeaveVideoModeCamerasAndVolumesAlone)
{
    // Off their defaults, so a preset writing its own values would show.
    video_mode_choice.current = video_mode_windowed;
    hide_rider_choice.current = 1;
    rigid_camera_choice.current = 1;
    menu_slider* sliders[] = {&fov_slider,
                              &first_person_height_slider,
                              &first_person_angle_slider,
                              &first_person_gimbal_slider,
                              &third_person_height_slider,
                              &third_person_distance_slider,
                              &volume_slider,
                              &competitor_volume_slider};
    // Three steps above each slider's own minimum, so one rule serves sliders of different ranges.
    // The check after each preset works out the same expression again instead of keeping copies.
    for (menu_slider* s : sliders)
        s->value = s->min + s->step * 3;
    program.opened_video_mode = video_mode_default_fullscreen;
    for (int n = 0; n < kGraphicsPresets; ++n) {
        press_preset(n);
        EXPECT_EQ(video_mode_choice.current, video_mode_windowed);
        EXPECT_EQ(hide_rider_choice.current, 1);
        EXPECT_EQ(rigid_camera_choice.current, 1);
        for (menu_slider* s : sliders)
            EXPECT_EQ(s->value, s->min + s->step * 3) << s->label;
    }
    // Checked once after the loop, since mode_calls gathers the calls of all four presses.
    EXPECT_TRUE(mode_calls.empty()) << "a preset switched the window";
    EXPECT_EQ(program.opened_video_mode, video_mode_default_fullscreen);
}

TEST_F(GraphicsMenus, WithoutAConfigFileTheLabelReadsCompatibility)
{
    // Created before read_config, so that the config file is looked for in the test's own folder,
    // which holds none yet.
    home_folder_env env; // the built-in values, preset 0 included
    read_config();       // no file: nothing changes
    EXPECT_STREQ(current_settings_label(), "Current Settings: Compatibility");
    // A file that moves one detail value makes it custom.
    env.write("config", "reshade_delay=3\n");
    // The file sets one value and the rest stay as preset 0 left them. The presets use delays of
    // 8, 10, 8 and 0, so 3 matches none of them and the label has to be Custom.
    read_config();
    EXPECT_STREQ(current_settings_label(), "Current Settings: Custom");
}

// --- Video mode -------------------------------------------------------------

struct mode_case {
    const char* name;
    // Also the index expected in video_mode_choice afterwards, and the value expected in
    // opened_video_mode.
    int rights; // right presses on the Video Mode row from "Default Fullscreen"
    int width, height, flags;
};

// The entry of zeros ends the list.
const display_mode kModes[] = {{1920, 1080, 32}, {1280, 720, 32}, {800, 600, 32}, {0, 0, 0}};

// Index 0 is the default fullscreen, 1 is windowed, and the listed modes start at 2. Three presses
// therefore pass 1920x1080 and stop at 1280x720.
const mode_case kModeCases[] = {
    {"DefaultFullscreenIsZeroByZero", 0, 0, 0, window_open_fullscreen},
    {"WindowedIsTheConfiguredSize", 1, 1024, 600, 0},
    {"AListedModeIsItsSize", 3, 1280, 720, window_open_fullscreen},
};

class SwitchMode : public GraphicsMenus, public ::testing::WithParamInterface<mode_case> {};

TEST_P(SwitchMode, AsksTheWindowAndRecordsTheModeInUse)
{
    const mode_case& c = GetParam();
    build_video_modes(kModes);
    // The two fixed entries plus the three listed modes.
    ASSERT_EQ(video_mode_choice.count, 5);
    // The size the windowed case expects. It differs from all the listed modes, so a size taken
    // from the wrong source would show.
    run_options.xres = 1024;
    run_options.yres = 600;
    // Started from another mode, so the recording is seen to change.
    program.opened_video_mode = c.rights == video_mode_windowed ? video_mode_default_fullscreen : video_mode_windowed;
    // Row 6 is the Video Mode choice. The button that carries out the switch is row 7, reached by
    // the single Down below.
    go_to(menu_graphics, 6);
    for (int i = 0; i < c.rights; ++i)
        menu_key(kRight);
    ASSERT_EQ(video_mode_choice.current, c.rights);
    EXPECT_TRUE(mode_calls.empty()) << "choosing a mode must not switch yet";
    menu_key(kDown);
    menu_key(kEnter);
    // Stops the test here if the count is wrong, because the lines below read the first element. A
    // count of 2 would mean that one press switched twice.
    ASSERT_EQ(mode_calls.size(), 1u);
    EXPECT_EQ(mode_calls[0].w, program.main_window);
    EXPECT_EQ(mode_calls[0].width, c.width);
    EXPECT_EQ(mode_calls[0].height, c.height);
    EXPECT_EQ(mode_calls[0].flags, c.flags);
    // The mode in use is recorded as an index into the choice, not as a size.
    EXPECT_EQ(program.opened_video_mode, c.rights);
    EXPECT_EQ(current_menu, menu_graphics);
}

INSTANTIATE_TEST_SUITE_P(Modes, SwitchMode, ::testing::ValuesIn(kModeCases),
                         [](const ::testing::TestParamInfo<mode_case>& info) { return info.param.name; });

TEST_F(GraphicsMenus, TheDefaultSeamWithoutAWindowDoesNothing)
{
    reset_menus(); // the default seam
    program.main_window = nullptr;
    // With no window to switch, the press must still return, and the mode in use must read the
    // chosen one afterwards.
    video_mode_choice.current = video_mode_windowed;
    go_to(menu_graphics, 7);
    menu_key(kEnter);
    EXPECT_EQ(program.opened_video_mode, video_mode_windowed);
}

// --- Navigation ---------------------------------------------------------------

TEST_F(GraphicsMenus, TheBackAndAdvancedButtonsMoveBetweenTheScreens)
{
    // Row 0 is the back button on both screens. On the advanced screen it leads to the graphics
    // screen, and from there to the main menu.
    go_to(menu_graphics, 1);
    menu_key(kEnter);
    EXPECT_EQ(current_menu, menu_advanced_graphics);
    EXPECT_EQ(menu_selection, 0);
    // More presses than the screen has rows: the selection must stop at the last row, 11, and not
    // wrap round to the top.
    for (int i = 0; i < 20; ++i)
        menu_key(kDown);
    EXPECT_EQ(menu_selection, 11);
    // The same at the upper end. The Enter below relies on it, as it has to land on row 0.
    for (int i = 0; i < 20; ++i)
        menu_key(kUp);
    menu_key(kEnter);
    EXPECT_EQ(current_menu, menu_graphics);
    for (int i = 0; i < 20; ++i)
        menu_key(kDown);
    // The last row here is the Competitor Volume slider's place in the count of 0 to 17; the loop
    // above overshoots it as well.
    EXPECT_EQ(menu_selection, 17);
    for (int i = 0; i < 20; ++i)
        menu_key(kUp);
    menu_key(kEnter);
    EXPECT_EQ(current_menu, menu_main);
}

TEST_F(GraphicsMenus, TheMainMenuRowOpensTheScreen)
{
    go_to(menu_main, 6);
    menu_key(kEnter);
    EXPECT_EQ(current_menu, menu_graphics);
    EXPECT_EQ(menu_selection, 0);
}

// --- "@config" ------------------------------------------------------------------

// Every value row of both screens moved one step by its keys (back one when
// already at the top), written, put back to the built-in values and read.
TEST_F(GraphicsMenus, EveryValueChangedOnTheScreensSurvivesTheConfigFile)
{
    // Comes first, so that write_config and read_config below use the test's own folder.
    home_folder_env env;
    struct row {
        int screen, row;
    };
    // Row 7 is left out because it is a button without a value. These 3 rows, the 8 from 10 to 17
    // and the 11 of the advanced screen make 22, the same as the 14 sliders and 8 choices listed
    // below.
    std::vector<row> rows = {{menu_graphics, 6}, {menu_graphics, 8}, {menu_graphics, 9}};
    for (int r = 10; r <= 17; ++r)
        rows.push_back({menu_graphics, r});
    for (int r = 1; r <= 11; ++r)
        rows.push_back({menu_advanced_graphics, r});

    // The widget under each row as the row list gives it.
    std::vector<const hit_rect*> rects;
    for (const row& r : rows)
        rects.push_back(menu_row_list(r.screen)[r.row]);
    menu_slider* sliders[] = {&fov_slider,
                              &first_person_height_slider,
                              &first_person_angle_slider,
                              &first_person_gimbal_slider,
                              &third_person_height_slider,
                              &third_person_distance_slider,
                              &volume_slider,
                              &competitor_volume_slider,
                              &ground_detail_slider,
                              &ground_texture_levels_slider,
                              &model_detail_slider,
                              &model_texture_detail_slider,
                              &roost_density_slider,
                              &reshade_delay_slider};
    menu_choice* choices[] = {&video_mode_choice,         &hide_rider_choice,     &rigid_camera_choice,
                              &ground_texture_resolution_choice, &ground_mipmaps_choice, &compress_textures_choice,
                              &lens_flare_choice,         &reflections_choice};
    // The sliders come first and then the choices, so "value 14" in a failure message is the Video
    // Mode choice. The choices' whole numbers fit a double exactly, which lets one vector hold
    // both kinds.
    auto snapshot = [&] {
        std::vector<double> v;
        for (menu_slider* s : sliders)
            v.push_back(s->value);
        for (menu_choice* c : choices)
            v.push_back(c->current);
        return v;
    };
    const std::vector<double> before = snapshot();
    // The edits pile up: no row is put back, so the file written later holds all of them at once.
    for (const row& r : rows) {
        go_to(r.screen, r.row);
        std::vector<double> was = snapshot();
        menu_key(kRight);
        // A slider at its top ignores Right, as Roost Density does at 1000 under preset 0, so it
        // is moved down instead.
        if (snapshot() == was)
            menu_key(kLeft);
        EXPECT_NE(snapshot(), was) << "screen " << r.screen << " row " << r.row << " did not change";
    }
    const std::vector<double> edited = snapshot();
    // The loop above just proves that a row changed something. Two rows tied to one widget would
    // pass it and leave another value untouched, which shows here.
    for (size_t i = 0; i < edited.size(); ++i)
        EXPECT_NE(edited[i], before[i]) << "value " << i << " was not reached by any row";
    ASSERT_EQ(write_config(), 1);
    // Wipes the edits from memory, so that what read_config brings back can come from nowhere but
    // the file.
    reset_config_defaults();
    // A precondition for the last check: if the edits were still in place, it would pass even if
    // nothing was read.
    ASSERT_EQ(snapshot(), before);
    read_config();
    // Compared exactly, so the text form in the file must keep enough digits for each slider's
    // step.
    EXPECT_EQ(snapshot(), edited) << env.read("config");
}

// --- On a real context ---------------------------------------------------------

constexpr int kWidth = 1280, kHeight = 720;

// Adds a real window, shaders and fonts to the base fixture. TearDown also runs after a skip or a
// failed SetUp, so it goes by w_ and root_ to tell how far SetUp came.
class GraphicsMenusRendered : public GraphicsMenus {
protected:
    void SetUp() override
    {
        // Skips before a folder, variable or window is made; w_ stays null and root_ empty, and
        // TearDown then has just the base part to do.
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display: run under xvfb-run";
        GraphicsMenus::SetUp();
        root_ = temp_path(test_file_name("_gfx"));
        // Saves go to a folder of this test's own while fonts and shaders come from the built-in
        // data folder. Both variables are set before the file index is reset, so lookups start
        // from these places.
        setenv("XDG_DATA_HOME", (root_ + "/xdg").c_str(), 1);
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        // Has to come before the window is opened, because the version and profile are fixed when
        // the context is created.
        set_gl_version(3, 2, gl_profile_core);
        w_ = window_open_gl("graphics menus", kWidth, kHeight, 24, 0, 16, 0, 0);
        ASSERT_NE(w_, nullptr);
        // Needs the context made above. The shaders and the font textures in turn need the GL
        // functions this call sets up, so the order of these steps matters.
        tqglInit();
        ASSERT_EQ(create_shaders(), 1);
        load_fonts();
        ASSERT_NE(text_font.texture, 0);
    }
    void TearDown() override
    {
        // The fonts go first: their textures belong to the window's context and cannot be freed
        // through it once it is closed.
        if (w_) {
            free_fonts();
            window_close_gl(w_);
        }
        if (!root_.empty()) {
            file_index_reset();
            unsetenv("TQ_HOME");
            unsetenv("XDG_DATA_HOME");
            std::filesystem::remove_all(root_);
        }
        GraphicsMenus::TearDown();
    }

    // The open screen over a dark grey view, RGB rows from the bottom.
    std::vector<uint8_t> draw()
    {
        // Returned empty when no frame could begin; the callers check for that before they read a
        // pixel.
        std::vector<uint8_t> p;
        frame_info* f = window_begin_frame(w_);
        if (!f)
            return p;
        EXPECT_EQ(f->width, kWidth);
        EXPECT_EQ(f->height, kHeight);
        game.window_width = f->width;
        game.window_height = f->height;
        // Rows are packed without padding, to match the buffer's 3 bytes per pixel. At 1280 pixels
        // a row is 3840 bytes and the default alignment of 4 adds nothing, but at another width it
        // could write past the end.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glClearColor(0.3f, 0.35f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        set_projection(f->width, f->height, 110.0f);
        tqglUseShader(shader_unlit);
        draw_menu();
        p.resize(size_t(kWidth) * kHeight * 3);
        // Read before the frame is ended, since the contents of the back buffer are undefined
        // after a swap.
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, p.data());
        window_end_frame(w_);
        return p;
    }

    // Every row drawn inside the window and none over another.
    static void expect_rows_apart(int screen)
    {
        // The list ends with a null pointer. Drawing fills in the rectangles, so draw() has to run
        // for this screen first.
        const hit_rect* const* rows = menu_row_list(screen);
        for (int i = 0; rows[i]; ++i) {
            const hit_rect& a = *rows[i];
            EXPECT_GE(a.x0, 0) << "row " << i;
            EXPECT_GT(a.x1, a.x0) << "row " << i;
            EXPECT_LE(a.x1, kWidth) << "row " << i;
            EXPECT_GE(a.y0, 0) << "row " << i;
            EXPECT_GT(a.y1, a.y0) << "row " << i;
            EXPECT_LE(a.y1, kHeight) << "row " << i;
            // Comparing with the earlier rows alone covers each pair once and never a row with
            // itself.
            for (int j = 0; j < i; ++j) {
                const hit_rect& b = *rows[j];
                // Two rectangles are apart if one ends before the other begins on either axis.
                // Touching edges are allowed: a row ending at y 100 and one starting at 100 do not
                // overlap.
                bool apart = a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0;
                EXPECT_TRUE(apart) << "rows " << j << " and " << i << " overlap";
            }
        }
    }

    // Pixels of strong red (the restart notice) in rows y0..y1 from the top.
    static int red_pixels(const std::vector<uint8_t>& p, int y0, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The picture's rows run from the bottom while y counts from the top, so y = 0
                // reads row 719 of the buffer.
                const uint8_t* q = &p[3 * (size_t(kHeight - 1 - y) * kWidth + size_t(x))];
                // The background of 0.3, 0.35, 0.3 is about 77, 89, 77 in bytes, and white text
                // has high green and blue, so neither counts as red.
                if (q[0] > 180 && q[1] < 60 && q[2] < 60)
                    ++n;
            }
        return n;
    }

    window* w_ = nullptr;
    std::string root_;
};

TEST_F(GraphicsMenusRendered, BothScreensFitTheWindowAndAreKept)
{
    press_preset(2);
    // Row 4 is the Normal button just pressed, so the picture shows it selected with its own name
    // in the label.
    go_to(menu_graphics, 4);
    std::vector<uint8_t> p = draw();
    ASSERT_FALSE(p.empty());
    keep_picture(p.data(), kWidth, kHeight, "menu_graphics.png");
    expect_rows_apart(menu_graphics);
    // The notice lies below the last slider and above the bottom edge.
    const hit_rect& last = *menu_row_list(menu_graphics)[17];
    // The two ranges meet at last.y1 and together cover the full height, so red drawn anywhere but
    // under the last slider fails one of the checks. The 200 asks for a readable amount of text
    // rather than a few stray pixels.
    EXPECT_GT(red_pixels(p, last.y1, kHeight), 200);
    EXPECT_EQ(red_pixels(p, 0, last.y1), 0);

    // Draws again after changing screens, as the rectangles checked below must be those of the
    // advanced screen.
    go_to(menu_advanced_graphics, 3);
    p = draw();
    ASSERT_FALSE(p.empty());
    keep_picture(p.data(), kWidth, kHeight, "menu_advanced_graphics.png");
    expect_rows_apart(menu_advanced_graphics);
}

} // namespace

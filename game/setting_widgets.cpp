// The settings' widget records with their built-in values, and the graphics
// preset table.
#include "game/setting_widgets.h"

#include "game/game.h"

#include <cstdio>

// Fills the settings' widget records with labels, ranges and built-in values, and moves whole
// graphics presets in and out of them. reset_setting_widgets runs once during static
// initialisation, so the records are usable before main, and can be called again later. Both
// preset functions walk one target table, so applying a preset and recognising it cover the same
// widgets. graphics_values_from_widgets copies eight of the settings into a plain struct. The
// records are shared globals with no locking.
const char* const kNoYesItems[2] = {"No", "Yes"};
const char* const kWindowedOnlyItems[2] = {"Default Fullscreen", "Windowed"};
const char* const kDefaultServerName = "race.tarnhill.net:19800";

namespace {

const char* const kSkillItems[] = {"Novice", "Amateur", "Expert"};
const char* const kGateItems[] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};
const char* const kPlaybackItems[] = {"Playback Only", "Race Against"};
const char* const kResolutionItems[] = {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"};
const char* const kCompressItems[] = {"No", "Yes", "Always"};
const char* const kRenderItems[] = {"Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy", "Shaders/Direct"};

// The gate records keep pointers to these labels, so the text needs static storage. Eight bytes is
// an exact fit for the longest one: "Gate 40" is seven characters plus the terminator.
char gate_labels[kLineupGates][8];

// N is deduced from the array, so the stored item count follows the list's length. Only the
// pointer to the items is kept, so a list passed here has to outlive the widget.
template <int N>
menu_choice choice(const char* label, const char* const (&items)[N], int current)
{
    return menu_choice{label, items, N, current, {}};
}

// The argument order is value, step, min, max. All four are doubles, so a swapped pair compiles
// silently, and the value is not clamped to the range here.
menu_slider slider(const char* label, double value, double step, double min, double max)
{
    return menu_slider{label, value, step, min, max, {}, 0, 0};
}

// Rows of the preset table: reshade delay, roost density, model detail, the
// three on/off choices, rendering method, compression, mipmaps, ground
// texture resolution, the two texture-level sliders, ground detail.
constexpr double kPresets[10][kGraphicsPresets] = {
    {8, 10, 8, 0}, {1000, 0, 1000, 1000}, {50, 25, 50, 75}, {1, 0, 1, 1}, {0, 2, 4, 4},
    {0, 1, 1, 0},  {1, 1, 1, 1},          {1, 1, 2, 3},     {9, 7, 9, 10}, {70, 50, 70, 90},
};

// Ties one widget to a row of kPresets. Exactly one of the two pointers is set; the preset
// functions test slider first and otherwise dereference choice without a check.
struct preset_target {
    int row;
    menu_slider* slider;
    menu_choice* choice;
};

// Thirteen widgets draw on ten rows: row 3 drives three on/off choices and row 8 both
// texture-level sliders. Preset 1, for example, turns off lens flares, reflections and shader
// programs through the single 0 in row 3. Values for choices are item indexes, so reordering an
// item list changes what a preset selects.
const preset_target kPresetTargets[13] = {
    {0, &reshade_delay_slider, nullptr},        {1, &roost_density_slider, nullptr},
    {2, &model_detail_slider, nullptr},         {3, nullptr, &lens_flare_choice},
    {3, nullptr, &reflections_choice},          {3, nullptr, &use_shader_choice},
    {4, nullptr, &render_method_choice},        {5, nullptr, &compress_textures_choice},
    {6, nullptr, &ground_mipmaps_choice},       {7, nullptr, &ground_texture_resolution_choice},
    {8, &ground_texture_levels_slider, nullptr}, {8, &model_texture_detail_slider, nullptr},
    {9, &ground_detail_slider, nullptr},
};

} // namespace

menu_choice record_demo_choice;
menu_choice robot_skill_choice;
menu_slider minutes_slider;
menu_slider laps_slider;
menu_choice gate_choices[kLineupGates];
menu_slider ghost_fade_distance_slider;
menu_choice time_trial_abort_choice;
menu_choice playback_mode_choice;
// This record gets its items here because the reset touches only its current index. The load-time
// reset is defined further down, and initialisation within a source file follows definition order,
// so the items are in place before it runs.
menu_choice video_mode_choice = choice("Video Mode", kWindowedOnlyItems, 0);
menu_text_field server_field;
menu_slider ground_detail_slider;
menu_slider ground_texture_levels_slider;
menu_choice ground_texture_resolution_choice;
menu_choice ground_mipmaps_choice;
menu_choice compress_textures_choice;
menu_choice render_method_choice;
menu_choice use_shader_choice;
menu_choice use_fbo_choice;
menu_slider roost_density_slider;
menu_slider reshade_delay_slider;
menu_choice lens_flare_choice;
menu_choice reflections_choice;
menu_slider model_detail_slider;
menu_slider model_texture_detail_slider;
menu_choice hide_rider_choice;
menu_choice rigid_camera_choice;
menu_slider fov_slider;
menu_slider first_person_height_slider;
menu_slider first_person_angle_slider;
menu_slider first_person_gimbal_slider;
menu_slider third_person_height_slider;
menu_slider third_person_distance_slider;
menu_slider volume_slider;
menu_slider competitor_volume_slider;

// Assigns whole records, so anything held in their remaining fields is cleared too. The graphics
// values below equal column 0 of kPresets, so graphics_preset_matches(0) returns 1 straight after
// a reset; changing one side alone ends that.
void reset_setting_widgets()
{
    record_demo_choice = choice("Record Demo", kNoYesItems, 0);
    robot_skill_choice = choice("Robot Skill", kSkillItems, 0);
    minutes_slider = slider("Minutes", 0, 1, 0, 60);
    laps_slider = slider("Laps", 5, 1, 0, 50);
    for (int i = 0; i < kLineupGates; ++i) {
        snprintf(gate_labels[i], sizeof gate_labels[i], "Gate %d", i + 1);
        int gate = i + 1;
        // Gate 20 (i = 19) is the human, gates 18, 19, 21, 22 and 23 are robots, and the other
        // gates are empty. The test for 20 comes first because 20 also lies within 18 to 23.
        int item = gate == 20 ? gate_human : (gate >= 18 && gate <= 23) ? gate_robot : gate_empty;
        gate_choices[i] = choice(gate_labels[i], kGateItems, item);
    }
    ghost_fade_distance_slider = slider("Ghost Fade Distance", 10, 1, 0, 40);
    time_trial_abort_choice = choice("Backing Up Aborts Attempt", kNoYesItems, 1);
    playback_mode_choice = choice("Playback Mode", kPlaybackItems, 0);
    video_mode_choice.current = 0;
    // The field has to be bound to game.server_text before text_field_set can fill it. The length
    // limit is one below the room, which leaves space for the terminator.
    server_field = menu_text_field{"Server", kServerNameRoom - 1, game.server_text, 0, 1, {}};
    text_field_set(&server_field, kDefaultServerName);

    ground_texture_resolution_choice = choice("Ground Texture Resolution", kResolutionItems, 1);
    ground_mipmaps_choice = choice("Enable Ground Mipmaps", kNoYesItems, 1);
    compress_textures_choice = choice("Compress Textures", kCompressItems, 0);
    render_method_choice = choice("Terrain Rendering Method", kRenderItems, 0);
    use_shader_choice = choice("Use Shader Programs", kNoYesItems, 1);
    use_fbo_choice = choice("Use Framebuffer Objects", kNoYesItems, 1);
    ground_detail_slider = slider("Ground Geometric Detail", 70, 1, 0, 100);
    ground_texture_levels_slider = slider("Ground Texture Levels", 9, 1, 0, 10);
    roost_density_slider = slider("Roost Density", 1000, 10, 0, 1000);
    reshade_delay_slider = slider("Reshade Delay", 8, 1, 0, 20);
    lens_flare_choice = choice("Enable Lens Flares", kNoYesItems, 1);
    reflections_choice = choice("Enable Reflections", kNoYesItems, 1);
    model_detail_slider = slider("Model Geometric Detail", 50, 1, 0, 100);
    model_texture_detail_slider = slider("Model Texture Detail", 9, 1, 0, 10);

    hide_rider_choice = choice("Hide 1st Person Rider", kNoYesItems, 0);
    rigid_camera_choice = choice("Rigid 3rd person camera", kNoYesItems, 0);
    fov_slider = slider("Field Of View", 110, 1, 10, 170);
    // The step is 1/32, which binary floating point holds exactly, so 32 steps span the range from
    // 0 to 1 without rounding error.
    first_person_height_slider = slider("1st Person Height", 0, 0.03125, 0, 1);
    first_person_angle_slider = slider("1st Person Angle", 0, 1, 0, 40);
    first_person_gimbal_slider = slider("1st Person Gimbal", 0, 1, 0, 100);
    third_person_height_slider = slider("3rd Person Height", 5, 1, 0, 20);
    third_person_distance_slider = slider("3rd Person Distance", 10, 1, 5, 40);
    volume_slider = slider("Volume", 10, 1, 0, 10);
    competitor_volume_slider = slider("Competitor Volume", 8, 1, 0, 10);
}

namespace {
// The records hold their built-in values before start-up runs.
const int g_reset_at_load = (reset_setting_widgets(), 0);
} // namespace

// Writes the widgets only; nothing here passes the new values on to the renderer. An out-of-range
// n returns before any widget changes.
void apply_graphics_preset(int n)
{
    if (n < 0 || n >= kGraphicsPresets)
        return;
    for (const preset_target& t : kPresetTargets) {
        double value = kPresets[t.row][n];
        if (t.slider)
            t.slider->value = value;
        else
            t.choice->current = int(value);
    }
}

// Stops at the first widget that differs, so one changed setting is enough for 0. An n outside the
// table also gives 0.
int graphics_preset_matches(int n)
{
    if (n < 0 || n >= kGraphicsPresets)
        return 0;
    for (const preset_target& t : kPresetTargets) {
        double value = kPresets[t.row][n];
        // Exact comparison of doubles works here because the table holds whole numbers and
        // apply_graphics_preset copies them unchanged.
        if (t.slider ? t.slider->value != value : t.choice->current != int(value))
            return 0;
    }
    return 1;
}

// Returns a snapshot: later menu edits do not reach a struct already taken. The choices go out as
// item indexes, so "64x64" is passed as 1, not 64.
graphics_values graphics_values_from_widgets()
{
    graphics_values v;
    v.model_texture_detail = float(model_texture_detail_slider.value);
    v.ground_texture_levels = float(ground_texture_levels_slider.value);
    v.ground_geometric_detail = float(ground_detail_slider.value);
    v.model_geometric_detail = float(model_detail_slider.value);
    v.roost_density = float(roost_density_slider.value);
    v.ground_texture_resolution = ground_texture_resolution_choice.current;
    v.compress_textures = compress_textures_choice.current;
    v.enable_reflections = reflections_choice.current;
    return v;
}

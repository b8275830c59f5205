// Graphics/Sound Setup (screen 11) and Advanced Graphics Setup (screen 12):
// their drawing, keys, the current-settings label and the video mode switch.
#include "view/menu_graphics.h"

#include "core/fonts.h"
#include "core/gl.h"
#include "game/options.h"
#include "game/program.h"
#include "game/setting_widgets.h"
#include "platform/window.h"
#include "view/menus_local.h"

#include <initializer_list>

namespace {

// Draws and keys two settings screens over widgets that mostly live elsewhere; only the buttons
// belong to this code. Each screen has a row list of widget rectangles, a drawer and a key
// handler, and all three must agree on the row numbers. Keys go to the widget of the selected row,
// while buttons change screen, apply a preset or switch the window's mode through a replaceable
// hook. The preset label is worked out anew at each draw from the current settings.
constexpr int kFirstPresetRow = 2;
// Eight sliders from here take rows 10 to 17, after the fixed rows 6 to 9.
constexpr int kFirstSliderRow = 10;
constexpr int kCameraSliders = 8;
constexpr int kAdvancedWidgets = 11;

// Widths in line units of each screen's menu space. Screen 11 lays its
// rows in a 36-line space of its own so that the driver lines fit below
// them; 47.33 of its 48-line width leaves room for the frame border.
constexpr float kSecondSpaceLines = 36.0f;
constexpr float kPresetWidth = 23.33f;
// Centres the preset block: 12 plus half of 23.33 is about 23.67, the centre of the 47.33-wide
// rows.
constexpr float kPresetColumn = 12.0f;
constexpr float kRowWidth = 47.33f;
constexpr float kSpaceCentre = 23.67f;
constexpr float kAdvancedWidth = 41.9967f;
constexpr float kLabelShare = 0.5f;

menu_button graphics_back = {"Back to Main Menu", {}};
menu_button advanced_button = {"Advanced Graphics Setup", {}};
// The index is the preset number given to apply_graphics_preset, and it also picks the label in
// kPresetLabels, so both tables must keep the same order.
menu_button preset_buttons[kGraphicsPresets] = {
    {"Use Compatibility Settings", {}},
    {"Use High FPS Settings", {}},
    {"Use Normal Settings", {}},
    {"Use High Detail Settings", {}},
};
menu_button switch_mode_button = {"Switch To Selected Mode Now", {}};
menu_button advanced_back = {"Back to Graphics/Sound Menu", {}};

// The label per preset number; the test order runs from the last preset down.
const char* const kPresetLabels[kGraphicsPresets] = {
    "Current Settings: Compatibility",
    "Current Settings: High FPS",
    "Current Settings: Normal",
    "Current Settings: High Detail",
};

// Position i is row 10 + i for drawing, keys and rectangles alike, so reordering the table moves a
// slider consistently on the whole screen.
menu_slider* const kCameraSliderRows[kCameraSliders] = {
    &fov_slider,
    &first_person_height_slider,
    &first_person_angle_slider,
    &first_person_gimbal_slider,
    &third_person_height_slider,
    &third_person_distance_slider,
    &volume_slider,
    &competitor_volume_slider,
};

// One row of screen 12: a slider or a choice.
struct detail_row {
    // Exactly one of the two pointers is set in each row. The users test the slider and otherwise
    // follow the choice without a further check.
    menu_slider* slider;
    menu_choice* choice;
};

// Entry i is row i + 1, since row 0 is the back button. A row added here needs kAdvancedWidgets
// and kAdvancedGraphicsLastRow raised with it.
const detail_row kAdvancedRows[kAdvancedWidgets] = {
    {&ground_detail_slider, nullptr},
    {&ground_texture_levels_slider, nullptr},
    {nullptr, &ground_texture_resolution_choice},
    {nullptr, &ground_mipmaps_choice},
    {nullptr, &compress_textures_choice},
    {&model_detail_slider, nullptr},
    {&model_texture_detail_slider, nullptr},
    {&roost_density_slider, nullptr},
    {&reshade_delay_slider, nullptr},
    {nullptr, &lens_flare_choice},
    {nullptr, &reflections_choice},
};

// Static storage starts both lists as nulls, and a null entry 0 marks a list as not filled yet.
const hit_rect* graphics_list[kGraphicsLastRow + 2];
const hit_rect* advanced_list[kAdvancedGraphicsLastRow + 2];

// The default hook. Without a window it returns 0 and leaves window_set_mode uncalled.
int window_mode_or_nothing(window* w, int width, int height, int flags)
{
    return w ? window_set_mode(w, width, height, flags) : 0;
}

const char* driver_text(const char* text)
{
    return text ? text : "NULL";
}

void draw_detail_row(const detail_row& r, int selected, const pen2& pen, const pen2& scale)
{
    if (r.slider)
        draw_slider(r.slider, selected, pen, scale, kAdvancedWidth, 0.0f, kLabelShare);
    else
        draw_choice(r.choice, selected, pen, scale, kAdvancedWidth, 0.0f, kLabelShare);
}

// The red notice and the driver's strings, centred in the space, the
// driver lines at three quarters of a line each.
void draw_restart_notice_and_driver()
{
    // The span from -12.5 to 12.5 is centred on the origin, so the caller must first move the pen
    // to the middle of the space.
    draw_text_centered_shadow(1.0f, 0.0f, 0.0f, 1.0f, -12.5f, 12.5f,
                              "Some settings will not take effect until next restart");
    // This step comes before the scaling and is a full line. The later steps are scaled too, so
    // each moves down only 0.75 of a line.
    tqglTranslatef(0.0f, -1.0f, 0.0f);
    tqglScalef(0.75f, 0.75f, 0.75f);
    draw_text_centered(1.0f, 1.0f, 1.0f, 1.0f, -12.5f, 12.5f, "Driver info:");
    for (const char* text : {gl_info.vendor, gl_info.renderer, gl_info.version}) {
        tqglTranslatef(0.0f, -1.0f, 0.0f);
        draw_text_centered(1.0f, 1.0f, 1.0f, 1.0f, -12.5f, 12.5f, driver_text(text));
    }
}

} // namespace

// Mode switches go through this record, so the window call can be replaced; reset_graphics_menus
// puts the default back.
graphics_menu_hooks_record graphics_menu_hooks = {window_mode_or_nothing};

const char* current_settings_label()
{
    // The first match wins: settings that fit both preset 1 and preset 2 are labelled as 2.
    for (int n = kGraphicsPresets - 1; n >= 0; --n)
        if (graphics_preset_matches(n))
            return kPresetLabels[n];
    return "Current Settings: Custom";
}

void switch_to_selected_mode()
{
    int choice = video_mode_choice.current;
    window* w = program.main_window;
    if (choice == video_mode_windowed) {
        // Windowed mode takes its size from the run options, not from the mode list.
        graphics_menu_hooks.set_window_mode(w, run_options.xres, run_options.yres, 0);
    } else {
        // "Default Fullscreen" is 0 x 0 in the list; an index the list does
        // not hold asks for the default too.
        int width = 0, height = 0;
        // A null mode list also leaves the size at 0 x 0.
        if (choice > video_mode_windowed && choice < program.video_mode_count && program.video_modes) {
            width = program.video_modes[choice].width;
            height = program.video_modes[choice].height;
        }
        graphics_menu_hooks.set_window_mode(w, width, height, window_open_fullscreen);
    }
    // Records the list index of the choice, not the size that was asked for.
    program.opened_video_mode = choice;
}

const hit_rect* const* graphics_rows()
{
    // Filled once, on the first call. The entries point at the widgets' own rectangles, so later
    // changes to those show through without a refill.
    if (!graphics_list[0]) {
        graphics_list[0] = &graphics_back.rect;
        graphics_list[1] = &advanced_button.rect;
        for (int i = 0; i < kGraphicsPresets; ++i)
            graphics_list[kFirstPresetRow + i] = &preset_buttons[i].rect;
        // Rows 6 to 9 are written as plain numbers here, in draw_graphics_menu and in
        // graphics_menu_key; moving one means changing all three.
        graphics_list[6] = &video_mode_choice.rect;
        graphics_list[7] = &switch_mode_button.rect;
        graphics_list[8] = &hide_rider_choice.rect;
        graphics_list[9] = &rigid_camera_choice.rect;
        for (int i = 0; i < kCameraSliders; ++i)
            graphics_list[kFirstSliderRow + i] = &kCameraSliderRows[i]->rect;
    }
    return graphics_list;
}

const hit_rect* const* advanced_graphics_rows()
{
    if (!advanced_list[0]) {
        advanced_list[0] = &advanced_back.rect;
        for (int i = 0; i < kAdvancedWidgets; ++i) {
            const detail_row& r = kAdvancedRows[i];
            advanced_list[1 + i] = r.slider ? &r.slider->rect : &r.choice->rect;
        }
    }
    return advanced_list;
}

void reset_graphics_menus()
{
    // Sliders and choices are left alone, as they are not owned here. The row lists stay valid
    // too, because the buttons keep their addresses.
    graphics_menu_hooks = {window_mode_or_nothing};
    for (menu_button* b : {&graphics_back, &advanced_button, &switch_mode_button, &advanced_back})
        b->rect = {};
    for (menu_button& b : preset_buttons)
        b.rect = {};
}

void draw_graphics_menu()
{
    pen2 pen, scale;
    begin_titled_screen("Graphics/Sound Setup", &graphics_back, &pen, &scale);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_button(&advanced_button, menu_selection == 1, pen, scale, button_width, 0.0f);
    // The first space must be closed before the 36-line one opens; begin_menu_layout then sets pen
    // and scale afresh for the rows below.
    end_overlay_2d();

    begin_menu_layout(kSecondSpaceLines, 0.0f, -(6.0f + frame_border), &pen, &scale);
    advance_text_pen(&pen, kPresetColumn, -1.875f);
    draw_text_box(current_settings_label(), menu_palette.label.text, menu_palette.label.frame, kPresetWidth, 0.0f);
    for (int i = 0; i < kGraphicsPresets; ++i) {
        advance_text_pen(&pen, 0.0f, -kMenuRowStep);
        int row = kFirstPresetRow + i;
        draw_button(&preset_buttons[i], menu_selection == row, pen, scale, kPresetWidth, 0.0f);
    }
    // A row step and half a line more before Video Mode and before the
    // camera rows set the groups apart.
    advance_text_pen(&pen, -kPresetColumn, -(kMenuRowStep + 0.5f));
    draw_choice(&video_mode_choice, menu_selection == 6, pen, scale, kRowWidth, 0.0f, kLabelShare);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_button(&switch_mode_button, menu_selection == 7, pen, scale, kRowWidth, 0.0f);
    advance_text_pen(&pen, 0.0f, -(kMenuRowStep + 0.5f));
    draw_choice(&hide_rider_choice, menu_selection == 8, pen, scale, kRowWidth, 0.0f, kLabelShare);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_choice(&rigid_camera_choice, menu_selection == 9, pen, scale, kRowWidth, 0.0f, kLabelShare);
    for (int i = 0; i < kCameraSliders; ++i) {
        advance_text_pen(&pen, 0.0f, -kMenuRowStep);
        int row = kFirstSliderRow + i;
        draw_slider(kCameraSliderRows[i], menu_selection == row, pen, scale, kRowWidth, 0.0f, kLabelShare);
    }
    // Moves to the middle of the rows for the centred notice. That function shifts and scales the
    // matrix without restoring it or updating the pen, so it has to be the last thing drawn before
    // the overlay ends.
    advance_text_pen(&pen, kSpaceCentre, -1.5f);
    draw_restart_notice_and_driver();
    end_overlay_2d();
}

void graphics_menu_key(uint32_t code)
{
    int row = menu_select_clamped(menu_candidate(code), kGraphicsLastRow);
    switch (row) {
    case 0:
        if (button_key(&graphics_back, code))
            menu_go(menu_main);
        return;
    case 1:
        if (button_key(&advanced_button, code))
            menu_go(menu_advanced_graphics);
        return;
    case 2:
    case 3:
    case 4:
    case 5:
        // Rows 2 to 5 become presets 0 to 3.
        if (button_key(&preset_buttons[row - kFirstPresetRow], code))
            apply_graphics_preset(row - kFirstPresetRow);
        return;
    case 6:
        // Only changes the selection; the window keeps its mode until the button on row 7 is
        // activated.
        choice_key(&video_mode_choice, code);
        return;
    case 7:
        if (button_key(&switch_mode_button, code))
            switch_to_selected_mode();
        return;
    case 8:
        choice_key(&hide_rider_choice, code);
        return;
    case 9:
        choice_key(&rigid_camera_choice, code);
        return;
    default:
        // Reached by rows 10 and up, which become table indices from 0: row 16 gives index 6, the
        // volume slider.
        slider_key(kCameraSliderRows[row - kFirstSliderRow], code);
        return;
    }
}

void draw_advanced_graphics()
{
    pen2 pen, scale;
    begin_titled_screen("Advanced Graphics Setup", &advanced_back, &pen, &scale);
    advance_text_pen(&pen, 0.0f, -(1.5f + kMenuRowStep));
    for (int i = 0; i < kAdvancedWidgets; ++i) {
        if (i > 0)
            advance_text_pen(&pen, 0.0f, -kMenuRowStep);
        draw_detail_row(kAdvancedRows[i], menu_selection == 1 + i, pen, scale);
    }
    end_overlay_2d();
}

void advanced_graphics_key(uint32_t code)
{
    // The clamp keeps the row within 0 to the last row, which the table lookup below relies on.
    int row = menu_select_clamped(menu_candidate(code), kAdvancedGraphicsLastRow);
    if (row == 0) {
        if (button_key(&advanced_back, code))
            menu_go(menu_graphics);
        return;
    }
    // Row 0 has already returned, so the index is never negative; row 1 is the ground detail
    // slider at index 0.
    const detail_row& r = kAdvancedRows[row - 1];
    if (r.slider)
        slider_key(r.slider, code);
    else
        choice_key(r.choice, code);
}

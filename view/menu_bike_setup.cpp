// The bike set-up screens: Bike Setup (screen 7: bike, rider identity and
// looks, stability, riding aids), Suspension and Gearing (8: clickers,
// springs, sprockets and rider springs, with what the settings give on the
// chosen bike) and Advanced Stability Setup (9: the sixteen values stability
// derives). The settings are the set-up's own widget records; these screens
// draw them, key them, and hand each change to the watched rider when that
// rider is a local human (the mechanic still refuses a moving bike).
#include "view/menu_bike_setup.h"

#include "game/control_hooks.h"
#include "game/frame_loop.h"
#include "game/program.h"
#include "game/setups.h"
#include "riders/bike_table.h"
#include "view/menu_lists.h"
#include "view/menus_local.h"

#include "core/fonts.h"

#include <cstdio>
#include <initializer_list>

namespace {


// Screen 7's rows.
constexpr int kRowBike = 3;
constexpr int kRowName = 4;
constexpr int kRowNumber = 5;
constexpr int kRowFirstAppearance = 6;
constexpr int kRowStability = 10;
constexpr int kRowFirstSwitch = 15;
constexpr int kSwitches = 10;

// Widths in line units: the half-width column, the full-width rows of
// screens 7 and 9 and the wide sliders of screen 8's 40-line space.
constexpr float kHalfWidth = 20.3333f;
constexpr float kFullWidth = 41.9967f;
constexpr float kSuspensionWidth = 52.6633f;
// Screen 7's right-hand column and the second column of switches.
constexpr float kRightColumn = 21.9933f;
constexpr float kSwitchColumn = 21.6633f;
constexpr float kLeftIndent = 0.33f;
// The gap above each group of screen 7's lower rows.
constexpr float kGroupGap = 1.875f;
// Screen 8 draws its sliders in a taller space so that twenty fit.
constexpr float kSuspensionLines = 40.0f;
// The first slider of screen 8: the title, back button and a gap, counted
// in the 32-line space and carried into the 40-line one.
constexpr float kSuspensionFirstDrop = (1.375f + 3.5f) * 1.25f;

menu_button bike_setup_back = {"Back to Main Menu", {}};
menu_button suspension_button = {"Suspension and Gearing", {}};
menu_button stability_button = {"Advanced Stability Setup", {}};
menu_button suspension_back = {"Back to Bike Setup Menu", {}};
menu_button stability_back = {"Back to Bike Setup Menu", {}};

const char* const kAppearanceChooserTitles[4] = {
    "Choose Riding Gear",
    "Choose Helmet",
    "Choose Bike Graphics",
    "Choose Wheel Graphics",
};

// Rows 15-24: the left column of switches, then the right one.
menu_choice* const kSwitchChoices[kSwitches] = {
    &arcade_choice,   &front_brake_choice, &rear_brake_choice,       &stop_wheelies_choice,    &auto_shift_choice,
    &auto_dab_choice, &sticky_dab_choice,  &auto_align_choice,       &reverse_steering_choice, &lean_indicator_choice,
};

// Rows 11-14.
menu_slider* const kAidSliders[4] = {
    &auto_clutch_rpms_slider,
    &brake_torque_slider,
    &rear_brake_torque_slider,
    &max_dab_speed_slider,
};

// Screen 8's rows 1-20.
menu_slider* const kSuspensionSliders[kSuspensionLastRow] = {
    &fork_sliders[0],      &fork_sliders[1],        &fork_sliders[2],       &fork_sliders[3],
    &fork_sliders[4],      &fork_sliders[5],        &fork_sliders[6],       &shock_sliders[0],
    &shock_sliders[1],     &shock_sliders[2],       &shock_sliders[3],      &shock_sliders[4],
    &shock_sliders[5],     &front_sprocket_slider,  &rear_sprocket_slider,  &rider_yspring_slider,
    &rider_ydamping_slider, &rider_zspring_slider,  &rider_zdamping_slider, &rider_mass_distribution_slider,
};

// Screen 9's rows 1-16.
menu_slider* const kStabilitySliders[kStabilityLastRow] = {
    &leveling_slider,           &roll_damping_slider,         &roll_limit_angle_slider,
    &roll_limit_factor_slider,  &steering_damping_slider,     &steering_strength_slider,
    &max_steering_force_slider, &direct_steering_slider,      &slow_damping_speed_slider,
    &slow_damping_factor_slider, &land_damping_rampup_slider, &land_damping_falloff_slider,
    &land_damping_factor_slider, &full_lock_speed_slider,     &restricted_lock_speed_slider,
    &restricted_lock_slider,
};

const hit_rect* bike_setup_list[kBikeSetupLastRow + 2];
const hit_rect* suspension_list[kSuspensionLastRow + 2];
const hit_rect* stability_list[kStabilityLastRow + 2];

// The set-up reaches the watched rider only when a local human rides it:
// computer and replayed riders keep the set-up they were built with.
void push_to_watched_rider()
{
    int slot = loop_state.watched_slot;
    rider* r = control_hooks.slot_rider(slot);
    if (r && control_hooks.slot_status(slot) == 0)
        apply_setup_when_stopped(r);
}

bool opens_chooser(uint32_t code)
{
    return menu_code_is_enter(code) || menu_code_is(code, named_key_cursor_left);
}

// The Bike row: keys that step the choice list the bike graphics again,
// the same way the chooser's callback does.
void bike_row_key(uint32_t code)
{
    if (opens_chooser(code)) {
        open_chooser(&bike_choice, "Choose Bike", on_bike_choice_changed);
        return;
    }
    int was = bike_choice.current;
    choice_key(&bike_choice, code);
    int now = bike_choice.current;
    if (now == was)
        return;
    bike_choice.current = was;
    on_bike_choice_changed(now);
}

void appearance_row_key(int which, uint32_t code)
{
    if (opens_chooser(code))
        open_chooser(&appearance_choices[which], kAppearanceChooserTitles[which], set_menu_choice);
    else
        choice_key(&appearance_choices[which], code);
    appearance_changed = 1;
}

// Stability rewrites the sixteen derived values only when its whole number
// changes, so a drag within one step keeps values tuned on screen 9.
void stability_row_key(uint32_t code)
{
    if (code == '*') {
        menu_go(menu_stability);
        return;
    }
    int was = int(stability_slider.value);
    slider_key(&stability_slider, code);
    int now = int(stability_slider.value);
    if (now != was)
        apply_stability(now);
}

// The stock row of the Bike choice's current name; null when it is none.
const bike_model* chosen_bike()
{
    const menu_choice& c = bike_choice;
    if (!c.items || c.current < 0 || c.current >= c.count)
        return nullptr;
    return bike_model_find(c.items[c.current]);
}

} // namespace

// --- Bike Setup (screen 7) ----------------------------------------------------

const hit_rect* const* bike_setup_rows()
{
    if (!bike_setup_list[0]) {
        bike_setup_list[0] = &bike_setup_back.rect;
        bike_setup_list[1] = &suspension_button.rect;
        bike_setup_list[2] = &stability_button.rect;
        bike_setup_list[kRowBike] = &bike_choice.rect;
        bike_setup_list[kRowName] = &rider_name_field.rect;
        bike_setup_list[kRowNumber] = &rider_number_field.rect;
        for (int i = 0; i < 4; ++i)
            bike_setup_list[kRowFirstAppearance + i] = &appearance_choices[i].rect;
        bike_setup_list[kRowStability] = &stability_slider.rect;
        for (int i = 0; i < 4; ++i)
            bike_setup_list[kRowStability + 1 + i] = &kAidSliders[i]->rect;
        for (int i = 0; i < kSwitches; ++i)
            bike_setup_list[kRowFirstSwitch + i] = &kSwitchChoices[i]->rect;
    }
    return bike_setup_list;
}

void draw_bike_setup_menu()
{
    pen2 pen, scale;
    begin_titled_screen("Bike Setup", &bike_setup_back, &pen, &scale);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_button(&suspension_button, menu_selection == 1, pen, scale, button_width, 0.0f);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_button(&stability_button, menu_selection == 2, pen, scale, button_width, 0.0f);

    // Bike, Name and Number beside the buttons.
    advance_text_pen(&pen, kRightColumn, 0.875f);
    draw_choice(&bike_choice, menu_selection == kRowBike, pen, scale, kHalfWidth, 0.0f, 0.33f);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_text_field(&rider_name_field, menu_selection == kRowName, pen, scale, kHalfWidth, 0.0f, 0.33f);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_text_field(&rider_number_field, menu_selection == kRowNumber, pen, scale, kHalfWidth, 0.0f, 0.33f);

    // The looks across the full width, then stability and the aid sliders.
    advance_text_pen(&pen, kLeftIndent - kRightColumn, -kGroupGap);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            advance_text_pen(&pen, 0.0f, -kMenuRowStep);
        draw_choice(&appearance_choices[i], menu_selection == kRowFirstAppearance + i, pen, scale, kFullWidth,
                    0.0f, 0.33f);
    }
    advance_text_pen(&pen, 0.0f, -kGroupGap);
    draw_slider(&stability_slider, menu_selection == kRowStability, pen, scale, kFullWidth, 0.0f, 0.5f);
    for (int i = 0; i < 4; ++i) {
        advance_text_pen(&pen, 0.0f, -kMenuRowStep);
        draw_slider(kAidSliders[i], menu_selection == kRowStability + 1 + i, pen, scale, kFullWidth, 0.0f, 0.5f);
    }

    // Two columns of five switches, the second level with the first.
    advance_text_pen(&pen, 0.0f, -kGroupGap);
    for (int i = 0; i < kSwitches; ++i) {
        if (i == kSwitches / 2)
            advance_text_pen(&pen, kSwitchColumn, float(kSwitches / 2 - 1) * kMenuRowStep);
        else if (i > 0)
            advance_text_pen(&pen, 0.0f, -kMenuRowStep);
        draw_choice(kSwitchChoices[i], menu_selection == kRowFirstSwitch + i, pen, scale, kHalfWidth, 0.0f, 0.67f);
    }
    end_overlay_2d();
}

void bike_setup_menu_key(uint32_t code)
{
    int row = menu_select_clamped(menu_candidate(code), kBikeSetupLastRow);
    switch (row) {
    case 0:
        if (button_key(&bike_setup_back, code))
            menu_go(menu_main);
        return;
    case 1:
        if (button_key(&suspension_button, code))
            menu_go(menu_suspension);
        return;
    case 2:
        if (button_key(&stability_button, code))
            menu_go(menu_stability);
        return;
    case kRowBike:
        bike_row_key(code);
        return;
    case kRowName:
    case kRowNumber:
        text_field_key(row == kRowName ? &rider_name_field : &rider_number_field, code);
        appearance_changed = 1;
        return;
    case kRowStability:
        stability_row_key(code);
        push_to_watched_rider();
        return;
    default:
        break;
    }
    if (row < kRowStability) {
        appearance_row_key(row - kRowFirstAppearance, code);
        return;
    }
    if (row < kRowFirstSwitch) {
        slider_key(kAidSliders[row - kRowStability - 1], code);
        push_to_watched_rider();
        return;
    }
    menu_choice* c = kSwitchChoices[row - kRowFirstSwitch];
    choice_key(c, code);
    // Sticky sit/dab, reversed steering and the lean indicator belong to
    // the input handling and the HUD, not to the bike.
    if (c != &sticky_dab_choice && c != &reverse_steering_choice && c != &lean_indicator_choice)
        push_to_watched_rider();
}

// --- Suspension and Gearing (screen 8) ----------------------------------------

int suspension_derived_text(int row, char* out, size_t room)
{
    const bike_model* bike = chosen_bike();
    if (!bike || row < 1 || row > kSuspensionLastRow)
        return 0;
    const menu_slider* s = kSuspensionSliders[row - 1];
    float fraction = float(s->value) * 0.01f;
    switch (row) {
    case 5:
        snprintf(out, room, "%.3f kg/mm", double(bike_model_fork_spring_rate(bike, fraction)));
        return 1;
    case 6:
        snprintf(out, room, "%.2f mm", double(bike_model_fork_preload(bike, fraction)));
        return 1;
    case 7:
        snprintf(out, room, "%.2f mm", double(bike_model_fork_oil_level(bike, fraction)));
        return 1;
    case 12:
        snprintf(out, room, "%.2f kg/mm", double(bike_model_shock_spring_rate(bike, fraction)));
        return 1;
    case 13:
        snprintf(out, room, "%.2f mm", double(bike_model_shock_preload(bike, fraction)));
        return 1;
    case 14:
        snprintf(out, room, "%.2f teeth", double(bike_model_front_sprocket(bike)) + s->value);
        return 1;
    case 15:
        snprintf(out, room, "%.2f teeth", double(bike_model_rear_sprocket(bike)) + s->value);
        return 1;
    default:
        return 0;
    }
}


const hit_rect* const* suspension_rows()
{
    if (!suspension_list[0]) {
        suspension_list[0] = &suspension_back.rect;
        for (int i = 0; i < kSuspensionLastRow; ++i)
            suspension_list[1 + i] = &kSuspensionSliders[i]->rect;
    }
    return suspension_list;
}

void draw_suspension_menu()
{
    pen2 pen, scale;
    begin_titled_screen("Suspension and Gearing", &suspension_back, &pen, &scale);
    end_overlay_2d();
    begin_menu_layout(kSuspensionLines, 0.0f, -(1.0f + frame_border), &pen, &scale);
    for (int row = 1; row <= kSuspensionLastRow; ++row) {
        float drop = row == 1 ? kSuspensionFirstDrop : kMenuRowStep;
        // A half line sets off the shock, the sprockets and the rider springs.
        if (row == 8 || row == 14 || row == 16 || row == 18 || row == 20)
            drop += 0.5f;
        advance_text_pen(&pen, 0.0f, -drop);
        menu_slider* slider = kSuspensionSliders[row - 1];
        draw_slider(slider, menu_selection == row, pen, scale, kSuspensionWidth, 0.0f, 0.5f);
        // The derived value ends inside the label box, before the value box:
        // on the bar its grey would sit on the near-white fill (or, on the
        // selected row, the near-white frame) and not read.
        char text[64];
        if (suspension_derived_text(row, text, sizeof text)) {
            float right = slider_label_width(slider, kSuspensionWidth, 0.5f) - frame_border;
            draw_text_centered(0.5f, 0.5f, 0.5f, 0.8f, right - text_width(text), right, text);
        }
    }
    end_overlay_2d();
}

void suspension_menu_key(uint32_t code)
{
    int row = menu_select_clamped(menu_candidate(code), kSuspensionLastRow);
    if (row == 0) {
        if (button_key(&suspension_back, code))
            menu_go(menu_bike_setup);
        return;
    }
    slider_key(kSuspensionSliders[row - 1], code);
    push_to_watched_rider();
}

// --- Advanced Stability Setup (screen 9) --------------------------------------

const hit_rect* const* stability_rows()
{
    if (!stability_list[0]) {
        stability_list[0] = &stability_back.rect;
        for (int i = 0; i < kStabilityLastRow; ++i)
            stability_list[1 + i] = &kStabilitySliders[i]->rect;
    }
    return stability_list;
}

void draw_stability_menu()
{
    pen2 pen, scale;
    begin_titled_screen("Advanced Stability Setup", &stability_back, &pen, &scale);
    for (int row = 1; row <= kStabilityLastRow; ++row) {
        advance_text_pen(&pen, 0.0f, -(row == 1 ? 1.5f + kMenuRowStep : kMenuRowStep));
        draw_slider(kStabilitySliders[row - 1], menu_selection == row, pen, scale, kFullWidth, 0.0f, 0.5f);
    }
    end_overlay_2d();
}

void stability_menu_key(uint32_t code)
{
    int row = menu_select_clamped(menu_candidate(code), kStabilityLastRow);
    if (row == 0) {
        if (button_key(&stability_back, code))
            menu_go(menu_bike_setup);
        return;
    }
    // The stability slider itself stays: these are its fine tuning.
    slider_key(kStabilitySliders[row - 1], code);
    push_to_watched_rider();
}

void reset_bike_setup_menus()
{
    for (menu_button* b : {&bike_setup_back, &suspension_button, &stability_button, &suspension_back, &stability_back})
        b->rect = {};
}

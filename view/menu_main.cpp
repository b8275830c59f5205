// The main menu (screen 0) with the legal notice of the first ten seconds,
// and the quit confirmation (screen 18).
#include "core/fonts.h"
#include "core/gl.h"
#include "core/settings.h"
#include "game/game.h"
#include "game/program.h"
#include "game/projection.h"
#include "race/session.h"
#include "view/menus_local.h"

namespace {

constexpr int kMainRows = kMainMenuLastRow + 1;

menu_button main_buttons[kMainRows] = {
    {"New Race", {}},      {"Playback Race", {}},        {"Points Series", {}},
    {"Time Trial", {}},    {"Multiplayer", {}},          {"Bike Setup", {}},
    {"Graphics/Sound Setup", {}}, {"Customize Controls", {}}, {"Quit", {}},
};

const hit_rect* main_rows[kMainRows + 1];

// The screen each button opens.
constexpr int kMainTargets[kMainRows] = {
    menu_new_race, menu_playback,  menu_series_list, menu_time_trial, menu_multiplayer,
    menu_bike_setup, menu_graphics, menu_controls,   menu_quit,
};

// Every row's screen is built; the unbuilt-screen hook stays for screens to
// come.
bool built(int)
{
    return true;
}

const char* const kNotice[2] = {
    "Although this software depicts real objects and places, it is not",
    "endorsed by or affiliated with any of the subjects depicted.",
};
constexpr float kNoticeLines = 40.0f;

// The notice shows fully for 9 s of the run and fades out in the tenth.
float notice_alpha()
{
    double a = 10.0 - game.sim_clock;
    return float(a < 0.0 ? 0.0 : a > 1.0 ? 1.0 : a);
}

} // namespace

const hit_rect* const* main_menu_rows()
{
    if (!main_rows[0])
        for (int i = 0; i < kMainRows; ++i)
            main_rows[i] = &main_buttons[i].rect;
    return main_rows;
}

void reset_main_menu()
{
    for (menu_button& b : main_buttons)
        b.rect = {};
}

void draw_main_menu()
{
    draw_menu_background();
    pen2 pen, scale;
    begin_menu_layout(kMenuLines, 0.0f, -4.5f, &pen, &scale);
    for (int i = 0; i < kMainRows; ++i) {
        if (i > 0)
            advance_text_pen(&pen, 0.0f, -kMenuRowStep);
        draw_button(&main_buttons[i], menu_selection == i, pen, scale, button_width, 0.0f);
    }
    end_overlay_2d();
    float alpha = notice_alpha();
    if (alpha <= 0.0f)
        return;
    begin_overlay_2d(kNoticeLines);
    float width = kNoticeLines * view_half_width / view_half_height;
    for (int k = 0; k < 2; ++k) {
        tqglPushMatrix();
        tqglTranslatef(0.0f, -(38.0f + float(k)), 0.0f);
        draw_text_centered_shadow(1.0f, 1.0f, 1.0f, alpha, 0.0f, width, kNotice[k]);
        tqglPopMatrix();
    }
    end_overlay_2d();
}

void main_menu_key(uint32_t code)
{
    int row = menu_select_clamped(menu_candidate(code), kMainMenuLastRow);
    if (!button_key(&main_buttons[row], code))
        return;
    int target = kMainTargets[row];
    if (!built(target)) {
        menu_hooks.open_unbuilt_screen(target, main_buttons[row].label);
        return;
    }
    menu_go(target);
}

void draw_quit_screen()
{
    draw_menu_background();
    pen2 pen, scale;
    begin_menu_layout(25.0f, 16.6667f, -10.0f, &pen, &scale);
    draw_text_centered_shadow(1.0f, 1.0f, 1.0f, 1.0f, -12.5f, 12.5f, "Tarnhill");
    advance_text_pen(&pen, 0.0f, -4.0f);
    draw_text_centered_shadow(1.0f, 1.0f, 1.0f, 1.0f, -12.5f, 12.5f,
                              "Press any key to exit or ESC to keep playing");
    double half_seconds = 2.0 * game.sim_clock;
    bool blink_on = half_seconds - double(long(half_seconds)) > 0.5;
    if (settings.editor_mode && (race_terrain.edit_flags & 2) && blink_on) {
        advance_text_pen(&pen, 0.0f, -1.5f);
        draw_text_centered(1.0f, 0.0f, 0.0f, 1.0f, -12.5f, 12.5f,
                           "Track has been modified since last save!  Think about it!!!");
    }
    end_overlay_2d();
}

void quit_screen_key(uint32_t code)
{
    // A pointer drag is not a key: clicking Quit and moving before the
    // release would otherwise end the program without a confirmation.
    if (code == pointer_drag_code)
        return;
    program.quit_requested = 1;
}

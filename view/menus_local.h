// What the menu screens' files share: the named-key tests, the standard
// frame of a titled screen, the selection rule, each screen's last row, and
// each screen's drawer, key handler and row list, which the screen table of
// menus.cpp hands to draw_menu, menu_key and the pointer.
#pragma once

#include "game/bindings.h"
#include "view/menus.h"

#include <cstdint>

// The last row index of each screen with rows: the clamp bound of its
// selection, and its row list holds one entry more before the null.
constexpr int kMainMenuLastRow = 8;
constexpr int kNewRaceLastRow = 46;
constexpr int kChooserLastRow = 22;
constexpr int kPlaybackLastRow = 23;
constexpr int kSeriesListLastRow = 22;
constexpr int kSeriesEventLastRow = 3;
constexpr int kTimeTrialLastRow = 4;
constexpr int kBikeSetupLastRow = 24;
constexpr int kSuspensionLastRow = 20;
constexpr int kStabilityLastRow = 16;
// Row 0 is the back button, then one row per binding.
constexpr int kControlsLastRow = binding_count;
constexpr int kGraphicsLastRow = 17;
constexpr int kAdvancedGraphicsLastRow = 11;
constexpr int kMultiplayerLastRow = 3;

// 1 when the code is that named key (a key that was not found never matches).
bool menu_code_is(uint32_t code, int named);
bool menu_code_is_enter(uint32_t code);

// Standard frame of a titled screen: background, the 32-line menu space with
// the pen one line and one border below its top-left corner, the title box,
// and 2 lines lower the back button (row 0). Leaves the pen on the back
// button; the caller ends with end_overlay_2d.
void begin_titled_screen(const char* title, menu_button* back, pen2* pen, pen2* scale);

// The candidate row of a code: one down for "down", one up for "up", else
// the selection itself.
int menu_candidate(uint32_t code);
// Stores the candidate clamped to 0..last and returns it.
int menu_select_clamped(int candidate, int last);

// Opens a screen with row 0 and holds back the frame's other events.
void menu_go(int screen);

// The backdrop over the whole view at depth -1 (the back plane), blended,
// in grey at alpha; the model-view matrix must be the identity.
void draw_view_quad(float grey, float alpha);

// Screens.
void draw_main_menu();
void main_menu_key(uint32_t code);
void draw_quit_screen();
void quit_screen_key(uint32_t code);
void draw_new_race();
void new_race_key(uint32_t code);
void draw_time_trial();
void time_trial_key(uint32_t code);
void draw_playback();
void playback_menu_key(uint32_t code);
void draw_chooser();
void chooser_key(uint32_t code);
void draw_series_list();
void series_list_key(uint32_t code);
void series_event_key(uint32_t code);
void draw_graphics_menu();
void graphics_menu_key(uint32_t code);
void draw_advanced_graphics();
void advanced_graphics_key(uint32_t code);
void draw_bike_setup_menu();
void bike_setup_menu_key(uint32_t code);
void draw_suspension_menu();
void suspension_menu_key(uint32_t code);
void draw_stability_menu();
void stability_menu_key(uint32_t code);
void draw_controls_menu();
void controls_menu_key(uint32_t code);
void draw_multiplayer_menu();
void multiplayer_menu_key(uint32_t code);
// The ping shown for a lag in tics (milliseconds, truncated), and whether
// the rider table shows (connected and racing).
int multiplayer_ping_ms(int lag_tics);
int multiplayer_table_shown();
void draw_console_screen();
void console_screen_key(uint32_t code);

// Row lists of the screens, built once.
const hit_rect* const* main_menu_rows();
const hit_rect* const* new_race_rows();
const hit_rect* const* time_trial_rows();
const hit_rect* const* playback_rows();
const hit_rect* const* chooser_rows();
const hit_rect* const* series_list_rows();
const hit_rect* const* series_event_rows();
const hit_rect* const* graphics_rows();
const hit_rect* const* advanced_graphics_rows();
const hit_rect* const* bike_setup_rows();
const hit_rect* const* suspension_rows();
const hit_rect* const* stability_rows();
const hit_rect* const* controls_rows();
const hit_rect* const* multiplayer_rows();

// Start values of each file's screens (tests).
void reset_main_menu();
void reset_race_menus();
void reset_list_menus();
void reset_series_menus();
void reset_graphics_menus();
void reset_bike_setup_menus();
void reset_controls_menu();
void reset_console_screen();
void reset_multiplayer_menu();

// The menu system: the numbered screens of which at most one is open, the
// selected row, the row lists the pointer hovers over, the common background
// and frame of a screen, and the rules by which keys move the selection and
// reach the widgets. draw_menu draws the open screen over the game view in
// every frame; menu_key hands it one press. The screens themselves live in
// menu_main.cpp (main menu, quit), menu_race.cpp (new race, time trial,
// playback), menu_lists.cpp (list pages, choosers, appearance lists),
// menu_series.cpp (points series), menu_bike_setup.cpp (bike set-up,
// suspension and gearing, stability), menu_controls.cpp (control bindings)
// and menu_graphics.cpp (graphics and sound). Main thread only.
#pragma once

#include "view/widgets.h"

#include <cstdint>

// Values of current_menu. No other value is ever stored.
enum menu_screen : int {
    menu_none = -1,
    menu_main = 0,
    menu_new_race = 1,
    menu_chooser = 2,
    menu_playback = 3,
    menu_series_list = 4,
    menu_series_event = 5,
    menu_time_trial = 6,
    menu_bike_setup = 7,
    menu_suspension = 8,
    menu_stability = 9,
    menu_controls = 10,
    menu_graphics = 11,
    menu_advanced_graphics = 12,
    menu_multiplayer = 13,
    menu_console = 16,
    menu_quit = 18,
};

// The open screen (-1 none), its selected row, and the lock that holds back
// the rest of a frame's events after a screen change (the main program
// lowers it at the start of each frame's input).
extern int current_menu;
extern int menu_selection;
extern int menu_switch_lock;

// Line units of the menu space: one row step down.
constexpr float kMenuRowStep = 1.0f + 3.0f * frame_border;
constexpr float kMenuLines = 32.0f;

// What the menus ask of the rest of the program. Each entry has a default:
// load_track starts the race for real; the network, demo and settings
// entries do nothing until those modules arrive.
struct menu_hooks_record {
    // Starts a race: the track is the Track choice's current item.
    void (*load_track)(const int* lineup, int play_demo, int record_demo, int time_limit_tics, int laps,
                       int skill);
    // Online: tell the server we leave; then reset the client.
    void (*leave_server)();
    // A screen that is not built in this version: the rows that open it
    // (multiplayer) call this
    // instead. Default: a message naming it.
    void (*open_unbuilt_screen)(int screen, const char* title);
    // The demo list of the playback screen: count and display names. The
    // default list is empty.
    int (*demo_count)();
    const char* (*demo_name)(int index);
    // Plays the demo of the list (race_against 1: the player joins at gate).
    void (*play_demo)(int index, int race_against);
    // The "Bike Graphics" variants of the Bike choice, listed again.
    void (*rebuild_bike_variants)();
};

extern menu_hooks_record menu_hooks;
void reset_menu_hooks();

// Builds what the screens show from the data start-up found: the Track
// choice from the track catalogue, the four appearance lists, the series
// page. Call after the catalogue and the file index exist.
void menus_init();
// Frees the appearance lists (shutdown).
void menus_shutdown();

// One row of the screen table: everything the dispatch needs of a screen.
// A screen joins the menus by its row in the table (menus.cpp); an id
// without a row is drawn as nothing and takes no keys.
struct menu_screen_entry {
    int screen;    // its menu_screen id
    int last_row;  // the clamp bound of the selection; -1: no rows
    void (*draw)(); // draws the whole screen, background first
    void (*key)(uint32_t code); // one press or pointer_drag_code
    // The rows the pointer's hover test walks, null-terminated in row order
    // (last_row + 1 of them); null for a screen without rows.
    const hit_rect* const* (*pointer_rows)();
};

// The table's row of a screen; null for an id the table does not hold
// (-1 included).
const menu_screen_entry* menu_screen_row(int screen);
// Every row of the table, in id order, and how many (tests walk it).
const menu_screen_entry* menu_screen_table(int* count);

// Draws the open screen; nothing at all when none is open.
void draw_menu();
// One press (or pointer_drag_code) to the open screen.
void menu_key(uint32_t code);
// The build stamp every screen shows on the bottom line of the window,
// right-aligned.
extern const char* const menu_build_stamp;
// The background of every screen: the dimmed view and the build stamp.
void draw_menu_background();

// Once a frame, while a screen is open, before its input: with the left
// button held and the pointer moved, code 16 to the open screen (unless the
// lock is up); with it up, no capture pending and the pointer moved since
// the last hover test, the row under the pointer becomes the selection.
void menu_pointer_frame(int cursor_x, int cursor_y, int left_held, int capture_pending);

// The null-terminated row rectangles of a screen in row order; null for a
// screen without rows.
const hit_rect* const* menu_row_list(int screen);
// The last row index of a screen (the clamp bound of the selection); -1
// for screens without rows.
int menu_last_row(int screen);

// Opens a screen with row 0 selected.
void open_menu(int screen);
// Every menu value back to its start (tests).
void reset_menus();

// Input dispatch: every input event of a tic passes one dispatcher in a fixed
// order (quit, control bindings, menus, editor, console, pause, step, rewind
// and skip, the Tab view cycle, the watched-rider keys, screenshots, camera
// number keys). After a tic's events the bound controls are summed into nine
// control values and handed to the watched local rider, or to the camera
// controls when the watched rider is not local. Main thread only.
#pragma once

#include "view/menus.h"

#include <cstdint>

struct frame_loop_state;
struct rider;

// Indices of control_sums.
enum control_index : int {
    control_steer,
    control_throttle,
    control_front_brake,
    control_rear_brake,
    control_shift,
    control_clutch,
    control_dab,
    control_back_up,
    control_lean,
    control_count,
};

struct control_entry {
    int binding; // binding_id
    int control; // control_index
    float sign;
    float value; // a key's 1 held / 0 released, kept between tics
};

constexpr int kControlEntries = 12;
extern control_entry control_table[kControlEntries];
extern float control_sums[control_count];

// The menu state the dispatcher reads and sets (current_menu,
// menu_selection, menu_switch_lock) is the menus'.
constexpr int kMenuNone = menu_none;
constexpr int kMenuMain = menu_main;
constexpr int kMenuConsole = menu_console;

struct dispatch_state {
    int cursor_left_down;
    int sticky_dab_on;   // sit/dab latched ("Sticky Sit/Dab")
    float prev_dab_sum;
    int back_up_armed;   // time trial: Back up released since the last abort
    int screenshot_counter; // next number; 0 until the first of the run
    int track_camera_index; // -1 the free camera
    int menu_seen;          // current_menu when the last event was dispatched
};

extern dispatch_state dispatch;

// Where the summed controls go: the rider's control setters. Tests install
// a recording sink.
struct control_sink {
    void (*steer)(rider* r, float value);
    void (*throttle)(rider* r, float value);
    void (*front_brake)(rider* r, float value);
    void (*rear_brake)(rider* r, float value);
    void (*clutch)(rider* r, float value);
    void (*dab)(rider* r, float value);
    void (*back_up)(rider* r, float value);
    void (*lean)(rider* r, float value);
    void (*shift)(rider* r, int direction);
    float (*clutch_now)(const rider* r);
};

extern control_sink rider_control_sink;
// The rider's own setters.
void reset_control_sink();

// Start of a frame's events: the menu seen so far is the one after the
// frame's pointer step, and the switch lock is lowered.
void dispatch_frame_start();
// One input event (code, pressed) of a tic, in time order.
void dispatch_input_event(frame_loop_state* s, uint32_t code, int pressed);
// After a tic's events: advances a capture, sums the controls, applies them.
void apply_tic_controls(frame_loop_state* s);
// Every entry's key value back to released (the loading screen's status
// updates, so a key held through a track load reads released).
void release_control_keys();
// Start values of everything above (tests; start-up).
void reset_input_dispatch();

// The screenshot key's work: the next number, the frame read back and
// written as "@screenshot%03d.png". 1 when the file was written.
int take_screenshot(int width, int height);
// The number the next screenshot gets, advancing the counter.
int next_screenshot_number();

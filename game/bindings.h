// Control bindings: twenty controls, each bound to one key or button or to
// one analogue axis with a calibrated range; their text form in "@config",
// their resolution against the input devices, and the capture by which the
// controls screen learns a binding from the player pressing a key or moving
// an axis to one end. Main thread only.
#pragma once

#include "view/widgets.h"

#include <cstdint>

struct axis_handle;
struct file_stream;
struct window_input;

struct control_binding {
    const char* label;    // row label, fixed
    const char* key_name; // interned; null while an axis is bound
    uint32_t key_code;    // 0 when the name has no code
    const char* axis_name; // interned; null while a key is bound
    axis_handle* axis;     // the open axis while bound
    float range_low;       // axis reading (full scale +-1) that counts as 0
    float range_high;      // reading that counts as 1
    hit_rect rect;         // the row on the controls screen
};

// The bindings in "@config" order.
enum binding_id : int {
    binding_throttle,
    binding_front_brake,
    binding_rear_brake,
    binding_left,
    binding_right,
    binding_clutch,
    binding_upshift,
    binding_downshift,
    binding_dab,
    binding_back_up,
    binding_lean_forward,
    binding_lean_backward,
    binding_pause,
    binding_step,
    binding_rewind,
    binding_skip,
    binding_prev,
    binding_next,
    binding_console,
    binding_screenshot,
    binding_count,
};

extern control_binding control_bindings[binding_count];
// The "@config" key of each binding ("throttle_key" ...).
extern const char* const kBindingKeys[binding_count];

// The devices bindings are resolved and captured on: the main window's input
// once it is open (tests set their own). Null: keys resolve, axes do not.
extern window_input* binding_input;

// Capture state: the record being learned, or null.
struct watched_axis {
    axis_handle* axis; // null when it would not open
    float rest;        // reading when the capture began
    float farthest;    // reading farthest from rest so far
};

struct capture_state {
    control_binding* binding;
    uint32_t key_code;
    const char* key_name;
    double time; // game clock of the last key press or new axis extreme
    watched_axis* axes;
    const char* const* axis_names;
    int axis_count;
};

extern capture_state capture;

// Writes "key=(k)name" or "key=(low,high)axis"; nothing for a binding with
// neither. 0 when the write failed.
int write_binding(file_stream* stream, const char* key, const control_binding* binding);
// Fills the binding from a stored value. A range whose ends are equal or not
// finite would divide by zero: it is refused with a message and the binding
// keeps what it had. 1 when taken.
int parse_binding(control_binding* binding, const char* value);
// Fills the key code or opens the axis by name.
void resolve_binding(control_binding* binding);
// Start-up: the twelve rider controls, then Pause, Step, Rewind, Skip, Next
// Bike, Previous Bike, Chat and Screenshot.
void resolve_all_bindings();
// Closes every binding's axis (shutdown).
void close_binding_axes();
// Back to the built-in keys, nothing resolved, no capture (tests).
void reset_bindings();

// The controls screen's activation of a row: enter, keypad enter, or a
// click inside the row, starts a capture for the binding.
void watch_axes(control_binding* binding, uint32_t code);
// Every key press while a capture runs: Esc cancels, the first other key
// with a name is recorded.
void capture_key(uint32_t code);
// Once per tic while a capture runs.
void capture_step();

// The binding's value now: an axis reading mapped through its range and
// clamped to 0..1; -1 when no axis is open (keys come from their events).
float binding_axis_value(const control_binding* binding);

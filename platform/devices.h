// Input devices: the record every driver starts its own record with, the
// window's device list, identifiers, axis handles, button names, the poll of
// devices whose buttons are in use, the alias table ("cursor-x" ->
// "cursor.axis[0]") and the list of axis names offered to the control set-up.
// The drivers themselves are in platform/input_drivers.h.
#pragma once
#include <cstdint>

struct window_input;
struct input_device;

// What a driver does for its devices (one static table per driver).
struct input_device_ops {
    int (*open_buttons)(input_device* device);  // non-zero on success
    int (*open_axes)(input_device* device);     // before the first axis handle
    void (*close)(input_device* device);        // the last axis handle closed
    int32_t (*read_axis)(input_device* device, int axis); // may queue buttons
    void (*poll)(input_device* device);         // queue changed buttons
    void (*destroy)(input_device* device);      // release device and record
};

// The common part of every device record; a driver's record starts with it.
struct input_device {
    input_device* next;
    window_input* window;
    const char* name;   // unique within the window; no blanks or dots in ours
    uint32_t id;        // bits 16-30, never 0, unique within the window
    int32_t open_count; // axis handles open on the device
    int polling;        // set once a button was resolved by name: polled
    int button_count;   // buttons 0 .. button_count - 1, at most 65536
    int axis_count;
    const input_device_ops* ops;
};

struct axis_handle {
    input_device* device;
    int axis;
};

// Device button codes: identifier in bits 16-30, button number in bits 0-15.
constexpr uint32_t device_id_mask = 0x7FFF0000u;
constexpr uint32_t device_button_mask = 0x0000FFFFu;

// A hash of the name in bits 16-30, stepped past 0 and past identifiers the
// window's devices already have (wrapping inside bits 16-30). 0 only when
// all 32767 identifiers are taken.
uint32_t device_assign_id(window_input* w, const char* name);
// Links the device at the head of the window's list. Always 1.
int device_add(window_input* w, input_device* device);

// Adds the interned name to the axis names being collected, unless an equal
// one is there. 0 when the array could not grow.
int register_axis_name(window_input* w, const char* name);
// Ends the collection: a terminating null, the array shrunk to its count.
// 0 when memory ran out (the list is then empty).
int finish_axis_names(window_input* w);
// The null-terminated list made at window open (never null once finished).
const char* const* get_axis_names(window_input* w);
void free_axis_names(window_input* w);

// Opens "device.axis[n]" or "device axis n" (after alias resolution); null
// when no device has that name or axis, the device fails to open, or memory
// runs out.
axis_handle* axis_open(window_input* w, const char* name);
int32_t axis_read(axis_handle* handle);
// Closes and frees the handle; the last handle of a device closes it.
void axis_close(axis_handle* handle);

// "device.key[n]" or "device button n": 1 with identifier | n, and the
// device is polled from then on; 0 when no device has that name or button.
int device_button_from_name(window_input* w, const char* name, uint32_t* code);
// The interned "%.1000s button %d" with the device name and the code's
// button number (bits 0-15).
const char* device_button_name(input_device* device, uint32_t code);
// The device whose identifier is the code's bits 16-30, or null.
input_device* device_for_code(window_input* w, uint32_t code);

// Runs poll on every device of the list whose polling flag is set.
void poll_devices(input_device* first);
// Closes the devices that have axes open, destroys every device and empties
// the list (at window close).
void close_devices(window_input* w);

// Process-wide aliases. alias_add refuses (0, logged) a second alias of the
// same name and logs a failed allocation; 1 when added.
int alias_add(const char* name, const char* target);
// The target of the alias with exactly this name, else the name itself.
// One step only: a target that is itself an alias is not resolved again.
const char* alias_resolve(const char* name);
// Forgets every alias. Tests only.
void aliases_clear();

// Input devices: the record every driver starts its own record with, and
// the poll of the devices whose buttons are in use.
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
    int button_count;
    int axis_count;
    const input_device_ops* ops;
};

// Runs poll on every device of the list whose polling flag is set.
void poll_devices(input_device* first);

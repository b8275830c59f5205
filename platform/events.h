// Timed input events: the code scheme, the 256-entry event ring that keeps
// its events in time order, and the getters that pump the window and poll the
// input devices when the ring runs dry. The window record holds one
// `window_input`; the window code fills in how its messages are pumped.
#pragma once
#include <cstdint>
#include <mutex>

struct input_device;

// Code scheme. Codes below 0x100 are typed characters (pressed only); a key
// is key_code_base + its set-1 scan code, with the extended-key bit as bit 8;
// a device button is the device identifier (bits 16-30) | the button number.
constexpr uint32_t key_code_base = 0x1000;
constexpr uint32_t key_code_last = 0x11FF;
constexpr uint32_t mouse_left_code = 0x2000;
constexpr uint32_t mouse_middle_code = 0x2001;
constexpr uint32_t mouse_right_code = 0x2002;
constexpr uint32_t close_code = 0xDEAD;
// Set in a ring slot for a release; never part of a code handed out.
constexpr uint32_t released_bit = 0x80000000u;

struct input_event {
    uint32_t code;
    int pressed;      // 1 pressed, 0 released
    int seconds;      // the clock of platform/clock.h
    int microseconds;
};

constexpr int event_ring_capacity = 256;

// Oldest event at head; slots (head + i) mod 256 for i < count hold the
// events in time order, equal times in arrival order.
struct event_ring {
    uint32_t head;
    uint32_t count;
    uint32_t codes[event_ring_capacity]; // bit 31 set: released
    int32_t seconds[event_ring_capacity];
    int32_t microseconds[event_ring_capacity];
};

// The input part of the window record: the event ring under its mutex, the
// input devices, and the axis names collected while the window opens.
struct window_input {
    // Taken around every push and take. Recursive, so a message handled on
    // the thread that already holds it does not block.
    std::recursive_mutex event_mutex;
    event_ring ring{};

    input_device* devices = nullptr; // newest first (platform/devices.h)
    const char** axis_names = nullptr; // null-terminated once the window is open
    int axis_name_count = 0;
    int axis_name_capacity = 0;

    // Filled by the window code. When threaded, the window's own thread
    // handles its messages and the getters only yield; otherwise the getters
    // call pump_messages, which turns waiting window messages into events.
    int threaded = 0;
    void (*pump_messages)(void* context) = nullptr;
    void* pump_context = nullptr;
    // SDL id of the window whose client area the cursor is measured in; 0
    // measures in whichever window has the mouse.
    uint32_t sdl_window_id = 0;
    // Set while the device roll calls hold SDL's game-controller subsystem.
    int holds_sdl_controllers = 0;
};

// Queues an event; the caller holds the event mutex. A ring that is full
// drops the new event silently. A release of a typed character or of the
// close request is no event and is dropped too.
void event_ring_push(event_ring* ring, uint32_t code, int pressed, int seconds, int microseconds);
// event_ring_push stamped with get_time.
void event_ring_push_now(event_ring* ring, uint32_t code, int pressed);
// The same under the window's event mutex (device drivers, window messages).
void event_ring_push_locked(window_input* w, uint32_t code, int pressed, int seconds, int microseconds);
void event_ring_push_now_locked(window_input* w, uint32_t code, int pressed);

// Takes the oldest event: 1 with its code (bit 31 clear), pressed flag and
// time; 0 when the ring is empty. Any out pointer may be null.
int event_ring_pop(event_ring* ring, uint32_t* code, int* pressed, int* seconds, int* microseconds);
// Takes the oldest event only when it is stamped no later than the given
// time; 0 leaves the ring untouched.
int event_ring_pop_before(event_ring* ring, int seconds, int microseconds, uint32_t* code, int* pressed);

// Pumps the window (or yields when it is threaded), takes one event under
// the event mutex, and when there is none polls the devices and tries again.
// 0 when there is still none.
int get_event_timed(window_input* w, uint32_t* code, int* pressed, int* seconds, int* microseconds);
int get_event(window_input* w, uint32_t* code, int* pressed);
// As get_event_timed, but only an event stamped no later than the given time.
int get_event_before(window_input* w, int seconds, int microseconds, uint32_t* code, int* pressed);

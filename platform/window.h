// The game window: its record, opening and closing (optionally on a thread of
// its own), window messages turned into timed input events, fullscreen and
// windowed switches, the display-mode list and message boxes. The window is
// an SDL window; the GL context that makes it drawable is platform/gl_context.h.
#pragma once
#include "platform/events.h"
#include "platform/gl_context.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct SDL_Window;
struct SDL_Cursor;
struct gl_state;

// One row of the mode list {width, height, bits per pixel}; the list ends
// with a row of zeros.
struct display_mode {
    int width;
    int height;
    int bits_per_pixel;
};

// Open flags (and window_set_mode flags): bits 0-7 colour bits, and this.
constexpr int window_open_fullscreen = 0x200;

// window::flags
enum : uint8_t {
    window_has_gl = 2, // always set for windows of this system
    window_threaded = 4,
    window_fullscreen = 8,
};

// window::hidden bits: while either is set no frame is granted.
enum : int {
    window_minimised = 1,
    window_unmapped = 2,
};

struct window {
    SDL_Window* handle;
    uint32_t sdl_id; // SDL's id of the window; events for other ids are not ours
    frame_info frame; // filled by window_begin_frame
    // Asked at open; afterwards kept by size messages (under surface_mutex).
    int client_width;
    int client_height;
    int colour_bits; // the open flags' low byte
    int fullscreen_width; // the mode chosen by the last switch to fullscreen
    int fullscreen_height;
    const char* title; // points at the copy stored after the record
    pthread_t opener_thread;
    pthread_t window_thread; // the thread that created the window and handles its messages

    // Held by the main thread from window_begin_frame to window_end_frame and
    // taken briefly by the message handler to change busy or the client size.
    // Recursive: a message handled on the main thread inside a frame must not
    // block on its own frame.
    std::recursive_mutex surface_mutex;
    // The event ring with its mutex, the input devices and the axis names.
    window_input input;

    std::atomic<int> closing; // set before the window closes: messages are then ignored
    int busy; // under surface_mutex: moving, sizing, switching mode; frames are refused
    int alt_held; // as of the last key message; only the message handler's thread uses it
    std::atomic<int> hidden; // window_minimised | window_unmapped
    std::atomic<int> lost; // SDL destroyed the window behind our back
    // Written by the thread that handles the window's messages, read by the
    // main thread: atomic.
    std::atomic<uint8_t> flags;
    std::atomic<gl_state*> gl; // null until the context is made
    SDL_Cursor* cursor;

    // The window thread's report to the opener: 0 none yet, 1 the window
    // exists and its messages are being handled, 2 the thread has closed the
    // window (or failed to make it) and ends. abandoned: the opener stopped
    // waiting, so the thread closes and frees everything itself.
    std::mutex report_mutex;
    std::condition_variable report_changed;
    int report;
    int abandoned;
};

// Opens the window titled title with a client area of width x height (0 x 0:
// the desktop's size), windowed or, with window_open_fullscreen in flags, in
// the fullscreen mode nearest that size. Creates an OpenGL-capable SDL window:
// the GL attributes must be set before (window_open_gl does this). Also rolls
// up the input devices. Null after logging why.
window* window_open(const char* title, int width, int height, int flags);

// Closes the window (on its own thread when threaded, waiting for it) and
// frees the record.
void window_destroy(window* w);

// Asks the window to go fullscreen at the mode nearest width x height (flags
// has window_open_fullscreen; 0 x 0 is the desktop mode) or windowed at that
// client size (0 x 0: the desktop's size). The switch happens when the
// window's messages are next handled. Always 1.
int window_set_mode(window* w, int width, int height, int flags);

// Handles every waiting window message on the calling thread, turning input
// into events in the ring. The event getters call this for an unthreaded
// window; a threaded window's own thread does it.
void window_handle_messages(window* w);

// The mode list, built on the first call and kept for the run: the desktop
// mode first (when its depth is usable), then every other size and depth the
// display reports, each once. Null only when memory for the list ran out;
// with no display the list is just the ending row.
const display_mode* get_display_modes();

// Formats at most 1023 characters and shows them in a modal box with an OK
// button and no owner window; on standard error when no box can be shown.
// Returns message_box_ok.
constexpr int message_box_ok = 1;
int message_box_printf(const char* caption, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Tests stand a recorder in for the box (null restores the box). The hook
// returns what message_box_printf returns.
using message_box_fn = int (*)(const char* caption, const char* text);
void message_box_set_hook(message_box_fn hook);

// Once per process, before the first mode list, mode switch or window. X11
// does not scale a program's windows behind its back, so this only logs that.
void disable_display_scaling();

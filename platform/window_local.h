// What the window's source files share, and what their tests reach into.
// Not for use outside the window and GL context code.
#pragma once
#include "platform/window.h"

#include <cstdint>

union SDL_Event;

// Private window messages, carried as SDL user events of one registered type
// (code = message, data1 = the parameter).
enum : int {
    window_msg_close = 0x8001,      // end the message loop
    window_msg_fullscreen = 0x8006, // parameter: width << 16 | height
    window_msg_windowed = 0x8007,   // the same; 0 x 0 means the desktop's size
    // A move or size loop begins or ends. X11 window managers move and size
    // windows without a modal loop in the program, so SDL never reports one;
    // a platform layer that sees one marks the window busy with these.
    window_msg_size_move_begin = 0x0231,
    window_msg_size_move_end = 0x0232,
};

// Starts SDL's video layer once for the process and registers the private
// message type. 0 when there is no display (the reason is logged once).
int video_init();

// The SDL event type of the private messages (after video_init).
uint32_t window_message_type();

// Pushes a private message to the window. 0 when SDL's queue refused it.
int post_window_message(window* w, int message, int parameter);

// The window procedure: one SDL event, handled for window w.
void handle_window_event(window* w, const SDL_Event& event);

// Our clock's time of an SDL event stamped with SDL_GetTicks's low 32 bits:
// the event's age is measured on SDL's clock and taken off our clock's now.
void sdl_event_time(uint32_t timestamp, int* seconds, int* microseconds);

// Sets or clears the busy flag under the surface mutex.
void set_busy(window* w, int busy);

// Fullscreen at the mode nearest width x height (the fullscreen flag is clear
// during the switch); windowed at width x height (0 x 0: the desktop).
void go_fullscreen(window* w, int width, int height);
void go_windowed(window* w, int width, int height);

// Raises the window and gives it the input focus.
void bring_to_front(window* w);

// What the display reports, before filtering: a mode with its refresh rate.
struct reported_mode {
    int width;
    int height;
    int bits_per_pixel;
    int refresh_hz;
};

// Builds the filtered list into out, which has room for count + 2 rows: the
// desktop ("registry") mode first when it is non-null and its depth is 15,
// 16, 24 or 32, then every reported mode of those depths whose width, height
// and depth are not listed yet, then the ending row. Logs each mode as found
// or ignored. Returns the number of rows before the ending row.
int make_mode_list(const reported_mode* registry, const reported_mode* modes, int count, display_mode* out);

// The fullscreen size for a wanted w x h: 0 x 0 means the desktop size;
// otherwise the listed mode with width >= w and height >= h and the least
// width + height (earlier rows win ties), or the desktop size when none fits.
// registry_w x registry_h is the desktop size (640 x 480 when it could not be
// read, registry_ok 0). Returns 1 when the result is to be reached by
// returning the display to its desktop mode rather than by setting a mode.
int choose_fullscreen_size(const display_mode* list, int registry_ok, int registry_w, int registry_h, int w, int h,
                           int* out_w, int* out_h);

// The desktop mode's size: 1, or 0 with 640 x 480 when it cannot be read.
int registry_size(int* w, int* h);

// For tests of the window thread. The start hook runs first thing on the
// window thread (a test may end the thread there); the report timeout is how
// long the opener waits for the thread's first report (10 s unless set);
// window_threads_running counts window threads that have not ended yet.
using window_thread_hook = void (*)(window* w);
void window_set_thread_start_hook(window_thread_hook hook);
void window_set_report_timeout_ms(int ms);
int window_threads_running();
// Makes the next window_open read the option "threaded" (and log it) again.
void window_forget_threaded_option();

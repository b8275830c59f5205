// The loading status line and the busy indicator. Long work (start-up, track
// loading, shutdown) runs on the main thread with no frame loop, so it keeps
// the window alive itself: each step redraws the title screen with a caption
// naming it, a row of dots shows progress within a step, and the time each
// step took is kept so track loading can name its slowest step. Work without
// steps (listing the files, scanning the tracks) shows the busy indicator, a
// row of 32 small squares that encode a counter. Drawing goes through the
// terrain hooks (begin_status_frame, draw_loading_screen, end_status_frame).
// Main thread only.
#pragma once
#include <cstdint>

constexpr int kStatusTextRoom = 80; // 79 characters and the terminator

struct loading_status_record {
    char text[kStatusTextRoom];         // the step being shown
    double last_update;                 // wall-clock seconds of the last shown step
    double slowest_seconds;             // longest step so far
    char slowest_text[kStatusTextRoom]; // and its text
    int dots;                           // dots shown next, 0 to 3
    double last_dots;                   // wall-clock seconds of the last dots update
    int dots_shown;                     // 0 before the first dots update
};

struct busy_indicator_record {
    uint32_t counter;  // calls so far; its bits are the squares
    double last_draw;  // wall-clock seconds of the last redraw
    int redrawn;       // 0 before the first redraw
    double first_draw; // wall-clock seconds of the first indicator drawn: it fades in from there
    int started;       // 0 before the first indicator drawn
};

extern loading_status_record loading_status;
extern busy_indicator_record busy_state;

// Throws away queued input and held controls, then draws the title screen
// with the text as its caption. When the window cannot be drawn now, nothing
// else happens; otherwise the step that just ended is timed against the
// slowest one and the text (cut to 79 characters) becomes the current step.
void set_loading_status(const char* text);
// set_loading_status, then logs the text and a line end unless it is empty.
void show_status(const char* text);
// show_status, and the dots start again from none.
void loading_status_reset(const char* text);
// At most every 1/8 s: shows the text (up to 64 characters) and 0 to 3 dots,
// one more each time, back to none after three.
void loading_progress_dots(const char* text);
// Shows and logs "text...done" (up to 64 characters of the text).
void loading_done(const char* text);
// Forgets the slowest step (track loading does so after its first step).
void loading_status_clear_slowest();

// Counts a call and throws away queued input; at most every 1/16 s draws the
// indicator for the count.
void busy_indicator();
// Draws one indicator frame for the value with the unlit program over a
// view of the given half extents at distance 1.
void draw_busy_indicator(uint32_t value, float half_width, float half_height);

// Back to the start-of-run state. Tests only.
void loading_status_forget();

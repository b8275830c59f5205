// The message log: every line the player is told during play goes to the log
// file and into a ring of the last 1000 lines, of which the in-race overlay
// shows the newest few for a while and the console the whole history. Also
// the on/off toggles that announce themselves and the stutter report.
// Main thread only.
#pragma once

constexpr int kMessageRingLines = 1000;
constexpr int kMessageLineRoom = 256; // 255 characters and the terminator

struct message_log_record {
    char lines[kMessageRingLines][kMessageLineRoom];
    int message_head;          // ring line written next; the newest is the one before
    int message_shown;         // newest lines the overlay shows now
    double message_show_until; // game-clock time at which the next shown line goes
};

extern message_log_record message_log;

// Settings read here.
extern int message_lines;        // lines the overlay shows at most ("message_lines", default 5)
extern int hide_spam;            // lines containing "[SPAM]" are dropped (default 1)
extern double stutter_threshold; // seconds; 0 turns the stutter reports off

// Empties every ring line and sets head, shown count and show-until time to 0
// (start-up).
void clear_message_log();

// Tells the player one line: logged whole (with a colour reset after it when
// it holds an ESC), stored as its first 255 characters, shown for 2 s on the
// game clock. Dropped entirely while hide_spam is set and it contains
// "[SPAM]".
void show_message(const char* text);

// show_message of a printf-formatted text.
void show_messagef(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Once per frame with the game clock: after the show time runs out, the
// oldest shown line goes and the next follows 5 s later.
void age_messages(double now);

// The line shown age places before the newest (0 is the newest); an empty
// text past the ring.
const char* message_line(int age);

// How many of the newest lines to draw now: message_shown, kept within
// message_lines and the ring, 0 when message_lines is below 1.
int message_lines_to_show();

// Flips the int flag and shows "label ON" or "label OFF" (at most 60
// characters of the label) with the new state.
void toggle_setting(const char* label, int* flag);

// Probes the wall clock at the end of a named stretch of work and shows
// "Stutter in name - seconds" when more than stutter_threshold passed since
// the previous probe of any name. The first probe only sets the mark.
void check_stutter(const char* name);

// Forgets the stutter mark. Tests only.
void reset_stutter_probe();

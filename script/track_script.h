// The track script host: loads a track's "nofrills.js" or "frills.js" with
// the built-in prelude into a fresh script context, puts the 61 natives on
// the global object `tq`, calls the script's frame, tic and message
// handlers, and frees the script with its pose sequences when the track
// goes. Script errors never stop the game: load-time errors are shown as
// "javascript error: ..." message lines, handler errors stay in the
// context's error text (the first of each loaded script is also logged).
//
// Main thread only.
#pragma once

struct script_context;

extern script_context* track_script; // null when no script is loaded
extern int script_loading;           // 1 while the prelude and the script run their load-time code
extern int script_may_broadcast;     // 1 when the script came from "nofrills.js"

// Loads the script at path ("@" + track folder + "/nofrills.js" or
// "/frills.js"; the leaf decides script_may_broadcast). 1 when a context was
// made, 0 when the file could not be read or no context could be made (no
// message either way).
int load_track_script(const char* path);
// Frees the pose sequences and the context; nothing when none is loaded.
void unload_track_script();

// The handlers, each with the race clock less the history delay (never
// below 0) as a decimal text: "tq.frame_handler_" once per drawn frame,
// "tq.tic_handler_" once per race tic (given that tic), and
// "tq.script_message_handler_" for each script message (from the server or
// a demo).
void call_frame_handler();
void call_tic_handler(int tic);
void call_script_message_handler(const char* text);

// Puts the host into the race services: the tic handler, loading and
// unloading the script, freeing the script sounds.
void install_track_script_host();

// Shows "javascript error: %.900s" when the context's error text is not empty.
void report_script_error(script_context* context);

// The 61 natives on the named global object (the global object itself for
// an empty name). Returns 1.
int register_natives_on(script_context* context, const char* object_name);

// The prelude evaluated before every track script.
extern const char* const script_prelude;

// The console's commands and chat: a typed line that starts with "/" or "\"
// is a command for the game (display toggles, set-up and camera-key files,
// the position log, frame-time diagnostics, track utilities); any other
// line is chat for the server. Every answer goes to the message log. Also
// the position log's steering (who appends, how far apart). Main thread
// only.
#pragma once

// Takes one typed line: 1 when it was taken (the console then empties its
// input), 0 when it was refused or matched no command (it stays for
// editing).
int handle_console_line(const char* line);

struct console_state_record {
    double last_chat_time;   // game clock of the last accepted chat line
    int suspension_graph_on; // "togglegraph"
    int log_flags;           // bit 0: the riders' tyres append to the position log
    float log_spacing;       // least distance between logged points
    // The five exhaust-pipe values "pipe" last worked out (three floats, two
    // ints), for the engine voice of the watched rider.
    float pipe_bands[3];
    int pipe_counts[2];
};

extern console_state_record console_state;

// The bike class of the watched slot's rider ("125", "250f", ...); null when
// the slot holds no rider. Default: the race's rider; tests install their own.
extern const char* (*console_watched_bike_class)();

// Start values (start-up, tests).
void reset_console_state();

// Distance to the newest point of the position log; 1000000 when empty.
float distance_to_last_log_point(float x, float y, float z);
// Appends a point (the label cut to 1023 characters); silently nothing when
// the log cannot grow.
void add_log_point(float x, float y, float z, const char* label);
// 1 while the "log" command's bit 0 is set and the position lies farther
// than the spacing from the newest point: the riders' wheels then add a
// point there (add_log_point_at).
int log_wants_point(const float position[3]);
void add_log_point_at(const float position[3], const char* label);
// Both: a point at the position when log_wants_point says so.
void log_rider_position(const float position[3], const char* label);

// The track info file of the loaded track: "@" + folder + ".trackinfo".
// 0 when no track is loaded or the file cannot be made.
int save_track_info();

// The game record: the main program's run-wide state that the libraries
// below do not read. It grows with the race session, the network client and
// the menus; for now it holds the clock of the frame loop, the line-up and
// the targets of the command line whose owners come later. The demo to play
// and the demo backups live with the demos (replay/demo_play.h,
// replay/demo_record.h).
#pragma once

constexpr int kRiderSlots = 160;
constexpr int kServerHistoryEntries = 16;
constexpr int kServerNameRoom = 128; // 127 characters and the terminator

struct game_record {
    // The game clock in seconds: advanced by every frame's step, also while
    // paused. Message ageing, resends and set-up reports read it.
    double sim_clock = 0.0;

    // The drawing area of the last frame in pixels (the window size until
    // the first frame).
    int window_width = 640;
    int window_height = 480;
    // Folder of the loaded track; null while none is (the title screen shows).
    const char* track_folder = nullptr;
    // Index into the track catalogue of the Track choice.
    int track_choice = 0;
    // Folder of the track the New Race menu shows first ("track" of
    // "@config"); interned.
    const char* default_track_name = "rabbithill";

    // The New Race line-up: per starting gate 0 empty, 1 the player, 2 a
    // computer rider, 3 and 4 a computer rider on a "125" or a "250".
    int lineup[kRiderSlots] = {};
    // Places by which each New Race start rotates the line-up (--rotate-lineup).
    int rotate_lineup_count = 0;

    int accurate_skip = 0;     // demo skipping runs every tic (--accurate-skip)
    int print_orientation = 0; // first-person view prints its camera (--print-orientation)

    // In-race read-outs; all but the render statistics are kept in "@config".
    int draw_fps = 0;
    int draw_time = 0;
    int draw_ping = 1;
    int draw_speed = 0;
    int draw_render_stats = 0;

    // Console settings kept in "@config".
    int spy = 0;                          // camera views follow any rider ("togglespy")
    int billboard_optimize_lookahead = 8; // billboard optimisation window ("bbopt")
    float map_scale = 1.0f;               // HUD track map, 0.125 to 8 ("mapscale")

    // Erosion rate times 1024 that every track load starts with (--erode).
    int initial_erosion_rate = 0;

    // Texts of the command line, pointing into the program's arguments; null
    // when not given. The server to join, its password and the network test
    // aids belong to the network client (net/net_client.h).
    const char* start_track = nullptr;     // track folder loaded at start-up (--track)

    // The Multiplayer screen's Server text and the servers used lately,
    // newest first; stored in "@config".
    char server_text[kServerNameRoom] = {};
    char server_history[kServerHistoryEntries][kServerNameRoom] = {};
    int server_history_cursor = -1; // browse position, -1 when not browsing
};

extern game_record game;

// Puts the Server text at the head of the server history, unless it is empty
// or already the newest entry; the oldest entry drops off.
void push_server_history();

// Empties the sixteen history entries (start-up, before "@config").
void clear_server_history();

// Rotates the line-up by n places: entry i moves to (i + n) modulo 160, so 1
// moves entry 159 to entry 0 and -1 moves entry 0 to entry 159.
void rotate_gate_picks(int n);

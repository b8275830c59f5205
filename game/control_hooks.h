// What the controls (bindings, set-ups, input dispatch) ask of the race, the
// menus, the editor, demo playback, the cameras and the network client. Those
// arrive with their own modules and install their functions here; until then
// each entry has a harmless default (no race, no menu action, offline).
// Tests install recording functions.
#pragma once

#include <cstdint>

struct rider;

struct control_hooks_record {
    // The rider of a slot, or null when the slot holds none.
    rider* (*slot_rider)(int slot);
    // slot_status of a slot: 0 a local human, other values as the race
    // session has them; 1 (empty) by default.
    int (*slot_status)(int slot);
    // Slots of the running order, leader first; returns the count.
    int (*running_order)(int* slots, int capacity);
    // 1 while connected to a race server, and its race state (160 in a
    // warm-up).
    int (*online)();
    int (*server_race_state)();
    // A chat line to the server (reliable record).
    void (*send_chat)(const char* text);
    // 1 while a time trial runs; its restart (one more gate back).
    int (*time_trial)();
    void (*restart_rider)();
    // The menus: one key to the open screen.
    void (*menu_key)(uint32_t code);
    // The editor: a key event (non-zero when used up), and leaving it.
    int (*editor_key)(uint32_t code, int pressed);
    void (*leave_editor)();
    // One race tic at once (the Step key while paused).
    void (*simulate_tick)();
    // Demo rewind and skip by whole seconds.
    void (*advance_to_time)(int seconds);
    // Number of trackside cameras of the loaded track.
    int (*track_camera_count)();
    // The camera controls of views 3 (orbit) and 4 (track cameras) with the
    // tic's nine control sums.
    void (*orbit_controls)(const float* sums);
    void (*track_camera_controls)(const float* sums);
    // The "Bike Graphics" variants of the current bike, listed again.
    void (*rebuild_bike_variants)();
    // The watched rider chosen again after a menu change (the frame loop's).
    void (*refresh_watched_rider)();
    // Reads back the drawing area, RGB rows from the bottom; 0 when it could
    // not (the buffer is the caller's, width * height * 3 bytes).
    int (*read_frame)(uint8_t* pixels, int width, int height);
};

extern control_hooks_record control_hooks;

// Puts every entry back to its default.
void reset_control_hooks();

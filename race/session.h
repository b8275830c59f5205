// The race session: the state of the race that runs on the loaded track (the
// race length, the gate drop, the false-start rule's memory, the watched
// slot, the loaded terrain) and the services of neighbours that arrive later
// (demos, the track script, the network client, engine sounds, the running
// order, the auto pilot, the collision tests). Each service is one entry of
// `race_hooks` with a harmless default: no demo, no script, offline, silent,
// the running order unchanged; the auto pilot and the contact tests are the
// riders' own functions, which tests may replace. The modules that provide
// the others install their functions.
//
// Times are tics of 1/128 s (`current_tic`, riders/rider.h). Main thread only.
#pragma once
#include "riders/rider.h"
#include "terrain/terrain.h"

struct sphere_set;

constexpr int kLineupSlots = rider_slot_count;
constexpr int kNoOwnSlot = rider_slot_count;    // own_slot when not online
constexpr int kWarmupRaceState = 160;           // server_race_state during a warm-up
constexpr int kStartBoardTic = 640;             // 5 s
constexpr int kPracticeStartTic = 38400;        // 300 s
constexpr int kFalseStartHoldTics = 1920;       // 15 s
constexpr int kRiderNameRoom = 64;

struct race_session {
    int flagger_start_tic;   // the start flag-man's walk begins (640)
    int history_delay_tics;  // 127 in an online warm-up, else 0
    int finish_tics;         // time limit in tics, 0 for a race by laps
    int finish_laps;
    int halfway_lap;
    int final_lap;
    int results_final;       // 1 once the results are written
    int erosion_rate;        // times 1024; 0 or less: no erosion
    int time_trial;          // 1 in a practice ride (no line-up)
    int practice_ride;
    int false_start_hold_tics;
    float false_start_origin[3];
    int false_start_marked;
    int watched_slot;
    // Timing indices before the end of the first normal lap that a time-trial
    // restart places the player: 2 for track loading's own restart, 3 after
    // it; each back-up abort adds 1 and the throttle sets it back to 2.
    int restart_gates_back;
    char rider_names[rider_slot_count][kRiderNameRoom];
    // Laps completed by each slot's rider at the end of the previous tic,
    // for the lap lines of the log.
    int laps_seen[rider_slot_count];
};

extern race_session session;

// The network client's share that the race reads; offline until it exists.
extern int server_socket;      // -1 offline
extern int own_slot;           // kNoOwnSlot when none
extern int server_race_state;  // kWarmupRaceState in a warm-up

inline bool race_online()
{
    return server_socket != -1;
}
inline bool race_warmup()
{
    return race_online() && server_race_state == kWarmupRaceState;
}

// The loaded track's ground (track.ground and the riders' ground point at
// it while a track is loaded).
extern terrain race_terrain;

// Set by tests, tools and benchmarks: track loading reads the terrain
// without its GL objects.
extern int race_headless;

// A rider's identity as track loading creates it.
struct rider_identity {
    const char* bike;    // stock bike model name
    const char* number;  // number text
    const char* name;    // rider name, may be null
    const char* body_skin;
    const char* head_skin;
    const char* bike_skin;
    const char* wheel_skin;
};

struct race_hooks {
    // The player's configured appearance (code 1 offline).
    void (*player_identity)(rider_identity* out);
    // A remote rider's identity recorded by the network client (code 5 and
    // code 1 online); 0 when none is known.
    int (*remote_identity)(int slot, rider_identity* out);
    // The replayed demo: opened for playback (non-zero when its header and
    // rider block parsed), its track folder, the next demo rider's identity
    // (0 when none remain; the demo's table records the slot), closing it.
    int (*open_demo_playback)();
    const char* (*demo_track_folder)();
    int (*next_demo_rider)(int slot, rider_identity* out);
    void (*close_demo_playback)();
    // Demo recording.
    void (*start_demo_recording)();
    void (*finish_demo)();
    void (*stop_demo)();
    void (*record_demo_states)(int start);
    void (*read_demo_chunks)();
    // The state history: clear every slot's entries, pose a history rider.
    void (*reset_state_history)();
    void (*pose_from_history)(int slot);
    // The tics of the two history entries around a tic; 0 when the slot's
    // history holds none.
    int (*history_bracket_tics)(int slot, int tic, int* older_tic, int* newer_tic);
    // The network client's slot tables.
    void (*reset_slot_tables)();
    // The track script: its tic handler (with the delayed tic), loading and
    // unloading it, and the script sounds freed with it.
    void (*script_tic)(int tic);
    void (*load_track_script)(const char* path);
    void (*unload_track_script)();
    void (*free_script_sounds)();
    // Engine voices of the slots.
    void (*load_engine_sound)(int slot, rider* r, const char* bike_skin);
    void (*free_engine_sound)(int slot);
    // Running order, results and series.
    void (*update_running_order)();
    void (*update_series_standings)();
    int (*rider_off_course)(rider* r);
    // The roost particle pool: give each particle its billboard (the first
    // of 2000 consecutive ones), put every particle on the free list, move
    // them one tic.
    void (*attach_roost_billboards)(int first_billboard);
    void (*reset_roost_particles)();
    void (*update_roost_particles)();
    // The auto pilot of computer riders.
    void (*autopilot_set_personality)(rider* r, const char* name);
    void (*autopilot_drive)(rider* r);
    // The contact tests the collision pass schedules: ground, a fixed
    // object's shape, another rider (mode 0 offline, 1 online), the wheels'
    // probe and roost.
    int (*collide_terrain)(rider* r);
    int (*collide_object)(rider* r, sphere_set* shape, const float position[3], const float rotation[9]);
    int (*collide_rider)(rider* a, rider* b, int mode);
    void (*update_wheel_contacts)(rider* r);
    // The set-up into the watched own rider, and the editor at track load.
    void (*apply_bike_setup)(rider* r);
    void (*editor_init)();
    void (*editor_free)();
    // The end of a track load: every set-up value counts as reported, so
    // the change report names only what the player changes from here on.
    void (*mark_setup_reported)();
};

extern race_hooks race_services;

// Puts every service back to its default.
void reset_race_hooks();

// Installs the entries of a table that are not null.
void install_race_hooks(const race_hooks* hooks);

// The session back to its start-of-run state (tests).
void race_session_reset();

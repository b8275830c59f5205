// Track loading: the one road by which a track and a race come into being.
// `load_track` ends the previous race, loads the chosen track folder when it
// differs from the loaded one (or a reload is forced), digests the track's
// files, places the riders of the line-up, loads the racing lines and the
// track script and leaves the world at tic 0 of the new race. `free_track`
// releases what the loaded track owns. Each step shows on the loading
// status line and in the log.
#pragma once
#include <cstdint>

struct track_load_state {
    int loaded;                  // a track is loaded (folder below)
    char folder[256];            // catalogue folder of the loaded track
    const char* long_name;       // the catalogue's shown name, or the folder
    int selected_track;          // catalogue index the next offline load takes
    int configured_erosion_rate; // times 1024, offline races start with it
    int force_reload;            // "forcereload": the next load reads every file again
    uint8_t track_digest[20];    // RIPEMD-160 over the track's files
    int track_map_texture;       // "map.png", 0 when it does not load
    // What the files hold: statues and billboards beyond these counts were
    // made by the track script, and a restart on the same folder drops them
    // before the script runs again.
    int file_statue_count;
    int file_billboard_count;
    int roost_billboard_first;   // the first of the 2000 roost billboards
    int loads;                   // full loads of a track folder so far
};

extern track_load_state track_state;

constexpr int kRoostBillboards = 2000;

// Starts a race (see the file comment). lineup: 160 codes, or null for a
// practice ride; online starts come with the network client's lineup. A
// terrain that does not load leaves no track (track_state.loaded 0).
void load_track(const int* lineup, int play_demo, int record_demo, int time_limit_tics, int laps, int skill);

// Releases everything the loaded track owns: the racing-line tables, the
// statue bins, the statues with their shapes and poses, the billboards, the
// flag posts, the cameras and the terrain.
void free_track();

// Frees every slot's rider and engine sound and empties the running order.
void free_race_riders();

// The catalogue folder a server or a demo named, or null after a message
// when it is not a folder of the track catalogue (absolute paths, ".." and
// names the catalogue does not hold are refused).
const char* catalogue_folder(const char* named);

// Puts the own rider (slot 0) at the timing gate session.restart_gates_back
// entries before the end of the first normal lap, facing the way riders pass
// it, with its timing and the last-lap readout reset; ends playback and frees
// slots 1..159.
void restart_rider();

// Seeds track loading's random generator from the clock (negative) or with
// the given value at every load (tests and benchmarks).
void set_track_load_seed(int64_t seed);

// The gate statue indices checked against the statue array: one that names
// no statue becomes -1 (no gate statue) after a message. Returns how many
// were cleared.
int check_gate_statues();

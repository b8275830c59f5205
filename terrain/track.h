// The track part of the game record: what the track folder's object and
// timing files put in place besides the ground. Timing gates and the lap
// gate sequences, the starting gates, the racing-line tables they size, the
// statues and billboards standing on the ground, the flag men and the
// trackside cameras. Track loading fills it, the editor and the track script
// change it, the riders are timed by it and the game view draws it.
//
// Names kept here (model, texture and shape names of objects) are interned
// texts: they live for the whole run and nobody frees them.
#pragma once
#include "core/dyn_array.h"

#include <cstdint>

struct terrain;
struct sphere_set; // riders/sphere_set.h; the terrain only holds and frees them
struct model;      // the model cache's record; the terrain only holds it

constexpr int max_timing_gates = 256;
// The first-lap and the normal-lap sequences share one list of this room.
constexpr int lap_gate_list_room = 257;
// Numbers a sequence may give in a file.
constexpr int max_lap_sequence = 256;
constexpr int max_starting_gates = 160;
constexpr int lines_per_section = 45;
// A lap entry of this or more names gate (entry - flagged_gate): timed like
// any gate, but it begins no racing-line section.
constexpr int flagged_gate = 100000;

struct timing_gate {
    float position[3];  // feet
    float direction[3]; // the way riders pass it, not normalised
    float width;        // a pass counts within this distance of the position
    int rider_down;     // set by the game view on the next gate of a fallen rider
};

// One point of a racing line: the same five floats in memory and in the
// lines files.
struct line_point {
    float x, y, z;
    float speed; // ft/s; negative while neither wheel touched the ground
    float lean;  // radians, 0 upright
};

// One candidate path through one section of a lap, with the statistics of
// the auto pilot's runs on it. Empty when point_count is 0.
struct racing_line {
    line_point* points; // owned
    int point_count;
    int section_tics;
    int pair_tics;
    int runs_completed;
    int best_section_tics;
    int best_pair_tics;
    int sum_section_tics;
    int sum_pair_tics;
    int runs_failed;
    int last_picked_tic;
    int line_id;
};

// Sets a slot to the empty state: no points, times 1000000, counts 0.
void racing_line_reset(racing_line* line);

// A placed track object: a model with an optional collision shape and up to
// three textures.
struct statue {
    struct model* model;     // from the model cache, null when none
    struct sphere_set* shape; // owned instance, null when none
    int texture;             // GL ids, 0 when none
    int normal_texture;      // the companion "_norm" map
    int specular_texture;    // the companion "_spec" map
    float position[3];       // y = ground height + height
    float height;            // of the base above the ground
    float angle;             // heading; >= 3.25 upright facing the camera, <= -2 pi level
    float orientation[9];    // row by row
    float face_radius;       // 2^angle when angle >= 3.25, else 0
    int contact_tic;         // last rider contact
    int bone_count;          // bones posed by the track script
    float* bone_centres;     // owned, 3 floats a bone
    float* bone_rest;        // owned, 3 floats a bone
    float* bone_rotations;   // owned, 9 floats a bone
    const char* model_name;  // as given, interned; null when none
    const char* texture_name;
    const char* shape_name;
};

// A camera-facing textured quad standing on a base point.
struct billboard {
    float position[3];       // base point; y = ground height + height at creation
    float size;              // height of the quad, feet
    float height;            // of the base above the ground, as given
    float aspect;            // width = size x aspect
    int depth_key;           // the game view's depth sort
    int texture;             // 0: not drawn
    uint8_t tint[4];         // r, g, b, a; alpha 0: not drawn
    const char* texture_name; // as given (without a colour prefix), interned; null when none
};

constexpr int start_flagger_frames = 5;
constexpr int lap_flagger_frames = 4;

// The two flag men of the track. The names and sizes are kept as the file
// gave them, so the file can be written back.
struct flagger_record {
    int start_billboard;                 // -1 when absent
    int start_frames[start_flagger_frames];
    float start_point[3];                // x, height above ground, z
    float end_point[3];
    float start_size, start_aspect;
    float walk_time;                     // seconds
    const char* start_names[start_flagger_frames];
    int lap_billboard;                   // -1 when absent
    int lap_frames[lap_flagger_frames];
    float lap_point[3];
    float lap_size, lap_aspect;
    const char* lap_names[lap_flagger_frames];
};

// A flag post: a billboard that shows its alert frame while a rider is down
// before one of its gates.
struct flagger_post {
    int billboard;
    int normal_frame;
    int alert_frame;
    int gates[4]; // timing gate numbers, -1 none
    const char* names[2];
};

struct track_camera {
    float position[3]; // y = ground height + height
    float view[4];     // the track-camera view's own state, 0 at load
    float fov;         // degrees
    float autofovsize;
    float height;      // as the file gave it
};

struct track_record {
    terrain* ground;    // the loaded terrain objects stand on; null before a track
    char folder[256];   // the track folder ("tracks/ridgeback"), "" before a track

    timing_gate timing_gates[max_timing_gates];
    int timing_gate_count;
    int lap_gate_list[lap_gate_list_room];
    racing_line* racing_line_table; // sections x 45, null without timing
    int* line_chain_table;          // 3 rows of one int per section, null without timing
    int line_id_counter;
    int first_lap_length;
    int normal_lap_length;
    int first_lap_sections;
    int normal_lap_sections;

    float starting_gate_x[max_starting_gates];
    float starting_gate_y[max_starting_gates];
    float starting_gate_z[max_starting_gates];
    float starting_gate_heading[max_starting_gates]; // radians, -pi..pi
    float gate_raise[max_starting_gates];            // 1 while the gate is up
    float gate_fall_speed[max_starting_gates];
    // 1 while a rider has leaned on the gate without a break since before
    // it dropped: that touch does not hold the gate up (race tic).
    unsigned char gate_leaned_on[max_starting_gates];
    int gate_statue[max_starting_gates];             // index into statues, -1 none
    int starting_gate_count;

    dyn_array statues;                // statue
    dyn_array billboards;             // billboard
    dyn_array billboard_sort_indices; // int, two per billboard
    int first_file_statue;
    int first_file_billboard;

    flagger_record flaggers;
    dyn_array flagger_posts; // flagger_post

    dyn_array cameras;       // track_camera
    int gate_camera_table[max_timing_gates]; // camera to cut to at a gate, -1 none
};

extern track_record track;

inline statue* track_statue(int i)
{
    return static_cast<statue*>(dyn_array_at(&track.statues, i));
}
inline billboard* track_billboard(int i)
{
    return static_cast<billboard*>(dyn_array_at(&track.billboards, i));
}
inline flagger_post* track_flagger_post(int i)
{
    return static_cast<flagger_post*>(dyn_array_at(&track.flagger_posts, i));
}
inline track_camera* track_camera_at(int i)
{
    return static_cast<track_camera*>(dyn_array_at(&track.cameras, i));
}

// Creates the empty object arrays (statues, billboards, sort indices, flag
// posts, cameras) with room for 16 each and resets the flaggers. Frees what
// the record held first.
void track_objects_create();

// The track reset's share: frees every statue's shape and pose arrays, the
// object arrays and the racing-line tables, and leaves the record without
// objects, gates or timing. The ground pointer and the folder stay.
void track_objects_free();

// Frees the racing-line points and both tables and clears the timing counts.
void track_free_timing();

// "@" + the track folder + "/" + leaf, for the readers and writers of the
// loaded track. False when it does not fit.
bool track_file_path(const char* leaf, char* out, int capacity);

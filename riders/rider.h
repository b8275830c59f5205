// The rider record and the 160 rider slots: one bike with its rider as seven
// bodies and six joints in the physics world, with its control inputs,
// set-up, parts, skins and the state that the rider step, the contacts,
// timing and the auto pilot keep. Also the slot table with each slot's kind,
// the simulation's tic counter, the slot life cycle (clear, create, free)
// and the constant-time accessors the race code, view, scripts and sound
// read a rider through.
//
// Units: feet, seconds, slugs, radians; the engine in radians per second.
// Main thread only.
#pragma once
#include "riders/bike_table.h"
#include "riders/contact.h"

#include "core/dyn_array.h"
#include "terrain/ruts.h"

#include <ode/ode.h>

#include <cstdint>

struct model;
struct sphere_set;

constexpr int rider_slot_count = 160;
constexpr int rider_body_count = 7;
constexpr int rider_joint_count = 6;
constexpr int rider_number_capacity = 8;    // 7 characters and the NUL
constexpr int number_plate_side = 128;       // texels

// The bodies of a rider, in this order.
enum rider_body : int {
    body_frame = 0,
    body_front_wheel,
    body_rear_wheel,
    body_upper_fork,
    body_lower_fork,
    body_swingarm,
    body_torso,
};

// The joints of a rider, in this order (body 1 first).
enum rider_joint : int {
    joint_front_axle = 0,   // hinge, lower fork to front wheel
    joint_rear_axle,        // hinge, swingarm to rear wheel
    joint_steering,         // hinge, upper fork to frame
    joint_fork_slider,      // slider, upper to lower fork
    joint_swingarm_pivot,   // hinge, swingarm to frame
    joint_torso,            // hinge-2, torso to frame
};

// What a slot holds (the game record's slot_status).
enum slot_kind : int {
    slot_local_human = 0,
    slot_from_history = 1, // remote, replayed, and empty slots
    slot_autopilot = 2,
};

// Part bits, wherever a rider's parts are reported.
constexpr int part_bit_frame = 1;
constexpr int part_bit_front_wheel = 2;
constexpr int part_bit_rear_wheel = 4;
constexpr int part_bit_upper_fork = 8;
constexpr int part_bit_lower_fork = 16;
constexpr int part_bit_swingarm = 32;
constexpr int part_bit_rider = 64;

// Riding-aid bits of rider::aids.
constexpr int aid_air_steering = 1 << 0;
constexpr int aid_stop_wheelies_shift = 1; // two bits, mode 0..3
constexpr int aid_stop_wheelies_mask = 3 << 1;
constexpr int aid_front_brake = 1 << 3;
constexpr int aid_rear_brake = 1 << 4;
constexpr int aid_auto_shift = 1 << 5;
constexpr int aid_auto_dab = 1 << 6;
constexpr int aid_auto_align = 1 << 7;

// rider::flags bit 0: simulated on this machine.
constexpr int rider_flag_local = 1;

// A bike part: its model (null: not drawn) and its own collision shape
// instance (null: no collision).
struct rider_part {
    model* mesh;
    sphere_set* shape;
};

// A skin's textures: colour, normal map, specular map (GL ids, 0 none).
struct rider_skin {
    int texture;
    int normal_map;
    int specular_map;
};

// Fork set-up as the suspension reads it: damping coefficients already
// scaled by the row's base values, spring rate lb/ft, preload and oil
// (air-gap) level in feet.
struct fork_setup {
    float compression;
    float slow_compression;
    float rebound;
    float slow_rebound;
    float spring_rate;
    float preload;
    float oil_level;
};

struct shock_setup {
    float compression;
    float slow_compression;
    float rebound;
    float slow_rebound;
    float spring_rate;
    float preload;
};

struct rider {
    int bike_index;
    dBodyID bodies[rider_body_count];
    dJointID joints[rider_joint_count];
    dJointFeedback joint_feedback[rider_joint_count];
    wheel_contact front_contact;
    wheel_contact rear_contact;
    // The rut points each wheel has left since its last erosion message
    // (riders/rider_ruts.h).
    rut_trail front_ruts;
    rut_trail rear_ruts;

    // Control inputs.
    float throttle;     // 0..1
    float clutch;       // engagement 0..1, 1 engaged
    float front_brake;  // 0..1
    float rear_brake;   // 0..1
    float steer;        // -1..1
    float sit_dab;      // 0..1
    float dab_amount;   // 0..1, the animated dab foot
    float back_up;      // 0..1
    float lean;         // -1..1

    int gear;           // index into the row's gear_ratios, 0 lowest
    int shift_request;  // the last direction handed to rider_shift
    float clutch_phase; // engine-side clutch spring angle, -pi..pi
    float crank_speed;  // rad/s
    float final_drive;  // rear over front sprocket teeth

    fork_setup fork;
    shock_setup shock;
    float rider_yspring;   // seat set-up, 0..1
    float rider_ydamping;
    float rider_zspring;
    float rider_zdamping;

    int gates_passed;
    dyn_array gate_tics;   // int per timing index, -1 for none

    // Learning and the auto pilot.
    dyn_array lap_buffers[2]; // line_point
    int failed_sections;      // bit per section parity: down in that section
    dyn_array autopilot_path; // line_point
    int path_index;
    int progress_tic;
    int stuck_state;
    int recovery_tic;         // when the present recovery began (stuck_state rose from 0)
    int lying_tics;           // tics a recovering rider's bike has lain on its side at rest
    int push_tic;             // the last tic the auto pilot pushed the bike (walked beside it); -1 for none
    int personality_index;
    float start_timer;
    float throttle_level;
    int limit_tic;
    int picked_line_ids[4];
    int next_section;

    float total_mass;      // of the seven bodies after the build, slugs

    // Set-up values (rider_setup.h).
    float roll_damping;
    float leveling;
    float roll_limit_factor;
    float roll_limit_angle;
    float steering_damping;
    float steering_strength;
    float max_steering_force;
    float direct_steering;
    float slow_damping_speed;
    float slow_damping_factor;
    float land_damping_rampup;
    float land_damping_falloff;
    float land_damping_factor;
    float auto_clutch_rpms;
    float brake_torque;
    float rear_brake_torque;
    float max_dab_speed;
    float full_lock_speed;
    float restricted_lock_speed;
    float restricted_lock;

    // Parts and skins.
    rider_part frame;
    rider_skin bike_skin;
    rider_part upper_fork;
    rider_part lower_fork;
    rider_part swingarm;
    rider_part front_wheel;
    rider_part rear_wheel;
    rider_skin wheels_skin;
    model* head_model;
    model* body_model;
    model* body_fp_model;
    sphere_set* rider_shape;
    rider_skin head_skin;
    rider_skin body_skin;
    model* side_plates_model;
    model* front_plate_model;
    model* rider_plate_model;

    int plate_texture;              // the number plate, owned; 0 none
    uint8_t plate_background[3];
    uint8_t plate_foreground[3];
    char number[rider_number_capacity];

    int slot;
    int rider_contact_tic;          // last contact with another rider; -1 after placement
    int contact_since_tic;          // first tic of the present run of rider contacts; -1 for none
    int down;                       // 0 riding, 1 stopped or touched down, 2 noted by learning
    float land_damping;             // current landing damping multiplier
    int takeoff_tic;
    int landing_tic;
    int crash_timer;                // tics of the crash in progress, 0 riding
    int seat_waiting;               // seat springs held back: see rider_seat_joints
    int crash_count;
    float left_foot_pos[3];
    float left_foot_vel[3];
    float right_foot_pos[3];
    float right_foot_vel[3];
    float torso_vel_history[4][3];  // by tic modulo 4
    int finished;
    float crash_immunity;           // tics; negative suppresses crash detection
    float steer_saturation;         // 0..1
    float physics_blend;            // above 0.25 simulated here
    int arcade;
    int probe_tic;                  // last wheel probe; -1 after placement
    uint8_t aids;
    uint8_t flags;
};

// The game record's share that lives with the riders: the simulation tic
// (128 a second), the slot table and each slot's kind (all slot_from_history,
// empty, at start; the race code sets them, rider_slots_clear leaves them).
extern int current_tic;
extern rider* rider_slots[rider_slot_count];
extern int slot_status[rider_slot_count];

// The record of a slot (created or not); null outside 0..159.
rider* rider_slot_record(int slot);

// Zeroes all 160 records and empties rider_slots (before a track load).
void rider_slots_clear();

// Builds a rider of the named bike in the slot's record and places it at the
// start pose; null (nothing built) for a slot outside 0..159. A name no row
// carries builds the fallback row and shows "bike info for '%.20s' not found
// using '%.20s' instead". Skin names may be null; the number may not. The
// caller stores the result in rider_slots.
rider* create_rider(const char* model_name, int slot, int local, const char* number, const char* body_texture,
                    const char* head_texture, const char* bike_texture, const char* wheels_texture);

// Destroys the joints and bodies, frees the arrays, the plate texture and
// the shape instances. The record stays in its slot, marked empty.
void rider_free(rider* r);

// --- accessors (constant time, no failure) ---
const bike_model* rider_get_bike_model(const rider* r);
const char* rider_get_bike_class(const rider* r);
const char* rider_get_number(const rider* r);
dBodyID rider_get_frame_body(const rider* r);
dBodyID rider_get_torso_body(const rider* r);
int rider_get_gear(const rider* r);
float rider_get_throttle(const rider* r);
float rider_get_clutch(const rider* r);
float rider_get_rpm(const rider* r);
float rider_get_top_rpm(const rider* r);
float rider_get_forward_speed_mph(const rider* r);
// The texture cache names of the skins' colour textures; null when none.
const char* rider_get_body_texture_name(const rider* r);
const char* rider_get_head_texture_name(const rider* r);
const char* rider_get_bike_texture_name(const rider* r);
const char* rider_get_wheel_texture_name(const rider* r);
// Down and shown and not finished.
int rider_is_down(const rider* r);
int rider_is_simulated(const rider* r);

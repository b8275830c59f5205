// Steering. The rider does not turn the bars directly: each tic a torque
// about the steering axis, between the front wheel and the frame, is worked
// out from the steer input and the riding aids (leveling, roll damping, the
// roll limit, direct steering, the lock by speed and grip, landing damping,
// slow-speed damping). The arcade model replaces it when the arcade flag is
// set. Steering damping acts every tic, crashed or not.
//
// The pure functions take plain numbers; rider_steer reads the bodies,
// calls them and applies the torque.
#pragma once

#include <ode/ode.h>

struct rider;
struct terrain;

// The steering lock (rad) at rim speed v (ft/s): the full pi/4 up to
// full_lock_speed, falling with 1/v to restricted_lock / grip (at most
// pi/4) at max(1 + full_lock_speed, restricted_lock_speed). grip is the
// ground's friction value, taken as at least 0.125.
float steering_lock(float restricted_lock, float grip, float full_lock_speed, float restricted_lock_speed, float v);

// The torque limits once the front wheel's path (travel angle tau) has
// turned past the lock, for a wheel within 0.5 ft of the ground at
// clearance c: the torque that would turn the bars further is withdrawn
// and, past 1.125 times the limit, a counter-torque of a quarter of the
// maximum is asked. lower and upper start at -max_force and +max_force.
void steering_travel_limits(float lock, float tau, float clearance, float max_force, float* lower, float* upper);

// How far the bars are turned into the lock on the side of the lean, 0..1;
// the dab push reads it.
float steer_saturation_of(float v, float lock, float tau, float sigma, float lean);

// The landing damping multiplier: rising toward the factor while the front
// wheel is in the air, falling back to 1 once it rolls.
float land_damping_rise(float land_damping, float factor, float rampup);
float land_damping_fall(float land_damping, float factor, float falloff);

// The lean-target steering torque: the roll rate that brings the lean to
// -steer × roll_limit_angle, turned into a torque of at most the strength.
float lean_target_torque(float steer, float lean, float roll_rate, float roll_limit_angle, float strength);

// The set-up values the normal model reads.
struct steering_setup {
    float roll_damping, leveling, roll_limit_factor, roll_limit_angle;
    float steering_strength, max_steering_force, direct_steering;
    float slow_damping_speed, slow_damping_factor;
    float land_damping_rampup, land_damping_falloff, land_damping_factor;
    float full_lock_speed, restricted_lock_speed, restricted_lock;
    int air_steering;
};

// What the normal model reads of the bike in one tic.
struct steering_reading {
    float steer;         // input, -1..1
    float front_rate;    // front axle hinge rate, rad/s
    float rim_speed;     // (R + r) × front_rate, ft/s
    float lean;          // body_lean_angle of the frame
    float bar_angle;     // steering hinge angle sigma
    float travel_angle;  // front_wheel_travel_angle tau
    float roll_rate;     // frame angular velocity about its own z axis
    float speed;         // frame speed
    float grip;          // first friction value of the tile under the front wheel
    float clearance;     // front wheel centre height over the ground less R + r
    int front_touches;
    float crash_immunity;
};

// The normal model, items 2 to 11: the steering torque within its limits.
// Updates land_damping and writes the saturation.
float normal_steering_torque(const steering_setup& s, const steering_reading& in, float* land_damping,
                             float* saturation);

// The arcade model's roll motor speed (rad/s about the frame's z axis) and
// its bar torque.
float arcade_roll_speed(float lean, float steer, float roll_damping);
float arcade_bar_torque(float tau, float steer, float sigma, float sigma_rate, float strength);

// The frame's lean: 0 upright, the sign tells the side.
float body_lean_angle(dBodyID body);

// T about the steering axis onto the front wheel, -T onto the frame.
void apply_steering_torque(rider* r, float t);

// The direction the front wheel travels, about the steering axis (rad).
float front_wheel_travel_angle(const rider* r);

// The grip of the ground under a point: the first friction value of its
// tile (before the 0.125 floor).
float tile_grip_at(const terrain* t, float x, float z);

// The steering share of the step (normal or arcade model), and the
// steering damping of every tic.
void rider_steer(rider* r, const terrain* t);
void rider_steering_damping(rider* r);

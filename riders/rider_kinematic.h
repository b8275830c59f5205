// Riders driven by state frames: remote and replayed riders, posed each tic
// from the frame to show with velocities from the two stored frames around
// it (kinematic, physics blend 0.25 or less), or, once a contact has woken
// a remote rider, simulated and pulled toward the frame by springs that
// weaken as the blend rises. Also turning a change of orientation into an
// angular velocity, and a pose record of the seven bodies.
//
// Units: feet, seconds, radians; quaternions (w, x, y, z).
#pragma once

#include "riders/rider.h"
#include "riders/vec3.h"

#include <cstdint>

// The seven bodies in rider order, then the throttle input and engine rpm.
struct rider_pose {
    float position[rider_body_count][3];
    float quaternion[rider_body_count][4];
    float throttle;
    float rpm;
};

// Poses the rider for the tic: T the frame to show, A and B the stored
// frames before and after it, n the tics from A to B (taken as 1 when not
// above 0), format 4 or 5. A woken rider (blend above 0.25) is pulled
// instead, for format 5.
void rider_apply_frames(rider* r, const uint8_t* T, const uint8_t* A, const uint8_t* B, int n, int format);

// The simulated variant: forces and torques toward T and the inputs from it
// (format-5 frames).
void rider_pull_to_frame(rider* r, const uint8_t* T, const uint8_t* A, const uint8_t* B, int n);

// The spring k (lb/ft) and damping c (lb per ft/s, negative: it opposes)
// of the pull at a physics blend.
void pull_gains(float blend, float* k, float* c);

// The angular velocity (rad/s, world axes) that turns q1 into q2 in one tic;
// zero when they are equal. Quaternions need not be unit (a (nearly) zero
// one counts as no turn).
vec3 orientation_angular_velocity(const float q1[4], const float q2[4]);

// The rotation axis (any length) scaled to unit length times the angle by
// which a body axis turns about it, given that axis's change.
vec3 orientation_axis_angle(vec3 axis, vec3 body_axis, vec3 change);

void rider_get_pose(const rider* r, rider_pose* out);
// Poses the bodies; past tic 0 their velocities first become the motion
// from the old pose to the new over one tic. Throttle min(throttle, 1), or
// 0 while crashed or when negative; crank speed from the rpm.
void rider_set_pose(rider* r, const rider_pose* pose);

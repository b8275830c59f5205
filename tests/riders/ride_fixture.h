// Riders on the ground for the rider-step tests and benchmarks: the physics
// world, a headless rider of a named bike placed on a terrain, and the race
// tic's share for one rider (wheel and part contacts, world step, contact
// group emptied, rider step). The torso rides on its own seat springs, as
// in a race, so the drive line, suspension and steering are tested with the
// rider's weight moving on the seat.
#pragma once
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/rider_step.h"
#include "riders/ground_contacts.h"

#include "terrain/terrain.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <initializer_list>
#include <string>

namespace ride_test {

constexpr float pi = 3.14159265358979f;

// The tic's share of one simulated rider on rider_ground: contacts before
// the world step, the step, the group emptied, then the rider step; the tic
// counter moves on.
inline void run_tic(rider* r)
{
    rider_ground_contacts(r, rider_ground, 1.0f);
    physics_step();
    rider_step(r);
    ++current_tic;
}

// Frees the rider and empties the slots.
inline void free_rider(rider* r)
{
    physics_empty_contacts();
    if (r)
        rider_free(r);
    rider_slots_clear();
}

// A rider of the named bike in slot 0, at rest on the ground at (x, z)
// facing the heading (radians about y; 0 faces -z), its wheels lift above
// the ground before it settles.
inline rider* place_rider(const char* bike, const terrain* t, float x, float z, float heading)
{
    rider_set_headless(1);
    rider* r = create_rider(bike, 0, 1, "7", nullptr, nullptr, nullptr, nullptr);
    if (!r)
        return nullptr;
    rider_rotate(r, 0, 1, 0, heading);
    float ground = -1e9f;
    for (dBodyID b : {r->bodies[body_front_wheel], r->bodies[body_rear_wheel]}) {
        const dReal* p = dBodyGetPosition(b);
        float h = terrain_height_at(t, x + (float)p[0], z + (float)p[2]);
        ground = h > ground ? h : ground;
    }
    rider_translate(r, x, ground + 0.1f, z);
    rider_slots[0] = r;
    return r;
}

inline void set_velocity(rider* r, float vx, float vy, float vz)
{
    for (dBodyID b : r->bodies)
        dBodySetLinearVel(b, vx, vy, vz);
}

// Rolls both wheels at the frame's forward speed (no slip on flat ground).
inline void roll_wheels(rider* r)
{
    const bike_model& row = bike_models[r->bike_index];
    dBodyID frame = r->bodies[body_frame];
    const dReal* v = dBodyGetLinearVel(frame);
    dVector3 local;
    dBodyVectorFromWorld(frame, v[0], v[1], v[2], local);
    float forward = -(float)local[2];
    dVector3 axle;
    dBodyVectorToWorld(frame, 1, 0, 0, axle);
    float wf = -forward / (row.front_wheel.ring_radius + row.front_wheel.tube_radius);
    float wr = -forward / (row.rear_wheel.ring_radius + row.rear_wheel.tube_radius);
    dBodySetAngularVel(r->bodies[body_front_wheel], wf * axle[0], wf * axle[1], wf * axle[2]);
    dBodySetAngularVel(r->bodies[body_rear_wheel], wr * axle[0], wr * axle[1], wr * axle[2]);
    // The crank turning with the rear wheel in the gear it is in.
    float g = row.gear_ratios[r->gear] * row.primary_ratio * r->final_drive;
    r->crank_speed = -wr * g;
}

inline float frame_speed(const rider* r)
{
    const dReal* v = dBodyGetLinearVel(r->bodies[body_frame]);
    return (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The frame's heading about y (radians, 0 facing -z) and its yaw rate.
inline float frame_heading(const rider* r)
{
    dVector3 f;
    dBodyVectorToWorld(r->bodies[body_frame], 0, 0, -1, f);
    return std::atan2(-(float)f[0], -(float)f[2]);
}

// A bike row's name fit for a test name: "yz250f(2017)" reads yz250f_2017_.
inline std::string bike_row_label(const ::testing::TestParamInfo<int>& info)
{
    std::string s;
    for (const char* c = bike_models[info.param].name; *c; ++c)
        s += std::isalnum((unsigned char)*c) ? *c : '_';
    return s;
}

}  // namespace ride_test

// Riders for the seat, crash, dab, collision and roost tests: the physics
// world, the generated default data as the only search folder (so the
// stock part shapes load), riders built headless with nothing but their own
// seat springs holding the torso, and the race tic's share for a set of
// riders (collisions, world step, contact group emptied, rider step).
#pragma once
#include "riders/ground_contacts.h"
#include "riders/physics.h"
#include "riders/race_fields.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/rider_collisions.h"
#include "riders/rider_step.h"
#include "riders/sphere_set.h"

#include "core/file_index.h"
#include "terrain/terrain.h"

#include "tests/riders/rider_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>

namespace crash_test {

constexpr float pi = 3.14159265358979f;

inline void set_velocity(rider* r, float vx, float vy, float vz)
{
    for (dBodyID b : r->bodies)
        dBodySetLinearVel(b, vx, vy, vz);
}

class RiderWorld : public RiderWorldFixture {
protected:
    void SetUp() override
    {
        open_world("crash_home");
        // Small fields through the job pool too, when a test sets threads.
        rider_pool_min_riders = 2;
        gate_drop_tic = 0;
        for (int& k : knockout_tics)
            k = 0;
    }
    void TearDown() override
    {
        physics_empty_contacts();
        rider_pool_min_riders = 16;
        close_world();
    }

    // Flat ground of order 8 at 2 ft spacing (1024 ft a side), grip 1.
    void use_flat(float height = 0.0f)
    {
        test_ground_recipe recipe;
        recipe.order = 8;
        recipe.spacing = 2.0f;
        recipe.height = height;
        use(recipe);
    }

    // A rider in the slot facing the heading (0 faces -z) with its wheels
    // lift feet above the ground at (x, z).
    rider* place(int slot, float x, float z, float heading, float lift = 0.05f, const char* bike = "yz250f(2017)")
    {
        rider* r = create_rider(bike, slot, 1, "7", nullptr, nullptr, nullptr, nullptr);
        if (!r)
            return nullptr;
        rider_rotate(r, 0, 1, 0, heading);
        float bottom = 1e9f, ground_y = -1e9f;
        for (const wheel_contact* w : {&r->front_contact, &r->rear_contact}) {
            const dReal* p = dBodyGetPosition(w->body);
            float h = terrain_height_at(rider_ground, x + (float)p[0], z + (float)p[2]);
            ground_y = h > ground_y ? h : ground_y;
            float low = (float)p[1] - w->ring_radius - w->tube_radius;
            bottom = low < bottom ? low : bottom;
        }
        rider_translate(r, x, ground_y - bottom + lift, z);
        rider_slots[slot] = r;
        return r;
    }

    // A rider in the slot lying on its back (turned half round its length)
    // at x, z 512 with its torso sunk 0.05 ft into the ground, moving at
    // speed along x.
    rider* on_its_back(float speed, int slot = 0, float x = 200.0f)
    {
        rider* r = create_rider("yz250f(2017)", slot, 1, "7", nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(r, nullptr);
        if (!r)
            return nullptr;
        EXPECT_NE(r->rider_shape, nullptr);
        rider_rotate(r, 0, 0, 1, pi);
        rider_translate(r, x, 0, 512);
        vec3 p;
        float rot[9];
        body_pose(r->bodies[body_torso], &p, rot);
        sphere_set_to_world(r->rider_shape, p, rot);
        float lowest = 1e9f;
        for (int i = 0; i < r->rider_shape->count; ++i) {
            const sphere& s = r->rider_shape->spheres[i];
            lowest = std::fmin(lowest, s.y - s.radius);
        }
        rider_translate(r, 0, -lowest - 0.05f, 0);
        set_velocity(r, speed, 0, 0);
        rider_slots[slot] = r;
        return r;
    }

    // One race tic for the riders given: ground, objects (none) and rider
    // pairs before the world step, then the step, then each rider's step.
    void tic(std::initializer_list<rider*> riders)
    {
        rider* list[rider_slot_count] = {};
        int n = 0;
        for (rider* r : riders)
            list[n++] = r;
        for (int i = 0; i < n; ++i)
            rider_collide_terrain(list[i]);
        rider_collide_all(list, n);
        physics_step();
        for (int i = 0; i < n; ++i)
            rider_step(list[i]);
        ++current_tic;
    }
    void run(std::initializer_list<rider*> riders, int tics)
    {
        for (int i = 0; i < tics; ++i)
            tic(riders);
    }
};


inline float speed_of(dBodyID b)
{
    const dReal* v = dBodyGetLinearVel(b);
    return (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The torso's offset from its seat point, feet.
inline float seat_offset(const rider* r)
{
    const bike_model& row = bike_models[r->bike_index];
    dVector3 s;
    dBodyGetRelPointPos(r->bodies[body_frame], row.torso_pos[0] - row.frame_pos[0],
                        row.torso_pos[1] - row.frame_pos[1], row.torso_pos[2] - row.frame_pos[2], s);
    const dReal* t = dBodyGetPosition(r->bodies[body_torso]);
    return (float)std::sqrt((s[0] - t[0]) * (s[0] - t[0]) + (s[1] - t[1]) * (s[1] - t[1]) + (s[2] - t[2]) * (s[2] - t[2]));
}

// Joints of the contact group (contact joints and motors) on a body.
inline int group_joints(dBodyID b)
{
    int n = 0;
    for (int i = 0; i < dBodyGetNumJoints(b); ++i) {
        int type = dJointGetType(dBodyGetJoint(b, i));
        n += type == dJointTypeContact || type == dJointTypeAMotor;
    }
    return n;
}

}  // namespace crash_test

// What the state-frame and frame-driven rider tests share: a world, the
// generated shapes, headless riders in slots, a ground of our own under
// them, and a recorded ride (a bike rolling over bumps under the physics
// engine, its frame packed every tic).
#pragma once

#include "riders/ground_contacts.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/rider_frames.h"
#include "riders/rider_hooks.h"
#include "riders/sphere_set.h"

#include "core/file_index.h"

#include "tests/riders/rider_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

using state_frame = std::array<uint8_t, state_frame_bytes>;

class FramesFixture : public RiderWorldFixture {
protected:
    void SetUp() override
    {
        open_world("frames_home");
        rider_hooks hooks = {[](const char*) {}, nullptr, nullptr};
        rider_set_hooks(&hooks);
        use_ground(test_ground::flat, 0.0f);
    }
    void TearDown() override
    {
        close_world();
        rider_set_frame_services(nullptr);
        rider_set_hooks(nullptr);
        current_tic = 0;
    }

    // A 256 ft field (order 6, 2 ft spacing) whose lowest point is near
    // height - bump.
    void use_ground(test_ground kind, float bump, float height = 3.0f)
    {
        rider_ground = nullptr;
        free_test_terrain(ground);
        test_ground_recipe recipe;
        recipe.kind = kind;
        recipe.spacing = 2.0f;
        recipe.height = height;
        recipe.bump_height = bump;
        recipe.bump_period = 24.0f;
        use(recipe);
    }

    rider* make(int slot, const char* bike = "cr125")
    {
        rider* r = create_rider(bike, slot, 1, "7", nullptr, nullptr, nullptr, nullptr);
        if (r)
            rider_slots[slot] = r;
        return r;
    }

    // The rider standing on its wheels at (x, z) of the field.
    void stand(rider* r, float x, float z)
    {
        const bike_model& row = *rider_get_bike_model(r);
        float wheel_low = row.rear_wheel.centre[1] - row.rear_wheel.ring_radius - row.rear_wheel.tube_radius;
        rider_translate(r, x - row.frame_pos[0], 3.0f - wheel_low + 0.05f, z - row.frame_pos[2]);
    }

    static void hold(rider* r)
    {
        dJointSetHinge2Param(r->joints[joint_torso], dParamVel2, 0.0);
        dJointSetHinge2Param(r->joints[joint_torso], dParamFMax2, 1.0e6);
        dJointID fork = r->joints[joint_fork_slider];
        float x = (float)dJointGetSliderPosition(fork), v = (float)dJointGetSliderPositionRate(fork);
        dJointAddSliderForce(fork, -(2.0f * r->fork.spring_rate * x + 150.0f * v));
        dJointID pivot = r->joints[joint_swingarm_pivot];
        float a = (float)dJointGetHingeAngle(pivot), w = (float)dJointGetHingeAngleRate(pivot);
        dJointAddHingeTorque(pivot, -(1800.0f * a + 200.0f * w));
    }

    // A bike sent forward at speed over bumps (with a steering wobble, a
    // changing throttle and gear), simulated for the tics; the packed frame
    // and the seven body positions and quaternions after every tic.
    struct recorded_tic {
        state_frame frame;
        float position[rider_body_count][3];
        float quaternion[rider_body_count][4];
    };
    std::vector<recorded_tic> record_ride(rider* r, int tics)
    {
        stand(r, 60.0f, 200.0f);
        for (dBodyID b : r->bodies)
            dBodySetLinearVel(b, 0.0, 0.0, -30.0);
        for (int i : {body_front_wheel, body_rear_wheel})
            dBodySetAngularVel(r->bodies[i], -30.0 / 1.0, 0.0, 0.0);
        std::vector<recorded_tic> out;
        for (int tic = 0; tic < tics; ++tic) {
            hold(r);
            dJointAddHingeTorque(r->joints[joint_steering], 3.0f * std::sin(tic * 0.05f));
            rider_ground_contacts(r, ground, 1.0f);
            physics_step();
            ++current_tic;
            r->throttle = 0.5f + 0.5f * std::sin(tic * 0.02f);
            r->gear = (tic / 40) % 5;
            r->crank_speed = 600.0f + 2.0f * tic;
            recorded_tic t;
            rider_pack_frame(r, t.frame.data());
            for (int i = 0; i < rider_body_count; ++i) {
                const dReal* p = dBodyGetPosition(r->bodies[i]);
                const dReal* q = dBodyGetQuaternion(r->bodies[i]);
                for (int k = 0; k < 3; ++k)
                    t.position[i][k] = (float)p[k];
                for (int k = 0; k < 4; ++k)
                    t.quaternion[i][k] = (float)q[k];
            }
            out.push_back(t);
        }
        return out;
    }

    static state_frame pack(const rider* r)
    {
        state_frame f;
        rider_pack_frame(r, f.data());
        return f;
    }
};

inline double gap(const dReal* a, const float* b)
{
    double d = 0;
    for (int k = 0; k < 3; ++k)
        d += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(d);
}

// The angle between two orientations (radians), either sign of either.
inline double turn_between(const dReal* a, const float* b)
{
    double d = std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
    return 2.0 * std::acos(std::fmin(d, 1.0));
}

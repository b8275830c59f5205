// The rider step on a built bike: the parts it reads and drives (lean,
// steering axis and travel angle, brake and suspension motors, the clutch
// at rest, the joint force cancellation, the read-outs), then whole rides on
// flat ground made in memory: a dropped bike settling to its sag, the
// read-outs along the linkage, riding straight with no input, steering both
// ways, braking from 40 ft/s and the automatic clutch at a stop.
#include "ride_fixture.h"

#include "riders/rider_engine.h"
#include "riders/rider_setup.h"
#include "riders/rider_steering.h"
#include "riders/rider_suspension.h"

#include "test_terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace ride_test;

// Flat ground of order 8 at 2 ft spacing (1024 ft a side) whose tiles grip
// at 1.0 at every speed with no rolling resistance, so a coasting bike
// keeps its speed.
terrain* flat_ground()
{
    static terrain* ground = nullptr;
    if (!ground) {
        test_ground_recipe recipe;
        recipe.order = 8;
        recipe.spacing = 2.0f;
        ground = make_test_terrain(recipe);
    }
    return ground;
}

class RiderStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(physics_create(), 1);
        rider_slots_clear();
        current_tic = 0;
        rider_ground = flat_ground();
    }
    void TearDown() override
    {
        free_rider(r);
        rider_ground = nullptr;
    }

    // A yz250f in the middle of the flat ground facing +x.
    void place(const char* bike = "yz250f(2017)")
    {
        r = place_rider(bike, rider_ground, 200.0f, 512.0f, -pi / 2);
        ASSERT_NE(r, nullptr);
    }
    // Moving forward (+x) at speed with the wheels rolling.
    void launch(float speed)
    {
        set_velocity(r, speed, 0, 0);
        roll_wheels(r);
    }
    float lean() const { return body_lean_angle(r->bodies[body_frame]); }
    float x() const { return (float)dBodyGetPosition(r->bodies[body_frame])[0]; }

    rider* r = nullptr;
};

// --- the parts the step reads and drives ---

TEST_F(RiderStep, LeanAngleOfTheFrame)
{
    place();
    for (float heading : {0.0f, 1.0f, -2.5f})
        for (float roll : {-1.2f, -0.3f, 0.0f, 0.2f, 0.9f}) {
            // Heading first, then the roll about the frame's own z axis:
            // a positive roll tips the top to the rider's left.
            dMatrix3 yaw, tilt, both;
            dRFromAxisAndAngle(yaw, 0, 1, 0, heading);
            dRFromAxisAndAngle(tilt, 0, 0, 1, roll);
            dMultiply0(both, yaw, tilt, 3, 3, 3);
            dBodySetRotation(r->bodies[body_frame], both);
            EXPECT_NEAR(lean(), roll, 1e-4f) << "heading " << heading << " roll " << roll;
        }
}

TEST_F(RiderStep, SteeringTorqueActsAboutTheSteeringAxis)
{
    place();
    for (dBodyID b : r->bodies)
        dBodySetTorque(b, 0, 0, 0);
    apply_steering_torque(r, 10.0f);
    const bike_model& row = bike_models[r->bike_index];
    float a[3] = {row.upper_fork_pos[0] - row.lower_fork_pos[0], row.upper_fork_pos[1] - row.lower_fork_pos[1],
                  row.upper_fork_pos[2] - row.lower_fork_pos[2]};
    float len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // Compared in the frame's own coordinates, where the axis is the row's.
    const dReal* wt = dBodyGetTorque(r->bodies[body_front_wheel]);
    const dReal* ft = dBodyGetTorque(r->bodies[body_frame]);
    dVector3 local;
    dBodyVectorFromWorld(r->bodies[body_frame], wt[0], wt[1], wt[2], local);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(local[k], 10.0f * a[k] / len, 1e-4f) << k;
        EXPECT_NEAR(ft[k], -wt[k], 1e-5f) << k;
    }
}

TEST_F(RiderStep, TravelAngleOfTheFrontWheel)
{
    place();
    const bike_model& row = bike_models[r->bike_index];
    float dy = row.upper_fork_pos[1] - row.lower_fork_pos[1], dz = row.upper_fork_pos[2] - row.lower_fork_pos[2];
    float c = 1.0f / std::sqrt(dy * dy + dz * dz);
    struct row_t {
        float forward, right, expected;
    } rows[] = {
        {20, 0, 0},                                     // straight ahead
        {20, 5, -std::atan2(5.0f, c * 20 * dy)},        // drifting right
        {20, -5, std::atan2(5.0f, c * 20 * dy)},
        {0.3f, 0.3f, 0},                                // too slow to have a direction
    };
    for (const row_t& t : rows) {
        // The bike faces +x, its right is +z.
        dBodySetLinearVel(r->bodies[body_front_wheel], t.forward, 0, t.right);
        EXPECT_NEAR(front_wheel_travel_angle(r), t.expected, 1e-4f) << t.forward << " " << t.right;
    }
}

TEST_F(RiderStep, BrakeMotorsAndTheirAids)
{
    place();
    r->brake_torque = 250;
    r->rear_brake_torque = 200;
    r->front_brake = 1;
    r->rear_brake = 0.5f;
    r->front_contact.depth = 0.1f;
    r->rear_contact.depth = 0.1f;
    rider_drive_line(r);
    EXPECT_FLOAT_EQ(dJointGetHingeParam(r->joints[joint_front_axle], dParamFMax), 250);
    EXPECT_FLOAT_EQ(dJointGetHingeParam(r->joints[joint_front_axle], dParamVel), 0);
    EXPECT_FLOAT_EQ(dJointGetHingeParam(r->joints[joint_rear_axle], dParamFMax), 100);
    // The front_brake aid (on by default) lets a sliding front wheel turn.
    r->front_contact.slip = {3, 0, 0};
    rider_drive_line(r);
    EXPECT_FLOAT_EQ(dJointGetHingeParam(r->joints[joint_front_axle], dParamFMax), 0);
    // stop_wheelies 2 (the default): no front brake with the rear wheel up.
    r->front_contact.slip = {0, 0, 0};
    r->rear_contact.depth = 0;
    rider_drive_line(r);
    EXPECT_FLOAT_EQ(dJointGetHingeParam(r->joints[joint_front_axle], dParamFMax), 0);
}

TEST_F(RiderStep, AtRestTheClutchPassesNoTorqueAndTheCrankSpinsUp)
{
    place();
    r->throttle = 1;
    r->clutch = 1;
    r->auto_clutch_rpms = 0;
    for (dBodyID b : r->bodies)
        dBodySetTorque(b, 0, 0, 0);
    rider_drive_line(r);
    const dReal* t = dBodyGetTorque(r->bodies[body_rear_wheel]);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[2], 0);
    EXPECT_GT(r->crank_speed, 0.0f);
}

TEST_F(RiderStep, WheelieCutHoldsTheEngineOff)
{
    place();
    r->throttle = 1;
    r->crank_speed = 9000.0f / 9.549296585513721f;
    r->front_contact.depth = 0;
    r->rear_contact.depth = 0.1f;
    rider_set_stop_wheelies(r, 2);
    EXPECT_GT(rider_get_engine_torque(r), 10.0f);
    rider_set_stop_wheelies(r, 1);
    EXPECT_EQ(rider_get_engine_torque(r), 0.0f);
    rider_set_stop_wheelies(r, 3);
    EXPECT_EQ(rider_get_engine_torque(r), 0.0f);
    // The nose falling: the engine may drive again.
    dVector3 axis;
    dBodyVectorToWorld(r->bodies[body_frame], 1, 0, 0, axis);
    dBodySetAngularVel(r->bodies[body_frame], -0.1 * axis[0], -0.1 * axis[1], -0.1 * axis[2]);
    EXPECT_GT(rider_get_engine_torque(r), 10.0f);
}

TEST_F(RiderStep, SuspensionMotorsAndReadoutsAtFullExtension)
{
    place();
    rider_fork_motor(r);
    rider_shock_motor(r);
    EXPECT_EQ(dJointGetSliderParam(r->joints[joint_fork_slider], dParamFMax), 0);
    EXPECT_EQ(dJointGetHingeParam(r->joints[joint_swingarm_pivot], dParamFMax), 0);
    const bike_model& row = bike_models[r->bike_index];
    float fraction, rate, ratio, force;
    rider_get_fork_state(r, &fraction, &rate, &ratio, &force);
    EXPECT_NEAR(fraction, 0, 1e-6f);
    EXPECT_NEAR(rate, 0, 1e-6f);
    EXPECT_FLOAT_EQ(ratio, 1);
    EXPECT_NEAR(force, row.fork_damping[3], 1e-3f);
    rider_get_shock_state(r, &fraction, &rate, &ratio, &force);
    EXPECT_NEAR(fraction, 0, 1e-6f);
    EXPECT_NEAR(force, row.shock_damping[3], 1e-3f);
}

TEST_F(RiderStep, JointForceCancellation)
{
    place();
    auto clear = [&] {
        for (dBodyID b : r->bodies) {
            dBodySetForce(b, 0, 0, 0);
            dBodySetTorque(b, 0, 0, 0);
        }
    };
    for (int i = 0; i < rider_joint_count; ++i) {
        r->joint_feedback[i] = {};
        r->joint_feedback[i].f1[1] = 1.0 + i;   // an unbalanced push up
        r->joint_feedback[i].f2[1] = -0.5;
        r->joint_feedback[i].t1[0] = 0.25;
    }
    // The first tic of a race: nothing.
    current_tic = 1;
    clear();
    rider_cancel_joint_forces(r);
    EXPECT_EQ(dBodyGetForce(r->bodies[body_frame])[1], 0);
    // Later: the frame takes the opposite of the sum, force and moment.
    current_tic = 10;
    clear();
    rider_cancel_joint_forces(r);
    EXPECT_NEAR(dBodyGetForce(r->bodies[body_frame])[1], -(21.0 - 3.0), 1e-9);
    const dReal* p = dBodyGetPosition(r->bodies[body_frame]);
    double mx = 0, mz = 0;
    for (int i = 0; i < rider_joint_count; ++i)
        for (int side = 0; side < 2; ++side) {
            const dReal* q = dBodyGetPosition(dJointGetBody(r->joints[i], side));
            double fy = side == 0 ? 1.0 + i : -0.5;
            // (q - p) × (0, fy, 0)
            mx += -(q[2] - p[2]) * fy;
            mz += (q[0] - p[0]) * fy;
        }
    mx += 6 * 0.25;
    EXPECT_NEAR(dBodyGetTorque(r->bodies[body_frame])[0], -mx, 1e-6);
    EXPECT_NEAR(dBodyGetTorque(r->bodies[body_frame])[2], -mz, 1e-6);
    // While crashed, or with the torso let go, nothing.
    clear();
    r->crash_timer = 5;
    rider_cancel_joint_forces(r);
    EXPECT_EQ(dBodyGetForce(r->bodies[body_frame])[1], 0);
    r->crash_timer = 0;
    dJointAttach(r->joints[joint_torso], nullptr, nullptr);
    rider_cancel_joint_forces(r);
    EXPECT_EQ(dBodyGetForce(r->bodies[body_frame])[1], 0);
}

TEST_F(RiderStep, TileGripUnderTheFrontWheel)
{
    terrain* t = flat_ground();
    uint8_t saved = t->tile_map[3 + (4 << t->order)];
    t->friction_value[5][0] = 0.4f;
    t->tile_map[3 + (4 << t->order)] = 5;
    EXPECT_FLOAT_EQ(tile_grip_at(t, 3 * 4 + 1, 4 * 4 + 3), 0.4f);  // tiles are 2 cells of 2 ft
    EXPECT_FLOAT_EQ(tile_grip_at(t, 3 * 4 - 1, 4 * 4 + 3), 1.0f);
    EXPECT_FLOAT_EQ(tile_grip_at(t, -50, -50), 1.0f);                // off the field: the edge tile
    EXPECT_FLOAT_EQ(tile_grip_at(t, 1e9f, 1e9f), 1.0f);
    t->tile_map[3 + (4 << t->order)] = saved;
}

TEST_F(RiderStep, CrashImmunityStepsTowardZero)
{
    place();
    struct row_t {
        float before, after;
    } rows[] = {{-5, -4}, {-1.5f, -0.5f}, {-1, 0}, {-0.5f, 0}, {0.5f, 0}, {1, 0}, {1.5f, 0.5f}, {64, 63}};
    for (const row_t& t : rows) {
        r->crash_immunity = t.before;
        rider_step(r);
        EXPECT_FLOAT_EQ(r->crash_immunity, t.after) << t.before;
    }
}

TEST_F(RiderStep, InputsWrittenBackAndTorsoVelocityKept)
{
    place();
    dBodySetLinearVel(r->bodies[body_torso], 1, 2, 3);
    current_tic = 6;
    r->sit_dab = 0.5f;
    r->front_brake = 1;
    r->rear_brake = 0.25f;
    rider_step(r);
    EXPECT_FLOAT_EQ(r->sit_dab, 0.5f);
    EXPECT_FLOAT_EQ(r->front_brake, 1);
    EXPECT_FLOAT_EQ(r->rear_brake, 0.25f);
    EXPECT_FLOAT_EQ(r->torso_vel_history[2][0], 1);
    EXPECT_FLOAT_EQ(r->torso_vel_history[2][1], 2);
    EXPECT_FLOAT_EQ(r->torso_vel_history[2][2], 3);
    // Crashed, the dab input is written back as 0.
    r->crash_timer = 100;
    rider_step(r);
    EXPECT_EQ(r->sit_dab, 0.0f);
}

TEST_F(RiderStep, KinematicRidersAndNoGroundGetNoForces)
{
    place();
    auto touched = [&] {
        rider_step(r);
        return dJointGetHingeParam(r->joints[joint_front_axle], dParamFMax) != 0 ||
               dBodyGetTorque(r->bodies[body_front_wheel])[0] != 0;
    };
    r->front_brake = 1;
    r->brake_torque = 250;
    r->steering_damping = 45;
    dBodySetAngularVel(r->bodies[body_front_wheel], 0, 1, 0);
    r->physics_blend = 0.25f;
    EXPECT_FALSE(touched());
    r->physics_blend = 1;
    rider_ground = nullptr;
    EXPECT_FALSE(touched());
    rider_ground = flat_ground();
    EXPECT_TRUE(touched());
}

// --- rides on flat ground ---

// Every stock bike, dropped from a foot above the ground.
class SuspensionSag : public RiderStep, public ::testing::WithParamInterface<int> {};

TEST_P(SuspensionSag, DroppedBikeSettlesWithoutLingeringOscillation)
{
    place(bike_models[GetParam()].name);
    ASSERT_EQ(r->bike_index, GetParam());
    rider_translate(r, 0, 1.0f, 0);
    const bike_model& row = bike_models[r->bike_index];
    // Standing still the bike is balanced on its tyres only (nobody puts a
    // foot down yet) and in the end topples, so it is judged within two
    // seconds: the landing by then long over, the last half second at rest.
    std::vector<float> fork, shock;
    float deepest_fork = 0;
    for (int tic = 0; tic < 2 * 128; ++tic) {
        run_tic(r);
        float f = -(float)dJointGetSliderPosition(r->joints[joint_fork_slider]) / row.fork_travel;
        float s = -(float)dJointGetHingeAngle(r->joints[joint_swingarm_pivot]) / row.linkage[2];
        deepest_fork = std::max(deepest_fork, f);
        if (tic >= 192) {
            fork.push_back(f);
            shock.push_back(s);
        }
    }
    EXPECT_GT(deepest_fork, fork.back());  // the landing went deeper than the sag
    EXPECT_GE(fork.back(), 0.10f);
    EXPECT_LE(fork.back(), 0.60f);
    EXPECT_GE(shock.back(), 0.10f);
    EXPECT_LE(shock.back(), 0.60f);
    // No lingering oscillation: over the last half second each end lies on
    // a straight line within 0.2 % of its travel (what is left is the slow
    // creep of the slow-speed damping back to the sag, and a tic-to-tic
    // chatter a hundred times smaller), and that line is nearly level.
    for (const std::vector<float>* v : {&fork, &shock}) {
        const char* which = v == &fork ? "fork" : "shock";
        double n = (double)v->size(), sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (size_t i = 0; i < v->size(); ++i) {
            sx += (double)i;
            sy += (*v)[i];
            sxx += (double)i * (double)i;
            sxy += (double)i * (*v)[i];
        }
        double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), base = (sy - slope * sx) / n;
        double off_line = 0;
        for (size_t i = 0; i < v->size(); ++i)
            off_line = std::max(off_line, std::fabs((*v)[i] - (base + slope * (double)i)));
        EXPECT_LT(off_line, 0.002) << which;
        EXPECT_LT(std::fabs(slope) * 128.0, 0.05) << which;  // travel per second
    }
    EXPECT_LT(std::fabs(lean()), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(EveryBike, SuspensionSag, ::testing::Range(0, bike_model_count), bike_row_label);

TEST_F(RiderStep, ReadoutsFollowTheLinkageThroughALanding)
{
    place();
    rider_translate(r, 0, 1.0f, 0);
    const bike_model& row = bike_models[r->bike_index];
    int compressing = 0, rebounding = 0;
    for (int tic = 0; tic < 256; ++tic) {
        run_tic(r);
        float angle = (float)dJointGetHingeAngle(r->joints[joint_swingarm_pivot]);
        float angle_rate = (float)dJointGetHingeAngleRate(r->joints[joint_swingarm_pivot]);
        float x = std::clamp(-angle / row.linkage[2], 0.0f, 1.0f);
        float y, k;
        shock_linkage(r, x, &y, &k);
        float fraction, rate, ratio, force;
        rider_get_shock_state(r, &fraction, &rate, &ratio, &force);
        ASSERT_FLOAT_EQ(fraction, x) << tic;
        ASSERT_FLOAT_EQ(rate, k * angle_rate) << tic;
        ASSERT_GE(ratio, 0.0f);
        ASSERT_LE(ratio, 1.0f);
        compressing += rate < -0.05f;
        rebounding += rate > 0.05f;
        rider_get_fork_state(r, &fraction, &rate, &ratio, &force);
        ASSERT_FLOAT_EQ(fraction, -(float)dJointGetSliderPosition(r->joints[joint_fork_slider]) / row.fork_travel);
        ASSERT_FLOAT_EQ(rate, (float)dJointGetSliderPositionRate(r->joints[joint_fork_slider]));
        float base = rate < 0 ? -rate * row.fork_damping[0] + row.fork_damping[1]
                              : rate * row.fork_damping[2] + row.fork_damping[3];
        ASSERT_NEAR(force, base, 1e-3f * base);
    }
    EXPECT_GT(compressing, 0);
    EXPECT_GT(rebounding, 0);
}

TEST_F(RiderStep, UprightAtThirtyFeetASecondWithNoInput)
{
    place();
    launch(30);
    // A roll of 0.3 rad/s to one side: the roll damping must catch it, not
    // merely keep a perfect balance. (The bike faces +x, so a spin about
    // world x is a roll.)
    dBodySetAngularVel(r->bodies[body_frame], 0.3, 0, 0);
    float worst = 0;
    for (int tic = 0; tic < 10 * 128; ++tic) {
        run_tic(r);
        worst = std::max(worst, std::fabs(lean()));
        ASSERT_LT(worst, 0.15f) << "leaning over at tic " << tic;
    }
    EXPECT_LT(std::fabs(lean()), 0.1f);
    EXPECT_GT(frame_speed(r), 28.0f);
    EXPECT_GT(x(), 200.0f + 280.0f);
}

TEST_F(RiderStep, OppositeSteeringTurnsOppositeWays)
{
    float turned[2], leaned[2];
    for (int side = 0; side < 2; ++side) {
        place();
        launch(30);
        float start = frame_heading(r);
        float deepest = 0;
        // Half a second of steering, then a second with the bars let go.
        for (int tic = 0; tic < 192; ++tic) {
            r->steer = tic >= 64 ? 0.0f : side == 0 ? 0.3f : -0.3f;
            run_tic(r);
            float l = lean();
            deepest = std::fabs(l) > std::fabs(deepest) ? l : deepest;
            ASSERT_LT(std::fabs(l), 1.0f) << "fell over at tic " << tic;
        }
        float d = frame_heading(r) - start;
        turned[side] = std::remainder(d, 2 * pi);
        leaned[side] = deepest;
        free_rider(r);
        r = nullptr;
    }
    // A positive steer input leans the bike to its right (negative lean)
    // and turns it right (the heading falls).
    EXPECT_LT(leaned[0], -0.1f);
    EXPECT_GT(leaned[1], 0.1f);
    EXPECT_LT(turned[0], -0.15f);
    EXPECT_GT(turned[1], 0.15f);
    EXPECT_NEAR(turned[0], -turned[1], 0.02f);  // the bike is symmetric
}

TEST_F(RiderStep, ArcadeModelLeansAsTheSteerAsks)
{
    place();
    rider_set_arcade(r, 1);
    launch(30);
    float start = frame_heading(r);
    // Angular motors on the frame (the seat springs are contact joints).
    auto motors = [&] {
        dBodyID f = r->bodies[body_frame];
        int n = 0;
        for (int i = 0; i < dBodyGetNumJoints(f); ++i)
            n += dJointGetType(dBodyGetJoint(f, i)) == dJointTypeAMotor;
        return n;
    };
    for (int tic = 0; tic < 2 * 128; ++tic) {
        r->steer = 0.5f;
        run_tic(r);
        if (tic == 0) {
            // The roll motor of this tic, in the contact group.
            EXPECT_EQ(motors(), 1);
        }
    }
    // The roll motor drives the lean toward -pi/4 × steer.
    EXPECT_NEAR(lean(), -pi / 8, 0.1f);
    EXPECT_LT(std::remainder(frame_heading(r) - start, 2 * pi), -0.3f);
}

// The stop from 40 ft/s with both brakes is bounded by the tyres' grip of
// 1.0 (at best 25 ft at 1 g) and the brake aids letting a sliding front
// wheel turn; the bound below is twice the ideal distance.
constexpr float braking_bound_ft = 50.0f;

TEST_F(RiderStep, BrakingFromFortyStopsWithinTheBound)
{
    place();
    launch(40);
    float start = x();
    int tics = 0;
    for (; tics < 6 * 128 && frame_speed(r) > 0.5f; ++tics) {
        r->front_brake = 1;
        r->rear_brake = 1;
        r->clutch = 0;
        run_tic(r);
        ASSERT_LT(std::fabs(lean()), 0.3f);
    }
    EXPECT_LT(frame_speed(r), 0.5f);
    EXPECT_LT(x() - start, braking_bound_ft);
    EXPECT_GT(x() - start, 20.0f);  // no better than the grip allows
}

TEST_F(RiderStep, AutoClutchKeepsTheEngineAboveStallWhenTheBikeStops)
{
    place();
    launch(30);
    r->gear = 1;
    roll_wheels(r);
    float lowest = 1e9f;
    int stopped = 0;
    for (int tic = 0; tic < 4 * 128; ++tic) {
        r->clutch = 1;  // never pulled: only the automatic clutch opens it
        r->front_brake = 1;
        r->rear_brake = 1;
        run_tic(r);
        lowest = std::min(lowest, rider_get_rpm(r));
        stopped += frame_speed(r) < 0.25f;
    }
    EXPECT_GT(stopped, 128);  // stood still for the last seconds
    EXPECT_GT(lowest, 500.0f);
    EXPECT_TRUE(std::isfinite(rider_get_rpm(r)));
}

}  // namespace

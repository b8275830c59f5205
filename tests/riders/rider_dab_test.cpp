// The aids through the rider's feet: the back-up pulse by tic, the turn
// while backing, the automatic dab's conditions, a stopped rider held on
// both brakes by the automatic dab (and falling over without it), and a
// bike lying on its side lifted upright and turned toward the next timing
// gate by auto-align.
#include "crash_fixture.h"

#include "riders/lap_timing.h"
#include "riders/race_state.h"
#include "riders/rider_dab.h"
#include "riders/rider_setup.h"
#include "riders/rider_steering.h"

#include "terrain/track.h"

#include <gtest/gtest.h>

namespace {

using namespace crash_test;

TEST(BackUpPulse, APulseASecondGatedBeforeTheFirstSecondAfterTheDrop)
{
    struct row {
        int tic, drop;
        float lo, hi;
    } rows[] = {
        {1280, 0, 0.0f, 1e-6f},          // a whole second: the pulse's trough
        {1280 + 64, 0, 0.999f, 1.0f},    // the middle: its peak
        {1280 + 32, 0, 0.49f, 0.52f},
        // The drop at tic 1000: until tic 1024 only the first quarter of
        // every 512 tics pushes.
        {64, 1000, 0.999f, 1.0f},
        {128 + 64, 1000, 0.0f, 0.0f},
        {384 + 64, 1000, 0.0f, 0.0f},
        {512 + 64, 1000, 0.999f, 1.0f},
        {1024 + 128 + 64, 1000, 0.999f, 1.0f},
    };
    for (const row& r : rows) {
        float L = back_up_pulse(r.tic, r.drop);
        EXPECT_GE(L, r.lo) << r.tic;
        EXPECT_LE(L, r.hi) << r.tic;
    }
}

TEST(AutoDab, WhenTheFeetGoDown)
{
    struct row {
        const char* name;
        float speed, lean, throttle, clutch;
        int wanted;
    } rows[] = {
        {"stopped under throttle", 3, 0, 1, 1, 1},
        {"rolling on the throttle", 10, 0, 1, 1, 0},
        {"rolling, throttle shut", 10, 0, 0, 1, 1},
        {"rolling, clutch in", 10, 0, 1, 0, 1},
        {"20 upright on the throttle", 20, 0, 1, 1, 0},
        {"20 leaning past pi/12", 20, 0.3f, 1, 1, 1},
        {"20 leaning less", 20, 0.2f, 0, 1, 0},
        {"past the dab speed", 35, 1.0f, 0, 0, 0},
    };
    for (const row& r : rows)
        EXPECT_EQ(auto_dab_wanted(r.speed, r.lean, r.throttle, r.clutch, 30.0f), r.wanted) << r.name;
}

TEST(DabPush, PushesTowardUprightAndFadesNearIt)
{
    // Leaning left (negative) and not yet rolling back: push.
    EXPECT_FLOAT_EQ(dab_push_force(-0.5f, 0.0f, 0), -400.0f);
    EXPECT_FLOAT_EQ(dab_push_force(0.5f, 0.0f, 0), 400.0f);
    // Already rolling back faster than pi/8: nothing.
    EXPECT_FLOAT_EQ(dab_push_force(-0.5f, 0.5f, 0), 0.0f);
    // The quick form still pushes at that rate.
    EXPECT_FLOAT_EQ(dab_push_force(-0.5f, 0.5f, 1), -400.0f);
    // Near upright the push fades.
    EXPECT_NEAR(dab_push_force(0.05f, 0.0f, 0), 400.0f * 0.05f * 32.0f / pi, 1e-3f);
    EXPECT_FLOAT_EQ(dab_push_force(0.0f, 0.0f, 0), 0.0f);
}

class Dab : public RiderWorld {
protected:
    rider* r = nullptr;
    // One timing gate 60 ft to the bike's right (+x) making up both laps.
    static void one_gate_to_the_right()
    {
        track.timing_gate_count = 1;
        track.timing_gates[0] = {};
        track.timing_gates[0].position[0] = 260;
        track.timing_gates[0].position[2] = 512;
        track.first_lap_length = 1;
        track.normal_lap_length = 1;
        track.lap_gate_list[0] = 0;
        track.lap_gate_list[1] = 0;
    }
    // The automatic dab on, and the bike laid over on its left side.
    void lay_on_its_left_side()
    {
        rider_set_auto_dab(r, 1);
        rider_translate(r, -200, 0, -512);
        rider_rotate(r, 0, 0, 1, 1.3f);
        rider_translate(r, 200, 1.0f, 512);
    }
    void SetUp() override
    {
        RiderWorld::SetUp();
        use_flat();
        r = place(0, 200, 512, 0);
        ASSERT_NE(r, nullptr);
        current_tic = 10 * 128;
    }
    float lean() const { return body_lean_angle(r->bodies[body_frame]); }
    float amotor_vel() const
    {
        dBodyID f = r->bodies[body_frame];
        for (int i = 0; i < dBodyGetNumJoints(f); ++i) {
            dJointID j = dBodyGetJoint(f, i);
            if (dJointGetType(j) == dJointTypeAMotor)
                return (float)dJointGetAMotorParam(j, dParamVel);
        }
        return -1000.0f;
    }
};

TEST_F(Dab, BackingUpTurnsByTheBarsAtThePulsesPeak)
{
    r->back_up = 1;
    r->steer = -1;
    current_tic = 10 * 128 + 64;
    rider_foot_aids(r);
    EXPECT_NEAR(amotor_vel(), pi / 2, 1e-3f);
    EXPECT_FLOAT_EQ(r->sit_dab, 1.0f);
    physics_empty_contacts();
    // And the bike goes backwards (+z for a bike facing -z).
    float z0 = (float)dBodyGetPosition(r->bodies[body_frame])[2];
    r->steer = 0;
    for (int i = 0; i < 3 * 128; ++i) {
        r->back_up = 1;
        tic({r});
    }
    EXPECT_GT((float)dBodyGetPosition(r->bodies[body_frame])[2] - z0, 1.0f);
}

TEST_F(Dab, AutoDabHoldsAStoppedRiderOnBothBrakes)
{
    rider_set_auto_dab(r, 1);
    // A small tip to the left to start it falling, once it stands.
    run({r}, 16);
    dBodySetAngularVel(r->bodies[body_frame], 0, 0, 0.3);
    tic({r});
    // The brakes were applied for the tic and the inputs written back.
    EXPECT_FLOAT_EQ(dJointGetHingeParam(r->joints[joint_front_axle], dParamFMax), r->brake_torque);
    EXPECT_FLOAT_EQ(dJointGetHingeParam(r->joints[joint_rear_axle], dParamFMax), r->rear_brake_torque);
    EXPECT_EQ(r->front_brake, 0.0f);
    EXPECT_EQ(r->rear_brake, 0.0f);
    float worst = 0;
    for (int i = 0; i < 4 * 128; ++i) {
        tic({r});
        worst = std::fmax(worst, std::fabs(lean()));
    }
    EXPECT_LT(worst, 0.4f);
    EXPECT_LT(speed_of(r->bodies[body_frame]), 0.5f);
    EXPECT_GT(r->dab_amount, 0.5f);
    EXPECT_EQ(r->crash_timer, 0);
}

TEST_F(Dab, WithoutTheDabAStoppedBikeFallsOver)
{
    rider_set_auto_dab(r, 0);
    run({r}, 16);
    dBodySetAngularVel(r->bodies[body_frame], 0, 0, 0.3);
    for (int i = 0; i < 4 * 128; ++i)
        tic({r});
    EXPECT_GT(std::fabs(lean()), 0.8f);
}

TEST_F(Dab, ABikeOnItsSideComesUprightFacingTheNextGate)
{
    // One timing gate 60 ft to the bike's right (+x); the rider has passed
    // the start.
    one_gate_to_the_right();
    r->gates_passed = 1;
    lay_on_its_left_side();
    for (int i = 0; i < 8 * 128; ++i) {
        r->sit_dab = 1;
        tic({r});
    }
    EXPECT_LT(std::fabs(lean()), 0.3f);
    dVector3 f;
    dBodyVectorToWorld(r->bodies[body_frame], 0, 0, -1, f);
    float heading_error = std::atan2((float)f[2], (float)f[0]);  // 0 facing +x
    EXPECT_LT(std::fabs(heading_error), 0.5f);
    track.timing_gate_count = 0;
    track.first_lap_length = track.normal_lap_length = 0;
}

// A rider who has finished is left where it lies, even before anything
// latched its finish: the aid asks whether the rider has finished.
TEST_F(Dab, AFinishedRiderIsNotTurnedTowardTheNextGate)
{
    one_gate_to_the_right();
    // A race of one lap that this rider leads and has ended.
    race_laps = 1;
    r->gates_passed = 1;
    rider_set_gate_time(r, 0, 100);
    running_order[0] = {0, 1, 100};
    running_count = 1;
    ASSERT_EQ(r->finished, 0);
    lay_on_its_left_side();
    for (int i = 0; i < 4 * 128; ++i) {
        r->sit_dab = 1;
        tic({r});
    }
    EXPECT_EQ(r->finished, 1);
    dVector3 f;
    dBodyVectorToWorld(r->bodies[body_frame], 0, 0, -1, f);
    float heading_error = std::atan2((float)f[2], (float)f[0]);  // 0 facing +x
    EXPECT_GT(std::fabs(heading_error), 1.0f);
    running_count = 0;
    race_laps = 0;
    track.timing_gate_count = 0;
    track.first_lap_length = track.normal_lap_length = 0;
}

TEST_F(Dab, TheTargetIsTheNextGateWithoutRacingLines)
{
    track.timing_gate_count = 2;
    track.timing_gates[1] = {};
    track.timing_gates[1].position[0] = 7;
    track.timing_gates[1].position[2] = 9;
    track.first_lap_length = 2;
    track.normal_lap_length = 1;
    track.lap_gate_list[0] = 0;
    track.lap_gate_list[1] = flagged_gate + 1;  // a flagged entry names gate 1
    track.lap_gate_list[2] = 1;
    vec3 p;
    r->gates_passed = 1;
    ASSERT_EQ(auto_align_target(r, &p), 1);
    EXPECT_FLOAT_EQ(p.x, 7);
    EXPECT_FLOAT_EQ(p.z, 9);
    r->gates_passed = 5;  // later laps fold onto the normal lap
    ASSERT_EQ(auto_align_target(r, &p), 1);
    EXPECT_FLOAT_EQ(p.x, 7);
    track.timing_gate_count = 0;
    track.first_lap_length = track.normal_lap_length = 0;
}

}  // namespace

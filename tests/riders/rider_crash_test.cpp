// The rider on the bike: the seat springs' arithmetic (with no spring at
// zero extension), the torso held on its seat on flat ground, drops from 3
// and 40 ft, crash immunity, the recovery after the crash time with the
// torso reseated on its hinge, the threshold after a long fall, the down
// test, the crashed feet, and a computer rider pushing its bike.
#include "crash_fixture.h"

#include "riders/rider_crash.h"
#include "riders/rider_feet.h"
#include "riders/rider_seat.h"
#include "riders/rider_setup.h"

#include <ode/ode.h>

#include <gtest/gtest.h>


namespace {

using namespace crash_test;

// --- seat springs ---

TEST(SeatSprings, ZeroExtensionMakesNoSpring)
{
    // M = G exactly: fore-aft has no side to push toward.
    EXPECT_EQ(seat_fore_aft_spring(0.25f, 0.5f, 0.0f, 0.0f, 0.5f, 1.0f).made, 0);
    // e2 = 0.125 - 0.5 sit_dab + J = 0.
    EXPECT_EQ(seat_up_down_spring(-0.125f, 0.0f, 0.5f, 0.75f, 1.0f).made, 0);
    seat_spring s = seat_fore_aft_spring(0.3f, 0.5f, 0.0f, 0.0f, 0.5f, 1.0f);
    EXPECT_EQ(s.made, 1);
    EXPECT_FLOAT_EQ(s.sign, 1.0f);
    EXPECT_NEAR(s.depth, 0.05f, 1e-6f);
    EXPECT_NEAR(s.kp, 0.05f * 100.0f + 300.0f, 1e-3f);
    EXPECT_EQ(s.kd, 0.0f);
}

TEST(SeatSprings, StiffOutsideTheRangeAndScaledByTheRiderMass)
{
    struct row {
        float M, J;
        float kp;
    } rows[] = {
        {0.9f, 0.0f, 2500.0f},
        {-0.8f, 0.0f, 2500.0f},
        // zspring 0: only the |e| x 100 share is left.
        {0.5f, 0.0f, 50.0f},
    };
    for (const row& r : rows) {
        seat_spring s = seat_fore_aft_spring(r.M, r.J, 0.0f, 0.0f, r.kp == 50.0f ? 0.0f : 0.5f, 2.0f);
        EXPECT_NEAR(s.kp, r.kp * 2.0f, 1e-3f) << r.M;
    }
    seat_spring up = seat_up_down_spring(0.6f, 0.0f, 0.5f, 0.75f, 1.0f);
    EXPECT_FLOAT_EQ(up.kp, 2500.0f);
    EXPECT_FLOAT_EQ(up.kd, 2500.0f);
    up = seat_up_down_spring(0.1f, 1.0f, 0.5f, 0.75f, 1.0f);
    EXPECT_FLOAT_EQ(up.kp, 200.0f);
    EXPECT_FLOAT_EQ(up.kd, 75.0f);
    EXPECT_FLOAT_EQ(up.sign, -1.0f);  // sitting down: e2 = -0.275
}

TEST(CrashThreshold, AfterALongFallTheFirstEighthSecondIsTouchier)
{
    // Falling.
    EXPECT_FLOAT_EQ(crash_threshold_scale(100, 50, 120), 1.5f);
    // A fall of 1 s, just landed: k = 1 (31 ft/s) for the first 1/8 s.
    EXPECT_FLOAT_EQ(crash_threshold_scale(0, 128, 128), 1.0f);
    EXPECT_FLOAT_EQ(crash_threshold_scale(0, 128, 128 + 16), 1.0f);
    EXPECT_FLOAT_EQ(crash_threshold_scale(0, 128, 128 + 32), 1.5f);
    EXPECT_NEAR(crash_threshold_scale(0, 128, 128 + 24), 1.25f, 1e-5f);
    // A short hop never lowers it.
    EXPECT_FLOAT_EQ(crash_threshold_scale(0, 40, 40), 1.5f);
}

class RiderCrash : public RiderWorld {
protected:
    rider* r = nullptr;
    void SetUp() override
    {
        RiderWorld::SetUp();
        use_flat();
        r = place(0, 200.0f, 512.0f, 0.0f);
        ASSERT_NE(r, nullptr);
    }
    // Lifts the whole rider by h feet, at rest.
    void drop_from(float h)
    {
        rider_translate(r, 0, h, 0);
        run({r}, 4 * 128);
    }
};

TEST_F(RiderCrash, SitsOnItsSeatAtRest)
{
    run({r}, 3 * 128);
    EXPECT_EQ(r->crash_timer, 0);
    EXPECT_LT(seat_offset(r), 0.5f);
    dVector3 up;
    dBodyVectorToWorld(r->bodies[body_frame], 0, 1, 0, up);
    EXPECT_GT(up[1], 0.9);
}

struct seated_start_case {
    const char* name;
    float heading;
    float dab;
};

class SeatedStart : public RiderWorld, public ::testing::WithParamInterface<seated_start_case> {};

// A bike placed at exact axis headings with the feet down on its first
// step (a computer rider before the drop, the automatic dab at a
// standstill) has its torso exactly on the seat point: it must stay on its
// wheels: the engine may find the first step degenerate, never the next.
TEST_P(SeatedStart, StaysOnItsWheelsWithASoundConstraintSet)
{
    use_flat();
    rider* r = place(0, 200.0f, 512.0f, GetParam().heading);
    ASSERT_NE(r, nullptr);
    const int degenerate_before = physics.degenerate_steps;
    for (int i = 0; i < 2 * 128; ++i) {
        rider_set_dab_input(r, GetParam().dab);
        tic({r});
    }
    // At most the first step finds the set degenerate; the seat then waits.
    EXPECT_LE(physics.degenerate_steps - degenerate_before, 1);
    const dReal* p = dBodyGetPosition(r->bodies[body_frame]);
    EXPECT_GT(p[1], 1.0);
    // Sitting, or lowered onto the feet, never off the seat.
    EXPECT_LT(seat_offset(r), 1.0f);
    EXPECT_EQ(r->crash_timer, 0);
}

const seated_start_case seated_starts[] = {
    {"HeadingZeroDab", 0.0f, 1.0f},
    {"HeadingZeroHalfDab", 0.0f, 0.25f},
    {"HeadingZeroSitting", 0.0f, 0.0f},
    {"HeadingHalfPiDab", pi / 2, 1.0f},
    {"HeadingPiDab", pi, 1.0f},
    {"HeadingOneDab", 1.0f, 1.0f},
};

INSTANTIATE_TEST_SUITE_P(Headings, SeatedStart, ::testing::ValuesIn(seated_starts),
                         [](const ::testing::TestParamInfo<seated_start_case>& i) { return std::string(i.param.name); });

struct drop_case {
    const char* name;
    float height;
    float immunity;
    int crashes;
};

class Drops : public RiderCrash, public ::testing::WithParamInterface<drop_case> {};

TEST_P(Drops, CrashOrNot)
{
    const drop_case& c = GetParam();
    r->crash_immunity = c.immunity;
    rider_translate(r, 0, c.height, 0);
    int crashed = 0;
    for (int i = 0; i < 4 * 128; ++i) {
        tic({r});
        crashed |= r->crash_timer > 0;
    }
    EXPECT_EQ(crashed, c.crashes);
    EXPECT_EQ(r->crash_count, c.crashes);
}

const drop_case drops[] = {
    {"ThreeFeet", 3.0f, 0.0f, 0},
    {"FortyFeet", 40.0f, 0.0f, 1},
    // Immunity moves one tic toward 0 each step and stays negative for the
    // whole fall and landing.
    {"FortyFeetImmune", 40.0f, -640.0f, 0},
};

INSTANTIATE_TEST_SUITE_P(Heights, Drops, ::testing::ValuesIn(drops),
                         [](const ::testing::TestParamInfo<drop_case>& i) { return std::string(i.param.name); });

// A computer rider pushing its bike walks beside it: the landing from 40 ft
// that throws a rider off its seat leaves it be while the push goes on
// (the auto pilot marks the push each tic). The player, and a computer
// rider whose push ended before the fall, crash.
struct pushed_drop_case {
    const char* name;
    int personality;
    bool pushed; // the push marked every tic, else only before the drop
    int crashes;
};

class PushedDrop : public RiderCrash, public ::testing::WithParamInterface<pushed_drop_case> {};

TEST_P(PushedDrop, AComputerRiderPushingItsBikeIsNotThrown)
{
    const pushed_drop_case& c = GetParam();
    r->personality_index = c.personality;
    r->push_tic = current_tic - 1;
    rider_translate(r, 0, 40.0f, 0);
    int crashed = 0;
    for (int i = 0; i < 4 * 128; ++i) {
        if (c.pushed)
            r->push_tic = current_tic;
        tic({r});
        crashed |= r->crash_timer > 0;
    }
    EXPECT_EQ(crashed, c.crashes);
    EXPECT_EQ(r->crash_count, c.crashes);
}

const pushed_drop_case pushed_drops[] = {
    {"ComputerPushing", 1, true, 0},
    {"ComputerPushEnded", 1, false, 1},
    {"PlayerPushing", 0, true, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, PushedDrop, ::testing::ValuesIn(pushed_drops),
                         [](const ::testing::TestParamInfo<pushed_drop_case>& i) { return std::string(i.param.name); });

TEST_F(RiderCrash, RecoversAndIsReseatedAfterTheCrashTime)
{
    run({r}, 128);
    knockout_tics[0] = 100;
    rider_crash(r);
    EXPECT_EQ(r->crash_timer, 612);
    EXPECT_EQ(r->crash_count, 1);
    // The torso is let go of the bike.
    EXPECT_EQ(dJointGetBody(r->joints[joint_torso], 0), nullptr);
    int still = 0, tics = 0;
    while (r->crash_timer > 0 && tics < 30 * 128) {
        tic({r});
        ++tics;
        still += speed_of(r->bodies[body_torso]) < 2.0f;
    }
    EXPECT_EQ(r->crash_timer, 0);
    // The count only ran on still tics: at least 612 of them.
    EXPECT_GE(still, 612);
    EXPECT_GE(tics, 612);
    // Back on the seat and on its hinge, whose anchor is the build's: 50 ft
    // ahead of the frame at seat height.
    EXPECT_EQ(dJointGetBody(r->joints[joint_torso], 0), r->bodies[body_torso]);
    EXPECT_EQ(dJointGetBody(r->joints[joint_torso], 1), r->bodies[body_frame]);
    EXPECT_LT(seat_offset(r), 0.05f);
    const bike_model& row = bike_models[r->bike_index];
    dVector3 anchor, expected, anchor2;
    dJointGetHinge2Anchor(r->joints[joint_torso], anchor);
    dJointGetHinge2Anchor2(r->joints[joint_torso], anchor2);
    dBodyGetRelPointPos(r->bodies[body_frame], 0, row.torso_pos[1] - row.frame_pos[1], -50 - row.frame_pos[2],
                        expected);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(anchor[k], expected[k], 1e-3) << k;
        EXPECT_NEAR(anchor2[k], expected[k], 1e-3) << k;
    }
    // And it rides on: a second of riding keeps it seated.
    run({r}, 128);
    EXPECT_EQ(r->crash_timer, 0);
    EXPECT_LT(seat_offset(r), 0.5f);
}

TEST_F(RiderCrash, TheCountWaitsWhileTheTorsoSlides)
{
    run({r}, 64);
    rider_crash(r);
    int start = r->crash_timer;
    for (int i = 0; i < 32; ++i) {
        dBodySetLinearVel(r->bodies[body_torso], 6.0, 0.0, 0.0);
        rider_crashed_upkeep(r);
        physics_empty_contacts();
    }
    EXPECT_EQ(r->crash_timer, start);
    dBodySetLinearVel(r->bodies[body_torso], 1.0, 0.0, 0.0);
    rider_crashed_upkeep(r);
    EXPECT_EQ(r->crash_timer, start - 1);
    physics_empty_contacts();
}

TEST_F(RiderCrash, AComputerRidersCountRunsWhileItsBikeIsShovedWithIt)
{
    run({r}, 64);
    rider_crash(r);
    const int start = r->crash_timer;
    // Torso and frame moving together at 6 ft/s (a bike knocked along by
    // the riders coming through, its rider lying on it), and the torso
    // moving alone.
    struct {
        int personality;
        float frame_v, torso_v;
        bool counts;
    } cases[] = {
        {1, 6.0f, 6.0f, true},   // a computer rider on its shoved bike
        {0, 6.0f, 6.0f, false},  // the player: only when still
        {1, 0.0f, 6.0f, false},  // sliding away from the bike
        {1, 12.0f, 12.0f, false}, // the bike sliding fast
    };
    for (auto& c : cases) {
        r->personality_index = c.personality;
        r->crash_timer = start;
        dBodySetLinearVel(r->bodies[body_frame], c.frame_v, 0.0, 0.0);
        dBodySetLinearVel(r->bodies[body_torso], c.torso_v, 0.0, 0.0);
        rider_crashed_upkeep(r);
        physics_empty_contacts();
        EXPECT_EQ(r->crash_timer, c.counts ? start - 1 : start)
            << c.personality << " " << c.frame_v << " " << c.torso_v;
    }
}

TEST_F(RiderCrash, AComputerRiderIsSparedANewCrashWhileItGetsGoing)
{
    for (int personality : {0, 1}) {
        run({r}, 64);
        r->personality_index = personality;
        r->crash_immunity = 0.0f;
        rider_crash(r);
        r->crash_timer = 1;
        dBodySetLinearVel(r->bodies[body_torso], 0.0, 0.0, 0.0);
        rider_crashed_upkeep(r);
        physics_empty_contacts();
        ASSERT_EQ(r->crash_timer, 0);
        // Two seconds of immunity for the computer rider, none for the
        // player.
        EXPECT_FLOAT_EQ(r->crash_immunity, personality ? -256.0f : 0.0f) << personality;
        r->crash_immunity = 0.0f;
    }
}

TEST_F(RiderCrash, ImmunityStepsTowardZero)
{
    r->crash_immunity = -3.0f;
    tic({r});
    EXPECT_FLOAT_EQ(r->crash_immunity, -2.0f);
    r->crash_immunity = 5.0f;
    tic({r});
    EXPECT_FLOAT_EQ(r->crash_immunity, 4.0f);
    r->crash_immunity = 0.5f;
    tic({r});
    EXPECT_FLOAT_EQ(r->crash_immunity, 0.0f);
}

TEST_F(RiderCrash, DownTwoSecondsAfterTheGateDropOnlyWhenStill)
{
    gate_drop_tic = 128;
    current_tic = 128 + 2 * 128;  // exactly 2 s: not yet
    rider_down_test(r);
    EXPECT_EQ(r->down, 0);
    current_tic += 1;
    set_velocity(r, 6, 0, 0);
    rider_down_test(r);
    EXPECT_EQ(r->down, 0);
    set_velocity(r, 1, 0, 0);
    rider_down_test(r);
    EXPECT_EQ(r->down, 1);
}

TEST_F(RiderCrash, CrashedFeetFallToTheGroundWithinReach)
{
    run({r}, 64);
    rider_crash(r);
    for (int i = 0; i < 256; ++i)
        tic({r});
    const bike_body_points& bp = bike_models[r->bike_index].body_points;
    for (const float* foot : {r->left_foot_pos, r->right_foot_pos}) {
        EXPECT_TRUE(std::isfinite(foot[0]) && std::isfinite(foot[1]) && std::isfinite(foot[2]));
        EXPECT_GE(foot[1], terrain_height_at(rider_ground, foot[0], foot[2]) + 0.25f - 1e-3f);
    }
    dVector3 hip;
    dBodyGetRelPointPos(r->bodies[body_torso], bp.hips[0][0], bp.hips[0][1], bp.hips[0][2], hip);
    float dx = r->left_foot_pos[0] - (float)hip[0], dy = r->left_foot_pos[1] - (float)hip[1],
          dz = r->left_foot_pos[2] - (float)hip[2];
    EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), bp.thigh + bp.shin + 1e-3f);
}

TEST_F(RiderCrash, RidingFeetRestOnThePegs)
{
    vec3 left, right;
    float lw = -1, rw = -1;
    rider_place_feet(r, &left, &lw, &right, &rw);
    const bike_body_points& bp = bike_models[r->bike_index].body_points;
    dVector3 peg;
    dBodyGetRelPointPos(r->bodies[body_frame], bp.pegs[0][0], bp.pegs[0][1], bp.pegs[0][2], peg);
    EXPECT_NEAR(left.x, peg[0], 1e-5);
    EXPECT_NEAR(left.y, peg[1], 1e-5);
    EXPECT_EQ(lw, 0.0f);
    EXPECT_EQ(rw, 0.0f);
    // A full dab upright puts both feet on the ground.
    r->dab_amount = 1.0f;
    rider_place_feet(r, &left, &lw, &right, &rw);
    EXPECT_FLOAT_EQ(lw, 1.0f);
    EXPECT_FLOAT_EQ(rw, 1.0f);
    EXPECT_NEAR(left.y, terrain_height_at(rider_ground, left.x, left.z) + 0.125f, 1e-4f);
    EXPECT_NEAR(right.y, terrain_height_at(rider_ground, right.x, right.z) + 0.125f, 1e-4f);
}

}  // namespace

// Riders driven by state frames: a recorded ride replayed on a kinematic
// rider, velocities from the stored frames, the lift out of the ground, the
// crash and dab bookkeeping, the wake by a contact and the spring pull that
// follows it, the orientation operations (with a property test over random
// turns) and the pose record.
#include "frames_fixture.h"

#include "riders/rider_kinematic.h"

#include "core/random.h"
#include "terrain/terrain.h"

#include <cstring>

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float h = 1.0f / 128.0f;

using Kinematic = FramesFixture;

vec3 v3(const dReal* p)
{
    return {(float)p[0], (float)p[1], (float)p[2]};
}

// A copy of the frame with its frame body moved by d feet along x.
state_frame moved(state_frame f, double d, const terrain* t)
{
    uint32_t v = f[0] | f[1] << 8 | f[2] << 16;
    v += (uint32_t)std::lround(d / t->extent * 16777215.0);
    f[0] = (uint8_t)v, f[1] = (uint8_t)(v >> 8), f[2] = (uint8_t)(v >> 16);
    return f;
}

TEST_F(Kinematic, ARecordedRideReplaysWithinTheQuantisation)
{
    use_ground(test_ground::bumps, 0.4f);
    rider* ridden = make(0);
    rider* shown = make(1);
    rider_set_kinematic(shown);
    auto ride = record_ride(ridden, 300);
    const double step = ground->extent / 16777215.0;
    int lifted = 0;
    for (size_t t = 1; t < ride.size(); ++t) {
        const uint8_t* A = ride[t - 1].frame.data();
        const uint8_t* B = ride[t].frame.data();
        rider_apply_frames(shown, B, A, B, 1, 5);
        lifted += gap(dBodyGetPosition(shown->bodies[body_frame]), ride[t].position[body_frame]) > 0.001;
        for (int b = 0; b < rider_body_count; ++b)
            ASSERT_LT(gap(dBodyGetPosition(shown->bodies[b]), ride[t].position[b]), 0.04) << t << " body " << b;
        // The frame body moves as the recorded one did, to within a position
        // step per tic.
        vec3 v = v3(dBodyGetLinearVel(shown->bodies[body_frame]));
        float want[3];
        for (int k = 0; k < 3; ++k)
            want[k] = (ride[t].position[body_frame][k] - ride[t - 1].position[body_frame][k]) / h;
        EXPECT_NEAR(v.x, want[0], 3 * step / h);
        EXPECT_NEAR(v.y, want[1], 3 * step / h);
        EXPECT_NEAR(v.z, want[2], 3 * step / h);
        ASSERT_FALSE(dBodyIsEnabled(shown->bodies[body_frame]));
    }
    // On its tyres the whole way: never lifted.
    EXPECT_EQ(lifted, 0);
    // The replay went somewhere: 300 tics at about 30 ft/s.
    EXPECT_GT(std::fabs(ride.back().position[body_frame][2] - ride.front().position[body_frame][2]), 40.0f);
}

TEST_F(Kinematic, VelocitiesComeFromTheStoredFrames)
{
    rider* r = make(0);
    rider_set_kinematic(r);
    stand(r, 100, 100);
    state_frame A = pack(r);
    state_frame B = moved(A, 1.0, ground);
    const struct {
        const char* label;
        int n;
        float speed;
    } cases[] = {{"4 tics apart", 4, 32.0f}, {"1 tic", 1, 128.0f}, {"n 0 as 1", 0, 128.0f}, {"n -3 as 1", -3, 128.0f}};
    for (auto c : cases) {
        rider_apply_frames(r, B.data(), A.data(), B.data(), c.n, 5);
        for (dBodyID b : r->bodies) {
            vec3 v = v3(dBodyGetLinearVel(b));
            EXPECT_NEAR(v.x, c.speed, 0.01f) << c.label;
            EXPECT_NEAR(v.y, 0.0f, 0.01f) << c.label;
            vec3 w = v3(dBodyGetAngularVel(b));
            EXPECT_NEAR(length_sq(w), 0.0f, 1e-6f) << c.label;
        }
    }
}

TEST_F(Kinematic, ABikeInTheGroundIsShownOnIt)
{
    rider* r = make(0);
    rider_set_kinematic(r);
    stand(r, 100, 100);
    const bike_model& row = *rider_get_bike_model(r);
    // The rear wheel's ring bottom 0.2 ft under the ground.
    float ring_bottom = row.rear_wheel.centre[1] - row.rear_wheel.ring_radius;
    float standing = (float)dBodyGetPosition(r->bodies[body_rear_wheel])[1] - row.rear_wheel.centre[1];
    rider_translate(r, 0, 3.0f - 0.2f - (standing + ring_bottom), 0);
    state_frame f = pack(r);
    rider_apply_frames(r, f.data(), f.data(), f.data(), 1, 5);
    float before[rider_body_count];
    for (int b = 0; b < rider_body_count; ++b) {
        rider_apply_frame(r, f.data(), 5);
        before[b] = (float)dBodyGetPosition(r->bodies[b])[1];
    }
    rider_apply_frames(r, f.data(), f.data(), f.data(), 1, 5);
    for (int b = 0; b < rider_body_count; ++b)
        EXPECT_NEAR(dBodyGetPosition(r->bodies[b])[1] - before[b], 0.2, 1e-3) << b;
}

TEST_F(Kinematic, ACrashShownPlacesTheFeetOnceAndDabs)
{
    static int placed;
    placed = 0;
    rider_frame_services s = {nullptr, [](const rider* r, vec3* l, float*, vec3* rt, float*) {
                                  ++placed;
                                  EXPECT_EQ(r->crash_timer, 0); // held at 0 for the call
                                  *l = {100, 4, 99};
                                  *rt = {101, 4, 99};
                              }};
    rider_set_frame_services(&s);
    rider* r = make(0);
    rider_set_kinematic(r);
    stand(r, 100, 100);
    state_frame A = pack(r);
    A[36] = 0x07; // crashed, just begun
    state_frame B = moved(A, 0.5, ground);
    rider_apply_frames(r, B.data(), A.data(), B.data(), 1, 5);
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(r->crash_timer, 1);
    EXPECT_FLOAT_EQ(r->left_foot_pos[0], 100.0f);
    // The feet move with the torso: 0.5 ft a tic along x.
    EXPECT_NEAR(r->left_foot_vel[0], 64.0f, 0.05f);
    EXPECT_NEAR(r->right_foot_vel[0], 64.0f, 0.05f);
    EXPECT_FLOAT_EQ(r->dab_amount, 8.0f * h);
    for (int tic = 0; tic < 20; ++tic)
        rider_apply_frames(r, B.data(), A.data(), B.data(), 1, 5);
    EXPECT_EQ(placed, 1);
    EXPECT_FLOAT_EQ(r->dab_amount, 1.0f);
    // Riding with the dab bit: dabbing goes on; without it, nothing changes.
    r->dab_amount = 0.0f;
    B[36] = 0x0A;
    for (int tic = 0; tic < 16; ++tic)
        rider_apply_frames(r, B.data(), B.data(), B.data(), 1, 5);
    EXPECT_FLOAT_EQ(r->dab_amount, 1.0f);
    EXPECT_EQ(r->crash_timer, 0);
    r->dab_amount = 0.25f;
    B[36] = 0x02;
    rider_apply_frames(r, B.data(), B.data(), B.data(), 1, 5);
    EXPECT_FLOAT_EQ(r->dab_amount, 0.25f);
}

TEST_F(Kinematic, PullGainsByBlend)
{
    const struct {
        float blend, k, c;
    } cases[] = {
        {1.0f, 0, 0}, {0.8f, 0, 0}, {0.75f, 0, 0}, {0.7f, 1000, -100}, {0.5f, 5000, -500}, {0.3f, 23000, -500},
        {0.26f, 26600, -500},
    };
    for (auto c : cases) {
        float k, d;
        pull_gains(c.blend, &k, &d);
        EXPECT_NEAR(k, c.k, 1.0f) << c.blend;
        EXPECT_NEAR(d, c.c, 0.1f) << c.blend;
    }
}

TEST_F(Kinematic, AContactWakesTheRiderAndThePullTakesOver)
{
    rider* r = make(0);
    rider_set_kinematic(r);
    stand(r, 100, 100);
    state_frame here = pack(r);
    state_frame ahead = moved(here, 0.1, ground);
    // Kinematic: posed straight onto the frame.
    rider_apply_frames(r, ahead.data(), ahead.data(), ahead.data(), 1, 5);
    vec3 posed = v3(dBodyGetPosition(r->bodies[body_frame]));
    rider_apply_frames(r, here.data(), here.data(), here.data(), 1, 5);
    EXPECT_NEAR(posed.x - (float)dBodyGetPosition(r->bodies[body_frame])[0], 0.1f, 1e-4f);

    // A touch from a local rider wakes it fully: simulated, and at blend 1
    // not pulled at all.
    rider_wake(r);
    EXPECT_EQ(r->physics_blend, 1.0f);
    EXPECT_TRUE(dBodyIsEnabled(r->bodies[body_frame]));
    vec3 at = v3(dBodyGetPosition(r->bodies[body_frame]));
    rider_apply_frames(r, ahead.data(), here.data(), here.data(), 1, 5);
    EXPECT_EQ(v3(dBodyGetPosition(r->bodies[body_frame])).x, at.x); // not posed
    EXPECT_EQ(v3(dBodyGetForce(r->bodies[body_frame])).x, 0.0f);

    // As the blend runs down, the spring grows: 0.8 none, 0.3 23000 lb/ft.
    const struct {
        float blend, force;
    } cases[] = {{0.8f, 0.0f}, {0.7f, 100.0f}, {0.3f, 2300.0f}};
    for (auto c : cases) {
        body_set_blend(r, c.blend);
        rider_apply_frames(r, ahead.data(), here.data(), here.data(), 1, 5);
        EXPECT_NEAR(dBodyGetForce(r->bodies[body_frame])[0], c.force, 0.5f) << c.blend;
        dBodySetForce(r->bodies[body_frame], 0, 0, 0);
    }
    // A contact while half-awake does not wake it further.
    body_set_blend(r, 0.2f);
    rider_wake(r);
    EXPECT_EQ(r->physics_blend, 0.25f);
    EXPECT_FALSE(dBodyIsEnabled(r->bodies[body_frame]));
    rider_apply_frames(r, ahead.data(), ahead.data(), ahead.data(), 1, 5);
    EXPECT_NEAR((float)dBodyGetPosition(r->bodies[body_frame])[0], posed.x, 1e-4f);
    // Kinematic again and then touched, it takes 96 tics of running down to
    // be posed again.
    rider_set_kinematic(r);
    rider_wake(r);
    int tics = 0;
    while (r->physics_blend > 0.25f && tics < 200) {
        rider_wake_decay(r);
        ++tics;
    }
    EXPECT_EQ(tics, 96);
    EXPECT_FALSE(dBodyIsEnabled(r->bodies[body_frame]));
}

TEST_F(Kinematic, ThePullIsLimitedInLengthNotDirection)
{
    rider* r = make(0);
    stand(r, 100, 100);
    body_set_blend(r, 0.3f);
    state_frame here = pack(r);
    // 3000 lb at 23000 lb/ft: 3/23 ft, along x and z.
    state_frame ahead = moved(here, 3.0 / 23.0 * 0.6, ground);
    uint32_t v = ahead[6] | ahead[7] << 8 | ahead[8] << 16;
    v += (uint32_t)std::lround(3.0 / 23.0 * 0.8 / ground->extent * 16777215.0);
    ahead[6] = (uint8_t)v, ahead[7] = (uint8_t)(v >> 8), ahead[8] = (uint8_t)(v >> 16);
    rider_apply_frames(r, ahead.data(), here.data(), here.data(), 1, 5);
    vec3 f = v3(dBodyGetForce(r->bodies[body_frame]));
    EXPECT_NEAR(std::sqrt(length_sq(f)), 2500.0f, 0.5f);
    EXPECT_NEAR(f.x / f.z, 0.75f, 1e-3f);
    vec3 torque = v3(dBodyGetTorque(r->bodies[body_frame]));
    // Turned as the frame says, to within its quantisation.
    EXPECT_LT(std::sqrt(length_sq(torque)), 2.0f);
}

TEST_F(Kinematic, ThePullSetsTheInputsFromTheFrame)
{
    rider* r = make(0);
    stand(r, 100, 100);
    body_set_blend(r, 0.6f);
    state_frame f = pack(r);
    f[17] = 255; // bars at pi/4, the bike's at 0 and still
    f[36] = 0xAB; // gear 3, dab, throttle 10/15
    rider_pull_to_frame(r, f.data(), f.data(), f.data(), 1);
    EXPECT_NEAR(r->steer, pi / 4 * 0.25f, 1e-4f);
    EXPECT_EQ(r->gear, 3);
    EXPECT_FLOAT_EQ(r->throttle, 10.0f / 15.0f);
    EXPECT_EQ(r->sit_dab, 1.0f);
    // The torso at its rest offset: no lean.
    EXPECT_NEAR(r->lean, 0.0f, 2e-3f);
    // The torso 0.2 ft forward (toward -z in the bike's frame): lean -0.2.
    uint32_t z = f[24] | f[25] << 8;
    z -= (uint32_t)std::lround(0.2 * 2047.96875);
    f[24] = (uint8_t)z, f[25] = (uint8_t)(z >> 8);
    f[36] = 0xA3;
    rider_pull_to_frame(r, f.data(), f.data(), f.data(), 1);
    EXPECT_NEAR(r->lean, -0.2f, 2e-3f);
    EXPECT_EQ(r->sit_dab, 0.0f);
    // Crashed: the torso comes off, no throttle, no lean, no sitting.
    f[36] = 0x57;
    rider_pull_to_frame(r, f.data(), f.data(), f.data(), 1);
    EXPECT_EQ(r->crash_timer, 5 * 127 / 15 + 1);
    EXPECT_EQ(dJointGetBody(r->joints[joint_torso], 0), nullptr);
    EXPECT_EQ(r->throttle, 0.0f);
    EXPECT_EQ(r->lean, 0.0f);
    EXPECT_EQ(r->sit_dab, 0.0f);
    // Riding again: back on the seat.
    f[36] = 0x01;
    rider_pull_to_frame(r, f.data(), f.data(), f.data(), 1);
    EXPECT_EQ(r->crash_timer, 0);
    EXPECT_EQ(dJointGetBody(r->joints[joint_torso], 0), r->bodies[body_torso]);
}

TEST(OrientationOperations, KnownTurns)
{
    const float identity[4] = {1, 0, 0, 0};
    vec3 w = orientation_angular_velocity(identity, identity);
    EXPECT_EQ(length_sq(w), 0.0f);
    const float quarter_y[4] = {std::cos(pi / 4), 0, std::sin(pi / 4), 0};
    w = orientation_angular_velocity(identity, quarter_y);
    EXPECT_NEAR(w.x, 0.0f, 1e-3f);
    EXPECT_NEAR(w.y, pi / 2 * 128, 1e-2f);
    EXPECT_NEAR(w.z, 0.0f, 1e-3f);
    // The other way, and nearly zero quaternions counting as no turn.
    w = orientation_angular_velocity(quarter_y, identity);
    EXPECT_NEAR(w.y, -pi / 2 * 128, 1e-2f);
    const float zero[4] = {0, 0, 0, 0};
    w = orientation_angular_velocity(zero, identity);
    EXPECT_EQ(length_sq(w), 0.0f);
    // The axis step: a body x axis turned a quarter about y.
    vec3 a = orientation_axis_angle({0, 3, 0}, {1, 0, 0}, {-1, 0, -1});
    EXPECT_NEAR(a.y, pi / 2, 1e-5f);
    EXPECT_EQ(length_sq(orientation_axis_angle({0, 0, 0}, {1, 0, 0}, {0, 1, 0})), 0.0f);
}

// q1 turned by the derived angular velocity for one tic is q2, for random
// pairs up to 170 degrees apart.
TEST(OrientationOperations, TurningByTheDerivedVelocityForOneTicGivesTheSecond)
{
    seed_random(77);
    auto uniform = [] { return (float)(random_u32() / 4294967296.0); };
    for (int round = 0; round < 2000; ++round) {
        dQuaternion q1, turn, q2;
        // A random orientation and a random turn from it.
        float u1 = uniform(), u2 = uniform(), u3 = uniform();
        q1[0] = std::sqrt(1 - u1) * std::sin(2 * pi * u2), q1[1] = std::sqrt(1 - u1) * std::cos(2 * pi * u2);
        q1[2] = std::sqrt(u1) * std::sin(2 * pi * u3), q1[3] = std::sqrt(u1) * std::cos(2 * pi * u3);
        vec3 axis = {uniform() - 0.5f, uniform() - 0.5f, uniform() - 0.5f};
        float angle = (round < 100 ? 0.001f : 1.0f) * uniform() * 170.0f * pi / 180.0f + 1e-4f;
        dQFromAxisAndAngle(turn, axis.x, axis.y, axis.z, angle);
        dQMultiply0(q2, turn, q1);
        float f1[4], f2[4];
        for (int i = 0; i < 4; ++i)
            f1[i] = (float)q1[i], f2[i] = (float)q2[i];
        vec3 w = orientation_angular_velocity(f1, f2) * h;
        float l = std::sqrt(length_sq(w));
        ASSERT_NEAR(l, angle, 2e-3f) << round;
        dQuaternion back, got;
        dQFromAxisAndAngle(back, w.x, w.y, w.z, l);
        dQMultiply0(got, back, q1);
        double d = std::fabs(got[0] * q2[0] + got[1] * q2[1] + got[2] * q2[2] + got[3] * q2[3]);
        ASSERT_GT(d, std::cos(1.5e-3)) << round << " angle " << angle; // within 0.17 degree
    }
}

TEST_F(Kinematic, SettingAPoseGivesTheMotionOfOneTic)
{
    rider* r = make(0);
    stand(r, 100, 100);
    rider_pose pose;
    rider_get_pose(r, &pose);
    rider_pose next = pose;
    for (auto& p : next.position)
        p[2] -= 0.25f;
    const float quarter[4] = {std::cos(pi / 8), 0, std::sin(pi / 8), 0}; // 45 degrees about y
    std::memcpy(next.quaternion[body_torso], quarter, sizeof quarter);
    next.throttle = 2.0f;
    next.rpm = 6000.0f;
    current_tic = 0; // at tic 0 nothing moves
    rider_set_pose(r, &next);
    EXPECT_EQ(length_sq(v3(dBodyGetLinearVel(r->bodies[body_frame]))), 0.0f);
    rider_set_pose(r, &pose);
    current_tic = 5;
    rider_set_pose(r, &next);
    EXPECT_NEAR(dBodyGetLinearVel(r->bodies[body_frame])[2], -32.0, 1e-3);
    EXPECT_NEAR(dBodyGetAngularVel(r->bodies[body_torso])[1], pi / 4 * 128, 0.05);
    EXPECT_FLOAT_EQ(r->throttle, 1.0f);
    EXPECT_NEAR(r->crank_speed, 6000.0f * pi / 30.0f, 1e-2f);
    rider_pose got;
    rider_get_pose(r, &got);
    EXPECT_NEAR(got.rpm, 6000.0f, 0.05f);
    EXPECT_FLOAT_EQ(got.position[body_frame][2], next.position[body_frame][2]);
    next.throttle = -1.0f;
    rider_set_pose(r, &next);
    EXPECT_EQ(r->throttle, 0.0f);
    next.throttle = 0.5f;
    r->crash_timer = 3;
    rider_set_pose(r, &next);
    EXPECT_EQ(r->throttle, 0.0f);
}

} // namespace

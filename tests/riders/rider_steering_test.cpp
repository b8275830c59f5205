// The steering's arithmetic on its own: lock by speed and grip, the travel
// limits, saturation, landing damping, the lean target, the normal model's
// torque with its aids, and the arcade model's pieces.
#include "riders/rider_steering.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float deg5 = 0.08726646f;

TEST(SteeringLock, BySpeedAndGrip)
{
    struct row {
        float restricted, grip, full_speed, restricted_speed, v, expected;
        const char* why;
    } rows[] = {
        {deg5, 1, 10, 50, 0, pi / 4, "standing still: full lock"},
        {deg5, 1, 10, 50, 10, pi / 4, "up to full_lock_speed: full lock"},
        {deg5, 1, 10, 50, 50, deg5, "at restricted_lock_speed: the restricted lock"},
        {deg5, 1, 10, 50, 120, deg5, "beyond: the restricted lock"},
        {deg5, 1, 10, 50, 30, deg5 + (pi / 4 - deg5) / 6, "30 ft/s: F = 1/6"},
        {deg5, 0.05f, 10, 50, 80, deg5 / 0.125f, "slippery ground: 5°/0.125 = 40°"},
        {deg5, 0.5f, 10, 50, 80, deg5 * 2, "half grip doubles the restricted lock"},
        {0.5f, 0.1f, 10, 50, 80, pi / 4, "never past pi/4"},
        {deg5, 1, 60, 50, 61, deg5, "restricted speed below the full-lock speed: 1 + full_lock_speed"},
        {deg5, 1, 10, 50, -30, pi / 4, "rolling backwards: full lock"},
    };
    for (const row& r : rows)
        EXPECT_NEAR(steering_lock(r.restricted, r.grip, r.full_speed, r.restricted_speed, r.v), r.expected, 1e-5f)
            << r.why;
}

TEST(SteeringLock, FallsSteadilyWithSpeed)
{
    float last = 10;
    for (int i = 0; i <= 200; ++i) {
        float l = steering_lock(deg5, 0.8f, 10, 50, 0.5f * (float)i);
        EXPECT_LE(l, last + 1e-7f);
        last = l;
    }
}

TEST(TravelLimits, WithdrawAndCounterPastTheLock)
{
    const float lock = 0.2f, max_force = 400;
    const float s = 1.125f * lock + 0.015f;
    struct row {
        float tau, clearance, lower, upper;
    } rows[] = {
        {0.1f, 0, -400, 400},              // within the lock: untouched
        {0.2f, 0, -400, 400},              // at the lock: full torque still
        {s, 0, 100, 400},                  // at S a quarter of the maximum the other way
        {1.0f, 0, 100, 400},               // beyond S the same
        {(0.2f + s) / 2, 0, -150, 400},    // half way: (0.25 - 0.625) × 400
        {-s, 0, -400, -100},               // the other side mirrors
        {0.3f, 0.5f, -400, 400},           // high off the ground: the lock widens to pi/4
    };
    for (const row& r : rows) {
        float lower = -max_force, upper = max_force;
        steering_travel_limits(lock, r.tau, r.clearance, max_force, &lower, &upper);
        EXPECT_NEAR(lower, r.lower, 1e-2f) << "tau " << r.tau;
        EXPECT_NEAR(upper, r.upper, 1e-2f) << "tau " << r.tau;
    }
}

TEST(Saturation, IntoTheLockOnTheLeanSide)
{
    const float lock = 0.4f;
    // At 15 ft/s and up c1 = 0.1, w = 0.2.
    struct row {
        float v, tau, sigma, lean, expected;
    } rows[] = {
        {20, 0.1f, 0, -0.3f, 0},       // at c1: none
        {20, 0.2f, 0, -0.3f, 0.5f},
        {20, 0.3f, 0, -0.3f, 1},
        {20, 0.9f, 0, -0.3f, 1},       // held at 1
        {20, -0.2f, 0, 0.3f, 0.5f},    // the other side
        {20, 0.2f, 0, 0.3f, 0},        // the bars the wrong way for the lean
        {20, 0, -pi / 6, -0.3f, 1},    // bars turned hard toward the lean
        {0, 0.05f, 0, -0.3f, 1},       // standing: c1 = 0, w = 0.05
    };
    for (const row& r : rows)
        EXPECT_NEAR(steer_saturation_of(r.v, lock, r.tau, r.sigma, r.lean), r.expected, 1e-5f)
            << "v " << r.v << " tau " << r.tau << " lean " << r.lean;
    // No lock at all: finite, 0 or 1.
    EXPECT_EQ(steer_saturation_of(40, 0, 0.1f, 0, -0.3f), 1.0f);
    EXPECT_EQ(steer_saturation_of(40, 0, 0.0f, 0, -0.3f), 0.0f);
}

TEST(LandDamping, RisesInTheAirAndFallsOnTheGround)
{
    EXPECT_FLOAT_EQ(land_damping_rise(1, 2, 0), 2);            // no ramp: full at once
    EXPECT_FLOAT_EQ(land_damping_rise(1, 2, 0.0625f), 1.125f); // 8 tics to full
    EXPECT_FLOAT_EQ(land_damping_rise(1.95f, 2, 0.0625f), 2);
    EXPECT_FLOAT_EQ(land_damping_fall(2, 2, 0.25f), 2 - 1.0f / 32);
    EXPECT_FLOAT_EQ(land_damping_fall(1.01f, 2, 0.25f), 1);
    EXPECT_FLOAT_EQ(land_damping_fall(2, 2, 0), 1);
    EXPECT_FLOAT_EQ(land_damping_fall(1, 2, 0), 1);
}

TEST(LeanTarget, TorqueTowardTheTargetRollRate)
{
    const float rla = pi / 4, k = 75;
    struct row {
        float steer, lean, roll_rate, expected;
    } rows[] = {
        {0, 0, 0, 0},              // upright, not rolling
        {0, 0, 0.1f, 0},           // within the dead band of 1/8 rad/s
        {0, 0, 0.3f, 4 * k * 0.175f},  // a small error: proportional
        {0, 0, 5, k},              // rolling fast one way: full torque
        {0, 0, -5, -k},
        {1, 0, 0, k},              // full steer asks a lean of -pi/4
        {0, 0.5f, 0, k},           // leaning: the target roll rate brings it up
    };
    for (const row& r : rows)
        EXPECT_NEAR(lean_target_torque(r.steer, r.lean, r.roll_rate, rla, k), r.expected, 1e-3f)
            << "steer " << r.steer << " lean " << r.lean << " rate " << r.roll_rate;
}

steering_setup defaults()
{
    steering_setup s{};
    s.roll_damping = 60;
    s.leveling = 20;
    s.roll_limit_factor = 10;
    s.roll_limit_angle = pi / 4;
    s.steering_strength = 75;
    s.max_steering_force = 400;
    s.direct_steering = 1;
    s.slow_damping_speed = 0;
    s.slow_damping_factor = 1;
    s.land_damping_rampup = 0.0625f;
    s.land_damping_falloff = 0.25f;
    s.land_damping_factor = 2;
    s.full_lock_speed = 10;
    s.restricted_lock_speed = 50;
    s.restricted_lock = deg5;
    s.air_steering = 1;
    return s;
}

steering_reading rolling(float steer, float lean, float roll_rate)
{
    steering_reading in{};
    in.steer = steer;
    in.front_rate = 30;
    in.rim_speed = 30;
    in.lean = lean;
    in.roll_rate = roll_rate;
    in.speed = 30;
    in.grip = 1;
    in.clearance = 0;
    in.front_touches = 1;
    return in;
}

TEST(NormalModel, TermsOfTheTorque)
{
    steering_setup s = defaults();
    struct row {
        float steer, lean, roll_rate, land, expected;
        const char* why;
    } rows[] = {
        {0, 0, 0, 1, 0, "upright, still: nothing"},
        {1, 0, 0, 1, 75 * 1.5f, "direct steering: strength × 1.5"},
        {-1, 0, 0, 1, -75 * 1.5f, "opposite input, opposite torque"},
        {0, 0.1f, 0, 1, 20 * 0.1f * 1.5f, "leveling"},
        {0, 0, 0.5f, 1, 60 * 0.5f * 1.5f, "roll damping"},
        {0, 0, 0.5f, 2, 60 * 2 * 0.5f * 1.5f, "roll damping times landing damping"},
        {0, 1.0f, 0.5f, 1, (60 * 0.5f * (1 + 10 * (1.0f - pi / 4)) + 20) * 1.5f,
         "rolling outward past the roll limit: only the damping term grows"},
        {0, 1.0f, -0.5f, 1, (-60 * 0.5f + 20) * 1.5f, "rolling back: no roll limit"},
        {0, 0, 10, 1, 400, "held at the maximum force"},
    };
    for (const row& r : rows) {
        float land = r.land, sat;
        float t = normal_steering_torque(s, rolling(r.steer, r.lean, r.roll_rate), &land, &sat);
        EXPECT_NEAR(t, r.expected, 1e-2f) << r.why;
    }
}

TEST(NormalModel, AirborneCentresTheBarsAndRampsLandingDamping)
{
    steering_setup s = defaults();
    steering_reading in = rolling(1, 0.2f, 1);
    in.front_touches = 0;
    in.bar_angle = 0.1f;
    float land = 1, sat;
    float t = normal_steering_torque(s, in, &land, &sat);
    EXPECT_NEAR(t, (-50 * 0.1f + 75) * 1.5f, 1e-3f);
    EXPECT_FLOAT_EQ(land, 1.125f);
    s.air_steering = 0;
    t = normal_steering_torque(s, in, &land, &sat);
    EXPECT_NEAR(t, -50 * 0.1f * 1.5f, 1e-3f);
    s.land_damping_rampup = 0;
    land = 1;
    normal_steering_torque(s, in, &land, &sat);
    EXPECT_FLOAT_EQ(land, 2);  // full factor in the first airborne tic
    // Back on the ground, rolling: it falls toward 1 a step a tic.
    in.front_touches = 1;
    normal_steering_torque(s, in, &land, &sat);
    EXPECT_FLOAT_EQ(land, 2 - 1.0f / 32);
}

TEST(NormalModel, CrashImmunityHoldsTheAidsButNotTheSteering)
{
    steering_setup s = defaults();
    steering_reading in = rolling(1, 0.3f, 2);
    float land = 1, sat;
    in.crash_immunity = 64;
    EXPECT_NEAR(normal_steering_torque(s, in, &land, &sat), 75 * 1.5f, 1e-3f);
    in.crash_immunity = 200;
    EXPECT_NEAR(normal_steering_torque(s, in, &land, &sat), 75 * 1.5f, 1e-3f);
    in.crash_immunity = 32;  // b held within ±100
    EXPECT_NEAR(normal_steering_torque(s, in, &land, &sat), (100 + 75) * 1.5f, 1e-3f);
}

TEST(NormalModel, DirectSteeringBlendsWithTheLeanTarget)
{
    steering_setup s = defaults();
    float land = 1, sat;
    steering_reading in = rolling(0.5f, 0, 0);
    s.direct_steering = 0;  // only the lean target
    float expected_k = lean_target_torque(0.5f, 0, 0, s.roll_limit_angle, 75);
    EXPECT_NEAR(normal_steering_torque(s, in, &land, &sat), expected_k * 1.5f, 1e-3f);
    s.direct_steering = 0.5f;
    float d = 0.5f * 75 * 0.5f;
    EXPECT_NEAR(normal_steering_torque(s, in, &land, &sat), (0.5f * d + 0.5f * expected_k) * 1.5f, 1e-3f);
}

TEST(NormalModel, SlowSpeedDampingScalesBothTerms)
{
    steering_setup s = defaults();
    s.slow_damping_speed = 20;
    s.slow_damping_factor = 3;
    steering_reading in = rolling(0, 0.1f, 0.5f);
    in.speed = 10;  // half the mark: × (0.5 × (1 - 3) + 3) = × 2
    float land = 1, sat;
    EXPECT_NEAR(normal_steering_torque(s, in, &land, &sat), (60 * 0.5f + 20 * 0.1f) * 2 * 1.5f, 1e-3f);
}

TEST(Arcade, RollMotorAndBarTorque)
{
    EXPECT_NEAR(arcade_roll_speed(0, 0, 40), 0, 1e-6f);
    EXPECT_NEAR(arcade_roll_speed(-0.5f, 0, 40), 0.0625f * 24, 1e-5f);  // leaning left: roll right
    EXPECT_NEAR(arcade_roll_speed(0.5f, 0, 80), -0.0625f * 16, 1e-5f);
    EXPECT_NEAR(arcade_roll_speed(0.01f, 0, 40), -0.01f * 24, 1e-5f);
    EXPECT_NEAR(arcade_roll_speed(0, 1, 40), -0.0625f * 24, 1e-5f);      // steer right: lean toward -pi/4
    EXPECT_NEAR(arcade_roll_speed(-pi / 4, 1, 40), 0, 1e-5f);
    struct row {
        float tau, steer, sigma, rate, expected;
    } rows[] = {
        {0, 0, 0, 0, 0},
        {0, 0, 0.02f, 0, 0},                           // within the 1/32 dead band
        {0, 0, -0.1f, 0, 75 * (8 * (0.1f - 0.03125f) - 1.0f / 2400) / 2},
        {0, 0, -1, 0, 75 * 2.0f / 3},                  // held
        {0, 1, 0, 0, -75 * 2.0f / 3},                  // steer right turns the bars right
        {0, 0, 0, 3, -75 * 2.0f / 3},                  // a fast bar rate is damped
    };
    for (const row& r : rows)
        EXPECT_NEAR(arcade_bar_torque(r.tau, r.steer, r.sigma, r.rate, 75), r.expected, 1e-3f)
            << "tau " << r.tau << " steer " << r.steer << " sigma " << r.sigma << " rate " << r.rate;
}

}  // namespace

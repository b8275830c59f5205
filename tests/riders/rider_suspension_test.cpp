// The suspension's arithmetic on its own: the damping law, the linkage
// curve and its continuity, fork and shock forces, motor settings and the
// graph read-outs.
#include "riders/rider_suspension.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The linkage every stock row shares.
const float stock_linkage[7] = {0.28365f, 0.41339f, 0.5303f, 0.75f, 0.31504f, 0.46048f, 0.60705f};

TEST(DampingLaw, SlowSpeedAdjustmentShapesTheCurve)
{
    struct row {
        float v, slow;
        float expected;
        const char* why;
    } rows[] = {
        {-0.1f, 0, 6, "slow 0 compressing gives exactly D (60 × 0.1)"},
        {0.1f, 0, -3, "slow 0 rebounding gives exactly -D (30 × 0.1)"},
        {-0.1f, 100, 48, "large slow value: 8D near rest"},
        {-10, 100, 700, "fast shaft: D + s"},
        {-0.1f, 42, 48, "s = 7D: the knee, 8D = D + s"},
        {-0.1f, -100, 0.75f, "large negative slow value: D/8"},
        {-10, -100, 500, "beyond -8s/7: D + s"},
        {0.1f, 100, -24, "rebound side mirrors"},
        {0, 5, 0, "at rest nothing"},
    };
    for (const row& r : rows)
        EXPECT_NEAR(suspension_damping(r.v, 60, r.slow, 30, r.slow), r.expected, 1e-4f) << r.why;
}

TEST(DampingLaw, OpposesTheMotionAndIsMonotonic)
{
    for (float slow : {-150.0f, -20.0f, 0.0f, 20.0f, 150.0f}) {
        float last = 0;
        for (int i = 1; i <= 400; ++i) {
            float v = -0.025f * (float)i;
            float d = suspension_damping(v, 800, slow, 600, slow);
            EXPECT_GE(d, 0.0f) << "slow " << slow << " v " << v;
            EXPECT_GE(d, last - 1e-3f) << "slow " << slow << " v " << v;
            last = d;
            EXPECT_LE(suspension_damping(-v, 800, slow, 600, slow), 0.0f);
        }
    }
}

TEST(Linkage, EndsKneeAndSlopes)
{
    linkage_curve c = linkage_from_row(stock_linkage);
    struct row {
        float x, y, k;
    } rows[] = {
        {0, 0, 0.31504f},
        {0.75f, 0.28365f, 0.46048f},
        {1, 0.41339f, 0.60705f},
    };
    for (const row& r : rows) {
        float y, k;
        linkage_travel(c, r.x, &y, &k);
        EXPECT_NEAR(y, r.y, 1e-5f) << "x " << r.x;
        EXPECT_NEAR(k, r.k, 1e-4f) << "x " << r.x;
    }
}

TEST(Linkage, ContinuousWithTheDerivativeAsRatio)
{
    linkage_curve c = linkage_from_row(stock_linkage);
    const float h = 1e-3f;
    float prev_y = -1;
    for (int i = 0; i <= 1000; ++i) {
        float x = (float)i / 1000.0f;
        float y, k;
        linkage_travel(c, x, &y, &k);
        EXPECT_GT(y, prev_y) << "rising at " << x;
        prev_y = y;
        if (i > 0 && i < 1000) {
            float ya, yb, ka;
            linkage_travel(c, x - h, &ya, &ka);
            linkage_travel(c, x + h, &yb, &ka);
            EXPECT_NEAR((yb - ya) / (2 * h), k, 2e-3f) << "ratio at " << x;
        }
    }
    // Both pieces meet at the knee with the same value and ratio.
    float y_in, k_in, y_out, k_out;
    linkage_travel(c, 0.75f, &y_in, &k_in);
    linkage_travel(c, 0.75f + 1e-6f, &y_out, &k_out);
    EXPECT_NEAR(y_in, y_out, 1e-5f);
    EXPECT_NEAR(k_in, k_out, 1e-3f);
}

suspension_setup stock_fork()
{
    // The default fork set-up of the "cr125" row.
    return {60, 0, 30, 0, (322.545f + 860.120f) / 2, 0.083333f / 2, 0.416667f};
}

TEST(Fork, NoForceAtFullExtensionWhateverThePreload)
{
    suspension_setup s = stock_fork();
    for (float preload : {0.0f, 0.04f, 0.083333f})
        for (float v : {-3.0f, 0.0f, 3.0f}) {
            s.preload = preload;
            EXPECT_EQ(fork_force(s, 1.0f, 0.0f, v), 0.0f);
        }
}

TEST(Fork, ForceFadesInAndAddsTheAirSpring)
{
    suspension_setup s = stock_fork();
    s.oil_level = 0.25f;
    // Full compression at rest: spring, preload and the air column of 1.25
    // ft squeezed to 0.25 ft.
    float air = 82.4616928f * (std::pow(1.25f / 0.25f, 1.4f) - 1.0f);
    EXPECT_NEAR(fork_force(s, 1.0f, -1.0f, 0.0f), (s.preload + 1.0f) * s.spring_rate + air, 1e-2f);
    // Half the fade-in distance (1/64 of the travel) gives half the force.
    float p = -1.0f / 64.0f;
    float full = (s.preload - p) * s.spring_rate + 82.4616928f * (std::pow(1.25f / (1.25f + p), 1.4f) - 1.0f);
    EXPECT_NEAR(fork_force(s, 1.0f, p, 0.0f), full * 0.5f, 1e-3f);
    // Past the fade the force grows with compression.
    float last = 0;
    for (int i = 1; i <= 32; ++i) {
        float f = fork_force(s, 1.0f, -(float)i / 32.0f, 0.0f);
        EXPECT_GT(f, last);
        last = f;
    }
    // Rebounding fast enough, the force turns negative: the motor then only
    // holds (target 0), it never pulls.
    float f = fork_force(s, 1.0f, -0.05f, 20.0f);
    ASSERT_LT(f, 0.0f);
    suspension_motor m = suspension_motor_for(f);
    EXPECT_EQ(m.vel, 0.0f);
    EXPECT_FLOAT_EQ(m.fmax, -f);
    m = suspension_motor_for(10.0f);
    EXPECT_EQ(m.vel, 100.0f);
    EXPECT_EQ(m.fmax, 10.0f);
}

TEST(Shock, ForceFollowsTheLinkage)
{
    linkage_curve c = linkage_from_row(stock_linkage);
    suspension_setup s = {800 * 2, 0, 600 * 2, 150, (1814.316f + 4502.192f) / 2, 0.333333f / 2, 0};
    EXPECT_EQ(shock_force(s, c, 0.0f, 0.0f), 0.0f);
    // Half the travel at rest: (preload + y) × rate × k.
    float a = -0.5f * c.travel_angle, y, k;
    linkage_travel(c, 0.5f, &y, &k);
    EXPECT_NEAR(shock_force(s, c, a, 0.0f), (s.preload + y) * s.spring_rate * k, 1e-2f);
    // Compressing adds damping at the shaft rate v × k.
    float damped = shock_force(s, c, a, -1.0f);
    EXPECT_NEAR(damped - shock_force(s, c, a, 0.0f), suspension_damping(-k, 1600, 0, 1200, 150) * k, 1e-2f);
    // Angles past the stop read the ends of the curve.
    EXPECT_NEAR(shock_force(s, c, -2.0f * c.travel_angle, 0.0f), (s.preload + 0.41339f) * s.spring_rate * 0.60705f,
                0.5f);
}

TEST(Readout, SlowShareAndForce)
{
    const float fork_base[4] = {60, 60, 30, 30};
    struct row {
        float rate, ratio, force;
    } rows[] = {
        {0, 1, 30},             // at rest: all slow-speed share (rebound side)
        {-1, 0.5f, 120},        // compressing 1 ft/s: 60 + 60
        {-3, 0.25f, 240},
        {1, 0.5f, 60},          // rebounding 1 ft/s: 30 + 30
    };
    for (const row& r : rows) {
        suspension_state s = suspension_readout(0.3f, r.rate, fork_base);
        EXPECT_FLOAT_EQ(s.fraction, 0.3f);
        EXPECT_FLOAT_EQ(s.rate, r.rate);
        EXPECT_FLOAT_EQ(s.ratio, r.ratio) << "rate " << r.rate;
        EXPECT_FLOAT_EQ(s.force, r.force) << "rate " << r.rate;
    }
    const float none[4] = {0, 0, 0, 0};
    EXPECT_EQ(suspension_readout(0, 0, none).ratio, 0.0f);
}

}  // namespace

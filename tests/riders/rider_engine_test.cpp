// The drive line's arithmetic on its own: torque curves, wheelie cut, the
// automatic clutch, gear searches and the automatic shift, the clutch
// spring and crank, and the brake aids.
#include "riders/rider_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr float pi = 3.14159265358979f;

// The "yz250f(2017)" curves written out point by point.
struct yz_curves {
    float closed[bike_torque_points];
    float open[bike_torque_points];
    yz_curves()
    {
        const float closed_head[4] = {2, 2, 1, 0};
        for (int i = 0; i < 4; ++i)
            closed[i] = closed_head[i];
        for (int i = 4; i < bike_torque_points; ++i)
            closed[i] = -(float)((i - 2) / 2);
        const float open_head[29] = {5,      5,      5,      5,      5,      6.18f,  7.36f,  8.54f,  9.72f,  10.9f,
                                     12.101f, 13.923f, 14.811f, 15.845f, 16.814f, 17.892f, 18.527f, 19.136f, 19.345f,
                                     19.179f, 18.608f, 17.907f, 17.337f, 16.898f, 16.474f, 15.966f, 15.025f, 7.513f,
                                     0};
        for (int i = 0; i < 29; ++i)
            open[i] = open_head[i];
        for (int i = 29; i < bike_torque_points; ++i)
            open[i] = -13.5f - 0.5f * (float)(i - 29);
    }
};

TEST(EngineCurves, SpotValuesOfTheYz250fCurves)
{
    yz_curves c;
    ASSERT_FLOAT_EQ(c.closed[49], -23.0f);
    ASSERT_FLOAT_EQ(c.open[49], -23.5f);
    struct row {
        float rpm, throttle, expected;
    } rows[] = {
        {0, 0, 2},                // shut, first point
        {0, 1, 5},                // open, first point
        {-3000, 1, 5},            // below 0 reads the first point
        {9000, 1, 19.345f},       // exactly on point 18
        {9250, 1, (19.345f + 19.179f) / 2},  // half way between points
        {14000, 1, 0},            // open curve reaches 0 at 14000
        {14000, 0, -13},          // closed curve at point 28
        {14000, 0.5f, -6.5f},     // throttle blends linearly
        {24500, 1, -23.5f},       // last point
        {90000, 1, -23.5f},       // past the table reads the last point
        {90000, 0, -23},
    };
    for (const row& r : rows)
        EXPECT_NEAR(engine_curve_torque(c.closed, c.open, r.rpm, r.throttle), r.expected, 1e-4f)
            << "rpm " << r.rpm << " throttle " << r.throttle;
}

TEST(EngineCurves, InterpolationIsContinuousAcrossEveryPoint)
{
    yz_curves c;
    for (int i = 1; i < bike_torque_points - 1; ++i) {
        float at = 500.0f * (float)i;
        float below = engine_curve_torque(c.closed, c.open, at - 0.01f, 1);
        float above = engine_curve_torque(c.closed, c.open, at + 0.01f, 1);
        EXPECT_NEAR(below, above, 1e-2f) << "point " << i;
        EXPECT_NEAR(engine_curve_torque(c.closed, c.open, at, 1), c.open[i], 1e-4f);
    }
}

TEST(EngineCurves, WheelieCut)
{
    struct row {
        float torque;
        int front, rear;
        float pitch_rate, expected;
    } rows[] = {
        {10, 0, 1, 0, 0},          // front up, rear down, nose steady: cut
        {10, 0, 1, 1, 0},          // nose rising: cut
        {10, 0, 1, -0.03f, 0},     // dropping slower than 1/32 rad/s: still cut
        {10, 0, 1, -0.04f, 10},    // nose dropping: the engine may drive
        {10, 1, 1, 0, 10},         // both wheels down
        {10, 0, 0, 0, 10},         // in the air
        {-5, 0, 1, 0, -5},         // engine braking passes
    };
    for (const row& r : rows)
        EXPECT_EQ(wheelie_cut(r.torque, r.front, r.rear, r.pitch_rate), r.expected)
            << r.front << r.rear << " pitch " << r.pitch_rate;
}

TEST(AutoClutch, LimitOpensOverTwoThousandRpm)
{
    struct row {
        float input, rpm, auto_rpms, expected;
    } rows[] = {
        {1, 0, 5000, 0},       // at rest nothing passes
        {1, 0, 0, 0},          // even with the limit at 0 rpm
        {1, 6000, 5000, 0.5f}, // half way up the band
        {1, 7000, 5000, 1},    // top of the band
        {0.3f, 6000, 5000, 0.3f},  // a lower input wins
        {0.8f, 9000, 5000, 0.8f},  // above the band the input passes
        {1, 4000, 5000, 0},    // below the limit
        {1, 1000, 0, 0.5f},
        {1, -500, 0, 0},       // a crank turning backwards
    };
    for (const row& r : rows)
        EXPECT_FLOAT_EQ(auto_clutch_limit(r.input, r.rpm, r.auto_rpms), r.expected)
            << "rpm " << r.rpm << " limit " << r.auto_rpms;
}

TEST(Gears, NearestPresentGearAndAutoShift)
{
    const float five[6] = {2.14f, 1.75f, 1.44f, 1.22f, 1.04f, -1};
    const float gap[6] = {3.0f, -1, 1.5f, 0, 1.0f, 0.9f};
    EXPECT_EQ(nearest_present_gear(five, 5), 4);
    EXPECT_EQ(nearest_present_gear(five, 9), 4);
    EXPECT_EQ(nearest_present_gear(five, 0), 0);
    EXPECT_EQ(nearest_present_gear(five, -3), 0);
    EXPECT_EQ(nearest_present_gear(gap, 3), 2);
    EXPECT_EQ(nearest_present_gear(gap, 1), 0);

    struct row {
        const float* ratios;
        int gear;
        float wheel_rpm;
        int expected;
    } rows[] = {
        {five, 0, 13000, 1},  // up
        {five, 3, 13000, 4},
        {five, 4, 13000, 4},  // the sixth ratio is -1: stays in fifth
        {five, 2, 10000, 2},  // between the marks: stays
        {five, 2, 7000, 1},   // down
        {five, 1, 7000, 0},
        {five, 0, 100, 0},
        {gap, 0, 13000, 0},   // the second gear is absent
        {gap, 4, 7000, 2},    // down skips the absent gear
        {gap, 5, 13000, 5},
    };
    for (const row& r : rows)
        EXPECT_EQ(auto_shift_gear(r.ratios, r.gear, r.wheel_rpm, 8000, 12500), r.expected)
            << "gear " << r.gear << " at " << r.wheel_rpm;
}

clutch_inputs clutch_at()
{
    clutch_inputs in{};
    in.overall_ratio = 10.0f;
    in.clutch_input = 1.0f;
    in.auto_clutch_rpms = 5000.0f;
    in.stiffness = 7500.0f;
    in.slip_damping = 0.75f;
    in.engine_inertia = 0.0048828125f;
    return in;
}

TEST(Clutch, AtRestNothingReachesTheWheelAndTheCrankSpinsUp)
{
    clutch_state s{0, 0};
    clutch_inputs in = clutch_at();
    in.engine_torque = 5.0f;
    for (int tic = 0; tic < 8; ++tic) {
        float t = clutch_step(&s, in);
        EXPECT_EQ(t, 0.0f) << "tic " << tic;
    }
    // 5 lb·ft on 0.00488 slug·ft² for 8 tics.
    EXPECT_NEAR(s.crank_speed, 5.0f / 0.0048828125f * 8.0f / 128.0f, 1e-2f);
    EXPECT_GT(s.clutch_phase, 0.0f);
}

TEST(Clutch, HalfEngagedAtSixThousandWhileDriving)
{
    float crank = 6000.0f / 9.549296585513721f;
    clutch_state s{0.1f, crank};
    clutch_inputs in = clutch_at();
    float t = clutch_step(&s, in);
    // e = 0.5: T_c = 0.75 × 628 + 7500 × 0.1 (the wind-up is within pi/8),
    // passed as T_c × e².
    EXPECT_NEAR(t, (0.75f * crank + 750.0f) * 0.25f, 1e-2f);
    // A second step with the spring wound past pi/8 slips to pi/8.
    clutch_state wound{1.0f, crank};
    clutch_step(&wound, in);
    EXPECT_NEAR(wound.clutch_phase, pi / 8 + wound.crank_speed / 128.0f / 10.0f, 1e-5f);
}

TEST(Clutch, EngineBrakingIgnoresTheAutomaticLimit)
{
    // Wheel turning far faster than the crank, crank below the limit.
    clutch_state s{0, 100.0f};
    clutch_inputs in = clutch_at();
    in.axle_rate = 100.0f;  // wheel asks 1000 rad/s of the crank
    float t = clutch_step(&s, in);
    EXPECT_FLOAT_EQ(t, -500.0f);  // slip damping clamp, full engagement
    EXPECT_GT(s.crank_speed, 100.0f);  // the wheel drags the engine up
}

TEST(Clutch, SpringSlipsBeyondAQuarterTurnOfEngagement)
{
    struct row {
        float phase, engagement, expected_phase;
    } rows[] = {
        {1.0f, 1.0f, pi / 4},      // wound past pi/4: held at pi/4
        {-1.0f, 1.0f, -pi / 4},
        {0.5f, 1.0f, 0.5f},        // within: kept
        {0.5f, 0.0f, 0.0f},        // open clutch: no wind-up at all
    };
    for (const row& r : rows) {
        clutch_state s{r.phase, 0};
        clutch_inputs in = clutch_at();
        in.auto_clutch_rpms = -10000.0f;  // the automatic clutch out of the way
        in.clutch_input = r.engagement;
        in.engine_inertia = 1e9f;         // keep the crank still
        clutch_step(&s, in);
        EXPECT_NEAR(s.clutch_phase, r.expected_phase, 1e-6f) << "phase " << r.phase;
    }
}

TEST(Clutch, PhaseStaysWithinOneTurn)
{
    clutch_state s{3.1f, 900.0f};
    clutch_inputs in = clutch_at();
    in.clutch_input = 0.0f;
    in.overall_ratio = 0.5f;  // phase advances 900 × dt / 0.5 = 14 rad a tic
    for (int tic = 0; tic < 50; ++tic) {
        clutch_step(&s, in);
        ASSERT_GE(s.clutch_phase, -pi - 1e-5f);
        ASSERT_LE(s.clutch_phase, pi + 1e-5f);
    }
}

TEST(Clutch, ALockedClutchTurnsTheWheelAgainstTheSpring)
{
    // A crank at 10000 rpm, wheel still: the clutch torque is the slip
    // damping (clamped at 500) plus the spring, and the crank loses speed.
    clutch_state s{0, 10000.0f / 9.549296585513721f};
    clutch_inputs in = clutch_at();
    float before = s.crank_speed;
    float t = clutch_step(&s, in);
    EXPECT_FLOAT_EQ(t, 500.0f);
    EXPECT_LT(s.crank_speed, before);
}

TEST(Brakes, AidsFreeSlidingAndLiftedWheels)
{
    const uint8_t front_aid = 0x08, stop_2 = 0x04, rear_aid = 0x10;
    struct row {
        float input;
        uint8_t aids;
        int front, rear;
        float front_slip_sq, expected;
    } fronts[] = {
        {1, 0, 1, 1, 100, 250},             // no aid: full torque on a slide
        {1, front_aid, 1, 1, 100, 0},        // sliding at 10 ft/s: freed
        {1, front_aid, 1, 1, 4, 250},        // at 2 ft/s: brakes again
        {1, front_aid, 0, 1, 100, 250},      // in the air the slip is not read
        {0.5f, front_aid, 1, 1, 1, 125},
        {1, stop_2, 1, 0, 0, 0},             // front down only: stoppie guard
        {1, stop_2, 1, 1, 0, 250},
        {1, stop_2, 0, 0, 0, 250},
    };
    for (const row& r : fronts)
        EXPECT_EQ(front_brake_torque(r.input, 250, r.aids, r.front, r.front_slip_sq, r.rear), r.expected)
            << "aids " << (int)r.aids << " front " << r.front << " rear " << r.rear;
    EXPECT_EQ(rear_brake_torque(1, 200, 0, 1, 100), 200);
    EXPECT_EQ(rear_brake_torque(1, 200, rear_aid, 1, 100), 0);
    EXPECT_EQ(rear_brake_torque(1, 200, rear_aid, 1, 3), 200);
    EXPECT_EQ(rear_brake_torque(1, 200, rear_aid, 0, 100), 200);
    EXPECT_EQ(rear_brake_torque(1, 200, front_aid, 1, 100), 200);  // the front aid leaves the rear alone
}

}  // namespace

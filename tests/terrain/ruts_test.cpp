// The rut sampler with fake wheel contacts: which pushes become samples and
// how the tile shapes them, how samples close into points, and the three
// ways a trail is sent (64 points and another, a spread past 64 ft, 64 idle
// tics), with what the messages carry.
#include "terrain/ruts.h"
#include "erosion_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// A rear wheel rolling along +x at 30 ft/s and driving hard: 120 lb forward
// and its 200 lb share of the weight, spinning 5 ft/s over the ground.
wheel_sample driving(float x, float z)
{
    wheel_sample w = {};
    w.point[0] = x;
    w.point[2] = z;
    w.velocity[0] = 30.0f;
    w.slip[0] = 5.0f;
    w.force[0] = 120.0f;
    w.force[1] = 200.0f;
    w.depth = 0.1f;
    return w;
}

wheel_sample off_ground(float x, float z)
{
    wheel_sample w = driving(x, z);
    w.depth = 0.0f;
    return w;
}

class RutTest : public ::testing::Test {
protected:
    void SetUp() override { rut_trail_clear(&trail); }
    std::vector<rut_point> message(size_t i)
    {
        std::vector<rut_point> out(erosion_message_max_points);
        const std::vector<uint8_t>& m = hooks.sent.at(i);
        int n = erosion_message_decode(m.data(), (int)m.size(), t->extent, out.data(), erosion_message_max_points);
        out.resize((size_t)n);
        return out;
    }
    float* tile(int value)
    {
        return &t->erosion_params[0].value[value];
    }
    erosion_hooks hooks;
    terrain_ptr t = flat_field(6, 2.0f); // 256 ft square
    rut_trail trail;
};

TEST_F(RutTest, AHardPushIsASampleOfFullStrengthAlongTheForce)
{
    wheel_sample w = driving(10.0f, 20.0f);
    rut_sample_wheel(t.get(), &trail, &w, 0, 1);
    ASSERT_EQ(trail.sample_count, 1);
    // 120 lb, times 1.5 for the full slip: past erode_upper, so length 1.
    EXPECT_FLOAT_EQ(trail.sum_fx, 1.0f);
    EXPECT_FLOAT_EQ(trail.sum_fz, 0.0f);
    EXPECT_FLOAT_EQ(wheel_debug_values.speed, 30.0f);
    EXPECT_FLOAT_EQ(wheel_debug_values.slip, 5.0f);
    EXPECT_FLOAT_EQ(wheel_debug_values.along, 120.0f);
    EXPECT_FLOAT_EQ(wheel_debug_values.lateral, 0.0f);
    EXPECT_FLOAT_EQ(wheel_debug_values.out_along, 180.0f);
}

// What the tile's values and the wheel do to one push; push 0 means no
// sample.
struct push_case {
    const char* name;
    std::function<void(wheel_sample*, float* tile_values)> change;
    int front;
    float want_fx, want_fz;
};

class RutPush : public RutTest, public ::testing::WithParamInterface<push_case> {};

TEST_P(RutPush, ShapesTheSample)
{
    const push_case& c = GetParam();
    wheel_sample w = driving(10.0f, 20.0f);
    c.change(&w, t->erosion_params[0].value);
    rut_sample_wheel(t.get(), &trail, &w, c.front, 1);
    if (c.want_fx == 0.0f && c.want_fz == 0.0f) {
        EXPECT_EQ(trail.sample_count, 0);
        return;
    }
    ASSERT_EQ(trail.sample_count, 1);
    EXPECT_NEAR(trail.sum_fx, c.want_fx, 1e-5f);
    EXPECT_NEAR(trail.sum_fz, c.want_fz, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RutPush,
    ::testing::Values(
        // 40 lb without slip is below erode_lower (50 lb).
        push_case{"SoftPushIsNoSample",
                  [](wheel_sample* w, float*) {
                      w->force[0] = 40.0f;
                      w->slip[0] = 0.0f;
                  },
                  0, 0.0f, 0.0f},
        // 100 lb without slip: halfway from 50 to 150, so 0.125 + 0.875 / 2.
        push_case{"MiddlePushHasMiddleStrength",
                  [](wheel_sample* w, float*) {
                      w->force[0] = 100.0f;
                      w->slip[0] = 0.0f;
                  },
                  0, 0.5625f, 0.0f},
        // Below erode_off_speed the push fades out entirely.
        push_case{"SlowWheelIsNoSample", [](wheel_sample* w, float*) { w->velocity[0] = 9.0f; }, 0, 0.0f, 0.0f},
        // A sideways 60 lb doubled by erode_lateral_scale 2: 120 lb across.
        push_case{"LateralScaleGrowsTheSidewaysShare",
                  [](wheel_sample* w, float* p) {
                      w->force[0] = 0.0f;
                      w->force[2] = 60.0f;
                      w->slip[0] = 0.0f;
                      p[erode_lateral_scale] = 2.0f;
                  },
                  0, 0.0f, 0.125f + 0.875f * 0.7f},
        // The front wheel's push is scaled: 180 lb halved is 90 lb.
        push_case{"FrontScaleAppliesToTheFrontWheel",
                  [](wheel_sample*, float* p) { p[erode_front_scale] = 0.5f; }, 1,
                  0.125f + 0.875f * 0.4f, 0.0f},
        push_case{"FrontScaleLeavesTheRearWheel", [](wheel_sample*, float* p) { p[erode_front_scale] = 0.5f; },
                  0, 1.0f, 0.0f},
        // Standing still horizontally (dropping onto the ground): no
        // direction of travel, so no sideways share to scale, and no NaN.
        push_case{"NoHorizontalSpeedKeepsThePush",
                  [](wheel_sample* w, float* p) {
                      w->velocity[0] = 0.0f;
                      w->velocity[1] = -20.0f;
                      p[erode_lateral_scale] = 3.0f;
                  },
                  0, 1.0f, 0.0f},
        // Tile values that are equal at both ends of a ramp make a step,
        // never a division by zero.
        push_case{"EqualRampEndsAreAStep",
                  [](wheel_sample* w, float* p) {
                      p[erode_off_speed] = p[erode_on_speed] = 20.0f;
                      p[erode_lower] = p[erode_upper] = 60.0f;
                      p[erode_slip_lower] = p[erode_slip_upper] = 1.0f;
                      w->force[0] = 100.0f;
                  },
                  0, 1.0f, 0.0f},
        // Huge tile values overflow to no sample rather than to NaN.
        push_case{"HugeTileScaleIsNoSample",
                  [](wheel_sample*, float* p) {
                      p[erode_slip_base_scale] = 3.0e38f;
                      p[erode_slip_scale] = -3.0e38f;
                  },
                  0, 0.0f, 0.0f}),
    [](const ::testing::TestParamInfo<push_case>& info) { return std::string(info.param.name); });

// Inputs that are not finite, or a wheel far away, take no sample and leave
// the read-out at 0.
struct bad_case {
    const char* name;
    std::function<void(wheel_sample*)> spoil;
};

class RutBadInput : public RutTest, public ::testing::WithParamInterface<bad_case> {};

TEST_P(RutBadInput, TakesNoSample)
{
    wheel_sample w = driving(10.0f, 20.0f);
    GetParam().spoil(&w);
    rut_sample_wheel(t.get(), &trail, &w, 0, 1);
    EXPECT_EQ(trail.sample_count, 0);
    EXPECT_EQ(trail.sum_x, 0.0f);
    EXPECT_EQ(wheel_debug_values.speed, 0.0f);
    EXPECT_EQ(wheel_debug_values.out_along, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RutBadInput,
    ::testing::Values(bad_case{"NoContact", [](wheel_sample* w) { w->depth = 0.0f; }},
                      bad_case{"DepthNaN", [](wheel_sample* w) { w->depth = NAN; }},
                      bad_case{"PointNaN", [](wheel_sample* w) { w->point[0] = NAN; }},
                      bad_case{"PointFarAway", [](wheel_sample* w) { w->point[2] = 1.0e7f; }},
                      bad_case{"VelocityInfinite", [](wheel_sample* w) { w->velocity[2] = INFINITY; }},
                      bad_case{"ForceNaN", [](wheel_sample* w) { w->force[1] = NAN; }},
                      bad_case{"SlipInfinite", [](wheel_sample* w) { w->slip[0] = -INFINITY; }}),
    [](const ::testing::TestParamInfo<bad_case>& info) { return std::string(info.param.name); });

// On a slope the force along the ground normal is no push; with
// erode_project_to_ground 0 its horizontal part is.
TEST(RutSlope, OnlyTheForceAlongTheGroundPushes)
{
    erosion_hooks hooks;
    terrain_ptr t = erosion_field(6, 1.0f, [](int i, int) { return 0.5f * (float)i; });
    // The normal of h = x / 2 is (-0.5, 1, 0); a 300 lb push along it.
    wheel_sample w = driving(40.0f, 40.0f);
    w.force[0] = -0.5f * 300.0f;
    w.force[1] = 300.0f;
    rut_trail trail;
    rut_trail_clear(&trail);
    rut_sample_wheel(t.get(), &trail, &w, 0, 1);
    EXPECT_EQ(trail.sample_count, 0);
    t->erosion_params[0].value[erode_project_to_ground] = 0.0f;
    rut_sample_wheel(t.get(), &trail, &w, 0, 1);
    ASSERT_EQ(trail.sample_count, 1);
    EXPECT_FLOAT_EQ(trail.sum_fx, -1.0f);
}

TEST_F(RutTest, SamplesCloseIntoAPointAboutEveryFoot)
{
    // 0.25 ft a tic: four samples make a point.
    for (int k = 0; k < 9; ++k) {
        wheel_sample w = driving(10.0f + 0.25f * k, 20.0f);
        rut_sample_wheel(t.get(), &trail, &w, 0, k);
    }
    ASSERT_EQ(trail.point_count, 2);
    EXPECT_EQ(trail.points[0].count, 4);
    EXPECT_FLOAT_EQ(trail.points[0].x, 10.375f);
    EXPECT_FLOAT_EQ(trail.points[1].x, 11.375f);
    EXPECT_FLOAT_EQ(trail.points[0].fx, 1.0f);
    EXPECT_FLOAT_EQ(trail.min_dx, 1.0f);
    EXPECT_FLOAT_EQ(trail.max_dx, 1.0f);
    EXPECT_EQ(trail.sample_count, 1);
    EXPECT_EQ(trail.last_point_tic, 8);
    EXPECT_TRUE(hooks.sent.empty());
}

TEST_F(RutTest, TrailIsSentWithItsFirst64PointsWhenThe65thCloses)
{
    // 1 ft a tic: every sample closes the point before it.
    for (int k = 0; k <= 64; ++k) {
        wheel_sample w = driving(10.0f + k, 20.0f);
        rut_sample_wheel(t.get(), &trail, &w, 0, k);
        if (k < 64) {
            EXPECT_TRUE(hooks.sent.empty()) << k;
        }
    }
    EXPECT_EQ(trail.point_count, 64);
    wheel_sample w = driving(75.0f, 20.0f);
    rut_sample_wheel(t.get(), &trail, &w, 0, 65);
    ASSERT_EQ(hooks.sent.size(), 1u);
    EXPECT_EQ(hooks.sent[0].size(), 269u);
    std::vector<rut_point> got = message(0);
    ASSERT_EQ(got.size(), 64u);
    for (int k = 0; k < 64; ++k) {
        EXPECT_NEAR(got[k].x, 10.0f + k, 0.01f) << k;
        EXPECT_NEAR(got[k].z, 20.0f, 0.01f) << k;
        EXPECT_EQ(got[k].count, 1);
    }
    // The 65th point starts the next trail.
    EXPECT_EQ(trail.point_count, 1);
    EXPECT_FLOAT_EQ(trail.points[0].x, 74.0f);
}

TEST_F(RutTest, AStepPastTheSpreadLimitSendsTheTrailWithoutIt)
{
    for (int k = 0; k <= 10; ++k) {
        wheel_sample w = driving(10.0f + k, 20.0f);
        rut_sample_wheel(t.get(), &trail, &w, 0, k);
    }
    ASSERT_EQ(trail.point_count, 10);
    // The wheel lands 70 ft on, pushing across its way now.
    wheel_sample far = driving(90.0f, 20.0f);
    far.force[0] = 0.0f;
    far.force[2] = 200.0f;
    rut_sample_wheel(t.get(), &trail, &far, 0, 11);
    EXPECT_TRUE(hooks.sent.empty());
    EXPECT_EQ(trail.point_count, 11);
    wheel_sample next = driving(91.0f, 20.0f);
    rut_sample_wheel(t.get(), &trail, &next, 0, 12);
    ASSERT_EQ(hooks.sent.size(), 1u);
    std::vector<rut_point> got = message(0);
    ASSERT_EQ(got.size(), 11u);
    EXPECT_NEAR(got[10].x, 20.0f, 0.01f);
    // The far point, with its own direction, is the next trail's first.
    ASSERT_EQ(trail.point_count, 1);
    EXPECT_FLOAT_EQ(trail.points[0].x, 90.0f);
    EXPECT_FLOAT_EQ(trail.points[0].fx, 0.0f);
    EXPECT_FLOAT_EQ(trail.points[0].fz, 1.0f);
    EXPECT_EQ(trail.last_point_tic, 12);
}

TEST_F(RutTest, AnIdleWheelSendsAndClearsItsTrailAfter64Tics)
{
    for (int k = 0; k <= 4; ++k) {
        wheel_sample w = driving(10.0f + k, 20.0f);
        rut_sample_wheel(t.get(), &trail, &w, 0, k);
    }
    ASSERT_EQ(trail.point_count, 4);
    ASSERT_EQ(trail.last_point_tic, 4);
    rut_trail before = trail;
    for (int tic = 5; tic <= 68; ++tic) {
        wheel_sample w = off_ground(14.0f, 20.0f);
        rut_sample_wheel(t.get(), &trail, &w, 0, tic);
    }
    EXPECT_TRUE(hooks.sent.empty());
    EXPECT_EQ(memcmp(&before, &trail, sizeof trail), 0);
    // The 65th tic after the last point: the pending sample becomes a last
    // point, the trail goes out and starts afresh.
    wheel_sample w = off_ground(14.0f, 20.0f);
    rut_sample_wheel(t.get(), &trail, &w, 0, 69);
    ASSERT_EQ(hooks.sent.size(), 1u);
    std::vector<rut_point> got = message(0);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_NEAR(got[4].x, 14.0f, 0.01f);
    EXPECT_EQ(trail.point_count, 0);
    EXPECT_EQ(trail.sample_count, 0);
    EXPECT_EQ(trail.sum_x, 0.0f);
    EXPECT_EQ(trail.travel, 0.0f);
    // Nothing more goes out while the wheel stays up.
    rut_sample_wheel(t.get(), &trail, &w, 0, 500);
    EXPECT_EQ(hooks.sent.size(), 1u);
}

TEST_F(RutTest, SoftPushesCountAsIdle)
{
    for (int k = 0; k <= 2; ++k) {
        wheel_sample w = driving(10.0f + k, 20.0f);
        rut_sample_wheel(t.get(), &trail, &w, 0, k);
    }
    wheel_sample soft = driving(13.0f, 20.0f);
    soft.force[0] = 10.0f;
    rut_sample_wheel(t.get(), &trail, &soft, 0, 66);
    EXPECT_TRUE(hooks.sent.empty());
    rut_sample_wheel(t.get(), &trail, &soft, 0, 67);
    ASSERT_EQ(hooks.sent.size(), 1u);
    EXPECT_EQ(message(0).size(), 3u);
}

TEST_F(RutTest, APointOf16SamplesTravelsWithCount15)
{
    // A wheel spinning on the spot: 17 samples in one place.
    for (int k = 0; k < 17; ++k) {
        wheel_sample w = driving(30.0f, 30.0f);
        rut_sample_wheel(t.get(), &trail, &w, 0, k);
    }
    ASSERT_EQ(trail.point_count, 1);
    EXPECT_EQ(trail.points[0].count, 16);
    wheel_sample up = off_ground(30.0f, 30.0f);
    rut_sample_wheel(t.get(), &trail, &up, 0, 16 + 65);
    ASSERT_EQ(hooks.sent.size(), 1u);
    std::vector<rut_point> got = message(0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].count, 15);
    EXPECT_EQ(got[1].count, 1);
}

TEST_F(RutTest, ClearKeepsThePointsAndSendingChangesNothing)
{
    for (int k = 0; k < 5; ++k) {
        wheel_sample w = driving(10.0f + k, 20.0f);
        rut_sample_wheel(t.get(), &trail, &w, 0, k);
    }
    rut_trail before = trail;
    send_erosion_message(t.get(), &trail);
    ASSERT_EQ(hooks.sent.size(), 1u);
    EXPECT_EQ(hooks.sent[0].size(), 17u + 4u * 3u);
    EXPECT_EQ(memcmp(&before, &trail, sizeof trail), 0);
    rut_trail_clear(&trail);
    EXPECT_EQ(trail.point_count, 0);
    EXPECT_EQ(memcmp(trail.points, before.points, sizeof trail.points), 0);
    // An empty trail sends nothing.
    send_erosion_message(t.get(), &trail);
    EXPECT_EQ(hooks.sent.size(), 1u);
}

TEST(RutDefaultHook, SentTrailsGoStraightIntoTheQueue)
{
    terrain_set_hooks(nullptr);
    erosion_reset();
    terrain_ptr t = flat_field(6, 2.0f);
    rut_trail trail;
    rut_trail_clear(&trail);
    for (int k = 0; k < 6; ++k) {
        wheel_sample w = driving(10.0f + k, 20.0f);
        rut_sample_wheel(t.get(), &trail, &w, 0, k);
    }
    send_erosion_message(t.get(), &trail);
    EXPECT_EQ(erosion_queue.count, 5);
    EXPECT_NEAR(erosion_queue.entries[4].x, 14.0f, 0.01f);
    EXPECT_EQ(erosion_queue.entries[4].weight, 1);
    erosion_reset();
}

TEST_F(RutTest, WheelReadOutIsFormattedAndCut)
{
    wheel_sample w = driving(10.0f, 20.0f);
    rut_sample_wheel(t.get(), &trail, &w, 0, 1);
    char text[128];
    format_wheel_debug(text, sizeof text);
    EXPECT_STREQ(text, "speed=30.00\nslip=5.00\nfx=-0.00\nfz=-120.00\npfx=-0.00\npfz=-180.00\n");
    char small[8];
    memset(small, 'x', sizeof small);
    format_wheel_debug(small, sizeof small);
    EXPECT_STREQ(small, "speed=3");
}

} // namespace

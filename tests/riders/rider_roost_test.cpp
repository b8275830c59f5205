// Roost emission: the tile's roost types in order (a first type of mode 0
// emits nothing, a mode-0 type ends the list), the split of a fractional
// count, the per-type cap, a wheel rolling without slip (no roost, but a
// splash), no NaN or infinity from a wheel at rest or from equal speed
// limits, and the same particles from the same seed.
#include "crash_fixture.h"

#include "riders/rider_hooks.h"
#include "riders/rider_roost.h"

#include "core/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace crash_test;

struct particle {
    float p[3], v[3];
    const roost_type* type;
};

std::vector<particle> particles;

int keep_particle(const float position[3], const float velocity[3], const roost_type* type)
{
    particles.push_back({{position[0], position[1], position[2]}, {velocity[0], velocity[1], velocity[2]}, type});
    return 1;
}

roost_type roost_of(float count)
{
    roost_type t = {};
    t.mode = 1;
    t.count = count;
    t.slip_threshold = 2.0f;
    t.slow_angle = 0.2f;
    t.fast_angle = 1.0f;
    t.slow_speed = 10.0f;
    t.fast_speed = 40.0f;
    t.vscale = 0.5f;
    t.randomize = 4.0f;
    return t;
}

roost_type splash_of(float count)
{
    roost_type t = roost_of(count);
    t.mode = 2;
    return t;
}

class Roost : public RiderWorld {
protected:
    dBodyID wheel_body = nullptr;
    wheel_contact w = {};
    roost_type* types = nullptr;

    void SetUp() override
    {
        RiderWorld::SetUp();
        use_flat();
        particles.clear();
        rider_hooks hooks = {};
        hooks.spawn_roost_particle = keep_particle;
        rider_set_hooks(&hooks);
        seed_random(42);
        types = ground->roost_types[0];
        for (int i = 0; i < tile_roost_types; ++i)
            types[i] = {};
        // A rear wheel spinning on the spot: the tyre slips backwards at
        // 20 ft/s while the bike creeps forward (-z).
        wheel_body = dBodyCreate(physics.world);
        dBodySetPosition(wheel_body, 100, 1.0, 100);
        dBodySetLinearVel(wheel_body, 0, 0, -1);
        dBodySetAngularVel(wheel_body, -20, 0, 0);
        w.body = wheel_body;
        w.axle = {1, 0, 0};
        w.ring_radius = 0.75f;
        w.tube_radius = 0.333333f;
        w.point = {100, 0, 100};
        w.normal = {0, 1, 0};
        w.depth = 0.1f;
        w.slip = {0, 0, 19};
    }
    void TearDown() override
    {
        dBodyDestroy(wheel_body);
        rider_set_hooks(nullptr);
        random_reset();
        RiderWorld::TearDown();
    }
    void expect_finite()
    {
        for (const particle& p : particles)
            for (int k = 0; k < 3; ++k) {
                EXPECT_TRUE(std::isfinite(p.p[k]));
                EXPECT_TRUE(std::isfinite(p.v[k]));
            }
    }
};

TEST_F(Roost, AFirstTypeOfModeZeroEmitsNothing)
{
    types[1] = roost_of(5);
    types[2] = splash_of(5);
    emit_roost(&w, 10, 2 * pi);
    EXPECT_TRUE(particles.empty());
    // With a first type the list runs until a type of mode 0.
    types[0] = roost_of(2);
    types[1] = {};
    emit_roost(&w, 10, 2 * pi);
    ASSERT_EQ(particles.size(), 2u);
    for (const particle& p : particles)
        EXPECT_EQ(p.type, &types[0]);
}

TEST_F(Roost, ACountOfTwoAndAHalfGivesTwoOrThreeAboutEvenly)
{
    types[0] = splash_of(2.5f);
    int threes = 0;
    const int tics = 2000;
    for (int i = 0; i < tics; ++i) {
        particles.clear();
        emit_roost(&w, 3, 2 * pi);
        ASSERT_TRUE(particles.size() == 2 || particles.size() == 3) << particles.size();
        threes += particles.size() == 3;
    }
    EXPECT_GT(threes, tics * 2 / 5);
    EXPECT_LT(threes, tics * 3 / 5);
    // The per-tic limit caps every type.
    particles.clear();
    emit_roost(&w, 2, 2 * pi);
    EXPECT_EQ(particles.size(), 2u);
}

TEST_F(Roost, AtMostTheLimitPerTypeAndNothingAtLimitZero)
{
    for (int i = 0; i < tile_roost_types; ++i)
        types[i] = i % 2 ? splash_of(10) : roost_of(10);
    emit_roost(&w, 3, 2 * pi);
    EXPECT_EQ(particles.size(), 12u);
    particles.clear();
    emit_roost(&w, 0, 2 * pi);
    EXPECT_TRUE(particles.empty());
    // A wheel off the ground throws nothing.
    w.depth = 0;
    emit_roost(&w, 3, 2 * pi);
    EXPECT_TRUE(particles.empty());
}

TEST_F(Roost, ARollingWheelThrowsNoRoostButStillSplashes)
{
    types[0] = roost_of(3);
    types[1] = splash_of(3);
    w.slip = {0, 0, 0.5f};  // below the slip threshold of 2 ft/s
    dBodySetLinearVel(wheel_body, 0, 0, -10);
    emit_roost(&w, 5, 2 * pi);
    ASSERT_EQ(particles.size(), 3u);
    for (const particle& p : particles)
        EXPECT_EQ(p.type, &types[1]);
    expect_finite();
}

TEST_F(Roost, AWheelAtRestAndEqualSpeedLimitsGiveNoNaN)
{
    // A splash from a wheel that does not slide: no direction to spray in.
    types[0] = splash_of(4);
    dBodySetLinearVel(wheel_body, 0, 0, 0);
    emit_roost(&w, 4, 2 * pi);
    EXPECT_EQ(particles.size(), 4u);
    expect_finite();
    // Roost whose slow and fast spin limits are equal.
    particles.clear();
    types[0] = roost_of(4);
    types[0].slow_speed = types[0].fast_speed = 20.0f;
    dBodySetLinearVel(wheel_body, 0, 0, -1);
    emit_roost(&w, 4, 2 * pi);
    EXPECT_EQ(particles.size(), 4u);
    expect_finite();
}

TEST(RoostSprayAngle, FromSlowToFastSpinCappedAtTheWheelsLimit)
{
    struct row {
        float spin_sq, slow, fast, max;
        float angle;
    } rows[] = {
        {0, 10, 40, 7, 0.2f},         // below the slow spin: the slow angle
        {1600, 10, 40, 7, 1.0f},      // at the fast spin: the fast angle
        {850, 10, 40, 7, 0.6f},       // halfway in squared spin
        {1600, 10, 40, 0.39f, 0.39f}, // the front wheel's narrow limit
        {399, 20, 20, 7, 0.2f},       // equal limits: a step at the limit
        {400, 20, 20, 7, 1.0f},
    };
    for (const row& r : rows)
        EXPECT_NEAR(roost_spray_angle(r.spin_sq, 0.2f, 1.0f, r.slow, r.fast, r.max), r.angle, 1e-5f) << r.spin_sq;
}

TEST_F(Roost, TheSameSeedGivesTheSameParticles)
{
    types[0] = roost_of(2.5f);
    types[1] = splash_of(1.5f);
    auto run = [&] {
        particles.clear();
        seed_random(7);
        for (int i = 0; i < 50; ++i) {
            current_tic = i;
            emit_roost(&w, 3, 2 * pi);
        }
        return particles;
    };
    std::vector<particle> first = run(), second = run();
    ASSERT_EQ(first.size(), second.size());
    ASSERT_GT(first.size(), 50u);
    for (size_t i = 0; i < first.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(first[i].p[k], second[i].p[k]);
            EXPECT_EQ(first[i].v[k], second[i].v[k]);
        }
    // Roost leaves the tyre above the contact, up the wheel.
    for (const particle& p : first) {
        if (p.type == &types[0]) {
            EXPECT_GE(p.p[1], -1e-4f);
        }
    }
}

TEST_F(Roost, TheDefaultHookDropsTheParticles)
{
    rider_set_hooks(nullptr);
    types[0] = roost_of(3);
    emit_roost(&w, 3, 2 * pi);
    EXPECT_TRUE(particles.empty());
}

}  // namespace

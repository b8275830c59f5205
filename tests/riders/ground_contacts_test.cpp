// Wheel and part contacts with the ground: the tile curves (friction by slip
// function, rolling resistance) and the tyre's softness by depth; the
// footprint's triangles matching the terrain's own on both cell parities;
// positions that are not finite or far off; a bike dropped on flat ground
// settling on its wheels; a wheel on a low-grip tile sliding where one on
// dirt holds; rolling resistance on a moving wheel; the probe and the
// contact getters.
#include "riders/ground_contacts.h"

#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/sphere_set.h"
#include "test_terrain.h"

#include "core/alloc.h"
#include "core/file_index.h"
#include "core/random.h"
#include "core/settings.h"
#include "terrain/terrain.h"

#include "tests/riders/rider_fixture.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <limits>
#include <ostream>

namespace {

constexpr float unset = friction_key_unset;

// --- friction curves ---

struct friction_case {
    const char* label;
    float keys[8];
    float values[8];
    float speed;
    int slip_function;
    float expected;
};

void PrintTo(const friction_case& c, std::ostream* out)
{
    *out << c.label;
}

class FrictionCurve : public ::testing::TestWithParam<friction_case> {};

TEST_P(FrictionCurve, Friction)
{
    const friction_case& c = GetParam();
    EXPECT_NEAR(tile_friction(c.keys, c.values, c.speed, c.slip_function), c.expected, 1e-6);
}

#define U6 unset, unset, unset, unset, unset, unset
const friction_case friction_cases[] = {
    {"SinglePointSlow", {0, unset, U6}, {0.7f, 0, 0, 0, 0, 0, 0, 0}, 0.5f, 1, 0.7f},
    {"SinglePointFast", {0, unset, U6}, {0.7f, 0, 0, 0, 0, 0, 0, 0}, 90.0f, 1, 0.7f},
    {"SinglePointSquared", {0, unset, U6}, {0.7f, 0, 0, 0, 0, 0, 0, 0}, 90.0f, 0, 0.7f},
    {"LinearBetweenPoints", {0, 10, U6}, {1.0f, 0.5f, 0, 0, 0, 0, 0, 0}, 5.0f, 1, 0.75f},
    {"SquaredBetweenPoints", {0, 10, U6}, {1.0f, 0.5f, 0, 0, 0, 0, 0, 0}, 5.0f, 0, 0.875f},
    {"OtherFunctionIsSquared", {0, 10, U6}, {1.0f, 0.5f, 0, 0, 0, 0, 0, 0}, 5.0f, 7, 0.875f},
    {"SlipFunctionTwoIsLinear", {0, 10, U6}, {1.0f, 0.5f, 0, 0, 0, 0, 0, 0}, 5.0f, 2, 0.75f},
    {"BelowFirstKey", {4, 10, U6}, {0.9f, 0.5f, 0, 0, 0, 0, 0, 0}, 1.0f, 1, 0.9f},
    {"PastLastSetKey", {0, 10, U6}, {1.0f, 0.5f, 0, 0, 0, 0, 0, 0}, 40.0f, 1, 0.5f},
    {"AllEightPastTheEnd", {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7, 8}, 9.0f, 1, 8.0f},
    {"AllEightInside", {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7, 8}, 6.5f, 1, 7.5f},
    {"FirstUnset", {unset, unset, U6}, {0.3f, 0.9f, 0, 0, 0, 0, 0, 0}, 3.0f, 1, 0.3f},
    {"NegativeSpeedOfFunctionTwo", {0, 10, U6}, {1.0f, 0.5f, 0, 0, 0, 0, 0, 0}, -5.0f, 2, 1.0f},
};
#undef U6

INSTANTIATE_TEST_SUITE_P(Tiles, FrictionCurve, ::testing::ValuesIn(friction_cases),
                         [](const ::testing::TestParamInfo<friction_case>& info) { return info.param.label; });

// --- rolling resistance ---

struct rolling_case {
    const char* label;
    float keys[8];
    float values[8][2];
    float speed, depth_share, expected;
};

void PrintTo(const rolling_case& c, std::ostream* out)
{
    *out << c.label;
}

class RollingCurve : public ::testing::TestWithParam<rolling_case> {};

TEST_P(RollingCurve, Magnitude)
{
    const rolling_case& c = GetParam();
    EXPECT_NEAR(tile_rolling_resistance(c.keys, c.values, c.speed, c.depth_share), c.expected, 1e-5);
}

const rolling_case rolling_cases[] = {
    {"NoCurve", {0}, {{0, 0}}, 5, 0.5f, 0},
    {"FirstPairAtZeroDepth", {0}, {{3, 9}}, 5, 0, 3},
    {"FirstPairAtFullDepth", {0}, {{3, 9}}, 5, 1, 9},
    {"FirstPairHalfDepth", {0}, {{3, 9}}, 5, 0.5f, 6},
    {"BelowFirstKey", {2, 10}, {{1, 1}, {5, 5}}, 1, 0.5f, 1},
    {"BetweenKeys", {2, 10}, {{1, 1}, {5, 9}}, 6, 0.5f, (3 + 5) / 2.0f},
    {"PastLastSetKey", {2, 10}, {{1, 1}, {5, 9}}, 60, 0, 5},
    {"AllEight", {1, 2, 3, 4, 5, 6, 7, 8}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {4, 6}}, 99, 1, 6},
};

INSTANTIATE_TEST_SUITE_P(Tiles, RollingCurve, ::testing::ValuesIn(rolling_cases),
                         [](const ::testing::TestParamInfo<rolling_case>& info) { return info.param.label; });

// --- softness by depth ---

struct softness_case {
    const char* label;
    float depth_share; // of r
    float kp, kd;
};

void PrintTo(const softness_case& c, std::ostream* out)
{
    *out << c.label;
}

class TyreSoftness : public ::testing::TestWithParam<softness_case> {};

TEST_P(TyreSoftness, SpringAndDamping)
{
    const softness_case& c = GetParam();
    const float r = 0.333333f;
    wheel_softness s = wheel_contact_softness(c.depth_share * r, r);
    EXPECT_NEAR(s.kp, c.kp, 0.5f);
    EXPECT_NEAR(s.kd, c.kd, 0.05f);
    // Soft ERP and CFM make the spring and damper at the tic.
    double h = 1.0 / 128.0;
    EXPECT_NEAR(s.cfm, 1.0 / (s.kd + h * s.kp), 1e-9);
    EXPECT_NEAR(s.erp, h * s.kp / (s.kd + h * s.kp), 1e-6);
}

const softness_case softness_cases[] = {
    {"BarelyTouching", 1e-4f, 1000, 200},
    {"HalfTube", 0.5f, 24000 * 0.125f + 1000, 2300 * 0.125f + 200},
    {"FullTube", 1.0f, 25000, 2500},
    {"DeeperThanTheTube", 3.0f, 25000, 2500},
};

INSTANTIATE_TEST_SUITE_P(Depths, TyreSoftness, ::testing::ValuesIn(softness_cases),
                         [](const ::testing::TestParamInfo<softness_case>& info) { return info.param.label; });

// --- contacts against a terrain ---

class GroundContacts : public RiderWorldFixture {
protected:
    void SetUp() override { open_world("riders_home"); }
    void TearDown() override { close_world(); }

    // A lone wheel body standing upright at (x, z), the tyre sunk by sink.
    dBodyID make_wheel(wheel_contact* w, float x, float z, float sink)
    {
        const float R = 0.833333f, r = 0.333333f;
        dBodyID b = dBodyCreate(physics.world);
        dMass m;
        wheel_mass(&m, R, r, 0.40625f, 0.5f, 0.15625f);
        dBodySetMass(b, &m);
        float y = terrain_height_at(ground, x, z) + R + r - sink;
        dBodySetPosition(b, x, y, z);
        *w = {};
        w->body = b;
        w->axle = {1, 0, 0};
        w->ring_radius = R;
        w->tube_radius = r;
        return b;
    }
};

vec3 position_of(dBodyID b)
{
    const dReal* p = dBodyGetPosition(b);
    return {(float)p[0], (float)p[1], (float)p[2]};
}

float speed_of(dBodyID b)
{
    const dReal* v = dBodyGetLinearVel(b);
    const dReal* w = dBodyGetAngularVel(b);
    return (float)(std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]) + std::fabs(w[0]) + std::fabs(w[1]) +
                   std::fabs(w[2]));
}

// Each contact point lies on the terrain's own surface, and a face contact
// has its normal, on both cell parities: the contact triangles are the ones
// the height query uses.
TEST_F(GroundContacts, TrianglesMatchTheTerrainOnBothParities)
{
    test_ground_recipe recipe;
    recipe.kind = test_ground::bumps;
    recipe.bump_height = 0.6f;
    recipe.bump_period = 12.0f;
    recipe.spacing = 2.0f;
    use(recipe);
    int parity_seen[2] = {0, 0};
    int hits = 0;
    for (int n = 0; n < 400; ++n) {
        float x = 20.0f + (float)(n % 20) * 1.37f, z = 20.0f + (float)(n / 20) * 1.21f;
        float h = terrain_height_at(ground, x, z);
        contact_result hit;
        // Over a ridge the sphere test takes the first edge in reach, which
        // may be the far one: a miss there is the sphere test's own rule.
        if (!sphere_terrain_test(ground, {x, h + 0.3f, z}, 0.4f, &hit))
            continue;
        ++hits;
        // The point is the sphere's deepest; the surface lies depth above it
        // along the normal.
        vec3 surface = hit.point + hit.normal * hit.depth;
        EXPECT_NEAR(surface.y, terrain_height_at(ground, surface.x, surface.z), 2e-4) << x << " " << z;
        EXPECT_NEAR(hit.normal.x * hit.normal.x + hit.normal.y * hit.normal.y + hit.normal.z * hit.normal.z, 1.0f,
                    1e-5);
        int i = (int)std::floor(hit.point.x / recipe.spacing), j = (int)std::floor(hit.point.z / recipe.spacing);
        parity_seen[(i + j) & 1]++;
        EXPECT_GT(hit.normal.y, 0.9f);
    }
    EXPECT_GT(hits, 360);
    EXPECT_GT(parity_seen[0], 50);
    EXPECT_GT(parity_seen[1], 50);
}

TEST_F(GroundContacts, ProbeAndDeepestAgreeOnAFace)
{
    use({});
    wheel_contact w;
    make_wheel(&w, 30.3f, 40.6f, 0.1f);
    contact_result probe, deep;
    ASSERT_TRUE(wheel_terrain_first_contact(ground, &w, &probe));
    ASSERT_TRUE(wheel_terrain_deepest_contact(ground, &w, &deep));
    EXPECT_NEAR(probe.depth, 0.1f, 1e-4);
    EXPECT_NEAR(deep.depth, 0.1f, 1e-4);
    EXPECT_NEAR(deep.normal.y, 1.0f, 1e-6);
    EXPECT_NEAR(deep.point.y, -0.1f, 1e-4); // the tube's deepest point
    // Lifted clear, nothing.
    dBodySetPosition(w.body, 30.3, 2.0, 40.6);
    EXPECT_FALSE(wheel_terrain_first_contact(ground, &w, &probe));
    EXPECT_FALSE(wheel_terrain_deepest_contact(ground, &w, &deep));
    EXPECT_EQ(wheel_terrain_contact(ground, &w, 1.0f), 0);
    EXPECT_EQ(w.depth, 0.0f);
}

struct far_case {
    const char* label;
    float x, y, z;
    bool touches;
};

void PrintTo(const far_case& c, std::ostream* out)
{
    *out << c.label;
}

class FarPositions : public GroundContacts, public ::testing::WithParamInterface<far_case> {};

// Positions off the field: past the edge, however far, rests on the flat
// extension of the edge; not finite touches nothing (and converts nothing).
TEST_P(FarPositions, WheelAndSphere)
{
    const far_case& c = GetParam();
    test_ground_recipe recipe;
    recipe.height = 3.0f;
    use(recipe);
    wheel_contact w;
    dBodyID b = make_wheel(&w, 10, 10, 0);
    dBodySetPosition(b, c.x, c.y, c.z);
    contact_result hit;
    EXPECT_EQ(wheel_terrain_deepest_contact(ground, &w, &hit) == 1, c.touches);
    EXPECT_EQ(wheel_terrain_first_contact(ground, &w, &hit) == 1, c.touches);
    w.depth = 0.5f;
    EXPECT_EQ(wheel_terrain_contact(ground, &w, 1.0f) == 1, c.touches);
    if (!c.touches) {
        EXPECT_EQ(w.depth, 0.0f);
    }
    EXPECT_EQ(sphere_terrain_test(ground, {c.x, c.y - 0.8f, c.z}, 0.5f, &hit) == 1, c.touches);
}

const float inf = std::numeric_limits<float>::infinity();
const float nan_value = std::numeric_limits<float>::quiet_NaN();

const far_case far_cases[] = {
    {"OnTheField", 60, 4.1f, 60, true},
    {"PastTheLowEdge", -3, 4.1f, 60, true},
    {"PastTheHighCorner", 131, 4.1f, 135, true},
    {"NotANumberX", nan_value, 4.1f, 60, false},
    {"NotANumberY", 60, nan_value, 60, false},
    {"InfiniteZ", 60, 4.1f, inf, false},
    {"ThreeFieldsOut", 400, 4.1f, 60, true},
    {"ThreeFieldsBack", -390.5f, 4.1f, -260.25f, true},
    {"FarOff", 1e5f, 4.1f, 60, true},
    {"FarNegative", 60, 4.1f, -1e5f, true},
    {"FarAbove", 1e9f, 40.0f, 60, false},
};

INSTANTIATE_TEST_SUITE_P(Places, FarPositions, ::testing::ValuesIn(far_cases),
                         [](const ::testing::TestParamInfo<far_case>& info) { return info.param.label; });

// Far beyond the edge the contact is the one a wheel would meet just past
// the edge: the same depth and normal, at a point under the wheel itself.
TEST_F(GroundContacts, FarBeyondTheEdgeTheContactIsUnderTheWheel)
{
    test_ground_recipe recipe;
    recipe.height = 3.0f;
    use(recipe);
    wheel_contact w;
    dBodyID b = make_wheel(&w, 10, 10, 0);
    contact_result near_edge, far_out;
    dBodySetPosition(b, 140.25, 4.1, 60.5);
    ASSERT_TRUE(wheel_terrain_deepest_contact(ground, &w, &near_edge));
    dBodySetPosition(b, 6000.25, 4.1, 60.5);
    ASSERT_TRUE(wheel_terrain_deepest_contact(ground, &w, &far_out));
    EXPECT_NEAR(far_out.depth, near_edge.depth, 1e-4);
    EXPECT_NEAR(far_out.normal.y, near_edge.normal.y, 1e-5);
    EXPECT_NEAR(far_out.point.x - 6000.25f, near_edge.point.x - 140.25f, 1e-2);
    EXPECT_NEAR(far_out.point.z, near_edge.point.z, 1e-4);
    contact_result sphere_hit;
    ASSERT_TRUE(sphere_terrain_test(ground, {-6000.5f, 3.2f, -7000.75f}, 0.5f, &sphere_hit));
    EXPECT_NEAR(sphere_hit.depth, 0.3f, 1e-4);
    EXPECT_NEAR(sphere_hit.point.x, -6000.5f, 1e-2);
    EXPECT_NEAR(sphere_hit.point.z, -7000.75f, 1e-2);
    dBodyDestroy(b);
}

// Sunk far through the ground, a wheel and a sphere still find the surface
// above them, however far it is.
TEST_F(GroundContacts, SunkThroughTheGroundFindsTheSurfaceAbove)
{
    use({});
    wheel_contact w;
    dBodyID b = make_wheel(&w, 30.4f, 30.7f, 0);
    dBodySetPosition(b, 30.4, -3.0, 30.7);
    contact_result hit;
    ASSERT_TRUE(wheel_terrain_deepest_contact(ground, &w, &hit));
    EXPECT_NEAR(hit.depth, 2 * w.ring_radius, 1e-5);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-6);
    ASSERT_TRUE(sphere_terrain_test(ground, {30.4f, -3.0f, 30.7f}, 0.5f, &hit));
    EXPECT_NEAR(hit.depth, 3.5f, 1e-5);
    dBodyDestroy(b);
}

TEST_F(GroundContacts, BrokenSphereReachTouchesNothing)
{
    use({});
    contact_result hit;
    EXPECT_FALSE(sphere_terrain_test(ground, {10, 0, 10}, nan_value, &hit));
    EXPECT_FALSE(sphere_terrain_test(ground, {10, 0, 10}, 1e30f, &hit));
    EXPECT_TRUE(sphere_terrain_test(ground, {10, 0.2f, 10}, 0.5f, &hit));
    EXPECT_NEAR(hit.depth, 0.3f, 1e-5);
}

TEST_F(GroundContacts, WheelContactMakesOneJointWithFeedback)
{
    use({});
    wheel_contact w;
    dBodyID b = make_wheel(&w, 20, 20, 0.2f);
    ASSERT_EQ(wheel_terrain_contact(ground, &w, 1.0f), 1);
    EXPECT_NEAR(w.depth, 0.2f, 1e-4);
    EXPECT_NEAR(w.normal.y, 1.0f, 1e-6);
    ASSERT_EQ(dBodyGetNumJoints(b), 1);
    dJointID j = dBodyGetJoint(b, 0);
    EXPECT_EQ(dJointGetType(j), dJointTypeContact);
    EXPECT_EQ(dJointGetFeedback(j), &w.feedback);
    EXPECT_EQ(dJointGetBody(j, 0), b);
    EXPECT_EQ(dJointGetBody(j, 1), nullptr);
    physics_step();
    // The step filled the feedback: the ground pushes the wheel up.
    EXPECT_GT(w.feedback.f1[1], 0.0);
    EXPECT_EQ(dBodyGetNumJoints(b), 0);
    dBodyDestroy(b);
}

// A wheel pushed sideways with half its weight holds on dirt (friction 1)
// and slides on a low-grip tile (friction 0.15).
TEST_F(GroundContacts, LowGripTileSlidesWhereDirtHolds)
{
    use({});
    set_tile_grip(ground, 1, 0.15f);
    paint_tiles(ground, 60, 0, 200, 200, 1);
    wheel_contact dirt, ice;
    dBodyID on_dirt = make_wheel(&dirt, 20, 20, 0.05f);
    dBodyID on_ice = make_wheel(&ice, 80, 20, 0.05f);
    EXPECT_EQ(ground_tile_at(ground, 20, 20), 0);
    EXPECT_EQ(ground_tile_at(ground, 80, 20), 1);
    dMass m;
    dBodyGetMass(on_dirt, &m);
    const double push = 0.5 * m.mass * 32.0;
    dMatrix3 upright;
    dRSetIdentity(upright);
    vec3 settled[2] = {};
    for (int tic = 0; tic < 320; ++tic) {
        if (tic == 64) {
            settled[0] = position_of(on_dirt);
            settled[1] = position_of(on_ice);
        }
        wheel_terrain_contact(ground, &dirt, 1.0f);
        wheel_terrain_contact(ground, &ice, 1.0f);
        // Pushed at ground level, so the push does not tip the wheel.
        if (tic >= 64) {
            vec3 d = position_of(on_dirt), i = position_of(on_ice);
            dBodyAddForceAtPos(on_dirt, push, 0, 0, d.x, 0, d.z);
            dBodyAddForceAtPos(on_ice, push, 0, 0, i.x, 0, i.z);
        }
        physics_step();
        // Held upright: only the contact's share of the motion is tested.
        for (dBodyID b : {on_dirt, on_ice}) {
            dBodySetRotation(b, upright);
            dBodySetAngularVel(b, 0, 0, 0);
        }
    }
    EXPECT_LT(std::fabs(position_of(on_dirt).x - settled[0].x), 0.05f);
    // (0.5 - 0.15) g for 2 s is 22 ft.
    EXPECT_GT(position_of(on_ice).x - settled[1].x, 10.0f);
    EXPECT_GT(dirt.depth, 0.0f);
    EXPECT_GT(ice.depth, 0.0f);
    dBodyDestroy(on_dirt);
    dBodyDestroy(on_ice);
}

TEST_F(GroundContacts, RollingResistanceScalesBelowOneFootASecond)
{
    use({});
    const float keys[1] = {1.0f};
    const float values[1][2] = {{8.0f, 8.0f}};
    set_tile_rolling(ground, 0, keys, values, 1);
    wheel_contact w;
    dBodyID b = make_wheel(&w, 20, 20, 0.1f);
    struct {
        float speed;
        float force;
    } cases[] = {{0.5f, -4.0f}, {0.25f, -2.0f}, {3.0f, -8.0f}, {30.0f, -8.0f}};
    for (auto c : cases) {
        dBodySetForce(b, 0, 0, 0);
        dBodySetLinearVel(b, 0, 0, c.speed);
        ASSERT_EQ(wheel_terrain_contact(ground, &w, 1.0f), 1);
        EXPECT_NEAR(dBodyGetForce(b)[2], c.force, 1e-4) << c.speed;
        EXPECT_NEAR(dBodyGetForce(b)[1], 0.0, 1e-6);
        physics_empty_contacts();
    }
    dBodyDestroy(b);
}

// Slip function 2 reads the tyre's sliding without its spin.
TEST_F(GroundContacts, SpinningInPlaceReadsTheBikeSpeed)
{
    use({});
    wheel_contact w;
    dBodyID b = make_wheel(&w, 20, 20, 0.1f);
    dBodySetAngularVel(b, 20, 0, 0); // spinning in place
    ASSERT_EQ(wheel_terrain_contact(ground, &w, 1.0f), 1);
    float slip = std::sqrt(w.slip.x * w.slip.x + w.slip.y * w.slip.y + w.slip.z * w.slip.z);
    EXPECT_GT(slip, 10.0f);
    EXPECT_NEAR(friction_speed(&w, 1), slip, 1e-4);
    EXPECT_NEAR(friction_speed(&w, 2), 0.0f, 1e-4);
    physics_empty_contacts();
    dBodySetAngularVel(b, 0, 0, 0);
    dBodySetLinearVel(b, 3, 0, 0); // sliding sideways
    ASSERT_EQ(wheel_terrain_contact(ground, &w, 1.0f), 1);
    EXPECT_NEAR(friction_speed(&w, 2), 3.0f, 1e-4);
    physics_empty_contacts();
    dBodySetLinearVel(b, 0.01, 0, 0); // below 1/16 ft/s: the slip itself
    ASSERT_EQ(wheel_terrain_contact(ground, &w, 1.0f), 1);
    EXPECT_NEAR(friction_speed(&w, 2), 0.01f, 1e-5);
    physics_empty_contacts();
    dBodyDestroy(b);
}

// Stands in for the suspension and the seat, which the rider step drives:
// springs and dampers on the fork slider and the swingarm pivot, and the
// torso held on its seat.
void hold_suspension(rider* r)
{
    dJointID fork = r->joints[joint_fork_slider];
    float x = (float)dJointGetSliderPosition(fork), v = (float)dJointGetSliderPositionRate(fork);
    dJointAddSliderForce(fork, -(2.0f * r->fork.spring_rate * x + 150.0f * v));
    dJointID pivot = r->joints[joint_swingarm_pivot];
    float a = (float)dJointGetHingeAngle(pivot), w = (float)dJointGetHingeAngleRate(pivot);
    dJointAddHingeTorque(pivot, -(1800.0f * a + 200.0f * w));
}

// The torso's second hinge axis has no stops; its motor holds it still.
void hold_torso(rider* r)
{
    dJointSetHinge2Param(r->joints[joint_torso], dParamVel2, 0.0);
    dJointSetHinge2Param(r->joints[joint_torso], dParamFMax2, 1.0e6);
}

struct drop_case {
    const char* label;
    float x, z; // where the frame stands
    float height;
};

void PrintTo(const drop_case& c, std::ostream* out)
{
    *out << c.label;
}

class DroppedBike : public GroundContacts, public ::testing::WithParamInterface<drop_case> {};

TEST_P(DroppedBike, SettlesOnItsWheelsAtASteadySag)
{
    const drop_case& c = GetParam();
    test_ground_recipe recipe;
    recipe.height = c.height;
    use(recipe);
    rider* r = create_rider("yz250f(2017)", 0, 1, "1", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    rider_slots[0] = r;
    const bike_model& row = *rider_get_bike_model(r);
    // Dropped from 0.3 ft above the ground.
    rider_translate(r, c.x, c.height + 0.3f, c.z - row.frame_pos[2]);
    hold_torso(r);
    vec3 start = position_of(r->bodies[body_frame]);
    vec3 settled = {};
    float settled_depth[2] = {};
    int parts = 0;
    for (int tic = 0; tic < 768; ++tic) {
        hold_suspension(r);
        parts = rider_ground_contacts(r, ground, 1.0f);
        if (tic == 511) {
            settled = position_of(r->bodies[body_frame]);
            settled_depth[0] = r->front_contact.depth;
            settled_depth[1] = r->rear_contact.depth;
        }
        physics_step();
        ++current_tic;
    }
    vec3 end = position_of(r->bodies[body_frame]);
    // On its wheels: both tyres touch, no part does.
    EXPECT_GT(r->front_contact.depth, 0.02f);
    EXPECT_GT(r->rear_contact.depth, 0.02f);
    EXPECT_LT(r->front_contact.depth, r->front_contact.tube_radius);
    EXPECT_EQ(parts, part_bit_front_wheel | part_bit_rear_wheel);
    // A steady sag: the last two seconds moved nothing.
    EXPECT_NEAR(r->front_contact.depth, settled_depth[0], 1e-4);
    EXPECT_NEAR(r->rear_contact.depth, settled_depth[1], 1e-4);
    EXPECT_NEAR(end.y, settled.y, 1e-4);
    EXPECT_LT(dJointGetSliderPosition(r->joints[joint_fork_slider]), -0.02);
    EXPECT_GT(dJointGetSliderPosition(r->joints[joint_fork_slider]), -row.fork_travel + 0.05);
    EXPECT_LT(dJointGetHingeAngle(r->joints[joint_swingarm_pivot]), -0.02);
    // No drift along the ground, and at rest.
    EXPECT_NEAR(end.x, start.x, 2e-3);
    EXPECT_NEAR(end.z, start.z, 0.1); // the sag pitches the frame a little
    EXPECT_NEAR(end.z, settled.z, 1e-4);
    EXPECT_LT(end.y, start.y);
    for (dBodyID b : r->bodies)
        EXPECT_LT(speed_of(b), 1e-2);
    // Still upright: no roll, and only the sag's pitch.
    const dReal* R = dBodyGetRotation(r->bodies[body_frame]);
    EXPECT_LT(std::fabs(R[4]), 1e-4);
    EXPECT_GT(R[5], 0.99);
}

const drop_case drops[] = {
    {"EvenCells", 40.0f, 40.0f, 0.0f},
    {"OddCells", 41.0f, 40.0f, 0.0f},
    {"MidCell", 40.5f, 40.5f, 12.5f},
    {"RaisedGround", 70.25f, 90.75f, -20.0f},
    {"FieldLowEdge", 0.0f, 40.0f, 0.0f},
    {"FieldHighEdge", 128.0f, 123.0f, 0.0f},
    {"PastTheEdge", -4.0f, 40.0f, 0.0f},
};

INSTANTIATE_TEST_SUITE_P(Places, DroppedBike, ::testing::ValuesIn(drops),
                         [](const ::testing::TestParamInfo<drop_case>& info) { return info.param.label; });

TEST_F(GroundContacts, BikeOnItsSideTouchesWithItsParts)
{
    use({});
    rider* r = create_rider("cr125", 0, 1, "1", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    rider_slots[0] = r;
    ASSERT_NE(r->frame.shape, nullptr);
    // Laid on its side, every body's centre 0.3 ft above the ground.
    rider_rotate(r, 0, 0, 1, -3.14159265f / 2);
    vec3 f = position_of(r->bodies[body_frame]);
    rider_translate(r, 40.0f - f.x, 0.3f - f.y, 40.0f - f.z);
    int parts = rider_ground_contacts(r, ground, 1.0f);
    EXPECT_NE(parts & part_bit_frame, 0);
    EXPECT_NE(parts & part_bit_rider, 0);
    EXPECT_GT(dBodyGetNumJoints(r->bodies[body_frame]), 1); // its joints and contacts
}

// One joint per touching sphere, none without a body; the touch is
// reported either way.
TEST_F(GroundContacts, PartSpheresMakeAJointEach)
{
    use({});
    const sphere spheres[3] = {{0, 0, 0, 0.5f, 0.7f, 1, 1}, {1, 0, 0, 0.5f, 0.7f, 1, 1}, {0, 5, 0, 0.5f, 0.7f, 1, 1}};
    std::filesystem::create_directories(home / "Tarnhill");
    ASSERT_EQ(write_sphere_set((home / "Tarnhill" / "test_parts.shp").c_str(), spheres, 3), 1);
    sphere_set* set = load_sphere_set("@test_parts.shp");
    ASSERT_NE(set, nullptr);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    dBodyID b = dBodyCreate(physics.world);
    EXPECT_EQ(sphere_set_terrain_joints(set, b, {20, 0.3f, 20}, identity, ground), 1);
    EXPECT_EQ(dBodyGetNumJoints(b), 2); // the third sphere is 5 ft up
    physics_empty_contacts();
    EXPECT_EQ(sphere_set_terrain_joints(set, nullptr, {20, 0.3f, 20}, identity, ground), 1);
    EXPECT_EQ(sphere_set_terrain_joints(set, b, {20, 0.6f, 20}, identity, ground), 0);
    EXPECT_EQ(dBodyGetNumJoints(b), 0);
    // The set was moved to the pose.
    vec3 c;
    float radius;
    ASSERT_EQ(sphere_set_sphere(set, 1, &c, &radius), 1);
    EXPECT_NEAR(c.x, 21.0f, 1e-6);
    EXPECT_NEAR(c.y, 0.6f, 1e-6);
    EXPECT_EQ(sphere_set_terrain_joints(nullptr, b, {20, 0.3f, 20}, identity, ground), 0);
    dBodyDestroy(b);
    checked_free(set);
}

TEST_F(GroundContacts, ProbeRunsOncePerTicForRidersNotSimulatedHere)
{
    use({});
    rider* r = create_rider("cr125", 0, 0, "1", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    rider_slots[0] = r;
    rider_translate(r, 40, -0.05f, 40);
    current_tic = 5;
    float depth = rider_front_contact_depth(r);
    EXPECT_GT(depth, 0.0f);
    EXPECT_EQ(r->probe_tic, 5);
    float p[3];
    EXPECT_EQ(rider_rear_contact_position(r, p), 1);
    EXPECT_LT(p[1], 0.0f); // the tube's deepest point, below the ground
    EXPECT_GT(p[1], -0.34f);
    EXPECT_EQ(rider_front_contact_slip(r, p), 1);
    EXPECT_EQ(rider_front_contact_velocity(r, p), 1);
    // Lifted in the same tic: the state of this tic's probe stands.
    rider_translate(r, 0, 10, 0);
    EXPECT_EQ(rider_front_contact_depth(r), depth);
    ++current_tic;
    EXPECT_EQ(rider_front_contact_depth(r), 0.0f);
    EXPECT_EQ(rider_rear_contact_position(r, p), 0);
    EXPECT_EQ(rider_rear_contact_velocity(r, p), 0);
    // A local rider's state is the contact pass's; the probe leaves it.
    r->flags |= rider_flag_local;
    r->front_contact.depth = 0.125f;
    ++current_tic;
    EXPECT_EQ(rider_front_contact_depth(r), 0.125f);
}

TEST(RoostLimit, FollowsTheFrequencySetting)
{
    seed_random(1234);
    int saved = settings.roost_frequency;
    settings.roost_frequency = 0;
    EXPECT_EQ(roost_limit_this_tic(), 0);
    settings.roost_frequency = 1000;
    EXPECT_EQ(roost_limit_this_tic(), 10);
    settings.roost_frequency = 250;
    int twos = 0, threes = 0;
    for (int i = 0; i < 1000; ++i) {
        int q = roost_limit_this_tic();
        ASSERT_TRUE(q == 2 || q == 3);
        (q == 2 ? twos : threes)++;
    }
    // Half the tics get the extra one.
    EXPECT_GT(twos, 400);
    EXPECT_GT(threes, 400);
    settings.roost_frequency = saved;
    random_reset();
}

} // namespace

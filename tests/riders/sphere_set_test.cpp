// Sphere sets: the ".shp" reader and its checks, the cache and instances,
// poses, and the contacts of sphere pairs, sets and a set against a tyre.
#include "riders/physics.h"
#include "riders/sphere_set.h"

#include "core/alloc.h"
#include "core/files.h"
#include "core/limits.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

// Rows of a 3 x 3 rotation laid end to end, as the 90 degree turn in the cache test shows. This
// one leaves directions alone, so a pose with it is a plain shift.
const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Owns one set and frees it at the end of the scope, also when an ASSERT leaves the test early.
// Copying is deleted because two owners would free the same set twice.
struct shape_ptr {
    sphere_set* p;
    explicit shape_ptr(sphere_set* s) : p(s) {}
    ~shape_ptr() { checked_free(p); }
    shape_ptr(const shape_ptr&) = delete;
    shape_ptr& operator=(const shape_ptr&) = delete;
    sphere_set* operator->() const { return p; }
    sphere_set* get() const { return p; }
};

// Feeds the text straight to the reader, with no file and no cache between. The caller owns the
// result, and a refused text gives null.
sphere_set* parse(const std::string& text)
{
    return read_sphere_set_text("@test.shp", text.data(), (int)text.size());
}

// A scratch folder per test for shape files.
class shape_folder {
public:
    // The folder is named after the running test, so tests running side by side do not write over
    // each other. Clearing it first removes what an aborted run left behind.
    shape_folder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::path(::testing::TempDir()) /
                (std::string("riders_") + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~shape_folder()
    {
        // Empties the cache so that no later test is answered from this one's shapes. Declare the
        // folder before any shape_ptr: locals die in reverse order, so the instances go first and
        // the cache they point into goes last.
        free_sphere_sets();
        std::filesystem::remove_all(path_);
    }
    // Returns the full path, which the tests pass on as the shape's name. Writing the same leaf
    // again replaces the file's content under an unchanged name.
    std::string write(const std::string& leaf, const std::string& text) const
    {
        std::string name = (path_ / leaf).string();
        file_stream* s = file_open(name.c_str(), "wb");
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        // The test therefore runs on after a failed open, and the check below keeps the null
        // stream from being used.
        EXPECT_NE(s, nullptr);
        if (s) {
            file_write(s, text.data(), text.size());
            file_close(s);
        }
        return name;
    }

private:
    std::filesystem::path path_;
};

// Seven numbers per sphere: x, y, z, radius, friction, spring, damping. The first record is split
// over two lines and the second is not, so line breaks carry no meaning. The second sphere sets
// the reach: 5 + 1.5 = 6.5 against 3 + 0.5 = 3.5.
TEST(SphereSetRead, CountThenCentresThenRadiusAndContactValues)
{
    shape_ptr s(parse("2\n1 2 2\n0.5 0.8 10000 200\n"
                      "-3 0 4 1.5 1 5000 100\n"));
    ASSERT_NE(s.get(), nullptr);
    EXPECT_STREQ(sphere_set_name(s.get()), "@test.shp");
    ASSERT_EQ(s->count, 2);
    // Text read directly has no cached shape behind it, unlike the instances load_sphere_set hands
    // out.
    EXPECT_EQ(s->source, nullptr);
    EXPECT_FLOAT_EQ(s->spheres[1].x, -3);
    EXPECT_FLOAT_EQ(s->spheres[1].z, 4);
    EXPECT_FLOAT_EQ(s->spheres[0].friction, 0.8f);
    EXPECT_FLOAT_EQ(s->spheres[0].spring, 10000);
    EXPECT_FLOAT_EQ(s->spheres[1].damping, 100);
    // max(|(1,2,2)| + 0.5, |(-3,0,4)| + 1.5)
    EXPECT_FLOAT_EQ(sphere_set_radius(s.get()), 6.5f);
    vec3 c;
    float r;
    EXPECT_EQ(sphere_set_sphere(s.get(), 1, &c, &r), 1);
    EXPECT_FLOAT_EQ(r, 1.5f);
    // Index 2 equals the count and is the first one out of range; it and a negative index must
    // return 0.
    EXPECT_EQ(sphere_set_sphere(s.get(), 2, &c, &r), 0);
    EXPECT_EQ(sphere_set_sphere(s.get(), -1, &c, &r), 0);
}

// A count of 0 is a valid file, whereas empty text and a negative count are refused below.
TEST(SphereSetRead, EmptySetHasNoReachAndTouchesNothing)
{
    shape_ptr empty(parse("0\n"));
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(empty->count, 0);
    EXPECT_EQ(sphere_set_radius(empty.get()), 0.0f);
}

// The label serves twice, as the failure message and as the source of the test's name, so two rows
// must not share one: gtest requires distinct names.
struct bad_shape {
    const char* what;
    std::string text;
};

class SphereSetRefused : public ::testing::TestWithParam<bad_shape> {};

TEST_P(SphereSetRefused, GivesNull)
{
    EXPECT_EQ(parse(GetParam().text), nullptr) << GetParam().what;
}

// The leading space and closing newline let this record follow a count or another record without
// running into it.
const std::string one_good = " 0 0 0 1 1 1000 10\n";

// Faults in the count, the length and the values. 1e50 and 1e40 are beyond the range of a float
// (about 3.4e38), so they test the finite check. The last row has a good first sphere and must
// still lose the whole set.
INSTANTIATE_TEST_SUITE_P(
    Faults, SphereSetRefused,
    ::testing::Values(bad_shape{"no count", "x"}, bad_shape{"empty", ""}, bad_shape{"negative count", "-1\n"},
                      bad_shape{"count past the limit", std::to_string(kMaxShapeSpheres + 1) + "\n" + one_good},
                      bad_shape{"huge count", "2000000000\n"}, bad_shape{"short file", "2\n" + one_good},
                      bad_shape{"short record", "1\n0 0 0 1 1 1000\n"},
                      bad_shape{"negative radius", "1\n0 0 0 -1 1 1000 10\n"},
                      bad_shape{"radius too large", "1\n0 0 0 1e6 1 1000 10\n"},
                      bad_shape{"radius not finite", "1\n0 0 0 1e50 1 1000 10\n"},
                      bad_shape{"centre far away", "1\n1e5 0 0 1 1 1000 10\n"},
                      bad_shape{"negative friction", "1\n0 0 0 1 -1 1000 10\n"},
                      bad_shape{"negative spring", "1\n0 0 0 1 1 -1000 10\n"},
                      bad_shape{"no spring and no damping", "1\n0 0 0 1 1 0 0\n"},
                      bad_shape{"second sphere bad", "2\n" + one_good + "0 0 0 1 1 1000 1e40\n"}),
    [](const auto& info) { return case_name("%s", info.param.what); });

TEST(SphereSetRead, AtTheLimitsStillLoads)
{
    std::string text = std::to_string(kMaxShapeSpheres) + "\n";
    for (int i = 0; i < kMaxShapeSpheres; ++i)
        text += one_good;
    shape_ptr s(parse(text));
    ASSERT_NE(s.get(), nullptr);
    EXPECT_EQ(s->count, kMaxShapeSpheres);
    // Coordinates of 4096 to either side and a radius of 1024 still pass. Friction may be 0, and
    // damping alone is enough without a spring.
    shape_ptr big(parse("1\n4096 -4096 0 1024 0 0 1\n"));
    EXPECT_NE(big.get(), nullptr);
}

TEST(SphereSetCache, SameShapeIsReadOnceAndInstancesOwnTheirSpheres)
{
    shape_folder folder;
    std::string name = folder.write("part.shp", "1\n0 1 0\n0.5 1 1000 10\n");
    shape_ptr a(load_sphere_set(name.c_str()));
    ASSERT_NE(a.get(), nullptr);
    // Changing the file changes nothing: the cache answers.
    folder.write("part.shp", "1\n9 9 9\n2 1 1000 10\n");
    shape_ptr b(load_sphere_set(name.c_str()));
    ASSERT_NE(b.get(), nullptr);
    // Both instances point at the one cached shape but hold separate sphere arrays. Posing writes
    // into an instance's own array, so a shared one would move every part built from the same
    // file.
    EXPECT_EQ(a->source, b->source);
    EXPECT_EQ(a->source, sphere_set_cache_get(name.c_str()));
    EXPECT_NE(a->spheres, b->spheres);
    EXPECT_FLOAT_EQ(b->spheres[0].y, 1.0f);
    EXPECT_STREQ(sphere_set_name(b.get()), name.c_str());
    EXPECT_NE(sphere_set_name(a.get()), sphere_set_name(b.get())); // each owns its copy

    // The centre (0, 1, 0) turns to (-1, 0, 0) and is then shifted to (9, 20, 30). Were the matrix
    // read by columns, x would come out as 11.
    const float turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1}; // 90 degrees about z
    sphere_set_to_world(a.get(), {10, 20, 30}, turn);
    vec3 c;
    sphere_set_sphere(a.get(), 0, &c, nullptr);
    EXPECT_FLOAT_EQ(c.x, 9);
    EXPECT_FLOAT_EQ(c.y, 20);
    EXPECT_FLOAT_EQ(c.z, 30);
    sphere_set_sphere(b.get(), 0, &c, nullptr);
    EXPECT_FLOAT_EQ(c.y, 1.0f); // the other instance is untouched
    // Posing again starts from the shape, not from the last pose.
    sphere_set_to_world(a.get(), {0, 0, 0}, identity);
    sphere_set_sphere(a.get(), 0, &c, nullptr);
    EXPECT_FLOAT_EQ(c.x, 0);
    EXPECT_FLOAT_EQ(c.y, 1);
}

// A failed load must leave no entry behind. The same name is tried again once the file is mended,
// and it has to be read afresh, where a cached shape would ignore the new content.
TEST(SphereSetCache, MissingOrBadFilesAreNotCached)
{
    shape_folder folder;
    std::string name = folder.write("bad.shp", "1\n0 0 0 -2 1 1000 10\n");
    EXPECT_EQ(load_sphere_set(name.c_str()), nullptr);
    EXPECT_EQ(load_sphere_set((name + "-missing").c_str()), nullptr);
    folder.write("bad.shp", "1\n0 0 0 2 1 1000 10\n");
    shape_ptr fixed(load_sphere_set(name.c_str()));
    ASSERT_NE(fixed.get(), nullptr);
    EXPECT_FLOAT_EQ(fixed->spheres[0].radius, 2);
}

// Every test gets its own physics set-up, so joints and forces from one cannot show up in another.
// None of these tests steps the world; they read what a contact call left on the bodies.
class SphereContact : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(physics_create(), 1); }
    void TearDown() override { physics_destroy(); }

    // A body at rest with a mass of 1. The mass only makes the body valid, since the tests check
    // forces and joints and not the motion that follows.
    dBodyID body_at(vec3 p)
    {
        dBodyID b = dBodyCreate(physics.world);
        dBodySetPosition(b, p.x, p.y, p.z);
        dMass m;
        dMassSetSphereTotal(&m, 1.0, 0.5);
        dBodySetMass(b, &m);
        return b;
    }
    // Reads ODE's force accumulator, which adds up call after call until a step or dBodySetForce
    // clears it.
    static vec3 force_on(dBodyID b)
    {
        const dReal* f = dBodyGetForce(b);
        return {(float)f[0], (float)f[1], (float)f[2]};
    }
};

// Radii 1 + 1 less the distance 1.5 leave a depth of 0.5. The overlap runs from x 0.5 to 1, so its
// middle is 0.75, and the normal points from a to b.
TEST_F(SphereContact, OverlapDepthAndMidpoint)
{
    sphere a = {0, 0, 0, 1, 1, 1000, 10}, b = {1.5f, 0, 0, 1, 1, 1000, 10};
    dBodyID ba = body_at({0, 0, 0}), bb = body_at({1.5f, 0, 0});
    contact_state s = {};
    EXPECT_EQ(sphere_pair_contact(a, ba, b, bb, contact_mode_test, &s), 1);
    EXPECT_FLOAT_EQ(s.depth, 0.5f);
    EXPECT_FLOAT_EQ(s.point.x, 0.75f);
    EXPECT_FLOAT_EQ(s.normal.x, 1.0f);
    EXPECT_EQ(dBodyGetNumJoints(ba), 0);
    // Touching exactly is no contact; without bodies only the overlap counts.
    sphere c = {2, 0, 0, 1, 1, 1000, 10};
    // The distance 2 equals the sum of the radii. Body bb still stands at 1.5, so it is the
    // sphere's own centre that counts, not the body's position.
    EXPECT_EQ(sphere_pair_contact(a, ba, c, bb, contact_mode_joint, nullptr), 0);
    EXPECT_EQ(sphere_pair_contact(a, nullptr, b, nullptr, contact_mode_joint, nullptr), 1);
    EXPECT_EQ(dBodyGetNumJoints(ba), 0);
}

struct softness_case {
    float kp_a, kp_b, depth, want_kp;
};

class SpherePairSoftness : public ::testing::TestWithParam<softness_case> {};

// The pair takes the smaller spring, damping and friction of the two. The spring is then lowered
// until spring x depth is at most 2500.
TEST_P(SpherePairSoftness, SpringIsCutAtTheForceLimit)
{
    const softness_case& k = GetParam();
    sphere a = {0, 0, 0, 1, 0.6f, k.kp_a, 50}, b = {0, 0, 0, 1, 0.9f, k.kp_b, 80};
    sphere_pair_surface s = sphere_pair_softness(a, b, k.depth);
    EXPECT_FLOAT_EQ(s.kp, k.want_kp);
    EXPECT_FLOAT_EQ(s.kd, 50);
    EXPECT_FLOAT_EQ(s.mu, 0.6f);
    // The usual ODE conversion of a spring and damper for a step of 1/128 s: cfm = 1 / (kd + h kp)
    // and erp = h kp x cfm. With kp 5000 and kd 50, h kp is 39.06, giving cfm 0.01123 and erp
    // 0.4386.
    double cfm = 1.0 / (50.0 + k.want_kp / 128.0);
    EXPECT_FLOAT_EQ(s.cfm, (float)cfm);
    EXPECT_FLOAT_EQ(s.erp, (float)(k.want_kp / 128.0 * cfm));
}

INSTANTIATE_TEST_SUITE_P(Table, SpherePairSoftness,
                         ::testing::Values(softness_case{5000, 9000, 0.5f, 5000}, // depth x kp = 2500 exactly
                                           softness_case{8000, 9000, 0.5f, 5000}, // 2500 / 0.5
                                           softness_case{9000, 1000, 0.5f, 1000},
                                           softness_case{30000, 40000, 0.1f, 25000}),
                         [](const auto& info) {
                             const softness_case& c = info.param;
                             return case_name("kp_%g_%g_depth_%g", double(c.kp_a), double(c.kp_b), double(c.depth));
                         });

// Taking the smaller value of each leaves 0 for both, and the cfm formula would divide by zero.
// The overlap is still reported as 1, but no joint or force may come of it.
TEST_F(SphereContact, ADamperMeetingASpringMakesNoJointAndNoForce)
{
    // Each sphere alone is usable; together they have neither spring nor damping.
    sphere damper = {0, 0, 0, 1, 1, 0, 30}, spring = {1.5f, 0, 0, 1, 1, 1000, 0};
    sphere_pair_surface s = sphere_pair_softness(damper, spring, 0.5f);
    EXPECT_TRUE(std::isfinite(s.cfm));
    EXPECT_TRUE(std::isfinite(s.erp));
    dBodyID ba = body_at({0, 0, 0}), bb = body_at({1.5f, 0, 0});
    EXPECT_EQ(sphere_pair_contact(damper, ba, spring, bb, contact_mode_joint, nullptr), 1);
    EXPECT_EQ(dBodyGetNumJoints(bb), 0);
    EXPECT_EQ(sphere_pair_contact(damper, ba, spring, bb, contact_mode_force, nullptr), 1);
    EXPECT_FLOAT_EQ(force_on(bb).x, 0);
}

// Spring 1000 x depth 0.5 gives 500 along the normal, pushing b forward and a back by the same
// amount.
TEST_F(SphereContact, PenaltyPushesBothApartAndSparesDisabledBodies)
{
    sphere a = {0, 0, 0, 1, 1, 1000, 30}, b = {1.5f, 0, 0, 1, 1, 1000, 30};
    dBodyID ba = body_at({0, 0, 0}), bb = body_at({1.5f, 0, 0});
    EXPECT_EQ(sphere_pair_contact(a, ba, b, bb, contact_mode_force, nullptr), 1);
    EXPECT_FLOAT_EQ(force_on(bb).x, 500);
    EXPECT_FLOAT_EQ(force_on(ba).x, -500);
    EXPECT_FLOAT_EQ(force_on(ba).y, 0);

    // No step clears the accumulators here, so without this the next call would add to the 500
    // already there.
    dBodySetForce(ba, 0, 0, 0);
    dBodySetForce(bb, 0, 0, 0);
    dBodyDisable(ba);
    EXPECT_EQ(sphere_pair_contact(a, ba, b, bb, contact_mode_force, nullptr), 1);
    EXPECT_FLOAT_EQ(force_on(bb).x, 500);
    EXPECT_FLOAT_EQ(force_on(ba).x, 0);

    // Closing speed adds damping; the force is cut at 1000 lb.
    dBodyEnable(ba);
    dBodySetForce(bb, 0, 0, 0);
    // Body a now moves toward b, so the closing speed is 10.
    dBodySetLinearVel(ba, 10, 0, 0);
    sphere_pair_contact(a, ba, b, bb, contact_mode_force, nullptr);
    EXPECT_FLOAT_EQ(force_on(bb).x, 800); // 500 + 30 x 10
    dBodySetForce(bb, 0, 0, 0);
    // Uncut this would be 500 + 30 x 100 = 3500.
    dBodySetLinearVel(ba, 100, 0, 0);
    sphere_pair_contact(a, ba, b, bb, contact_mode_force, nullptr);
    EXPECT_FLOAT_EQ(force_on(bb).x, 1000);
}

TEST_F(SphereContact, JointModeMakesOneContactJointBodyBFirst)
{
    sphere a = {0, 0, 0, 1, 1, 1000, 30}, b = {0, 1.5f, 0, 1, 1, 1000, 30};
    dBodyID ba = body_at({0, 0, 0}), bb = body_at({0, 1.5f, 0});
    EXPECT_EQ(sphere_pair_contact(a, ba, b, bb, contact_mode_joint, nullptr), 1);
    ASSERT_EQ(dBodyGetNumJoints(bb), 1);
    dJointID j = dBodyGetJoint(bb, 0);
    EXPECT_EQ(dJointGetType(j), dJointTypeContact);
    // ODE takes a contact normal as pointing into the joint's first body. The normal runs from a
    // to b, so b must come first; swapped, the joint would pull the two together.
    EXPECT_EQ(dJointGetBody(j, 0), bb);
    EXPECT_EQ(dJointGetBody(j, 1), ba);
    // Clearing the first joint makes the count of 1 below belong to the static contact alone.
    physics_empty_contacts();
    EXPECT_EQ(dBodyGetNumJoints(bb), 0);
    // A static object (no body A) still gets its joint.
    EXPECT_EQ(sphere_pair_contact(a, nullptr, b, bb, contact_mode_joint, nullptr), 1);
    EXPECT_EQ(dBodyGetNumJoints(bb), 1);
}

// With no distance between the centres there is no direction to push in. The call still answers 1,
// but the depth stays 0 although the radii overlap by 1.5.
TEST_F(SphereContact, CoincidentCentresTouchWithoutJointOrForce)
{
    sphere a = {1, 1, 1, 1, 1, 1000, 30}, b = {1, 1, 1, 0.5f, 1, 1000, 30};
    dBodyID ba = body_at({1, 1, 1}), bb = body_at({1, 1, 1});
    contact_state s = {};
    EXPECT_EQ(sphere_pair_contact(a, ba, b, bb, contact_mode_joint, &s), 1);
    EXPECT_EQ(sphere_pair_contact(a, ba, b, bb, contact_mode_force, &s), 1);
    EXPECT_EQ(dBodyGetNumJoints(ba), 0);
    EXPECT_FLOAT_EQ(force_on(bb).x, 0);
    EXPECT_EQ(s.depth, 0.0f);
}

TEST_F(SphereContact, SetsApartAreNotEvenPosed)
{
    shape_folder folder;
    shape_ptr a(load_sphere_set(folder.write("a.shp", "1\n0 0 0 1 1 1000 30\n").c_str()));
    shape_ptr b(load_sphere_set(folder.write("b.shp", "2\n0 0 0 1 1 1000 30\n0 3 0 1 1 1000 30\n").c_str()));
    ASSERT_TRUE(a.get() && b.get());
    sphere_set* ia = a.get();
    sphere_set* ib = b.get();
    // Bounding radii 1 and 4: 5 apart is out of reach.
    EXPECT_EQ(sphere_sets_contacts(ia, nullptr, {0, 0, 0}, identity, ib, nullptr, {5, 0, 0}, identity,
                                   contact_mode_test),
              0);
    // Posing would have moved this sphere to x 5.
    EXPECT_FLOAT_EQ(ib->spheres[0].x, 0); // not posed
    // Within reach, but only b's upper sphere can touch.
    EXPECT_EQ(sphere_sets_contacts(ia, nullptr, {0, 4.5f, 0}, identity, ib, nullptr, {0, 0, 0}, identity,
                                   contact_mode_test),
              1);
    EXPECT_FLOAT_EQ(ia->spheres[0].y, 4.5f);
    // The offset is 3.35 long, inside the reach of 5, so the spheres are compared one by one. Both
    // of b's are 3.35 from a's, farther than the radii's sum of 2.
    EXPECT_EQ(sphere_sets_contacts(ia, nullptr, {3, 1.5f, 0}, identity, ib, nullptr, {0, 0, 0}, identity,
                                   contact_mode_test),
              0);
}

TEST_F(SphereContact, WheelOnAStatueTakesItsContactOnlyWithoutGround)
{
    // A statue of one sphere of radius 1 at the origin; a wheel of R 1,
    // r 0.25 standing on it, its ring 0.15 into the statue's sphere.
    shape_folder folder;
    shape_ptr statue(load_sphere_set(folder.write("statue.shp", "1\n0 0 0 1 0.7 3000 40\n").c_str()));
    ASSERT_NE(statue.get(), nullptr);
    dBodyID wheel_body = body_at({0, 2.1f, 0});
    // A depth of 0 marks a wheel that has no contact yet, which is what lets the statue's contact
    // be written.
    wheel_contact w = {};
    w.body = wheel_body;
    w.axle = {1, 0, 0};
    w.ring_radius = 1.0f;
    w.tube_radius = 0.25f;
    // The wheel's centre comes from its body. The ring's lowest point is at y 1.1 and the tube
    // reaches down to 0.85, while the sphere's top is at 1, so the depth is 0.15 and the contact
    // point lies midway at 0.925.
    EXPECT_EQ(sphere_set_wheel_contacts(statue.get(), nullptr, {0, 0, 0}, identity, &w, contact_mode_test), 1);
    EXPECT_NEAR(w.depth, 0.15f, 1e-5f);
    EXPECT_NEAR(w.normal.y, -1.0f, 1e-6f); // from the wheel toward the object
    EXPECT_NEAR(w.point.y, 1.1f - 0.25f + 0.075f, 1e-5f);

    // A wheel already on the ground keeps its ground contact.
    wheel_contact g = w;
    g.depth = 0.02f;
    g.normal = {0, 1, 0};
    g.point = {5, 5, 5};
    EXPECT_EQ(sphere_set_wheel_contacts(statue.get(), nullptr, {0, 0, 0}, identity, &g, contact_mode_test), 1);
    EXPECT_EQ(g.depth, 0.02f);
    EXPECT_EQ(g.point.x, 5.0f);

    // Out of reach: nothing.
    dBodySetPosition(wheel_body, 0, 2.3f, 0);
    wheel_contact far = w;
    // The copy carries the earlier depth of 0.15. Without this reset the final check could not
    // tell that nothing was written.
    far.depth = 0;
    EXPECT_EQ(sphere_set_wheel_contacts(statue.get(), nullptr, {0, 0, 0}, identity, &far, contact_mode_test), 0);
    EXPECT_EQ(far.depth, 0.0f);
}

} // namespace

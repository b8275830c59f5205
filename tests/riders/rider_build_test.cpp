// Rider build and placement: masses against the table, bodies and joints at
// the start pose, rotate and translate keeping every joint together, the
// placement reset, slots and their bounds, the bike fallback and its
// message, skin names from outside, the blend between simulated and
// kinematic, and freeing.
#include "riders/rider.h"

#include "riders/physics.h"
#include "riders/rider_build.h"
#include "riders/rider_hooks.h"
#include "riders/rider_setup.h"
#include "riders/sphere_set.h"

#include "core/alloc.h"
#include "core/fake_gl.h"
#include "core/file_index.h"
#include "core/files.h"
#include "core/gl.h"
#include "core/models.h"
#include "core/textures.h"

#include "tests/riders/rider_fixture.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Text the code under test hands to the message hook, in order. It lives at file level because the
// hook is a plain function pointer and cannot carry a fixture with it; SetUp empties it so no test
// sees another's messages.
std::vector<std::string> messages;

// Copies the text into a std::string, so a message stays readable after the caller's buffer is
// gone.
void keep_message(const char* text)
{
    messages.push_back(text);
}

// A world, empty slots, the generated data folder for the shapes, and a
// message hook; headless unless a test says otherwise.
class RiderBuild : public RiderWorldFixture {
protected:
    void SetUp() override
    {
        open_world("riders_home");
        messages.clear();
        rider_hooks hooks = {keep_message, nullptr, nullptr};
        rider_set_hooks(&hooks);
    }
    // The world closes while the hook is still set, so a message raised during closing still has
    // somewhere to go.
    void TearDown() override
    {
        close_world();
        rider_set_hooks(nullptr);
    }
    // Builds a local rider with number 42 and no skins, and enters it in the slot table as a race
    // would. The result is null when the build refuses.
    rider* make(const char* bike, int slot = 0)
    {
        rider* r = create_rider(bike, slot, 1, "42", nullptr, nullptr, nullptr, nullptr);
        // The bounds are tested here as well because some tests ask for slots such as -1 and 1 <<
        // 30 on purpose; a build that wrongly accepted one must fail the test and not write
        // outside the table.
        if (r && slot >= 0 && slot < rider_slot_count)
            rider_slots[slot] = r;
        return r;
    }
};

double body_mass(dBodyID b)
{
    dMass m;
    dBodyGetMass(b, &m);
    return m.mass;
}

// Distance between an engine position and a table position. The table holds floats and the engine
// dReal, so callers compare against a small tolerance instead of zero.
double distance(const dReal* a, const float* b)
{
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double gap(const dVector3 a, const dVector3 b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The two bodies' views of every anchored joint.
double worst_joint_gap(const rider* r)
{
    double worst = 0;
    dVector3 a, b;
    // For a hinge the engine reports its anchor once as body 1 carries it and once as body 2 does;
    // the two points coincide only while the joint holds together. The fork slider is left out
    // because a slider has no anchor.
    for (int j : {joint_front_axle, joint_rear_axle, joint_steering, joint_swingarm_pivot}) {
        dJointGetHingeAnchor(r->joints[j], a);
        dJointGetHingeAnchor2(r->joints[j], b);
        worst = std::fmax(worst, gap(a, b));
    }
    // The torso hangs on a hinge-2 joint, which has its own pair of anchor calls.
    dJointGetHinge2Anchor(r->joints[joint_torso], a);
    dJointGetHinge2Anchor2(r->joints[joint_torso], b);
    return std::fmax(worst, gap(a, b));
}

class MassByRow : public RiderBuild, public ::testing::WithParamInterface<const char*> {};

// Checks the stored total against the table row, then how the row's masses are shared out among
// the bodies.
TEST_P(MassByRow, TotalMassIsTheTable)
{
    rider* r = make(GetParam());
    ASSERT_NE(r, nullptr);
    const bike_model& row = *rider_get_bike_model(r);
    // Without this check a misspelt row name would fall back to another bike, and the masses would
    // then agree with that bike's row and prove nothing.
    EXPECT_STREQ(row.name, GetParam());
    // The fork mass counts twice because the upper and the lower fork body each carry it; the
    // swingarm box mass counts twice because the one swingarm body carries two boxes.
    double expect = row.frame_mass + row.rider_mass + 2 * row.fork_mass + 2 * row.swingarm_box_mass +
                    row.front_wheel.tyre_mass + row.front_wheel.hub_mass + row.rear_wheel.tyre_mass +
                    row.rear_wheel.hub_mass;
    EXPECT_NEAR(r->total_mass, expect, 1e-4);
    // Two thirds of the rider ride with the frame and one third with the torso, so the two bodies
    // together hold the whole rider mass once.
    EXPECT_NEAR(body_mass(r->bodies[body_frame]), row.frame_mass + row.rider_mass * 2 / 3, 1e-5);
    EXPECT_NEAR(body_mass(r->bodies[body_torso]), row.rider_mass / 3, 1e-5);
    EXPECT_NEAR(body_mass(r->bodies[body_upper_fork]), row.fork_mass, 1e-5);
    EXPECT_NEAR(body_mass(r->bodies[body_lower_fork]), row.fork_mass, 1e-5);
    EXPECT_NEAR(body_mass(r->bodies[body_swingarm]), 2 * row.swingarm_box_mass, 1e-5);
    EXPECT_NEAR(body_mass(r->bodies[body_front_wheel]), row.front_wheel.tyre_mass + row.front_wheel.hub_mass, 1e-5);
    // Every mass sits at its body's origin, as the engine demands.
    for (dBodyID b : r->bodies) {
        dMass m;
        dBodyGetMass(b, &m);
        EXPECT_EQ(m.c[0], 0.0);
        EXPECT_EQ(m.c[1], 0.0);
        EXPECT_EQ(m.c[2], 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, MassByRow, ::testing::Values("cr125", "yz250f(2017)", "crf450(2011)", "rs50cr"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // brackets are dropped: yz250f(2017) becomes yz250f2017. Rows added
                             // to the list must still differ after this.
                             std::string name;
                             for (const char* c = info.param; *c; ++c)
                                 if (isalnum((unsigned char)*c))
                                     name += *c;
                             return name;
                         });

TEST_F(RiderBuild, WheelMassRingIsCentred)
{
    dMass m;
    wheel_mass(&m, 0.833333f, 0.333333f, 0.40625f, 0.5f, 0.15625f);
    EXPECT_EQ(m.c[0], 0.0);
    EXPECT_EQ(m.c[1], 0.0);
    EXPECT_EQ(m.c[2], 0.0);
    // The third and fifth arguments are the two masses: 0.40625 + 0.15625 = 0.5625.
    EXPECT_NEAR(m.mass, 0.5625, 1e-6);
    // A ring about x: the spin inertia is the largest, the other two equal.
    EXPECT_GT(m.I[0], m.I[5]);
    // The engine stores the inertia as three rows of four values, so entries 0, 5 and 10 are the
    // diagonal: x, y and z.
    EXPECT_NEAR(m.I[5], m.I[10], 1e-6);
}

// Checks a freshly built rider that has been neither moved nor stepped, so positions can be held
// directly against the table row and joint readings against zero.
TEST_F(RiderBuild, BodiesAndJointsAtTheStartPose)
{
    rider* r = make("yz250f(2017)");
    ASSERT_NE(r, nullptr);
    const bike_model& row = *rider_get_bike_model(r);
    EXPECT_LT(distance(dBodyGetPosition(r->bodies[body_front_wheel]), row.front_wheel.centre), 1e-6);
    EXPECT_LT(distance(dBodyGetPosition(r->bodies[body_rear_wheel]), row.rear_wheel.centre), 1e-6);
    EXPECT_LT(distance(dBodyGetPosition(r->bodies[body_frame]), row.frame_pos), 1e-6);
    EXPECT_LT(distance(dBodyGetPosition(r->bodies[body_upper_fork]), row.upper_fork_pos), 1e-6);
    EXPECT_LT(distance(dBodyGetPosition(r->bodies[body_lower_fork]), row.lower_fork_pos), 1e-6);
    EXPECT_LT(distance(dBodyGetPosition(r->bodies[body_swingarm]), row.swingarm_pos), 1e-6);
    EXPECT_LT(distance(dBodyGetPosition(r->bodies[body_torso]), row.torso_pos), 1e-6);
    // Mode 1 makes the engine integrate a body's rotation as a finite turn, which stays accurate
    // for fast-spinning bodies such as wheels; the frame keeps the cheaper default.
    EXPECT_EQ(dBodyGetFiniteRotationMode(r->bodies[body_front_wheel]), 1);
    EXPECT_EQ(dBodyGetFiniteRotationMode(r->bodies[body_rear_wheel]), 1);
    EXPECT_EQ(dBodyGetFiniteRotationMode(r->bodies[body_frame]), 0);

    EXPECT_EQ(dJointGetType(r->joints[joint_front_axle]), dJointTypeHinge);
    EXPECT_EQ(dJointGetType(r->joints[joint_fork_slider]), dJointTypeSlider);
    EXPECT_EQ(dJointGetType(r->joints[joint_torso]), dJointTypeHinge2);
    // Which body comes first matters: swapping the two flips the sign of the angle or position the
    // engine reports, and with it the meaning of the stops checked below.
    EXPECT_EQ(dJointGetBody(r->joints[joint_front_axle], 0), r->bodies[body_lower_fork]);
    EXPECT_EQ(dJointGetBody(r->joints[joint_front_axle], 1), r->bodies[body_front_wheel]);
    EXPECT_EQ(dJointGetBody(r->joints[joint_swingarm_pivot], 0), r->bodies[body_swingarm]);
    EXPECT_EQ(dJointGetBody(r->joints[joint_torso], 1), r->bodies[body_frame]);
    // After a step the engine writes each joint's forces through this pointer, so it has to lead
    // into the rider's own record at the same index as the joint.
    for (int j = 0; j < rider_joint_count; ++j)
        EXPECT_EQ(dJointGetFeedback(r->joints[j]), &r->joint_feedback[j]);
    dVector3 a;
    dJointGetHingeAnchor(r->joints[joint_swingarm_pivot], a);
    EXPECT_LT(distance(a, row.pivot_pos), 1e-6);
    dJointGetHinge2Anchor(r->joints[joint_torso], a);
    // The torso pivots about a point 50 ft ahead, forward being negative z. On so long an arm a
    // small swing is almost a straight line: half a foot of travel is a turn of only about 0.01
    // radian.
    EXPECT_NEAR(a[2], -50.0, 1e-5);
    // The engine measures slider position and hinge angle from the pose in which the axis was set,
    // so zero here shows the joints were set up with the bodies already in place.
    EXPECT_NEAR(dJointGetSliderPosition(r->joints[joint_fork_slider]), 0.0, 1e-9);
    EXPECT_NEAR(dJointGetHingeAngle(r->joints[joint_swingarm_pivot]), 0.0, 1e-9);
    // Compression counts as negative from the start pose, so the full fork travel appears as the
    // low stop with its sign turned.
    EXPECT_NEAR(dJointGetSliderParam(r->joints[joint_fork_slider], dParamLoStop), -row.fork_travel, 1e-6);
    EXPECT_NEAR(dJointGetHingeParam(r->joints[joint_swingarm_pivot], dParamLoStop), -row.linkage[2], 1e-6);
    EXPECT_NEAR(dJointGetHingeParam(r->joints[joint_steering], dParamHiStop), 3.14159265 / 4, 1e-6);
    // The steering axis runs along the fork.
    dJointGetHingeAxis(r->joints[joint_steering], a);
    // The expected axis is the line from the lower to the upper fork body, scaled to length 1
    // because the engine returns unit axes.
    double fy = row.upper_fork_pos[1] - row.lower_fork_pos[1], fz = row.upper_fork_pos[2] - row.lower_fork_pos[2];
    double l = std::sqrt(fy * fy + fz * fz);
    EXPECT_NEAR(a[1], fy / l, 1e-6);
    EXPECT_NEAR(a[2], fz / l, 1e-6);

    EXPECT_EQ(r->front_contact.body, r->bodies[body_front_wheel]);
    EXPECT_EQ(r->rear_contact.ring_radius, 0.75f);
    EXPECT_EQ(r->front_contact.tube_radius, 0.333333f);
    EXPECT_EQ(r->front_contact.axle.x, 1.0f);
    // Element sizes are in bytes; gate tics are ints, as the append in the placement test shows.
    EXPECT_EQ(r->gate_tics.element_size, 4);
    EXPECT_EQ(r->lap_buffers[0].element_size, 20);
    EXPECT_EQ(r->autopilot_path.capacity, 16);
    EXPECT_EQ(r->leveling, 20.0f); // the defaults ran
    // Tic fields begin at -1, which a count running up from 0 never gives, so a fresh rider cannot
    // be taken for one with a tic recorded.
    EXPECT_EQ(r->probe_tic, -1);
    EXPECT_EQ(r->rider_contact_tic, -1);
    EXPECT_EQ(r->land_damping, 1.0f);
    // A blend of 1 is full simulation; the blend test below follows it down to kinematic.
    EXPECT_EQ(r->physics_blend, 1.0f);
    EXPECT_EQ(r->flags & rider_flag_local, rider_flag_local);
    EXPECT_EQ(r->slot, 0);
    // The stock shapes come from the data folder.
    EXPECT_NE(r->frame.shape, nullptr);
    EXPECT_NE(r->rider_shape, nullptr);
    EXPECT_NE(r->rear_wheel.shape, nullptr);
}

struct pose_case {
    const char* label;
    // The axis need not have length 1: the tilted pose passes one about 1.06 long.
    float axis[3];
    float angle;
    float offset[3];
};

class TurnedAndMoved : public RiderBuild, public ::testing::WithParamInterface<pose_case> {};

// Rotated and translated as a whole, one step without gravity moves nothing:
// every joint is still together and every body at rest.
TEST_P(TurnedAndMoved, OneStepWithoutGravityStaysAtRest)
{
    const pose_case& c = GetParam();
    // Under gravity the bodies would gain speed in the step, and that could not be told from the
    // speed a badly joined rider gets when the engine pulls its joints together.
    dWorldSetGravity(physics.world, 0, 0, 0);
    rider* r = make("crf450(2011)");
    ASSERT_NE(r, nullptr);
    // The turn comes first because it is made about the world origin; after the translation it
    // would swing the offset round as well.
    rider_rotate(r, c.axis[0], c.axis[1], c.axis[2], c.angle);
    rider_translate(r, c.offset[0], c.offset[1], c.offset[2]);
    EXPECT_LT(worst_joint_gap(r), 1e-5);
    // The positions are copied out because dBodyGetPosition returns a pointer into the body, which
    // the step overwrites.
    dVector3 before[rider_body_count];
    for (int i = 0; i < rider_body_count; ++i) {
        const dReal* p = dBodyGetPosition(r->bodies[i]);
        before[i][0] = p[0], before[i][1] = p[1], before[i][2] = p[2];
    }
    // One step is enough to show an error: the engine corrects a joint that is apart by giving its
    // bodies velocity, which the limits below would catch.
    physics_step();
    for (int i = 0; i < rider_body_count; ++i) {
        const dReal* p = dBodyGetPosition(r->bodies[i]);
        const dReal* v = dBodyGetLinearVel(r->bodies[i]);
        const dReal* w = dBodyGetAngularVel(r->bodies[i]);
        EXPECT_LT(gap(p, before[i]), 1e-5) << i;
        EXPECT_LT(std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]), 1e-3) << i;
        EXPECT_LT(std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]), 1e-3) << i;
    }
    EXPECT_NEAR(dJointGetSliderPosition(r->joints[joint_fork_slider]), 0.0, 1e-5);
    EXPECT_NEAR(dJointGetHingeAngle(r->joints[joint_steering]), 0.0, 1e-5);
}

const pose_case poses[] = {
    {"Heading", {0, 1, 0}, 2.0f, {100, 20, 300}},
    {"Backwards", {0, 1, 0}, -3.14159f, {-10, 5, 7}},
    {"Tilted", {0.3f, 1, -0.2f}, 0.7f, {50, 0, 50}},
    {"Identity", {0, 1, 0}, 0.0f, {0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Poses, TurnedAndMoved, ::testing::ValuesIn(poses),
                         [](const ::testing::TestParamInfo<pose_case>& info) { return info.param.label; });

TEST_F(RiderBuild, RotateTurnsPositionsAboutTheOrigin)
{
    rider* r = make("cr125");
    ASSERT_NE(r, nullptr);
    rider_rotate(r, 0, 1, 0, 3.14159265f / 2);
    // A quarter turn about y takes (x, y, z) to (z, y, -x).
    const dReal* p = dBodyGetPosition(r->bodies[body_rear_wheel]);
    // The rear wheel starts at (0, 1.04, 6), so the turn puts it at (6, 1.04, 0).
    EXPECT_NEAR(p[0], 6.0, 1e-5);
    EXPECT_NEAR(p[1], 1.04, 1e-5);
    EXPECT_NEAR(p[2], 0.0, 1e-5);
    // The offset is added along the world axes, not the turned ones: (6, 1.04, 0) becomes (7,
    // 3.04, 3).
    rider_translate(r, 1, 2, 3);
    p = dBodyGetPosition(r->bodies[body_rear_wheel]);
    EXPECT_NEAR(p[0], 7.0, 1e-5);
    EXPECT_NEAR(p[1], 3.04, 1e-5);
    EXPECT_NEAR(p[2], 3.0, 1e-5);
}

// Puts values a ride would leave behind into the pose, controls, timers, contacts and arrays, then
// expects one call to bring the start state back.
TEST_F(RiderBuild, PlaceAtStartResetsTheRider)
{
    rider* r = make("cr125");
    ASSERT_NE(r, nullptr);
    rider_rotate(r, 0, 1, 0, 1.0f);
    rider_translate(r, 10, 0, 10);
    dBodySetLinearVel(r->bodies[body_frame], 5, 0, 0);
    r->throttle = r->steer = r->lean = 1;
    r->gear = 3;
    r->crank_speed = 900;
    r->down = 1;
    r->finished = 1;
    r->crash_timer = 40;
    r->probe_tic = 77;
    r->physics_blend = 0.1f;
    r->front_contact.depth = 0.2f;
    r->joint_feedback[2].f1[0] = 5;
    int tic = -1;
    // One entry goes in so that the count of 0 after placement shows the array was emptied.
    dyn_array_append(&r->gate_tics, &tic);
    rider_place_at_start(r);
    const bike_model& row = *rider_get_bike_model(r);
    EXPECT_LT(distance(dBodyGetPosition(r->bodies[body_frame]), row.frame_pos), 1e-6);
    // After the turn of 1 radian about y these entries were about 0.54 and 0.84 in size, so the
    // exact 1 and 0 below show that the rotation was set afresh and not turned back with rounding
    // left over.
    const dReal* R = dBodyGetRotation(r->bodies[body_frame]);
    EXPECT_EQ(R[0], 1.0);
    EXPECT_EQ(R[2], 0.0);
    EXPECT_EQ(dBodyGetLinearVel(r->bodies[body_frame])[0], 0.0);
    EXPECT_EQ(r->throttle, 0.0f);
    EXPECT_EQ(r->steer, 0.0f);
    EXPECT_EQ(r->gear, 0);
    EXPECT_EQ(r->crank_speed, 0.0f);
    EXPECT_EQ(r->down, 0);
    EXPECT_EQ(r->finished, 0);
    EXPECT_EQ(r->crash_timer, 0);
    EXPECT_EQ(r->probe_tic, -1);
    EXPECT_EQ(r->physics_blend, 1.0f);
    EXPECT_EQ(r->gate_tics.count, 0);
    EXPECT_EQ(r->front_contact.depth, 0.0f);
    EXPECT_EQ(r->joint_feedback[2].f1[0], 0.0);
    EXPECT_LT(worst_joint_gap(r), 1e-6);
}

TEST_F(RiderBuild, SlotsOutsideTheTableGiveNull)
{
    EXPECT_EQ(make("cr125", -1), nullptr);
    EXPECT_EQ(make("cr125", rider_slot_count), nullptr);
    EXPECT_EQ(make("cr125", 1 << 30), nullptr);
    EXPECT_EQ(rider_slot_record(-1), nullptr);
    EXPECT_EQ(rider_slot_record(rider_slot_count), nullptr);
    EXPECT_NE(rider_slot_record(rider_slot_count - 1), nullptr);
    // The highest valid slot must still build, which catches a bound that is one too strict.
    rider* last = make("cr125", rider_slot_count - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->slot, rider_slot_count - 1);
}

TEST_F(RiderBuild, SlotsStartEmpty)
{
    for (int s = 0; s < rider_slot_count; ++s) {
        EXPECT_EQ(rider_slots[s], nullptr);
        EXPECT_EQ(slot_status[s], slot_from_history);
    }
}

TEST_F(RiderBuild, NoWorldNoRider)
{
    physics_destroy();
    EXPECT_EQ(make("cr125"), nullptr);
    // The world is made again so that TearDown closes one, as it does after the other tests.
    ASSERT_TRUE(physics_create());
}

TEST_F(RiderBuild, UnknownBikeFallsBackWithTheMessage)
{
    // The name is longer than the 20 characters the message quotes, so the expected text ends in
    // the middle of the last-but-one word.
    rider* r = make("a-very-long-bike-name-indeed");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(rider_get_bike_model(r)->name, "crf250(2007)");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "bike info for 'a-very-long-bike-nam' not found using 'crf250(2007)' instead");
    // An unknown name does not always lead to the same bike: this one lands in the 125 class and
    // gets its cr125, not the crf250(2007).
    rider* small = make("super125", 1);
    ASSERT_NE(small, nullptr);
    EXPECT_STREQ(rider_get_bike_class(small), "125");
    EXPECT_STREQ(rider_get_bike_model(small)->name, "cr125");
    // The fallback above may have left its own message; a name found in the table must add none.
    messages.clear();
    ASSERT_NE(make("kx450f(2018)", 2), nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RiderBuild, AccessorsReadTheRecord)
{
    // Calls create_rider directly because make() fixes the local flag and the number. The third
    // argument is 0 here, so the local flag must be clear.
    rider* r = create_rider("yz250f(2017)", 3, 0, "123456789", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    rider_slots[3] = r;
    // Only the first seven characters of the number are kept.
    EXPECT_STREQ(rider_get_number(r), "1234567");
    EXPECT_EQ(r->flags & rider_flag_local, 0);
    EXPECT_EQ(rider_get_frame_body(r), r->bodies[body_frame]);
    EXPECT_EQ(rider_get_torso_body(r), r->bodies[body_torso]);
    EXPECT_EQ(rider_get_top_rpm(r), 13250.0f);
    r->crank_speed = 1000.0f;
    // The crank speed is in radians per second: 1000 x 60 / (2 pi) = 9549.2966 revolutions per
    // minute.
    EXPECT_NEAR(rider_get_rpm(r), 9549.2966f, 1e-2);
    // Forward is negative z of the frame; 22 ft/s is 15 mph.
    dBodySetLinearVel(r->bodies[body_frame], 0, 0, -22);
    EXPECT_NEAR(rider_get_forward_speed_mph(r), 15.0f, 1e-5);
    rider_rotate(r, 0, 1, 0, 3.14159265f);
    // The velocity is given in world axes while the frame now faces the other way, so the same
    // motion reads as 15 mph backwards.
    dBodySetLinearVel(r->bodies[body_frame], 0, 0, -22);
    EXPECT_NEAR(rider_get_forward_speed_mph(r), -15.0f, 1e-4);
    EXPECT_EQ(rider_get_body_texture_name(r), nullptr); // headless: no textures
    EXPECT_EQ(r->plate_background[0], 255);
    EXPECT_EQ(r->plate_background[2], 255);
    EXPECT_EQ(r->plate_foreground[1], 0);
    EXPECT_EQ(rider_is_down(r), 0);
    r->down = 1;
    EXPECT_EQ(rider_is_down(r), 1);
    // Finishing overrides the fall: the down field is still 1, yet the rider no longer counts as
    // down.
    r->finished = 1;
    EXPECT_EQ(rider_is_down(r), 0);
}

TEST_F(RiderBuild, BlendBetweenSimulatedAndKinematic)
{
    rider* r = make("cr125");
    ASSERT_NE(r, nullptr);
    rider_set_kinematic(r);
    EXPECT_EQ(rider_is_simulated(r), 0);
    for (dBodyID b : r->bodies)
        EXPECT_FALSE(dBodyIsEnabled(b));
    // Waking from a blend strictly between 0 and a quarter only lifts it to a quarter, and the
    // bodies stay disabled; waking from exactly 0, tried next, goes straight to full simulation.
    r->physics_blend = 0.1f;
    rider_wake(r);
    EXPECT_EQ(r->physics_blend, 0.25f);
    for (dBodyID b : r->bodies)
        EXPECT_FALSE(dBodyIsEnabled(b));
    r->physics_blend = 0.0f;
    // A disabled body still gathers forces, and without the reset on waking the first step would
    // apply them all at once.
    dBodyAddForce(r->bodies[body_frame], 10, 0, 0);
    rider_wake(r);
    EXPECT_EQ(r->physics_blend, 1.0f);
    EXPECT_EQ(rider_is_simulated(r), 1);
    for (dBodyID b : r->bodies)
        EXPECT_TRUE(dBodyIsEnabled(b));
    // Forces gathered while kinematic are dropped on waking.
    EXPECT_EQ(dBodyGetForce(r->bodies[body_frame])[0], 0.0);
    rider_wake(r);
    EXPECT_EQ(r->physics_blend, 1.0f);
    // 96 tics from 1 down to 0.25, then kinematic again.
    for (int i = 0; i < 95; ++i)
        rider_wake_decay(r);
    // In equal steps, 0.75 over 96 tics is 1/128 a tic. After 95 tics the blend is 33/128, just
    // above a quarter, and the next tic reaches the quarter exactly, where simulation ends.
    EXPECT_TRUE(rider_is_simulated(r));
    rider_wake_decay(r);
    EXPECT_FALSE(rider_is_simulated(r));
    EXPECT_FALSE(dBodyIsEnabled(r->bodies[body_torso]));
    // Values beyond the range are clamped, so 7 is stored as 1.
    body_set_blend(r, 7.0f);
    EXPECT_EQ(r->physics_blend, 1.0f);
}

TEST_F(RiderBuild, PullTowardIsHorizontalAndDeadBelowAQuarter)
{
    rider* r = make("cr125");
    ASSERT_NE(r, nullptr);
    dBodyID b = r->bodies[body_frame];
    // The target is a velocity, not a place: the force follows from the difference between it and
    // the body's own velocity.
    float target[3] = {0, 0, 0};
    // This speed is sqrt(0.04 + 0.01), about 0.22, which lies under the quarter. The force must
    // stay at zero also because forces add up until a step, and none runs before the second pull
    // is read.
    dBodySetLinearVel(b, 0.2, 0, 0.1);
    body_pull_toward(b, 100, target);
    EXPECT_EQ(dBodyGetForce(b)[0], 0.0);
    dBodySetLinearVel(b, 3, 4, 0); // |d| 5: k = 1, force -(100 / 5) d, no y
    body_pull_toward(b, 100, target);
    // The vertical part counts in the length though it gets no force: (3, 4, 0) has length 5, so x
    // receives -(100 / 5) x 3 = -60. A purely horizontal length of 3 would give -100.
    EXPECT_NEAR(dBodyGetForce(b)[0], -60.0, 1e-4);
    EXPECT_EQ(dBodyGetForce(b)[1], 0.0);
}

TEST_F(RiderBuild, WheelPointVelocityLeavesOutTheSpin)
{
    rider* r = make("cr125");
    ASSERT_NE(r, nullptr);
    wheel_contact* w = &r->front_contact;
    const dReal* c = dBodyGetPosition(w->body);
    // The contact point sits 1 ft straight below the wheel centre, which keeps the cross products
    // simple.
    w->point = {(float)c[0], (float)c[1] - 1.0f, (float)c[2]};
    dBodySetLinearVel(w->body, 0, 0, -10);
    dBodySetAngularVel(w->body, 12, 0, 0); // spin about the axle only
    float v[3];
    wheel_point_velocity(w, v);
    EXPECT_NEAR(v[0], 0.0f, 1e-5);
    EXPECT_NEAR(v[1], 0.0f, 1e-5);
    // The spin alone would move this point at (12, 0, 0) x (0, -1, 0) = (0, 0, -12), so a result
    // of -22 would mean it had been counted.
    EXPECT_NEAR(v[2], -10.0f, 1e-5);
    dBodySetAngularVel(w->body, 12, 0, 2); // plus a turn about z
    wheel_point_velocity(w, v);
    EXPECT_NEAR(v[0], 2.0f, 1e-5); // (0, 0, 2) x (0, -1, 0)
}

TEST_F(RiderBuild, FreeLeavesTheRecordEmpty)
{
    rider* r = make("cr125");
    ASSERT_NE(r, nullptr);
    rider_free(r);
    // The table must not keep a freed rider. The record itself stays readable through r, which the
    // checks below depend on.
    rider_slots[0] = nullptr;
    for (dBodyID b : r->bodies)
        EXPECT_EQ(b, nullptr);
    for (dJointID j : r->joints)
        EXPECT_EQ(j, nullptr);
    EXPECT_EQ(r->frame.shape, nullptr);
    EXPECT_EQ(r->gate_tics.data, nullptr);
    EXPECT_EQ(r->gate_tics.capacity, 0);
    EXPECT_EQ(r->autopilot_path.capacity, 0);
}

TEST_F(RiderBuild, MissingShapesLeaveThePartsWithoutCollision)
{
    unsetenv("TQ_HOME");
    setenv("TQ_HOME", "/nonexistent-tarnhill-data", 1);
    // The index and the loaded sphere sets are both dropped after the folder changes; otherwise
    // shapes found by an earlier test could still be served.
    file_index_reset();
    free_sphere_sets();
    rider* r = make("cr125");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->frame.shape, nullptr);
    EXPECT_EQ(r->rider_shape, nullptr);
    // The masses come from the bike row and not from the shapes, so the rider still has its
    // weight.
    EXPECT_GT(r->total_mass, 0.0f);
    rider_free(r);
    rider_slots[0] = nullptr;
}

TEST_F(RiderBuild, MassDistributionMovesRiderMassBetweenFrameAndTorso)
{
    rider* r = make("crf450(2011)");
    ASSERT_NE(r, nullptr);
    const bike_model& row = *rider_get_bike_model(r);
    // The torso's share is held between 0.33 and 0.5: 0.9 gives half the rider, and the frame
    // takes the other half.
    rider_set_mass_distribution(r, 0.9f);
    EXPECT_NEAR(body_mass(r->bodies[body_torso]), row.rider_mass * 0.5, 1e-5);
    EXPECT_NEAR(body_mass(r->bodies[body_frame]), row.frame_mass + row.rider_mass * 0.5, 1e-5);
    rider_set_mass_distribution(r, 0.0f);
    // The lower limit is 0.33 and not the exact third used at the build; the two differ by a 300th
    // of the rider's mass.
    EXPECT_NEAR(body_mass(r->bodies[body_torso]), row.rider_mass * 0.33, 1e-5);
}

// With a (fake) GL the build loads skins: names that fail the outside check
// are dropped before any file is looked for, so the row's own parts load.
class RiderLooks : public RiderBuild {
protected:
    // The base SetUp runs first, since it leaves riders headless and this fixture has to undo
    // that. The loader must be in place before tqglInit, which looks up the GL functions through
    // it.
    void SetUp() override
    {
        RiderBuild::SetUp();
        rider_set_headless(0);
        fake_gl_reset();
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
    }
    void TearDown() override
    {
        // The riders go first, because they refer to the models and textures deleted after them.
        RiderBuild::TearDown();
        delete_models(1);
        delete_textures(1);
    }
};

// Tries a few of the generated files as a sample, so that tests needing the stock looks skip when
// the data was not generated instead of failing. The first file that does not open decides.
bool default_bike_files_exist()
{
    for (const char* name : {"@cr125_frame.vm", "@cr125.png", "@rider_body.vm", "@wheels.png"}) {
        file_stream* s = file_open(name, "rb");
        if (!s)
            return false;
        file_close(s);
    }
    return true;
}

TEST_F(RiderLooks, NoSkinsBuildTheRowsOwnLooksWithoutWarning)
{
    if (!default_bike_files_exist())
        GTEST_SKIP() << "the default bike models are not generated";
    rider* r = create_rider("cr125", 0, 1, "7", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    rider_slots[0] = r;
    for (const std::string& m : messages)
        ADD_FAILURE() << m;
    EXPECT_NE(r->frame.mesh, nullptr);
    EXPECT_NE(r->front_wheel.mesh, nullptr);
    EXPECT_NE(r->body_model, nullptr);
    EXPECT_NE(r->head_model, nullptr);
    // GL never gives out texture name 0, so a nonzero value means a texture was made.
    EXPECT_NE(r->bike_skin.texture, 0);
    EXPECT_NE(r->wheels_skin.texture, 0);
    EXPECT_NE(r->body_skin.texture, 0);
    EXPECT_NE(r->head_skin.texture, 0);
    EXPECT_NE(r->plate_texture, 0);
}

TEST_F(RiderLooks, UnreadableBikeSkinFallsBackToTheRowsTexture)
{
    if (!default_bike_files_exist())
        GTEST_SKIP() << "the default bike models are not generated";
    // The name is well formed but no such file exists, so it gets past the name check and fails
    // only on loading. The row's texture and meshes must then take its place.
    rider* r = create_rider("cr125", 0, 1, "7", nullptr, nullptr, "@nothing-red-1.png", nullptr);
    ASSERT_NE(r, nullptr);
    rider_slots[0] = r;
    ASSERT_NE(r->bike_skin.texture, 0);
    EXPECT_STREQ(rider_get_bike_texture_name(r), "@cr125.png");
    EXPECT_NE(r->frame.mesh, nullptr);
    EXPECT_NE(r->swingarm.mesh, nullptr);
    EXPECT_NE(r->side_plates_model, nullptr);
}

TEST_F(RiderLooks, OutsideSkinNamesFallBackToTheDefaults)
{
    // Each skin breaks the name rules in its own way: a step to the parent folder, an absolute
    // path, a trailing newline and a colon. All four contain -red, so a variant name built from
    // one of them would show up in the messages.
    rider* r = create_rider("cr125", 0, 1, "7", "@../rider-red-1.png", "/etc/head-red-1.png",
                            "@bike-red-1.png\n", "@wheels:-red-1.png");
    ASSERT_NE(r, nullptr);
    rider_slots[0] = r;
    // No variant name was ever composed from the refused skins.
    for (const std::string& m : messages)
        EXPECT_EQ(m.find("-red"), std::string::npos) << m;
    EXPECT_NE(r->plate_texture, 0);
}

TEST_F(RiderLooks, AcceptedSkinAsksForItsVariantModels)
{
    rider* r = create_rider("cr125", 0, 1, "7", nullptr, nullptr, "@bike-red-1.png", nullptr);
    ASSERT_NE(r, nullptr);
    rider_slots[0] = r;
    // The variant part of the skin name is put into the row's model names, so @cr125_frame.vm
    // becomes @cr125_frame-red.vm. That file is missing, and the message about it is the evidence
    // that it was looked for.
    bool asked = false;
    for (const std::string& m : messages)
        asked |= m.find("@cr125_frame-red.vm") != std::string::npos;
    EXPECT_TRUE(asked);
}

} // namespace

// Rider collisions: a rider on its back with the torso on the ground at 4
// and 6 ft/s, immunity, a running crash and a computer rider pushing its
// bike; a statue hit at 19 and 21 ft/s
// (fixed and on a moving body); three riders meeting in one tic (joints for
// the first pair, penalty forces after); front wheels meeting at 12 and
// 8 ft/s; the lift loop that stands a rider on a hill and leaves no joints
// behind; the bounding-sphere test of the rider pass never skipping a pair
// that touches; the pair tests on the job pool agreeing with the exact
// test; and two recovering computer riders tangled together passing
// through one another.
#include "crash_fixture.h"

#include "riders/rider_crash.h"

#include "core/alloc.h"
#include "core/job_pool.h"
#include "core/random.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace crash_test;

const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Every joint of the contact group on any of the rider's bodies.
int rider_group_joints(const rider* r)
{
    int n = 0;
    for (dBodyID b : r->bodies)
        n += group_joints(b);
    return n;
}

float force_size(dBodyID b)
{
    const dReal* f = dBodyGetForce(b);
    return (float)std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
}

class Collisions : public RiderWorld {
protected:
    void SetUp() override
    {
        RiderWorld::SetUp();
        use_flat();
    }

    // Forty riders in a 30 ft square at random headings (the random draws
    // seeded), lifted by a random 0 to 3 ft more when asked. False when a
    // rider could not be made.
    bool scatter(rider* riders[40], uint32_t seed, bool random_lift)
    {
        seed_random(seed);
        for (int i = 0; i < 40; ++i) {
            float x = 200.0f + (float)(random_u32() % 3000) / 100.0f;
            float z = 500.0f + (float)(random_u32() % 3000) / 100.0f;
            float heading = (float)(random_u32() % 628) / 100.0f;
            float lift = random_lift ? 0.05f + (float)(random_u32() % 300) / 100.0f : 0.05f;
            riders[i] = place(i, x, z, heading, lift);
            if (!riders[i])
                return false;
        }
        return true;
    }
};

TEST_F(Collisions, TorsoOnTheGroundAtFourFeetASecondGoesDownWithoutACrash)
{
    rider* r = on_its_back(4.0f);
    EXPECT_EQ(rider_collide_terrain(r), 1);
    EXPECT_EQ(r->down, 1);
    EXPECT_EQ(r->crash_timer, 0);
    EXPECT_GT(group_joints(r->bodies[body_torso]), 0);
}

TEST_F(Collisions, TorsoOnTheGroundAtSixFeetASecondCrashes)
{
    struct row {
        const char* name;
        float immunity;
        int running;  // a crash already running
        int crashes;  // crash_count afterwards
        int personality = 0;
        int pushed_ago = -1; // tics since the auto pilot last pushed the bike; -1 never
    } rows[] = {
        {"plain", 0.0f, 0, 1},
        {"immune", -1.0f, 0, 0},
        {"already crashed", 0.0f, 1, 1},
        // A computer rider walking its bike, dragged on its back beside it.
        {"computer pushing", 0.0f, 0, 0, 1, 0},
        {"computer pushed last tic", 0.0f, 0, 0, 1, 1},
        {"computer no longer pushing", 0.0f, 0, 1, 1, 2},
        {"computer never pushed", 0.0f, 0, 1, 1, -1},
        {"player pushing", 0.0f, 0, 1, 0, 0},
    };
    current_tic = 1000;
    for (const row& c : rows) {
        rider* r = on_its_back(6.0f);
        r->crash_immunity = c.immunity;
        r->personality_index = c.personality;
        r->push_tic = c.pushed_ago >= 0 ? current_tic - c.pushed_ago : -1;
        if (c.running)
            rider_crash(r);
        rider_collide_terrain(r);
        EXPECT_EQ(r->down, 1) << c.name;
        EXPECT_EQ(r->crash_count, c.crashes) << c.name;
        EXPECT_EQ(r->crash_timer > 0, c.crashes > 0) << c.name;
        physics_empty_contacts();
        rider_free(r);
        rider_slots_clear();
    }
}

TEST_F(Collisions, AStandingBikeIsNotDown)
{
    rider* r = place(0, 200, 512, 0, -0.05f);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rider_collide_terrain(r), 1);
    EXPECT_GT(r->front_contact.depth, 0.0f);
    EXPECT_EQ(r->down, 0);
}

class Statue : public Collisions {
protected:
    sphere_set* source = nullptr;
    sphere_set* shape = nullptr;
    void SetUp() override
    {
        Collisions::SetUp();
        // A post: one sphere of radius 1.5 ft, as a statue's own instance
        // of its shape.
        const char text[] = "1\n0 0 0 1.5 1 5000 500\n";
        source = read_sphere_set_text("post", text, (int)std::strlen(text));
        shape = read_sphere_set_text("post", text, (int)std::strlen(text));
        ASSERT_NE(shape, nullptr);
        shape->source = source;
    }
    void TearDown() override
    {
        checked_free(shape);
        checked_free(source);
        Collisions::TearDown();
    }
    // A rider standing, its torso moving at speed into a post 1.5 ft ahead of
    // the torso's centre (the post on a body moving at body_speed).
    int hit(float speed, dBodyID body, float body_speed)
    {
        rider* r = place(0, 200, 512, 0);
        const dReal* t = dBodyGetPosition(r->bodies[body_torso]);
        float post[3] = {(float)t[0], (float)t[1], (float)t[2] - 1.5f};
        if (body) {
            dBodySetPosition(body, post[0], post[1], post[2]);
            dBodySetLinearVel(body, 0, 0, -body_speed);
        }
        dBodySetLinearVel(r->bodies[body_torso], 0, 0, -speed);
        int bits = rider_collide_object(r, shape, body, post, identity);
        EXPECT_NE(bits & part_bit_rider, 0);
        int crashed = r->crash_timer > 0;
        physics_empty_contacts();
        rider_free(r);
        rider_slots_clear();
        return crashed;
    }
};

TEST_F(Statue, CrashesAtTwentyOneFeetASecondButNotAtNineteen)
{
    EXPECT_EQ(hit(19.0f, nullptr, 0), 0);
    EXPECT_EQ(hit(21.0f, nullptr, 0), 1);
    // On a body moving away the relative speed counts.
    dBodyID body = dBodyCreate(physics.world);
    EXPECT_EQ(hit(21.0f, body, 10.0f), 0);
    EXPECT_EQ(hit(29.0f, body, 10.0f), 0);
    EXPECT_EQ(hit(31.0f, body, 10.0f), 1);
    dBodyDestroy(body);
}

TEST_F(Collisions, ThreeRidersInOneTicGetJointsThenPenaltyForces)
{
    // Side by side, 1.25 ft apart: each touches its neighbours.
    rider* a = place(0, 200.0f, 512, 0);
    rider* b = place(1, 201.25f, 512, 0);
    rider* c = place(2, 202.5f, 512, 0);
    current_tic = 77;
    for (rider* r : {a, b, c})
        for (dBodyID body : r->bodies)
            dBodySetForce(body, 0, 0, 0);

    EXPECT_NE(rider_collide_rider(a, b, 0), 0);
    int joints_ab = rider_group_joints(a) + rider_group_joints(b);
    EXPECT_GT(joints_ab, 0);
    EXPECT_EQ(a->rider_contact_tic, 77);
    EXPECT_EQ(b->rider_contact_tic, 77);

    // b is already in a contact: b against c pushes with forces, no joints.
    EXPECT_NE(rider_collide_rider(b, c, 0), 0);
    EXPECT_EQ(rider_group_joints(c), 0);
    EXPECT_EQ(rider_group_joints(a) + rider_group_joints(b), joints_ab);
    float push = 0;
    for (dBodyID body : c->bodies)
        push += force_size(body);
    EXPECT_GT(push, 0.0f);
    EXPECT_EQ(c->rider_contact_tic, 77);

    // A later tic starts with joints again.
    physics_empty_contacts();
    current_tic = 78;
    EXPECT_NE(rider_collide_rider(b, c, 0), 0);
    EXPECT_GT(rider_group_joints(c), 0);
}

struct head_on {
    const char* name;
    float speed;
    float immunity;
};

class HeadOn : public Collisions, public ::testing::WithParamInterface<head_on> {};

TEST_P(HeadOn, FrontWheelsMeet)
{
    const head_on& h = GetParam();
    // a faces -z, b faces +z, front wheels 1.5 ft apart.
    rider* a = place(0, 200, 512, 0);
    rider* b = place(1, 200, 512 + 2.22f - 1.5f, pi);
    set_velocity(a, 0, 0, -h.speed);
    set_velocity(b, 0, 0, h.speed);
    a->picked_line_ids[1] = 5;
    int bits = rider_collide_rider(a, b, 0);
    EXPECT_NE(bits & part_bit_front_wheel, 0);
    EXPECT_FLOAT_EQ(a->crash_immunity, h.immunity);
    EXPECT_FLOAT_EQ(b->crash_immunity, h.immunity);
    EXPECT_EQ(a->picked_line_ids[1], 0);
}

const head_on head_ons[] = {
    {"TwelveFeetASecond", 12.0f, 64.0f},
    {"EightFeetASecond", 8.0f, 0.0f},
};

INSTANTIATE_TEST_SUITE_P(Speeds, HeadOn, ::testing::ValuesIn(head_ons),
                         [](const ::testing::TestParamInfo<head_on>& i) { return std::string(i.param.name); });

TEST_F(Collisions, ALiftedRiderLeavesNoJointsBehind)
{
    // A hill rising 0.5 ft per foot along x; the rider placed 1 ft inside it.
    free_test_terrain(ground);
    test_ground_recipe recipe;
    recipe.kind = test_ground::slope;
    recipe.order = 7;
    recipe.slope = 0.5f;
    recipe.height = 10.0f;
    use(recipe);
    rider* r = place(0, 100, 128, 0, -1.0f);
    float start = (float)dBodyGetPosition(r->bodies[body_frame])[1];
    int tries = 0;
    while (rider_collide_terrain(r) && tries < 64) {
        rider_translate(r, 0, 0.25f, 0);
        ++tries;
    }
    physics_empty_contacts();
    EXPECT_GE(tries, 4);
    EXPECT_LT(tries, 64);
    EXPECT_EQ(rider_group_joints(r), 0);
    EXPECT_EQ(rider_collide_terrain(r), 0);
    EXPECT_EQ(rider_group_joints(r), 0);
    // A quarter foot lower it touched.
    rider_translate(r, 0, -0.25f, 0);
    EXPECT_EQ(rider_collide_terrain(r), 1);
    physics_empty_contacts();
    float rise = (float)dBodyGetPosition(r->bodies[body_frame])[1] - start;
    EXPECT_NEAR(rise, 0.25f * (float)(tries - 1), 1e-3f);
}

TEST_F(Collisions, TheBoundingTestSkipsOnlyPairsThatDoNotTouch)
{
    // Forty riders in a 30 ft square at random headings: many near misses.
    rider* riders[40];
    ASSERT_TRUE(scatter(riders, 1234, false));
    int skipped = 0, touching = 0;
    for (int i = 0; i < 40; ++i)
        for (int j = i + 1; j < 40; ++j) {
            const dReal* p = dBodyGetPosition(riders[i]->bodies[body_frame]);
            const dReal* q = dBodyGetPosition(riders[j]->bodies[body_frame]);
            float dx = (float)(q[0] - p[0]), dy = (float)(q[1] - p[1]), dz = (float)(q[2] - p[2]);
            float s = rider_reach(riders[i]) + rider_reach(riders[j]);
            int far = dx * dx + dy * dy + dz * dz >= s * s;
            ++current_tic;  // every pair as the first of its tic
            int bits = rider_collide_rider(riders[i], riders[j], 0);
            if (far) {
                ++skipped;
                EXPECT_EQ(bits, 0) << i << " " << j;
            }
            touching += bits != 0;
            physics_empty_contacts();
        }
    EXPECT_GT(skipped, 100);
    EXPECT_GT(touching, 0);
    random_reset();
}

TEST_F(Collisions, ThePairTestsOnThePoolFindWhatTheExactTestFinds)
{
    // Forty riders in a 30 ft square at random headings, lifted by up to
    // 3 ft: near misses of every part, wheels and solid parts alike.
    rider* riders[40];
    ASSERT_TRUE(scatter(riders, 4321, true));
    ASSERT_EQ(job_pool_set_threads(4), 4);
    rider_prepare_pair_tests(riders, 40);
    int apart = 0, touching = 0;
    for (int i = 0; i < 40; ++i)
        for (int j = i + 1; j < 40; ++j) {
            int may = rider_pair_may_touch(i, j);
            EXPECT_EQ(may, rider_pair_may_touch(j, i));
            const dReal* p = dBodyGetPosition(riders[i]->bodies[body_frame]);
            const dReal* q = dBodyGetPosition(riders[j]->bodies[body_frame]);
            float dx = (float)(q[0] - p[0]), dy = (float)(q[1] - p[1]), dz = (float)(q[2] - p[2]);
            float reach = rider_reach(riders[i]) + rider_reach(riders[j]);
            bool near = dx * dx + dy * dy + dz * dz < reach * reach;
            ++current_tic; // every pair as the first of its tic
            int bits = rider_collide_rider(riders[i], riders[j], 0);
            physics_empty_contacts();
            // A pair found apart never touches; a near pair was tested, so
            // it is found apart exactly when it does not touch.
            if (!may) {
                EXPECT_EQ(bits, 0) << i << " " << j;
            }
            if (near) {
                EXPECT_EQ(may, bits != 0 ? 1 : 0) << i << " " << j;
            }
            apart += near && !may;
            touching += bits != 0;
        }
    rider_forget_pair_tests();
    EXPECT_EQ(rider_pair_may_touch(0, 1), 1);
    job_pool_set_threads(1);
    // One thread tests nothing: every pair may touch.
    rider_prepare_pair_tests(riders, 40);
    EXPECT_EQ(rider_pair_may_touch(0, 1), 1);
    EXPECT_GT(apart, 10);
    EXPECT_GT(touching, 0);
    random_reset();
}

TEST_F(Collisions, ThePassFindsWhatEveryPairFinds)
{
    // Riders in a row 1.25 ft apart touch their neighbours only.
    rider* riders[6];
    for (int i = 0; i < 6; ++i)
        riders[i] = place(i, 200.0f + 1.25f * (float)i, 512, 0);
    current_tic = 9;
    EXPECT_EQ(rider_collide_all(riders, 6), 5);
    for (rider* r : riders)
        EXPECT_EQ(r->rider_contact_tic, 9);
    physics_empty_contacts();
    // The same with the pairs tested on the pool first.
    ASSERT_EQ(job_pool_set_threads(3), 3);
    current_tic = 10;
    EXPECT_EQ(rider_collide_all(riders, 6), 5);
    for (rider* r : riders)
        EXPECT_EQ(r->rider_contact_tic, 10);
    job_pool_set_threads(1);
}

// Two riders side by side, touching. Computer riders in recovery whose
// contacts with riders have run without a break for over 3 s are tangled
// (bikes hooked together): they pass through each other. Any other pair
// touches as usual.
struct tangle_case {
    const char* name;
    int personality[2];
    int stuck_state[2];
    float run_seconds[2]; // how long each one's run of contacts has lasted
    bool touch;
};

void PrintTo(const tangle_case& c, std::ostream* os)
{
    *os << c.name;
}

class Tangled : public Collisions, public ::testing::WithParamInterface<tangle_case> {};

TEST_P(Tangled, RecoveringComputerRidersHookedTogetherPassThrough)
{
    const tangle_case& c = GetParam();
    rider* a = place(0, 200.0f, 512, 0);
    rider* b = place(1, 201.25f, 512, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    current_tic = 4000;
    rider* pair[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        pair[k]->personality_index = c.personality[k];
        pair[k]->stuck_state = c.stuck_state[k];
        pair[k]->rider_contact_tic = current_tic - 1;
        pair[k]->contact_since_tic = current_tic - (int)(c.run_seconds[k] * 128.0f);
    }
    const int bits = rider_collide_rider(a, b, 0);
    if (c.touch) {
        EXPECT_NE(bits, 0);
        EXPECT_GT(rider_group_joints(a) + rider_group_joints(b), 0);
        EXPECT_EQ(a->rider_contact_tic, current_tic);
        EXPECT_EQ(b->rider_contact_tic, current_tic);
    } else {
        EXPECT_EQ(bits, 0);
        EXPECT_EQ(rider_group_joints(a) + rider_group_joints(b), 0);
        EXPECT_EQ(a->rider_contact_tic, current_tic - 1);
    }
    // Online the pass tests every pair.
    physics_empty_contacts();
    EXPECT_NE(rider_collide_rider(a, b, 1), 0);
}

const tangle_case tangle_cases[] = {
    {"BothRecoveringFourSeconds", {1, 2}, {3, 1}, {4.0f, 4.0f}, false},
    {"BothRecoveringTwoSeconds", {1, 1}, {3, 3}, {2.0f, 4.0f}, true},
    {"OneRidingOn", {1, 1}, {3, 0}, {4.0f, 4.0f}, true},
    {"OneThePlayer", {1, 0}, {3, 3}, {4.0f, 4.0f}, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, Tangled, ::testing::ValuesIn(tangle_cases),
                         [](const ::testing::TestParamInfo<tangle_case>& info) { return std::string(info.param.name); });

// A run of contacts goes on while they come less than 1/4 s apart; after a
// longer break the next contact starts a new one.
TEST_F(Collisions, ARunOfRiderContactsEndsAfterABreak)
{
    rider* a = place(0, 200.0f, 512, 0);
    rider* b = place(1, 201.25f, 512, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    current_tic = 4000;
    a->contact_since_tic = b->contact_since_tic = 3000;
    a->rider_contact_tic = current_tic - 8;   // touching until just now
    b->rider_contact_tic = current_tic - 64;  // apart for half a second
    ASSERT_NE(rider_collide_rider(a, b, 0), 0);
    EXPECT_EQ(a->contact_since_tic, 3000);
    EXPECT_EQ(b->contact_since_tic, current_tic);
}

}  // namespace

// Collision scheduling: the statue bins over the terrain's central three
// quarters, the merged lists of neighbouring bins (a statue seen once), the
// speed order of the rider pairs, and which riders take part offline.
#include "race/collisions.h"

#include "race/running_order.h"
#include "race/session.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/sphere_set.h"
#include "terrain/terrain.h"
#include "terrain/track.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct bin_case {
    const char* label;
    float v;
    int bin;
};

class ObjectBin : public ::testing::TestWithParam<bin_case> {};

TEST_P(ObjectBin, CoordinatesFallIntoTheirBins)
{
    EXPECT_EQ(object_bin(GetParam().v, 1024.0f), GetParam().bin);
}

// Each bin spans 3 E / 32 = 96 ft of a 1024 ft terrain, from 128 ft on.
INSTANTIATE_TEST_SUITE_P(Coordinates, ObjectBin,
                         ::testing::Values(bin_case{"FarOutside", -5000.0f, 0}, bin_case{"Edge", 0.0f, 0},
                                           bin_case{"FirstBinStart", 128.0f, 0}, bin_case{"SecondBin", 225.0f, 1},
                                           bin_case{"Middle", 512.0f, 4}, bin_case{"LastBin", 890.0f, 7},
                                           bin_case{"PastTheCentre", 1000.0f, 7},
                                           bin_case{"FarBeyond", 1.0e6f, 7}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(MergeAscending, WritesValuesInBothListsOnce)
{
    int a[] = {1, 4, 6, 9}, b[] = {2, 4, 9, 12};
    int out[8];
    int n = merge_ascending(a, 4, b, 4, out);
    EXPECT_EQ(std::vector<int>(out, out + n), (std::vector<int>{1, 2, 4, 6, 9, 12}));
    EXPECT_EQ(merge_ascending(a, 0, b, 2, out), 2);
}

std::vector<std::pair<rider*, rider*>> pairs;
std::vector<float> objects_met;

int note_pair(rider* a, rider* b, int)
{
    pairs.push_back({a, b});
    return 0;
}
int no_ground(rider*)
{
    return 0;
}
int note_object(rider*, sphere_set*, const float* position, const float*)
{
    objects_met.push_back(position[0]);
    return 1;
}

class Scheduling : public ::testing::Test {
protected:
    terrain ground = {};
    sphere_set shape = {};

    void SetUp() override
    {
        ASSERT_EQ(physics_create(), 1);
        rider_slots_clear();
        for (int& s : slot_status)
            s = slot_from_history;
        ground.extent = 1024.0f;
        track.ground = &ground;
        track_objects_create();
        object_bins_create();
        shape.bounding_radius = 4.0f;
        reset_race_hooks();
        race_hooks h = {};
        h.collide_rider = note_pair;
        h.collide_terrain = no_ground;
        h.collide_object = note_object;
        install_race_hooks(&h);
        pairs.clear();
        objects_met.clear();
        current_tic = 100;
    }
    void TearDown() override
    {
        for (int i = 0; i < track.statues.count; ++i)
            track_statue(i)->shape = nullptr; // the test's own shape
        track_objects_free();
        object_bins_free();
        track.ground = nullptr;
        for (int k = 0; k < rider_slot_count; ++k) {
            if (rider_slots[k])
                for (dBodyID b : rider_slots[k]->bodies)
                    dBodyDestroy(b);
            rider_slots[k] = nullptr;
        }
        rider_slots_clear();
        reset_race_hooks();
        physics_destroy();
    }

    void add_statue(float x, float z, bool with_shape)
    {
        statue s = {};
        s.position[0] = x;
        s.position[2] = z;
        s.shape = with_shape ? &shape : nullptr;
        s.orientation[0] = s.orientation[4] = s.orientation[8] = 1.0f;
        s.contact_tic = -1;
        dyn_array_append(&track.statues, &s);
    }

    // A rider record of bare bodies (no shapes), its frame moving at the
    // speed along x.
    rider* add_rider(int slot, float x, float z, float speed)
    {
        rider* r = rider_slot_record(slot);
        for (dBodyID& b : r->bodies) {
            b = dBodyCreate(physics.world);
            dBodySetPosition(b, x, 0, z);
        }
        dBodySetLinearVel(r->bodies[body_frame], speed, 0, 0);
        rider_slots[slot] = r;
        slot_status[slot] = slot_autopilot;
        return r;
    }
};

TEST_F(Scheduling, AStatueAcrossABinBorderIsBinnedInBothAndMetOnce)
{
    // The border between bins 4 and 5 lies at 128 + 5 x 96 = 608 ft.
    add_statue(606.0f, 500.0f, true);
    add_statue(300.0f, 500.0f, true);
    add_statue(607.0f, 501.0f, false); // no shape: never binned or tested
    build_object_bins();
    int z = object_bin(500.0f, 1024.0f);
    EXPECT_EQ(object_bins[z * 8 + 4].count, 1);
    EXPECT_EQ(object_bins[z * 8 + 5].count, 1);
    EXPECT_EQ(object_bins[z * 8 + object_bin(300.0f, 1024.0f)].count, 1);
    rider* r = add_rider(0, 607.0f, 500.0f, 0.0f);
    gather_nearby_statues(r);
    ASSERT_EQ(objects_met.size(), 1u);
    EXPECT_FLOAT_EQ(objects_met[0], 606.0f);
    EXPECT_EQ(track_statue(0)->contact_tic, current_tic);
    EXPECT_EQ(track_statue(1)->contact_tic, -1);
}

TEST_F(Scheduling, RiderPairsAreTestedFastestFirstOncePerPair)
{
    // Together, so their bounding spheres meet whatever their size.
    rider* a = add_rider(0, 500.0f, 500.0f, 10.0f);
    rider* b = add_rider(1, 500.0f, 500.0f, 20.0f);
    rider* c = add_rider(2, 500.0f, 500.0f, 5.0f);
    collision_pass();
    std::vector<std::pair<rider*, rider*>> expected = {{b, a}, {b, c}, {a, c}};
    EXPECT_EQ(pairs, expected);
}

TEST_F(Scheduling, OneSimulatedRiderMakesNoPairAndReplayedRidersOnlyKnockTheGates)
{
    add_rider(0, 500.0f, 500.0f, 10.0f);
    rider* replayed = add_rider(3, 500.0f, 500.0f, 10.0f);
    slot_status[3] = slot_from_history;
    add_statue(500.0f, 500.0f, true);
    track.starting_gate_count = 1;
    track.gate_statue[0] = 0;
    build_object_bins();
    gate_drop_tic = 0;
    current_tic = 10 * 128; // 10 s after the drop: still knocked
    collision_pass();
    EXPECT_TRUE(pairs.empty());
    EXPECT_EQ(objects_met.size(), 2u); // the simulated rider's gather and the replayed one's gate
    objects_met.clear();
    current_tic = 10 * 128 + 1;
    collision_pass();
    EXPECT_EQ(objects_met.size(), 1u);
    (void)replayed;
    track.starting_gate_count = 0;
    track.gate_statue[0] = -1;
}

rider* off_course_rider = nullptr;
int only_that_rider_off_course(rider* r)
{
    return r == off_course_rider;
}

// Online, a rider out of the race is passed through by the own rider, but
// not in the first off_course_bias seconds after the drop, while nobody can
// yet be judged off course.
TEST_F(Scheduling, RidersOffCourseMeetTheOwnRiderUntilTheBiasHasRunAfterTheDrop)
{
    add_rider(0, 100, 100, 10);
    off_course_rider = add_rider(1, 110, 100, 10);
    race_hooks h = {};
    h.rider_off_course = only_that_rider_off_course;
    install_race_hooks(&h);
    own_slot = 0;
    running_count = 2;
    gate_drop_tic = 1000;
    ASSERT_EQ(off_course_bias, 10.0f);
    struct row {
        float seconds_after_drop;
        int enabled;
    } rows[] = {{-3.0f, 1}, {0.0f, 1}, {5.0f, 1}, {9.9f, 1}, {10.0f, 0}, {20.0f, 0}};
    for (const row& r : rows) {
        current_tic = gate_drop_tic + int(r.seconds_after_drop * 128.0f);
        EXPECT_EQ(rider_contact_enabled(1), r.enabled) << r.seconds_after_drop;
    }
    own_slot = kNoOwnSlot;
    running_count = 0;
    gate_drop_tic = 0;
}

} // namespace

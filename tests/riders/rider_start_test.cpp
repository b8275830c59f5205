// Riders on the generated default track: forty riders stood in the starting
// gates by the lift loop (raised in quarter feet until nothing touches, the
// contact group emptied), then two seconds of race tics with the ground and
// rider collisions: everyone stays seated and uncrashed, nobody is down,
// and no body moves off into numbers that are not finite.
#include "crash_fixture.h"

#include "terrain/terrain_files.h"
#include "terrain/timing_gates.h"
#include "terrain/track.h"

#include <gtest/gtest.h>

namespace {

using namespace crash_test;

class DefaultTrackStart : public RiderWorld {
protected:
    terrain* track_ground = nullptr;
    void SetUp() override
    {
        RiderWorld::SetUp();
        track_ground = new terrain;
        terrain_reset(track_ground);
        ASSERT_EQ(load_terrain_files(track_ground, "@tracks/ridgeback"), 1);
        read_timing_gates(TQ_DEFAULT_DATA_DIR "/tracks/ridgeback/timing_gates");
        ASSERT_GT(track.starting_gate_count, 0);
        rider_ground = track_ground;
    }
    void TearDown() override
    {
        RiderWorld::TearDown();
        track_free_timing();
        track.starting_gate_count = 0;
        free_terrain(track_ground);
        delete track_ground;
    }
};

TEST_F(DefaultTrackStart, FortyRidersStandInTheGatesAndStaySeated)
{
    const int count = track.starting_gate_count < 40 ? track.starting_gate_count : 40;
    rider* riders[40];
    for (int i = 0; i < count; ++i) {
        rider* r = create_rider("yz250f(2017)", i, 1, "1", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(r, nullptr);
        rider_slots[i] = r;
        riders[i] = r;
        float x = track.starting_gate_x[i], z = track.starting_gate_z[i];
        float lift = terrain_height_at(track_ground, x, z);
        int tries = 0;
        for (; tries < 64; ++tries) {
            rider_place_at_start(r);
            rider_rotate(r, 0, 1, 0, track.starting_gate_heading[i]);
            rider_translate(r, x, lift, z);
            if (!rider_collide_terrain(r))
                break;
            lift += 0.25f;
        }
        physics_empty_contacts();
        ASSERT_LT(tries, 64) << i;
        ASSERT_EQ(r->crash_timer, 0) << i;
    }
    // The gate drops at once; the riders sit still behind it.
    gate_drop_tic = 0;
    for (int t = 0; t < 2 * 128; ++t) {
        for (int i = 0; i < count; ++i)
            rider_collide_terrain(riders[i]);
        rider_collide_all(riders, count);
        physics_step();
        for (int i = 0; i < count; ++i)
            rider_step(riders[i]);
        ++current_tic;
    }
    for (int i = 0; i < count; ++i) {
        const rider* r = riders[i];
        EXPECT_EQ(r->crash_timer, 0) << i;
        EXPECT_EQ(r->crash_count, 0) << i;
        EXPECT_LT(seat_offset(r), 0.75f) << i;
        const dReal* p = dBodyGetPosition(r->bodies[body_frame]);
        EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << i;
    }
}

}  // namespace

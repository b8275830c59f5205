// Roost particles: the pool of 2000 with its free and flying lists, the
// flight under drag and gravity, growth and fading of each particle's
// billboard, landing, and the reset at track load.
#include "race/race_rules.h"
#include "race/roost_particles.h"
#include "race/session.h"

#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider_hooks.h"

#include "terrain/terrain.h"
#include "terrain/track.h"

#include "../riders/test_terrain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int first_pool_billboard = 3; // the track's own come after the pool in a real load

// Every test runs against the global track, so the fixture builds a whole small world each time:
// flat ground, three billboards of the track's own, one more for each pool particle, and a roost
// type the tests may alter before they spawn.
class RoostParticles : public ::testing::Test {
protected:
    terrain* ground = nullptr;
    roost_type type = {};
    void SetUp() override
    {
        test_ground_recipe recipe;
        recipe.height = 10.0f; // flat ground at 10 ft
        ground = make_test_terrain(recipe);
        ASSERT_NE(ground, nullptr);
        track.ground = ground;
        track_objects_create();
        billboard b = {};
        b.texture = 77;
        // Indices 0 to 2 stay the track's own and 3 to 2002 go to the pool. They must be in the
        // list before the attach below, which already hides the pool's share.
        for (int i = 0; i < first_pool_billboard + roost_pool_size; ++i)
            dyn_array_append(&track.billboards, &b);
        attach_roost_billboards(first_pool_billboard);
        type.mode = 1;
        type.texture = 5;
        type.size = 0.25f;
        type.grow = 2.0f;
        type.drag = 0.5f;
        // The colours and fades are paired so that 5 - 10 and 250 + 10 pass a limit on the first
        // tic, while 100 + 1 and 200 - 1 stay in range for the 64 tics flown below.
        type.colour[0] = 100;
        type.colour[1] = 5;
        type.colour[2] = 250;
        type.colour[3] = 200;
        type.fade[0] = 1;
        type.fade[1] = -10;
        type.fade[2] = 10;
        type.fade[3] = -1;
    }
    void TearDown() override
    {
        attach_roost_billboards(-1);
        track_objects_create();
        // Cleared before the free, so the global track never points at released terrain.
        track.ground = nullptr;
        free_test_terrain(ground);
    }
    // Returns 1 when a particle was taken from the pool and 0 when none was free.
    int spawn(float x, float y, float z, float vx, float vy, float vz)
    {
        const float p[3] = {x, y, z}, v[3] = {vx, vy, vz};
        return spawn_roost_particle(p, v, &type);
    }
};

TEST_F(RoostParticles, TheResetHidesEveryPoolBillboardAndLeavesTheTracksOwn)
{
    for (int i = 0; i < first_pool_billboard; ++i)
        EXPECT_EQ(track_billboard(i)->texture, 77);
    for (int i = first_pool_billboard; i < track.billboards.count; ++i)
        ASSERT_EQ(track_billboard(i)->texture, 0) << i;
    EXPECT_EQ(roost_active_count(), 0);
    EXPECT_EQ(roost_active_particles(), nullptr);
}

TEST_F(RoostParticles, ASpawnShowsItsBillboardWithTheTypesLook)
{
    ASSERT_EQ(spawn(20, 11, 30, 1, 2, 3), 1);
    const roost_particle* p = roost_active_particles();
    ASSERT_NE(p, nullptr);
    // The particle keeps the address of its type, not a copy, so a type must outlive the particles
    // spawned with it.
    EXPECT_EQ(p->type, &type);
    const billboard* b = track_billboard(p->billboard);
    EXPECT_EQ(p->billboard, first_pool_billboard) << "the first free particle is the pool's first";
    EXPECT_EQ(b->texture, 5);
    EXPECT_FLOAT_EQ(b->size, 0.25f);
    EXPECT_FLOAT_EQ(b->position[0], 20.0f);
    EXPECT_FLOAT_EQ(b->position[2], 30.0f);
    EXPECT_EQ(b->tint[2], 250);
}

TEST_F(RoostParticles, AFullPoolDropsFurtherSpawnsAndChangesNothing)
{
    for (int i = 0; i < roost_pool_size; ++i)
        ASSERT_EQ(spawn(20, 50, 20, 0, 10, 0), 1) << i;
    EXPECT_EQ(roost_active_count(), roost_pool_size);
    const roost_particle* head = roost_active_particles();
    float y = head->position[1];
    // A changed texture makes a stray write visible: the refused spawn would leave 9 on the head's
    // billboard instead of 5.
    type.texture = 9;
    EXPECT_EQ(spawn(1, 2, 3, 0, 0, 0), 0);
    EXPECT_EQ(roost_active_count(), roost_pool_size);
    EXPECT_EQ(roost_active_particles(), head);
    EXPECT_EQ(head->position[1], y);
    EXPECT_EQ(track_billboard(head->billboard)->texture, 5);
}

TEST_F(RoostParticles, FlightFollowsDragGravityGrowthAndFadesClamped)
{
    type.drag = 0.0f;
    ASSERT_EQ(spawn(20, 40, 20, 8, 30, -4), 1);
    const roost_particle* p = roost_active_particles();
    const float dt = (float)seconds_per_tic;
    float x = 20, y = 40, vy = 30;
    for (int tic = 1; tic <= 64; ++tic) {
        update_roost_particles();
        x += dt * 8.0f;
        // The position moves by the old velocity before gravity changes it. On the first tic y
        // becomes 40 + 30/128 = 40.234 and only then does vy drop to 29.75.
        y += dt * vy;
        vy = 1.0f * vy - 32.0f * dt;
        ASSERT_FLOAT_EQ(p->velocity[0], 8.0f) << "no drag, no change";
        ASSERT_FLOAT_EQ(p->velocity[2], -4.0f);
        ASSERT_FLOAT_EQ(p->position[0], x);
        ASSERT_FLOAT_EQ(p->position[1], y);
        ASSERT_FLOAT_EQ(p->velocity[1], vy);
    }
    const billboard* b = track_billboard(p->billboard);
    // 64 tics are half a second, so the size grows by 1 to 1.25. The tolerance allows for rounding
    // over 64 additions.
    EXPECT_NEAR(b->size, 0.25f + 64 * 2.0f * dt, 1e-4f);
    EXPECT_EQ(b->tint[0], 100 + 64);
    EXPECT_EQ(b->tint[1], 0) << "5 - 10 stops at 0";
    EXPECT_EQ(b->tint[2], 255) << "250 + 10 stops at 255";
    EXPECT_EQ(b->tint[3], 200 - 64);
    EXPECT_FLOAT_EQ(b->position[1], p->position[1]);
}

TEST_F(RoostParticles, DragSlowsBothHorizontalAxesBeforeGravity)
{
    ASSERT_EQ(spawn(20, 40, 20, 10, 0, 10), 1);
    update_roost_particles();
    const roost_particle* p = roost_active_particles();
    float m = (float)(1.0 - 0.5 * seconds_per_tic);
    EXPECT_FLOAT_EQ(p->velocity[0], 10.0f * m);
    EXPECT_FLOAT_EQ(p->velocity[2], 10.0f * m);
    // Gravity comes after drag: starting from 0 the speed is exactly -32/128 = -0.25. The other
    // order would scale that by m as well.
    EXPECT_FLOAT_EQ(p->velocity[1], -32.0f * (float)seconds_per_tic);
}

TEST_F(RoostParticles, AParticleLandsOnlyWhenFallingBelowTheGround)
{
    // Thrown up from 2 ft below the surface: it rises through the ground,
    // comes back down and lands when it falls below 10 ft again.
    ASSERT_EQ(spawn(30, 8, 30, 0, 20, 0), 1);
    // Read while the particle still flies, since the active list is empty once it has landed.
    int billboard_index = roost_active_particles()->billboard;
    int tics = 0;
    // The cap turns a particle that never lands into a failure instead of an endless loop.
    while (roost_active_count() == 1 && tics < 1000) {
        update_roost_particles();
        ++tics;
    }
    EXPECT_EQ(roost_active_count(), 0);
    // 20 ft/s up: above the ground for most of the 1.25 s to the top and back.
    EXPECT_GT(tics, 128);
    // Without drag, 8 + 20t - 16t² is back at 10 after about 1.14 s, or 146 tics. Landing on
    // height alone would end the flight on the first tic, far under the lower bound.
    EXPECT_LT(tics, 180);
    EXPECT_EQ(track_billboard(billboard_index)->texture, 0);
    // The landed particle is the next one spawned.
    ASSERT_EQ(spawn(1, 20, 1, 0, 0, 0), 1);
    // A landed particle goes to the front of the free list, so its billboard is the next one used.
    EXPECT_EQ(roost_active_particles()->billboard, billboard_index);
}

TEST_F(RoostParticles, FlyingAndLandingKeepTheListsWhole)
{
    // Particles landing at different tics, from the middle of the list too.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(spawn(20 + i, 12, 20, 0, (float)(i % 7), 0), 1);
    int before = roost_active_count();
    // Upward speeds of 0 to 6 ft/s from 2 ft above the ground bring the particles down after
    // roughly 45 to 75 tics, so 200 is ample.
    for (int t = 0; t < 200; ++t)
        update_roost_particles();
    EXPECT_EQ(before, 50);
    EXPECT_EQ(roost_active_count(), 0);
    int spawned = 0;
    while (spawn(1, 20, 1, 0, 1, 0))
        ++spawned;
    // Draining the pool counts the free list: a particle lost on landing would make the total too
    // small, one linked twice too large.
    EXPECT_EQ(spawned, roost_pool_size);
}

TEST_F(RoostParticles, AReloadLeavesNoParticleOfTheLastRace)
{
    for (int i = 0; i < 10; ++i)
        spawn(20, 30, 20, 0, 5, 0);
    reset_roost_particles();
    EXPECT_EQ(roost_active_count(), 0);
    for (int i = first_pool_billboard; i < track.billboards.count; ++i)
        ASSERT_EQ(track_billboard(i)->texture, 0);
}

TEST_F(RoostParticles, TheRidersHookFillsThePool)
{
    install_race_rules();
    const float p[3] = {20, 30, 20}, v[3] = {0, 0, 0};
    EXPECT_EQ(rider_get_hooks()->spawn_roost_particle(p, v, &type), 1);
    EXPECT_EQ(roost_active_count(), 1);
    // The session's services reach the same pool.
    race_services.update_roost_particles();
    EXPECT_EQ(roost_active_count(), 1);
    race_services.reset_roost_particles();
    EXPECT_EQ(roost_active_count(), 0);
    // The hooks are global, so they are taken out again to keep later tests from running with the
    // race rules installed.
    rider_set_hooks(nullptr);
    race_state_set_hooks(nullptr);
    reset_race_hooks();
}

} // namespace

// The world the rider tests stand their riders in: a home folder of our own
// (so only the generated default data is found, which holds the stock part
// shapes), the physics world, empty headless rider slots, tic 0, and a test
// ground under the riders. Fixtures derive from it and add their own
// set-up around open_world and close_world.
#pragma once
#include "riders/ground_contacts.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/sphere_set.h"

#include "core/file_index.h"
#include "terrain/terrain.h"

#include "tests/riders/test_terrain.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

class RiderWorldFixture : public ::testing::Test {
protected:
    std::filesystem::path home;
    terrain* ground = nullptr;

    // Call from SetUp. home_name names the temporary home folder; null keeps
    // the caller's own home (for tests that load nothing from it). A failed
    // physics world is a fatal failure, so the test body does not run.
    void open_world(const char* home_name)
    {
        if (home_name) {
            home = std::filesystem::path(temp_path(home_name));
            std::filesystem::create_directories(home);
            setenv("XDG_DATA_HOME", home.c_str(), 1);
        }
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        ASSERT_TRUE(physics_create());
        rider_slots_clear();
        rider_set_headless(1);
        current_tic = 0;
    }

    // Call from TearDown: frees the riders in the slots, the world and the
    // ground, and puts the environment back.
    void close_world()
    {
        for (int s = 0; s < rider_slot_count; ++s)
            if (rider_slots[s])
                rider_free(rider_slots[s]);
        rider_slots_clear();
        physics_destroy();
        rider_set_headless(0);
        rider_ground = nullptr;
        free_test_terrain(ground);
        ground = nullptr;
        unsetenv("TQ_HOME");
        if (!home.empty())
            unsetenv("XDG_DATA_HOME");
        file_index_reset();
        free_sphere_sets();
        if (!home.empty())
            std::filesystem::remove_all(home);
    }

    // The riders' ground made from the recipe. A ground already in use is the
    // caller's to free first.
    void use(const test_ground_recipe& recipe)
    {
        ground = make_test_terrain(recipe);
        ASSERT_NE(ground, nullptr);
        rider_ground = ground;
    }
};

// A race on the generated default track, loaded headless through the real
// track loading: its own home folder, the default data as the second search
// directory, the track catalogue, the physics world, statue shapes from the
// riders' shape cache, riders built without GL, and a fixed seed for the
// robot order and the gate drop. Messages are captured.
#pragma once
#include "race/collisions.h"
#include "race/lineup.h"
#include "race/race_tic.h"
#include "race/racing_line_files.h"
#include "race/session.h"
#include "race/track_load.h"

#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/sphere_set.h"
#include "terrain/terrain_hooks.h"
#include "terrain/track.h"
#include "terrain/track_catalogue.h"

#include "core/file_index.h"
#include "core/hooks.h"

#include "../test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace race_test {

inline std::vector<std::string>& messages()
{
    static std::vector<std::string> m;
    return m;
}

inline void capture(const char* text)
{
    messages().push_back(text);
}

inline bool any_message_has(const char* part)
{
    for (const std::string& m : messages())
        if (m.find(part) != std::string::npos)
            return true;
    return false;
}

class RaceFixture : public ::testing::Test {
protected:
    std::filesystem::path home;

    void SetUp() override
    {
        home = std::filesystem::path(temp_path(test_file_name("")));
        std::filesystem::create_directories(home);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        messages().clear();
        core_hooks c = {};
        c.show_message = capture;
        set_core_hooks(&c);
        terrain_hooks h = {};
        h.show_message = capture;
        sphere_set_terrain_hooks(&h);
        terrain_set_hooks(&h);
        rider_set_headless(1);
        race_headless = 1;
        reset_race_hooks();
        race_session_reset();
        track_state = track_load_state{};
        set_track_load_seed(20261219);
        ASSERT_EQ(physics_create(), 1);
        ASSERT_EQ(scan_tracks(), 1);
        track_state.selected_track = find_track_folder("tracks/ridgeback");
        ASSERT_GE(track_state.selected_track, 0);
    }

    void TearDown() override
    {
        for (int k = 0; k < rider_slot_count; ++k) {
            if (rider_slots[k])
                rider_free(rider_slots[k]);
            rider_slots[k] = nullptr;
            slot_status[k] = slot_from_history;
        }
        free_ai_lines();
        if (track_state.loaded)
            free_track();
        track_state = track_load_state{};
        free_track_catalogue();
        physics_destroy();
        reset_race_hooks();
        terrain_set_hooks(nullptr);
        set_core_hooks(nullptr);
        race_headless = 0;
        set_track_load_seed(-1);
        file_index_reset();
        unsetenv("TQ_HOME");
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(home);
    }

    // A line-up of n computer riders from slot 0 (code 2), the rest empty.
    static std::vector<int> robots(int n)
    {
        std::vector<int> lineup(kLineupSlots + 1, 0);
        for (int k = 0; k < n; ++k)
            lineup[k] = 2;
        return lineup;
    }

    static int riders_of(int status)
    {
        int n = 0;
        for (int k = 0; k < rider_slot_count; ++k)
            n += rider_slots[k] && slot_status[k] == status;
        return n;
    }
};

} // namespace race_test

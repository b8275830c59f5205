// A race on the generated default track, loaded headless (headless_track.h)
// with a home folder of the test's own, the default data and a fixed seed.
// Messages are captured.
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
#include "headless_track.h"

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
        messages().clear();
        headless_track_begin(home.c_str(), TQ_DEFAULT_DATA_DIR, capture, 20261219);
        ASSERT_EQ(physics_create(), 1);
        ASSERT_EQ(scan_tracks(), 1);
        track_state.selected_track = find_track_folder("tracks/ridgeback");
        ASSERT_GE(track_state.selected_track, 0);
    }

    void TearDown() override
    {
        headless_track_end(home.c_str());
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

// The generated points series reads through the real catalogue and reader
// with no message, and races on both default tracks.
#include "race/points_series.h"

#include "terrain/terrain_hooks.h"
#include "terrain/track_catalogue.h"

#include "core/file_index.h"
#include "core/hooks.h"

#include "../test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Both message hooks append here. It sits at namespace scope because the hook lambdas capture
// nothing, which lets them convert to plain function pointers but keeps them from reaching fixture
// members.
std::vector<std::string> messages;

class DefaultSeries : public ::testing::Test {
protected:
    fs::path home;
    void SetUp() override
    {
        home = fs::path(temp_path(test_file_name("")));
        fs::create_directories(home);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        messages.clear();
        core_hooks c = {};
        c.show_message = [](const char* text) { messages.push_back(text); };
        set_core_hooks(&c);
        terrain_hooks h = {};
        h.show_message = [](const char* text) { messages.push_back(text); };
        terrain_set_hooks(&h);
    }
    // Runs even when a fatal assertion ends the test body early, so the environment variables,
    // hooks and temporary directory do not leak into the next test.
    void TearDown() override
    {
        free_series_list();
        free_track_catalogue();
        terrain_set_hooks(nullptr);
        core_reset_hooks();
        file_index_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("TQ_HOME");
        fs::remove_all(home);
    }
};

TEST_F(DefaultSeries, ReadsWithNoMessageAndVisitsBothTracks)
{
    // The catalogue is filled before the series is read, because each event's track is an index
    // into its folders.
    ASSERT_EQ(scan_tracks(), 1);
    ASSERT_GE(track_catalogue.count, 2) << "the catalogue offers a choice";
    ASSERT_GE(find_track_folder("tracks/ridgeback"), 0);
    ASSERT_GE(find_track_folder("tracks/foundry"), 0);
    ASSERT_EQ(read_series_list(), 1);
    // The streamed text is evaluated only on failure, so front() is never called on an empty
    // vector.
    EXPECT_TRUE(messages.empty()) << messages.front();
    const points_series& s = series_list[0];
    EXPECT_STREQ(s.name, "Tarnhill Cup");
    EXPECT_EQ(s.rider_count, 10);
    EXPECT_EQ(s.events_done, 0);
    std::set<std::string> tracks;
    int rounds = 0;
    for (int e = 0; e < s.event_count; ++e) {
        // Fatal, since a negative index would read before the start of the folders on the next
        // line.
        ASSERT_GE(s.events[e].track, 0);
        tracks.insert(track_catalogue.folders[s.events[e].track]);
        // The comparison adds 1 for an event whose first round score is nonzero, else 0.
        rounds += s.events[e].round_points[0] != 0;
        EXPECT_GT(s.events[e].laps, 0);
        EXPECT_EQ(s.events[e].moto_points[0], 25);
    }
    // The set merges repeat visits, so this fails only on a missing or an extra track.
    EXPECT_EQ(tracks, (std::set<std::string>{"tracks/ridgeback", "tracks/foundry"}));
    EXPECT_EQ(rounds, 2);
    // Every series rider is a row of the robot table (numbers 20 to 99).
    for (int k = 0; k < s.rider_count; ++k) {
        EXPECT_GE(s.rider_numbers[k], 20);
        EXPECT_LE(s.rider_numbers[k], 99);
    }
}

} // namespace

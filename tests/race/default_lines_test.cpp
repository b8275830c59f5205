// The default track's racing lines, read through the real reader after the
// track's own timing gates: all three skills load with no message, every
// section holds lines a quarter second apart that lead into the next
// section's, the lower skills ride slower and the jumps show as flight.
#include "race/racing_line_files.h"

#include "riders/line_analysis.h"
#include "riders/racing_lines.h"

#include "terrain/terrain_hooks.h"
#include "terrain/timing_gates.h"
#include "terrain/track.h"

#include "core/alloc.h"
#include "core/file_index.h"
#include "core/hooks.h"

#include "../test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> messages;
char model_token;

void capture(const char* text)
{
    messages.push_back(text);
}

class DefaultLines : public ::testing::TestWithParam<const char*> {
protected:
    fs::path home;
    void SetUp() override
    {
        home = fs::path(temp_path(test_file_name("")));
        fs::create_directories(home);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        core_hooks c = {};
        c.show_message = capture;
        set_core_hooks(&c);
        // The gate statues need no files here.
        terrain_hooks h = {};
        h.show_message = capture;
        h.load_model = [](const char*) { return reinterpret_cast<model*>(&model_token); };
        h.load_shape = [](const char*) { return static_cast<sphere_set*>(checked_malloc(8)); };
        h.free_shape = [](sphere_set* s) { checked_free(s); };
        h.read_texture = [](const char*) { return 1; };
        terrain_set_hooks(&h);
        messages.clear();
        snprintf(track.folder, sizeof track.folder, "%s", GetParam());
        track_objects_create();
        read_timing_gates(("@" + std::string(GetParam()) + "/timing_gates").c_str());
        ASSERT_GT(line_table_sections(), 0);
    }
    void TearDown() override
    {
        track_objects_free();
        track.folder[0] = 0;
        current_lines_skill = -1;
        terrain_set_hooks(nullptr);
        core_reset_hooks();
        file_index_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("TQ_HOME");
        fs::remove_all(home);
    }
    // Seconds of a normal lap on each section's first line.
    static double lap_seconds()
    {
        double tics = 0;
        for (int s = track.first_lap_sections; s < line_table_sections(); ++s)
            tics += section_lines(s)[0].section_tics;
        return tics / 128.0;
    }
};

TEST_P(DefaultLines, EverySkillReadsWithNoMessage)
{
    const int sections = line_table_sections();
    for (int skill = 0; skill < 3; ++skill) {
        int read = read_ai_lines(skill);
        EXPECT_TRUE(messages.empty()) << lines_file_names[skill] << ": " << messages.front();
        EXPECT_GE(read, 3 * sections) << lines_file_names[skill];
        for (int s = 0; s < sections; ++s) {
            const racing_line* lines = section_lines(s);
            ASSERT_GE(lines_in_use(lines), 3) << lines_file_names[skill] << " section " << s;
            for (int i = 0; i < lines_per_section; ++i) {
                const racing_line& l = lines[i];
                if (!l.point_count)
                    continue;
                EXPECT_GT(l.section_tics, 32 * (l.point_count - 2));
                EXPECT_LT(l.section_tics, 32 * (l.point_count + 2));
                EXPECT_GT(l.pair_tics, l.section_tics);
                EXPECT_EQ(l.runs_completed, 0); // nobody has run them yet
                for (int k = 0; k < l.point_count; ++k) {
                    EXPECT_LT(std::fabs(l.points[k].speed), 80.0f);
                    EXPECT_LT(std::fabs(l.points[k].lean), 1.0f);
                }
            }
        }
    }
}

TEST_P(DefaultLines, EachLineLeadsIntoTheNextSection)
{
    const int sections = line_table_sections();
    for (int skill = 0; skill < 3; ++skill) {
        read_ai_lines(skill);
        // Through the first lap onto the normal lap, and round the normal
        // lap back to its first section.
        for (int s = 0; s < sections; ++s) {
            int next = s + 1 < sections ? s + 1 : track.first_lap_sections;
            const racing_line* here = section_lines(s);
            const racing_line* there = section_lines(next);
            for (int a = 0; a < lines_per_section; ++a) {
                if (!here[a].point_count)
                    continue;
                bool follows = false;
                for (int b = 0; b < lines_per_section && !follows; ++b)
                    follows = line_may_follow(&here[a], &there[b]);
                EXPECT_TRUE(follows) << lines_file_names[skill] << " section " << s << " line " << a;
            }
        }
        // So the analysis finds a loop in every mode, though no line has
        // the runs to stand in a chain row yet.
        float scores[lines_per_section];
        line_window_scores(track.first_lap_sections, scores, cost_mode_explore);
        EXPECT_FLOAT_EQ(scores[0], 1.0f);
        std::vector<uint8_t> back((size_t)(track.normal_lap_sections - 1) * line_matrix_size);
        line_matrix d;
        autopilot_line_dp(back.data(), d, track.first_lap_sections, track.normal_lap_sections, cost_mode_safe);
        EXPECT_LT(d[0][0], no_chain_cost) << lines_file_names[skill];
    }
}

TEST_P(DefaultLines, LowerSkillsRideSlowerAndTheJumpsFly)
{
    double lap[3];
    for (int skill = 0; skill < 3; ++skill) {
        read_ai_lines(skill);
        lap[skill] = lap_seconds();
        int airborne = 0;
        for (int s = 0; s < line_table_sections(); ++s)
            for (int i = 0; i < lines_per_section; ++i)
                for (int k = 0; k < section_lines(s)[i].point_count; ++k)
                    airborne += section_lines(s)[i].points[k].speed < 0.0f;
        EXPECT_GT(airborne, 0) << lines_file_names[skill];
    }
    EXPECT_GT(lap[0], lap[1]);
    EXPECT_GT(lap[1], lap[2]);
    // Ridgeback's 3770 ft lap at under 65 mph; the stadium's 2000 ft of
    // tight turns and jumps at under 50 mph.
    EXPECT_GT(lap[2], std::string(GetParam()) == "tracks/ridgeback" ? 40.0 : 27.0);
}

INSTANTIATE_TEST_SUITE_P(Tracks, DefaultLines, ::testing::Values("tracks/ridgeback", "tracks/foundry"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(7); // after "tracks/"
                         });

} // namespace

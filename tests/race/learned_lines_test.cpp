// Lines learned from a ride round the circle track go to the lines file
// and come back: a player's two laps teach every section, the file holds
// them as they were, a computer rider's runs on them give them the record
// the analysis needs, and the analysis then chains them round the lap.
#include "../riders/circle_track.h"

#include "race/racing_line_files.h"

#include "riders/line_analysis.h"
#include "riders/line_learning.h"

#include "core/file_index.h"
#include "core/hooks.h"
#include "core/settings.h"

#include "../test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

class LearnedLines : public ::testing::Test {
protected:
    fs::path root;
    circle_track circle;
    void SetUp() override
    {
        root = fs::path(temp_path(test_file_name("")));
        fs::remove_all(root);
        fs::create_directories(root / "xdg");
        fs::create_directories(root / "data");
        setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
        setenv("TQ_HOME", (root / "data").c_str(), 1);
        file_index_reset();
        snprintf(track.folder, sizeof track.folder, "tracks/round");
        settings.learning_enabled = 1;
        current_tic = 0;
        gate_drop_tic = 0;
        race_laps = 100;
        race_state_hooks h = {};
        h.refresh_running_order = sort_running_order;
        race_state_set_hooks(&h);
    }
    void TearDown() override
    {
        race_state_set_hooks(nullptr);
        settings.learning_enabled = 0;
        current_lines_skill = -1;
        track.folder[0] = 0;
        current_tic = gate_drop_tic = race_laps = running_count = 0;
        file_index_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("TQ_HOME");
        fs::remove_all(root);
    }
    // Every slot's points, section by section.
    static std::vector<std::vector<line_point>> snapshot()
    {
        std::vector<std::vector<line_point>> lines;
        for (int s = 0; s < line_table_sections(); ++s)
            for (int i = 0; i < lines_per_section; ++i) {
                const racing_line& l = section_lines(s)[i];
                lines.emplace_back(l.points, l.points + l.point_count);
            }
        return lines;
    }
};

TEST_F(LearnedLines, ARideLearnsThemAndTheFileKeepsThem)
{
    moved_rider player{0};
    for (; current_tic < 2 * lap_tics + lap_tics / 8 + 10; ++current_tic) {
        player.ride_at(current_tic);
        autopilot_learn(player.r);
    }
    for (int s = 0; s < 16; ++s)
        ASSERT_EQ(lines_in_use(section_lines(s)), 1) << s;
    std::vector<std::vector<line_point>> learned = snapshot();

    write_ai_lines("lines_amateur");
    free_ai_lines();
    EXPECT_EQ(lines_in_use(section_lines(3)), 0);
    track.line_id_counter = 0;
    EXPECT_EQ(read_ai_lines(1), 16);
    std::vector<std::vector<line_point>> read = snapshot();
    ASSERT_EQ(read.size(), learned.size());
    for (size_t i = 0; i < read.size(); ++i) {
        ASSERT_EQ(read[i].size(), learned[i].size()) << i;
        for (size_t k = 0; k < read[i].size(); ++k) {
            // Six decimals in the file.
            EXPECT_NEAR(read[i][k].x, learned[i][k].x, 1e-4f);
            EXPECT_NEAR(read[i][k].z, learned[i][k].z, 1e-4f);
            EXPECT_NEAR(read[i][k].speed, learned[i][k].speed, 1e-5f);
        }
    }
    // Read back, each still leads into the next, round the lap and on from
    // the first lap into the normal one.
    for (int s = 0; s < 16; ++s) {
        int next = s + 1 < 16 ? s + 1 : 8;
        EXPECT_TRUE(line_may_follow(&section_lines(s)[0], &section_lines(next)[0])) << s;
    }
}

TEST_F(LearnedLines, RunsOnThemLetTheAnalysisChainThem)
{
    {
        moved_rider player{0};
        for (; current_tic < 2 * lap_tics + lap_tics / 8 + 10; ++current_tic) {
            player.ride_at(current_tic);
            autopilot_learn(player.r);
        }
    }
    write_ai_lines("lines_expert");
    read_ai_lines(2);

    // A computer rider takes the one line of every section, lap after lap,
    // along a path round the circle.
    moved_rider robot{1};
    rider* r = robot.r;
    r->personality_index = 3;
    for (int k = 0; k <= 36 * 8; ++k) { // eight laps of path for seven of riding
        double a = two_pi * k / 36.0;
        line_point p = {(float)(circle_centre + circle_radius * std::cos(a)), 2.0f,
                        (float)(circle_centre + circle_radius * std::sin(a)), 45.0f, 0.0f};
        dyn_array_append(&r->autopilot_path, &p);
    }
    const int from = current_tic;
    for (; r->gates_passed < 9 + 6 * 8 + 1; ++current_tic) {
        int tic = current_tic - from;
        robot.ride_at(tic);
        double a = two_pi * (double)(tic % lap_tics) / lap_tics;
        dMatrix3 m;
        dRFromZAxis(m, std::sin(a), 0, -std::cos(a));
        dBodySetRotation(r->bodies[body_frame], m);
        int index = (int)((int64_t)tic * 36 / lap_tics) + 2;
        r->path_index = index < r->autopilot_path.count ? index : r->autopilot_path.count;
        for (int ahead = 0; ahead < 2; ++ahead) {
            int s = timing_section_index(r->gates_passed) + ahead;
            r->picked_line_ids[s % 4] = section_lines(table_section(s))[0].line_id;
        }
        autopilot_learn(r);
    }
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(section_lines(s)[0].runs_completed, 1) << s;
    for (int s = 8; s < 16; ++s) {
        const racing_line& l = section_lines(s)[0];
        EXPECT_GE(l.runs_completed, 6) << s;
        EXPECT_EQ(l.runs_failed, 0) << s;
        EXPECT_NEAR(l.sum_section_tics / l.runs_completed, lap_tics / 8, 2) << s;
        EXPECT_NEAR(l.best_pair_tics, lap_tics / 4, 2) << s;
    }

    // The record survives the file, and the analysis chains the tested
    // normal lap; the first lap's lines, run once, stay out of the rows.
    write_ai_lines("lines_expert");
    track.line_id_counter = 0;
    read_ai_lines(2);
    EXPECT_GE(section_lines(12)[0].runs_completed, 6);
    autopilot_analyze_lines();
    for (int mode = 0; mode < 3; ++mode) {
        const int* row = circle.chain_row(mode);
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ(row[s], 0) << mode << " " << s;
        for (int s = 8; s < 16; ++s)
            EXPECT_EQ(row[s], section_lines(s)[0].line_id) << mode << " " << s;
    }
}

} // namespace

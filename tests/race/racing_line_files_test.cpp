// The racing-line files: the written format, reading it back into closed-up
// slots, statistics brought into range, broken entries and refused counts,
// writing only while learning and by replacing the file, and thinning
// crowded sections.
#include "../riders/line_table_fixture.h"

#include "race/racing_line_files.h"

#include "riders/racing_lines.h"

#include "core/file_index.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/limits.h"
#include "core/settings.h"

#include "../test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> messages;

void capture(const char* text)
{
    messages.push_back(text);
}

// A fresh home folder and data folder per test, the track "tracks/test"
// with a 3 + 3 line table, learning on.
class LineFiles : public ::testing::Test {
protected:
    fs::path root;
    line_table table{3, 3};
    void SetUp() override
    {
        root = fs::path(temp_path(test_file_name("")));
        fs::remove_all(root);
        fs::create_directories(root / "xdg");
        fs::create_directories(root / "data" / "tracks" / "test");
        setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
        setenv("TQ_HOME", (root / "data").c_str(), 1);
        file_index_reset();
        core_hooks h = {};
        h.show_message = capture;
        set_core_hooks(&h);
        messages.clear();
        snprintf(track.folder, sizeof track.folder, "tracks/test");
        settings.learning_enabled = 1;
        current_lines_skill = -1;
    }
    void TearDown() override
    {
        settings.learning_enabled = 0;
        current_lines_skill = -1;
        track.folder[0] = 0;
        core_reset_hooks();
        file_index_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("TQ_HOME");
        fs::remove_all(root);
    }
    fs::path home_file(const char* leaf) const { return root / "xdg" / "Tarnhill" / "tracks" / "test" / leaf; }
    void put_data_file(const char* leaf, const std::string& text) const
    {
        FILE* f = fopen((root / "data" / "tracks" / "test" / leaf).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    // A lines file of six sections, each with the given entries.
    static std::string file_of(const std::vector<std::string>& sections)
    {
        std::string text = "ct03 6\n";
        for (size_t s = 0; s < 6; ++s)
            text += s < sections.size() ? sections[s] : "0\n";
        return text;
    }
    static std::string entry(int points, const char* stats = "1000 2000 0 1000000 1000000 0 0 0")
    {
        std::string text = std::to_string(points) + " " + stats + "\n";
        for (int k = 0; k < points; ++k)
            text += "[" + std::to_string(10 * k) + " 1 2] 30 0.25\n";
        return text;
    }
};

TEST_F(LineFiles, WritesTheFormatAndReadsItBackClosedUp)
{
    line_point p[2] = {{1.5f, 2.25f, -3, 40, 0.125f}, {11.5f, 2.5f, -3, -41, -0.5f}};
    racing_line* a = table.put(1, 3, p, 2, 6, 2, 100);
    a->best_section_tics = 90;
    a->best_pair_tics = 190;
    table.put(1, 7, p, 1);
    table.put(5, 44, p, 2);
    write_ai_lines("lines_amateur");
    EXPECT_EQ(read_file(home_file("lines_amateur")), "ct03 6\n0\n2\n"
                                                     "2 1000 2000 6 90 190 600 1200 2\n"
                                                     "[1.500000 2.250000 -3.000000] 40.000000 0.125000\n"
                                                     "[11.500000 2.500000 -3.000000] -41.000000 -0.500000\n"
                                                     "1 1000 2000 0 1000000 1000000 0 0 0\n"
                                                     "[1.500000 2.250000 -3.000000] 40.000000 0.125000\n"
                                                     "0\n0\n0\n1\n"
                                                     "2 1000 2000 0 1000000 1000000 0 0 0\n"
                                                     "[1.500000 2.250000 -3.000000] 40.000000 0.125000\n"
                                                     "[11.500000 2.500000 -3.000000] -41.000000 -0.500000\n");
    track.line_id_counter = 0;
    EXPECT_EQ(read_ai_lines(1), 3);
    EXPECT_EQ(current_lines_skill, 1);
    // The section's lines fill its first slots, in file order.
    racing_line* l = table.slot(1, 0);
    EXPECT_EQ(l->point_count, 2);
    EXPECT_EQ(l->runs_completed, 6);
    EXPECT_EQ(l->sum_pair_tics, 1200);
    EXPECT_EQ(l->runs_failed, 2);
    EXPECT_EQ(l->points[1].speed, -41.0f);
    EXPECT_EQ(l->points[1].lean, -0.5f);
    EXPECT_EQ(l->line_id, 1);
    EXPECT_EQ(table.slot(1, 1)->point_count, 1);
    EXPECT_EQ(table.slot(1, 1)->line_id, 2);
    EXPECT_EQ(table.slot(1, 3)->point_count, 0);
    EXPECT_EQ(table.slot(1, 7)->point_count, 0);
    EXPECT_EQ(table.slot(5, 0)->line_id, 3);
    EXPECT_TRUE(messages.empty());
}

// Learned lines the home folder cannot take are reported and never land
// in the data folder.
TEST_F(LineFiles, LearnedLinesThatCannotBeWrittenAreReportedAndNeverWrittenElsewhere)
{
    table.lane(2, 0, 1);
    fs::create_directories(home_file("lines_expert"));
    write_ai_lines("lines_expert");
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string("Can't write tracks/test/lines_expert")), 1);
    EXPECT_FALSE(fs::exists(root / "data" / "tracks" / "test" / "lines_expert"));
}

TEST_F(LineFiles, WrittenOnlyWhileLearningAndByReplacingTheFile)
{
    table.lane(2, 0, 1);
    settings.learning_enabled = 0;
    write_ai_lines("lines_expert");
    EXPECT_FALSE(fs::exists(home_file("lines_expert")));

    fs::create_directories(home_file("lines_expert").parent_path());
    {
        FILE* f = fopen(home_file("lines_expert").c_str(), "wb");
        fputs("the old lines\n", f);
        fclose(f);
    }
    write_ai_lines("lines_expert");
    EXPECT_EQ(read_file(home_file("lines_expert")), "the old lines\n");

    // A new file is written beside the old one and renamed over it, so
    // the old lines stay whole until the new ones are: the name comes to
    // hold another file rather than the old one rewritten.
    struct stat before, after;
    ASSERT_EQ(stat(home_file("lines_expert").c_str(), &before), 0);
    settings.learning_enabled = 1;
    write_ai_lines("lines_expert");
    ASSERT_EQ(stat(home_file("lines_expert").c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(read_file(home_file("lines_expert")).rfind("ct03 6\n", 0), 0u);
    for (const auto& e : fs::directory_iterator(home_file("lines_expert").parent_path()))
        EXPECT_EQ(e.path().filename(), "lines_expert"); // no temporary left

    // The current skill's file, and nothing while no lines are loaded.
    current_lines_skill = -1;
    write_current_ai_lines();
    EXPECT_FALSE(fs::exists(home_file("lines_novice")));
    current_lines_skill = 0;
    write_current_ai_lines();
    EXPECT_TRUE(fs::exists(home_file("lines_novice")));
}

TEST_F(LineFiles, AFileThatCannotBeCreatedIsSkipped)
{
    table.lane(2, 0, 1);
    // A plain file where the track folder should be.
    fs::create_directories(root / "xdg" / "Tarnhill" / "tracks");
    FILE* f = fopen((root / "xdg" / "Tarnhill" / "tracks" / "test").c_str(), "wb");
    fclose(f);
    write_ai_lines("lines_expert");
    // Skipped with a word to the player, and never written elsewhere.
    EXPECT_EQ(messages, std::vector<std::string>{"Can't write tracks/test/lines_expert"});
    EXPECT_FALSE(fs::exists(root / "data" / "tracks" / "test" / "lines_expert"));
}

TEST_F(LineFiles, AMismatchedOrMissingFileLoadsNothing)
{
    table.lane(2, 0, 1);
    EXPECT_EQ(read_ai_lines(2), 0); // no file: the store is still emptied
    EXPECT_EQ(current_lines_skill, 2);
    EXPECT_EQ(table.slot(2, 0)->point_count, 0);
    std::string file = file_of({"1\n" + entry(3)});
    put_data_file("lines_novice", "ct03 7" + file.substr(6));
    EXPECT_EQ(read_ai_lines(0), 0);
    put_data_file("lines_novice", "ct02 6" + file.substr(6));
    EXPECT_EQ(read_ai_lines(0), 0);
    put_data_file("lines_novice", file);
    EXPECT_EQ(read_ai_lines(0), 1);
    EXPECT_EQ(table.slot(0, 0)->point_count, 3);
    EXPECT_EQ(read_ai_lines(5), 0);
    EXPECT_EQ(table.slot(0, 0)->point_count, 3); // a skill outside 0..2 touches nothing
    // The missing file says nothing; each of the two that do not fit the
    // track says so once.
    ASSERT_EQ(messages.size(), 2u);
    for (const std::string& m : messages)
        EXPECT_EQ(m, "tracks/test/lines_novice: 1 bad entries dropped\n");
}

TEST_F(LineFiles, ASectionKeepsItsFirstFortyFiveLines)
{
    std::string fifty = "50\n";
    for (int i = 0; i < 50; ++i)
        fifty += entry(2 + i % 3);
    put_data_file("lines_expert", file_of({fifty, "1\n" + entry(4)}));
    EXPECT_EQ(read_ai_lines(2), 46);
    EXPECT_EQ(lines_in_use(section_lines(0)), 45);
    EXPECT_EQ(table.slot(0, 44)->point_count, 2 + 44 % 3);
    EXPECT_EQ(table.slot(1, 0)->point_count, 4);
    EXPECT_EQ(track.line_id_counter, 46);
}

TEST_F(LineFiles, ABrokenEntryLosesItsPointsAndTheSectionGoesOn)
{
    // The second entry promises 3 points and gives 2; the third reads.
    std::string broken = entry(3).substr(0, entry(3).rfind('['));
    put_data_file("lines_expert", file_of({"3\n" + entry(2) + broken + entry(4), "1\n" + entry(3)}));
    EXPECT_EQ(read_ai_lines(2), 3);
    EXPECT_EQ(table.slot(0, 0)->point_count, 2);
    EXPECT_EQ(table.slot(0, 1)->point_count, 0);
    EXPECT_EQ(table.slot(0, 1)->points, nullptr);
    EXPECT_EQ(table.slot(0, 1)->line_id, 0);
    EXPECT_EQ(table.slot(0, 2)->point_count, 4);
    EXPECT_EQ(table.slot(1, 0)->point_count, 3);
}

TEST_F(LineFiles, CountsOutOfRangeAreRefusedWithAMessage)
{
    // A negative count, one past the limit (its points are skipped), and
    // one past the int range (read as the negative number it wraps to):
    // each refused, the reading goes on.
    std::string too_many = std::to_string(kMaxLinePoints + 1) + " 1 2 3 4 5 6 7 8\n[0 0 0] 1 1\n[1 1 1] 1 1\n";
    put_data_file("lines_expert",
                  file_of({"4\n-5 1 2 3 4 5 6 7 8\n" + too_many + "3000000000 1 2 3 4 5 6 7 8\n" + entry(3),
                           "1\n" + entry(2)}));
    EXPECT_EQ(read_ai_lines(2), 2);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Racing line of -5 points refused (at most 16384)\n");
    EXPECT_EQ(messages[1], "Racing line of 16385 points refused (at most 16384)\n");
    EXPECT_EQ(messages[2], "Racing line of -1294967296 points refused (at most 16384)\n");
    EXPECT_EQ(table.slot(0, 0)->point_count, 0);
    EXPECT_EQ(table.slot(0, 1)->point_count, 0);
    EXPECT_EQ(table.slot(0, 3)->point_count, 3);
    EXPECT_EQ(table.slot(1, 0)->point_count, 2);

    messages.clear();
    put_data_file("lines_expert", file_of({"2000000000\n" + entry(3)}));
    EXPECT_EQ(read_ai_lines(2), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Racing lines: section 0 lists 2000000000 lines, refused\n");
}

// A file spoiled in ways that have no message of their own says once, with
// its name, that entries were dropped; a sound file says nothing.
TEST_F(LineFiles, ASpoiledFileSaysSoOnceWithItsName)
{
    struct row {
        const char* name;
        std::string text;
        bool spoiled;
    } rows[] = {
        {"sound", file_of({"1\n" + entry(3), "1\n" + entry(2)}), false},
        {"the section count of another track", "ct03 5\n1\n" + entry(3), true},
        {"an entry cut short in its points", file_of({"1\n" + entry(3).substr(0, entry(3).size() - 12)}), true},
        {"a section with fewer entries than it lists", "ct03 6\n3\n" + entry(3), true},
        {"a header cut short", file_of({"2\n5 1 2 3\n" + entry(2)}), true},
        {"more entries than a section holds",
         file_of({"46\n" + [] {
                      std::string t;
                      for (int k = 0; k < 46; ++k)
                          t += entry(2);
                      return t;
                  }()}),
         true},
    };
    for (const row& r : rows) {
        messages.clear();
        put_data_file("lines_novice", r.text);
        read_ai_lines(0);
        int naming = 0;
        for (const std::string& m : messages)
            naming += m.find("tracks/test/lines_novice") != std::string::npos;
        EXPECT_EQ(naming, r.spoiled ? 1 : 0) << r.name;
        if (r.spoiled) {
            EXPECT_EQ(messages.size(), 1u) << r.name;
        }
    }
}

TEST_F(LineFiles, PointsOutOfReachDropTheLine)
{
    std::string bad = "2 1 2 3 4 5 6 7 8\n[0 0 0] 1 1\n[2e6 0 0] 1 1\n";
    std::string far = "2 1 2 3 4 5 6 7 8\n[0 0 0] 1 1\n[0 0 0] 1e30 1\n";
    put_data_file("lines_expert", file_of({"3\n" + bad + far + entry(2)}));
    EXPECT_EQ(read_ai_lines(2), 1);
    EXPECT_EQ(table.slot(0, 0)->point_count, 0);
    EXPECT_EQ(table.slot(0, 1)->point_count, 0);
    EXPECT_EQ(table.slot(0, 2)->point_count, 2);
    EXPECT_EQ(messages.size(), 2u);
}

struct range_case {
    const char* name;
    int completed, sum_section, sum_pair, failed;
    int want_completed, want_sum_section, want_sum_pair, want_failed;
};

class StatisticsIntoRange : public LineFiles, public ::testing::WithParamInterface<range_case> {};

TEST_P(StatisticsIntoRange, HalvedKeepingTheAverages)
{
    const range_case& c = GetParam();
    std::string text = "3 1000 2000 " + std::to_string(c.completed) + " 10 20 " + std::to_string(c.sum_section) +
                       " " + std::to_string(c.sum_pair) + " " + std::to_string(c.failed) +
                       "\n[0 0 0] 1 0 [1 0 0] 1 0 [2 0 0] 1 0\n";
    file_stream* s = file_open_bytes(text.data(), text.size(), 0);
    racing_line* l = table.slot(0, 0);
    read_racing_line(s, l);
    file_close(s);
    EXPECT_EQ(l->point_count, 3);
    EXPECT_EQ(l->runs_completed, c.want_completed);
    EXPECT_EQ(l->sum_section_tics, c.want_sum_section);
    EXPECT_EQ(l->sum_pair_tics, c.want_sum_pair);
    EXPECT_EQ(l->runs_failed, c.want_failed);
}

const range_case range_cases[] = {
    {"in_range", 10, 1000, 2000, 3, 10, 1000, 2000, 3},
    {"two_halvings", 200000, 4000000, 3000000, 80000, 50000, 1000000, 750000, 20000},
    // One run with a huge sum: the runs stay, failures halve 17 times,
    // the sum is clamped.
    {"one_run_huge_sum", 1, 5, 200000000, 1 << 20, 1, 5, 100000000, 8},
    {"failures_halve_the_runs_too", 7, 70, 140, 65536, 3, 30, 60, 32768},
};

INSTANTIATE_TEST_SUITE_P(Cases, StatisticsIntoRange, ::testing::ValuesIn(range_cases),
                         [](const ::testing::TestParamInfo<range_case>& info) { return std::string(info.param.name); });

TEST_F(LineFiles, ReadingWithoutASlotDropsTheEntry)
{
    std::string text = entry(3) + entry(1);
    file_stream* s = file_open_bytes(text.data(), text.size(), 0);
    EXPECT_EQ(read_racing_line(s, nullptr), 5);
    racing_line* l = table.slot(0, 0);
    read_racing_line(s, l);
    file_close(s);
    EXPECT_EQ(l->point_count, 1);
    EXPECT_EQ(l->line_id, 1);
}

// Lines for the thinning: parallel lanes 1 ft apart along x (no crossing),
// each a little slower than the one before, and a diagonal across them all.
class Thinning : public LineFiles {
protected:
    void lanes(int section, int n)
    {
        for (int i = 0; i < n; ++i) {
            line_point p[3] = {{0, 0, (float)i, 30, 0}, {50, 0, (float)i, 30, 0}, {100, 0, (float)i, 30, 0}};
            table.put(section, i, p, 3)->pair_tics = 1000 + i;
        }
    }
    racing_line* diagonal(int section, int slot)
    {
        line_point p[2] = {{20, 0, -5, 30, 0}, {80, 0, 60, 30, 0}};
        racing_line* l = table.put(section, slot, p, 2);
        l->pair_tics = 500;
        return l;
    }
};

TEST_F(Thinning, AFullSectionKeepsFortyThree)
{
    lanes(0, 44);
    diagonal(0, 44);
    prune_ai_lines();
    EXPECT_EQ(lines_in_use(section_lines(0)), 43);
    EXPECT_EQ(table.slot(0, 44)->point_count, 0); // crossed every lane
    EXPECT_EQ(table.slot(0, 43)->point_count, 0); // the slowest lane
    EXPECT_EQ(table.slot(0, 43)->line_id, 0);
    EXPECT_EQ(table.slot(0, 43)->pair_tics, 1000000);
}

TEST_F(Thinning, FortyFourLinesLoseTwoOrOne)
{
    lanes(0, 43);
    diagonal(0, 43);
    lanes(1, 44); // no crossings: only the slowest goes, and it counts as two
    lanes(2, 43);
    prune_ai_lines();
    EXPECT_EQ(lines_in_use(section_lines(0)), 42);
    EXPECT_EQ(lines_in_use(section_lines(1)), 43);
    EXPECT_EQ(table.slot(1, 43)->point_count, 0);
    EXPECT_EQ(lines_in_use(section_lines(2)), 43);
}

TEST_F(Thinning, NormalLapSectionsAreLeftFull)
{
    lanes(4, 44);
    diagonal(4, 44);
    prune_ai_lines();
    EXPECT_EQ(lines_in_use(section_lines(4)), 45);
}

TEST_F(Thinning, FreeingEmptiesEverySlot)
{
    lanes(0, 10);
    lanes(5, 45);
    free_ai_lines();
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(lines_in_use(section_lines(s)), 0);
    EXPECT_EQ(table.slot(5, 3)->points, nullptr);
    EXPECT_EQ(table.slot(5, 3)->section_tics, 1000000);
}

} // namespace

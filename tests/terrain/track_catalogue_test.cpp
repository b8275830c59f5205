// The track catalogue over search directories and archives made per test.
#include "terrain/loading_status.h"
#include "terrain/track_catalogue.h"

#include "core/files.h"
#include "core/settings.h"
#include "platform/log.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds a private data folder for each test, scans it with scan_tracks and compares the global
// catalogue with the expected folder and name pairs. SetUp points the search and log settings at
// that folder through environment variables, and resets the file index so that nothing found by an
// earlier test is reused. Files therefore have to be written before the scan. The name comparison
// that sorts the catalogue is also tested alone, from a table.
class TrackCatalogue : public ::testing::Test {
protected:
    fs::path root, data;

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep test processes running side by side out of each
        // other's folders.
        root = fs::path(::testing::TempDir()) / (std::string("tq_catalogue_") + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(root);
        data = root / "data";
        fs::create_directories(data);
        setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
        setenv("TQ_HOME", data.c_str(), 1);
        log_reset();
        setenv("VEMB_LOGFILE", (root / "log.txt").c_str(), 1);
        file_index_reset();
        loading_status_forget();
    }
    // The catalogue, index, log and settings are global and outlive the fixture, so each is put
    // back before the folder goes.
    void TearDown() override
    {
        free_track_catalogue();
        file_index_reset();
        log_reset();
        unsetenv("VEMB_LOGFILE");
        unsetenv("TQ_HOME");
        unsetenv("XDG_DATA_HOME");
        settings.debug_level = 0;
        fs::remove_all(root);
    }

    // The close is checked too, because buffered bytes may fail to reach the file only then.
    void write(const std::string& name, const std::string& bytes)
    {
        fs::path path = data / name;
        fs::create_directories(path.parent_path());
        file_stream* s = file_open(path.c_str(), "wb");
        ASSERT_NE(s, nullptr) << name;
        ASSERT_EQ(file_write(s, bytes.data(), bytes.size()), bytes.size());
        ASSERT_EQ(file_close(s), 0);
    }

    // folders and long_names run in parallel: index i in both is the same track. The pairs keep
    // the catalogue's order, so comparing them tests the sorting as well.
    std::vector<std::pair<std::string, std::string>> entries() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 0; i < track_catalogue.count; ++i)
            out.emplace_back(track_catalogue.folders[i], track_catalogue.long_names[i]);
        return out;
    }

    std::string log_text() const { return read_file(root / "log.txt"); }
};

using entry_list = std::vector<std::pair<std::string, std::string>>;

TEST_F(TrackCatalogue, NoHeightFileAnywhereFindsNothing)
{
    write("hill/desc", "Hill\n");
    write("hill/terrain.hf.old", "x");
    write("terrain.hf", "x"); // not inside a folder
    EXPECT_EQ(scan_tracks(), 0);
    EXPECT_EQ(track_catalogue.count, 0);
    EXPECT_EQ(track_catalogue.folders, nullptr);
}

// An empty first line gives an empty name, and only a missing desc falls back to the folder. The
// expected list is in sorted order, which is why b with its empty name comes first.
TEST_F(TrackCatalogue, LongNamesComeFromTheFirstLineOfDesc)
{
    write("a/terrain.hf", "x");
    write("a/desc", "Hill Climb\nsecond line\n");
    write("b/terrain.hf", "x");
    write("b/desc", "\nNot this");
    write("c/terrain.hf", "x");
    write("c/desc", "Tab\there\r\nrest");
    write("d/terrain.hf", "x"); // no desc: the folder is shown
    write("e/terrain.hf", "x");
    // The length 9 is needed to get the bytes after the NUL into the file; without it the string
    // would end at "Nul".
    write("e/desc", std::string("Nul\0after", 9));
    ASSERT_EQ(scan_tracks(), 1);
    // Names shown to the player hold no control characters: the tab is shown
    // as a space.
    EXPECT_EQ(entries(), (entry_list{{"b", ""}, {"d", "d"}, {"a", "Hill Climb"}, {"e", "Nul"}, {"c", "Tab here"}}));
}

TEST_F(TrackCatalogue, ShownNamesHoldNoControlCharacters)
{
    // A folder name with a carriage return and no desc, and a desc whose
    // line holds an escape and a delete before its CR LF.
    write("cr\rfolder/terrain.hf", "x");
    write("esc/terrain.hf", "x");
    write("esc/desc", "Hill\x1b[31m Climb\x7f\r\nsecond");
    ASSERT_EQ(scan_tracks(), 1);
    // Only the shown name is changed; the folder keeps its carriage return, since it has to match
    // the real path. Escape and delete each become a space, while the CR before the line feed is
    // dropped with the line end.
    EXPECT_EQ(entries(), (entry_list{{"cr\rfolder", "cr folder"}, {"esc", "Hill [31m Climb "}}));
}

// Each height file makes an entry of its own; the scan does not merge equal folders.
TEST_F(TrackCatalogue, BothHeightFileFormsListTheFolderTwice)
{
    write("tracks/mx/terrain.hf", "x");
    write("tracks/mx/terrain.hf.gz", "x");
    write("tracks/mx/desc", "MX Park");
    ASSERT_EQ(scan_tracks(), 1);
    EXPECT_EQ(entries(), (entry_list{{"tracks/mx", "MX Park"}, {"tracks/mx", "MX Park"}}));
}

TEST_F(TrackCatalogue, SortedByLongNameIgnoringCase)
{
    write("t1/terrain.hf", "x");
    write("t1/desc", "beta");
    write("t2/terrain.hf", "x");
    write("t2/desc", "Alpha");
    write("t3/terrain.hf", "x");
    write("t3/desc", "alpha2");
    write("t4/terrain.hf", "x");
    write("t4/desc", "ALPHA");
    ASSERT_EQ(scan_tracks(), 1);
    // "Alpha" and "ALPHA" are equal and keep the index's order.
    EXPECT_EQ(entries(), (entry_list{{"t2", "Alpha"}, {"t4", "ALPHA"}, {"t3", "alpha2"}, {"t1", "beta"}}));
}

TEST_F(TrackCatalogue, TracksInsideArchivesAreFound)
{
    std::string member_hf = "x", member_desc = "Packed Track\n";
    // An archive begins with one "size name" line per member, then a line with "-", then the
    // contents in the same order with nothing between them. Here the sizes are 1 and 13, the
    // latter counting the line feed.
    std::string pka = std::to_string(member_hf.size()) + " packed/terrain.hf\n" + std::to_string(member_desc.size()) +
                      " packed/desc\n-\n" + member_hf + member_desc;
    write("tracks.pka", pka);
    ASSERT_EQ(scan_tracks(), 1);
    EXPECT_EQ(entries(), (entry_list{{"packed", "Packed Track"}}));
    EXPECT_EQ(find_track_folder("packed"), 0);
    // Folder lookup respects case, unlike the sorting by long name.
    EXPECT_EQ(find_track_folder("Packed"), -1);
    EXPECT_EQ(find_track_folder(nullptr), -1);
}

TEST_F(TrackCatalogue, TheBusyIndicatorAdvancesPerTrackAndDebugLogsEachEntry)
{
    write("one/terrain.hf", "x");
    write("two/terrain.hf", "x");
    write("two/desc", "Second");
    // Fetches the file list first, so that any progress it counts falls before the counter is read
    // and the difference covers the two tracks alone.
    get_file_list();
    uint32_t before = busy_state.counter;
    settings.debug_level = 1;
    ASSERT_EQ(scan_tracks(), 1);
    EXPECT_EQ(busy_state.counter - before, 2u);
    std::string log = log_text();
    EXPECT_NE(log.find("one -> one\n"), std::string::npos) << log;
    EXPECT_NE(log.find("two -> Second\n"), std::string::npos) << log;
}

// A second scan must not append to the first, and TearDown frees once more after the call here, so
// freeing an empty catalogue has to work.
TEST_F(TrackCatalogue, ScanningAgainReplacesTheCatalogue)
{
    write("one/terrain.hf", "x");
    ASSERT_EQ(scan_tracks(), 1);
    ASSERT_EQ(scan_tracks(), 1);
    EXPECT_EQ(entries(), (entry_list{{"one", "one"}}));
    free_track_catalogue();
    EXPECT_EQ(track_catalogue.count, 0);
}

struct compare_case {
    const char* a;
    const char* b;
    int sign;
};

class TrackNameOrder : public ::testing::TestWithParam<compare_case> {};

TEST_P(TrackNameOrder, SignOfTheComparison)
{
    int result = track_name_compare(GetParam().a, GetParam().b);
    // Only the sign is part of the contract, so the result is reduced to -1, 0 or 1.
    int sign = result < 0 ? -1 : result > 0 ? 1 : 0;
    EXPECT_EQ(sign, GetParam().sign) << GetParam().a << " vs " << GetParam().b;
}

// "Zed" after "_under" pins folding to lower case: z is 122 and _ is 95, but an upper-case Z is 90
// and would sort first. As a signed byte \xe9 is -23, below the terminating 0, so the end of a
// string has to be handled before bytes are compared, or "abc" would sort after "abc\xe9".
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackNameOrder,
    ::testing::Values(compare_case{"Alpha", "alpha", 0}, compare_case{"Alpha", "alpha2", -1},
                      compare_case{"beta", "Alpha", 1}, compare_case{"", "a", -1}, compare_case{"a", "", 1},
                      compare_case{"", "", 0},
                      // A prefix is smaller even when the longer name goes on with a byte above 127.
                      compare_case{"abc", "abc\xe9", -1}, compare_case{"abc\xe9", "abc", 1},
                      // Bytes above 127 count as negative, so they sort before letters.
                      compare_case{"\xe9t\xe9", "ete", -1}, compare_case{"Zed", "_under", 1},
                      compare_case{"_under", "zed", -1}),
    [](const auto& info) { return case_name("%s_vs_%s", info.param.a, info.param.b); });

} // namespace

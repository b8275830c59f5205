// Search directories, path helpers, backups, the home-folder opener and the
// process tuning.
#include "files_fixture.h"

#include "core/alloc.h"

#include <cstdio>
#include <cstring>

namespace files_test {
namespace {

// Takes ownership of the text: it is copied before checked_free releases it, so the result
// outlives the buffer. Null becomes "<null>" because a std::string can't be built from a null
// pointer, and a failed comparison then prints something readable.
std::string owned(char* text)
{
    std::string copy = text ? text : "<null>";
    checked_free(text);
    return copy;
}

using SearchDirsTest = FilesTest;

TEST_F(SearchDirsTest, HomeFolderFirstThenTqHomeAndTheHomeIsNotCreatedByTheLookUp)
{
    EXPECT_EQ(std::string(get_search_dir(0)), xdg.native() + "/Tarnhill/");
    EXPECT_EQ(std::string(get_search_dir(1)), data.native() + "/");
    EXPECT_EQ(get_search_dir(2), nullptr);
    EXPECT_EQ(get_search_dir(-1), nullptr);
    EXPECT_FALSE(fs::exists(xdg));
    // Reading leaves it uncreated too; the first write makes it.
    EXPECT_EQ(file_open("@config", "rb"), nullptr);
    EXPECT_FALSE(fs::exists(xdg));
    file_stream* stream = file_open("@config", "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(file_close(stream), 0);
    EXPECT_TRUE(fs::is_regular_file(home / "config"));
}

TEST_F(SearchDirsTest, TqHomeBackslashesAndRepeatedSlashesAreMended)
{
    // The value is D:\data\\x once the C++ escapes are read. Each backslash turns into "/", the
    // doubled one shrinks to a single "/", and a final "/" is added.
    setenv("TQ_HOME", "D:\\data\\\\x", 1);
    EXPECT_EQ(std::string(get_search_dir(1)), "D:/data/x/");
}

TEST_F(SearchDirsTest, WithoutXdgDataHomeTheHomeIsUnderDotLocalShare)
{
    // Null stands for an unset variable. A relative XDG_DATA_HOME must give the same folder as an
    // unset one.
    for (const char* xdg_value : {(const char*)nullptr, "relative/ignored"}) {
        // The reset precedes each change of the environment, so the second pass works out its
        // directories afresh instead of meeting those of the first.
        file_index_reset();
        if (xdg_value)
            setenv("XDG_DATA_HOME", xdg_value, 1);
        else
            unsetenv("XDG_DATA_HOME");
        // Copied into a string because the setenv below may invalidate the pointer that getenv
        // returned.
        std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
        setenv("HOME", (root / "user").c_str(), 1);
        EXPECT_EQ(std::string(get_search_dir(0)), (root / "user").native() + "/.local/share/Tarnhill/");
        EXPECT_FALSE(fs::exists(root / "user/.local/share/Tarnhill"));
        setenv("HOME", saved_home.c_str(), 1);
    }
}

TEST_F(SearchDirsTest, WithoutTqHomeTheDataFolderNextToTheProgramIsSearched)
{
    // An empty TQ_HOME must count as unset, not as a folder with an empty name.
    for (const char* value : {(const char*)nullptr, ""}) {
        file_index_reset();
        if (value)
            setenv("TQ_HOME", value, 1);
        else
            unsetenv("TQ_HOME");
        std::string exe_dir = owned(get_exe_dir());
        // On Linux /proc/self/exe links to the running program, which gives the expected folder
        // without asking the code under test.
        EXPECT_EQ(exe_dir, fs::canonical("/proc/self/exe").parent_path().native());
        EXPECT_EQ(std::string(get_search_dir(1)), exe_dir + "/data/");
    }
}

TEST_F(SearchDirsTest, PathConcat)
{
    struct row {
        const char* a;
        const char* b;
        const char* joined;
    };
    // Backslashes are turned and runs of slashes shrink across the seam too: "/x/" + "/Tarnhill/"
    // has one slash between the parts. The slash in "a/b/c/d" comes from "/d" itself; the join
    // adds none of its own, as "p" + "" staying "p" shows.
    const row rows[] = {
        {"a\\b//c", "/d", "a/b/c/d"},
        {"/x/", "/Tarnhill/", "/x/Tarnhill/"},
        {"", "/", "/"},
        {"p", "", "p"},
    };
    for (const row& r : rows)
        EXPECT_EQ(owned(path_concat(r.a, r.b)), r.joined) << r.a << " + " << r.b;
    // A null first part gives null, unlike the empty first part in the table, which is joined as
    // usual.
    EXPECT_EQ(path_concat(nullptr, "x"), nullptr);
}

TEST_F(SearchDirsTest, MakeParentDirsCreatesEveryFolderButTheLast)
{
    // What follows the last slash counts as a file name, so "c" is not made. The doubled and
    // tripled slashes must not be taken for folders with empty names.
    make_parent_dirs((root.native() + "//a///b/c").c_str());
    EXPECT_TRUE(fs::is_directory(root / "a"));
    EXPECT_TRUE(fs::is_directory(root / "a/b"));
    EXPECT_FALSE(fs::exists(root / "a/b/c"));
}

TEST_F(SearchDirsTest, AnEmptyPathMakesNoFolderAndOpensNothing)
{
    make_parent_dirs("");
    EXPECT_EQ(file_open("", "wb"), nullptr);
    EXPECT_EQ(file_open("", "rb"), nullptr);
}

TEST_F(SearchDirsTest, WritingANestedDataFileCreatesItsFoldersInTheHome)
{
    file_stream* stream = file_open("@setups/mine/a", "wb");
    ASSERT_NE(stream, nullptr);
    // Checked before anything is written: the open itself makes both folders.
    EXPECT_TRUE(fs::is_directory(home / "setups/mine"));
    file_puts(stream, "set-up");
    EXPECT_EQ(file_close(stream), 0);
    EXPECT_EQ(slurp((home / "setups/mine/a").native()), "set-up");
}

TEST_F(SearchDirsTest, WritesGoToTheNextDirectoryWhenTheHomeCannotTakeThem)
{
    get_search_dir(0);
    // A path can't lead through a regular file, so "locked/x" can't be made in the home, and the
    // open has to go on to directory 1, the data folder.
    write_file(home / "locked", "a file where a folder is needed");
    file_stream* stream = file_open("@locked/x", "wb");
    ASSERT_NE(stream, nullptr);
    file_puts(stream, "elsewhere");
    file_close(stream);
    EXPECT_EQ(slurp((data / "locked/x").native()), "elsewhere");
}

TEST_F(SearchDirsTest, TildeModeBacksUpIntoTheFirstFreeNumberThenTruncates)
{
    fs::path x = root / "x";
    write_file(x, "old contents");
    // Number 1 is taken, so the backup must go to "x.~2~" and leave this one as it is.
    write_file(root / "x.~1~", "an older backup");
    FILE* file = fopen_with_backup(x.c_str(), "~wb");
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_EQ(slurp((root / "x.~2~").native()), "old contents");
    EXPECT_EQ(slurp((root / "x.~1~").native()), "an older backup");
    // Nothing was written through the stream, so the size of 0 comes from the "wb" part of the
    // mode. The old contents therefore had to be saved before the file was opened for writing.
    EXPECT_EQ(fs::file_size(x), 0u);
}

TEST_F(SearchDirsTest, TildeModeOnAMissingFileJustOpensIt)
{
    FILE* file = fopen_with_backup((root / "new").c_str(), "~wb");
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_TRUE(fs::exists(root / "new"));
    EXPECT_FALSE(fs::exists(root / "new.~1~"));
}

TEST_F(SearchDirsTest, VariantRefusesJoinedNamesOf1023CharactersOrMore)
{
    std::string dir = root.native() + "/";
    write_file(dir + "short.gz", "z");
    FILE* file = fopen_variant((dir + "short").c_str(), "rb", ".gz");
    ASSERT_NE(file, nullptr);
    fclose(file);
    // The path is 1020 characters long (1023 less the 3 of ".gz"), so the joined name has exactly
    // 1023, the shortest length refused.
    std::string long_path = dir + std::string(1023 - dir.size() - 3, 'n');
    EXPECT_EQ(fopen_variant(long_path.c_str(), "rb", ".gz"), nullptr);
}

TEST_F(SearchDirsTest, CopyFileContentsCopiesEveryBlock)
{
    // Three times 65536 bytes and 17 more, so the copy must repeat its reads and also handle a
    // short last one.
    std::string bytes = noise(65536 * 3 + 17);
    write_file(root / "source", bytes);
    FILE* source = fopen_with_backup((root / "source").c_str(), "rb");
    FILE* target = fopen_with_backup((root / "target").c_str(), "wb");
    ASSERT_TRUE(source && target);
    EXPECT_EQ(copy_file_contents(target, source), 1);
    fclose(source);
    // Closing flushes what the stream still buffers; read back earlier, the file could lack its
    // tail.
    fclose(target);
    EXPECT_EQ(slurp((root / "target").native()), bytes);
}

TEST(WorkingSet, RangeFromTotalMemory)
{
    struct row {
        uint64_t total;
        int result;
        uint32_t min, max;
    };
    const uint64_t MiB = 1 << 20;
    // The rows fit this rule: the maximum is the total, capped at 2048 MiB, less 32 MiB, and the
    // minimum is that maximum capped at 1024 MiB. So 8192 MiB gives 1024 and 2016 MiB, and 512 MiB
    // gives 480 for both. Below 64 MiB there is no range. MiB must stay a compile-time constant,
    // or the braces would reject narrowing 32 * MiB to 32 bits.
    const row rows[] = {
        {8192 * MiB, 1, 1073741824u, 2113929216u},
        {512 * MiB, 1, 503316480u, 503316480u},
        {64 * MiB, 1, 32 * MiB, 32 * MiB},
        {64 * MiB - 1, 0, 0, 0},
        {0, 0, 0, 0},
    };
    for (const row& r : rows) {
        // Preset to 0, so a refused total passes whether the call leaves the outputs alone or
        // clears them.
        uint32_t min = 0, max = 0;
        EXPECT_EQ(working_set_range(r.total, &min, &max), r.result) << r.total;
        EXPECT_EQ(min, r.min) << r.total;
        EXPECT_EQ(max, r.max) << r.total;
    }
}

TEST_F(SearchDirsTest, TuneProcessMemoryLogsTheRangeAndThePriorityOutcome)
{
    tune_process_memory();
    std::string log = log_text();
    EXPECT_NE(log.find("Setting working set range to "), std::string::npos) << log;
    // Raising the priority usually needs a privilege the test user may lack, so both outcomes
    // pass; only a log without either line fails.
    bool priority = log.find("Priority successfully set to high\n") != std::string::npos
        || log.find("Priority set failed\n") != std::string::npos;
    EXPECT_TRUE(priority) << log;
}

class HomeFolderTest : public FilesTest {
protected:
    std::string saved_path, saved_display, saved_wayland;
    void SetUp() override
    {
        FilesTest::SetUp();
        saved_path = getenv("PATH") ? getenv("PATH") : "";
        saved_display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        saved_wayland = getenv("WAYLAND_DISPLAY") ? getenv("WAYLAND_DISPLAY") : "";
        // Both display variables are cleared, so each test starts without a desktop on whatever
        // machine it runs, and sets the one it needs.
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("DISPLAY");
    }
    void TearDown() override
    {
        setenv("PATH", saved_path.c_str(), 1);
        if (!saved_display.empty())
            setenv("DISPLAY", saved_display.c_str(), 1);
        if (!saved_wayland.empty())
            setenv("WAYLAND_DISPLAY", saved_wayland.c_str(), 1);
        unsetenv("OPENER_OUT");
        FilesTest::TearDown();
    }
    // A stand-in for xdg-open that writes its arguments, and whether its
    // standard input is at its end at once, to $OPENER_OUT.
    void install_fake_opener()
    {
        fs::path bin = root / "bin";
        // Writes the argument count and the first argument as "1|/path". "read" succeeds only if
        // standard input supplies a line, and then " stdin" is appended. The last echo gives the
        // caller some output to keep off its own stdout.
        write_file(bin / "xdg-open",
                   "#!/bin/sh\n"
                   "printf '%s|%s' \"$#\" \"$1\" > \"$OPENER_OUT\"\n"
                   "if read line; then echo ' stdin' >> \"$OPENER_OUT\"; fi\n"
                   "echo 'on stdout'\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        // PATH holds this one folder, so the script has to get by with /bin/sh by its full path
        // and commands built into the shell.
        setenv("PATH", bin.c_str(), 1);
        setenv("OPENER_OUT", (root / "opener.txt").c_str(), 1);
    }
};

TEST_F(HomeFolderTest, WithoutADesktopNothingIsStartedButTheFolderExists)
{
    install_fake_opener();
    EXPECT_EQ(open_home_folder(), 0);
    EXPECT_TRUE(fs::is_directory(home));
    EXPECT_FALSE(fs::exists(root / "opener.txt"));
    EXPECT_NE(log_text().find("No desktop to open "), std::string::npos);
}

TEST_F(HomeFolderTest, OpensTheHomeFolderWithXdgOpenWithoutAShell)
{
    install_fake_opener();
    setenv("DISPLAY", ":99", 1);
    // Capturing must start before the child does, since the child inherits whatever stdout is at
    // that moment.
    testing::internal::CaptureStdout();
    int pid = open_home_folder();
    // Waits for the child to end, so that opener.txt is complete and any stray output has arrived
    // before both are checked.
    reap_home_folder_openers(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_GT(pid, 0);
    // One argument, the folder without its final "/"; no terminal input.
    EXPECT_EQ(slurp((root / "opener.txt").native()), "1|" + home.native());
}

TEST_F(HomeFolderTest, AMissingOpenerIsLoggedNotFatal)
{
    fs::create_directories(root / "empty-bin");
    setenv("PATH", (root / "empty-bin").c_str(), 1);
    // WAYLAND_DISPLAY alone counts as a desktop, so the start is attempted and fails on the PATH
    // without an opener.
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_EQ(open_home_folder(), 0);
    EXPECT_NE(log_text().find("Can't start xdg-open"), std::string::npos);
}

} // namespace
} // namespace files_test

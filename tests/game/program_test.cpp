// The built tarnhill program, started as a player would start it: its exit
// statuses and messages, the log it writes in a fresh home folder, and an
// orderly end on the terminate signal. Runs on the display the test command
// provides (xvfb-run in scripts/test.sh) and skips without one.
#include "platform/clock.h"
#include "platform/process.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// The log's lines without their time stamps.
std::vector<std::string> log_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        size_t stamp_end = line.find("] ");
        if (!line.empty() && line[0] == '[' && stamp_end != std::string::npos)
            line = line.substr(stamp_end + 2);
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

class Program : public ::testing::Test {
protected:
    fs::path root, home, out_path, err_path;

    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display to open the game window on";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(::testing::TempDir()) / (std::string("tq_program_") + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(root);
        home = root / "xdg" / "Tarnhill";
        fs::create_directories(home);
        out_path = root / "stdout.bin";
        err_path = root / "stderr.txt";
        set_child_program_environment((root / "xdg").string());
    }
    void TearDown() override { fs::remove_all(root); }

    // A track in the home folder, so the catalogue is not empty.
    void add_track()
    {
        write_file(home / "hill" / "terrain.hf", "x");
        write_file(home / "hill" / "desc", "Hill\n");
    }

    bool start(std::vector<std::string> args, bool stdout_reader_gone = false)
    {
        args.insert(args.begin(), TQ_TARNHILL_PATH);
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        child_output output;
        output.stdout_path = out_path.c_str();
        output.stderr_path = err_path.c_str();
        output.stdout_reader_gone = stdout_reader_gone;
        return child_start(&child, argv.data(), output) == 1;
    }

    // Runs to its own end.
    int run(const std::vector<std::string>& args)
    {
        if (!start(args))
            return -2;
        return child_wait(&child, 60000);
    }

    std::string log_text() const { return read_file(home / "lastlog.txt"); }

    // Waits until the log shows the frame loop has been reached (the file
    // index is listed and the first frame drawn) and a little more.
    bool wait_for_title_screen()
    {
        int64_t deadline = clock_ms() + 30000;
        while (clock_ms() < deadline) {
            if (log_text().find("File index complete") != std::string::npos) {
                sleep_time(1, 0);
                return true;
            }
            sleep_time(0, 50000);
        }
        return false;
    }

    int terminate_and_wait()
    {
        child_terminate(&child);
        return child_wait(&child, 30000);
    }

    child_process child{};
};

struct failing_case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class ProgramFails : public Program, public ::testing::WithParamInterface<failing_case> {};

TEST_P(ProgramFails, WithItsMessageOnStandardErrorAndStatus1)
{
    add_track();
    EXPECT_EQ(run(GetParam().args), 1);
    EXPECT_EQ(read_file(err_path), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramFails,
    ::testing::Values(failing_case{"BadOption", {"--bogus"}, "bad option '--bogus'\n"},
                      failing_case{"TwoFiles", {"one.tqdemo", "two.tqdemo"}, "Too many files!\n"},
                      failing_case{"BadErode", {"--erode", "lots"}, "Bad arg for --erode\n"},
                      failing_case{"BadGlVersion", {"--glversion", "three"}, "bad arg for --glversion\n"},
                      failing_case{"UnknownDialect",
                                   {"--glversion=3.2 fancy"},
                                   "unknown OpenGL dialect for --glversion (must be 'compatibility', 'core' or "
                                   "'es')\n"}),
    [](const ::testing::TestParamInfo<failing_case>& info) { return std::string(info.param.name); });

TEST_F(Program, AnEmptySearchPathFindsNoTracks)
{
    fs::create_directories(root / "empty");
    setenv("TQ_HOME", (root / "empty").c_str(), 1);
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(read_file(err_path), "No tracks found\n");
}

TEST_F(Program, ANormalRunLogsItsStartShowsTheTitleAndShutsDownInOrderOnTerminate)
{
    add_track();
    // With the allocation checker on, every block still allocated at the end
    // would be listed on standard error.
    setenv("TQ_CHECK_ALLOC", "1", 1);
    ASSERT_TRUE(start({}));
    unsetenv("TQ_CHECK_ALLOC");
    ASSERT_TRUE(wait_for_title_screen()) << log_text();
    EXPECT_EQ(terminate_and_wait(), 0);
    EXPECT_EQ(read_file(err_path), "");

    std::vector<std::string> lines = log_lines(log_text());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Logfile \"" + (home / "lastlog.txt").string() + "\" opened");
    EXPECT_EQ(lines[1], "VEMB 0.31");
    EXPECT_EQ(lines[2], "Tarnhill version 2021-11-26-1614 snapshot");

    // The title picture, the fonts and the stock shapes of the default data
    // were found.
    std::string text = log_text();
    EXPECT_EQ(text.find("Fixed file mismatch"), std::string::npos) << text;
    EXPECT_EQ(text.find("Can't open font"), std::string::npos) << text;
    EXPECT_EQ(text.find("title.png"), std::string::npos) << text;

    const std::vector<std::string> shutdown = {
        "Freeing memory (1)", "Closing input devices", "Closing audio",        "Writing config files",
        "Freeing memory (2)", "Freeing memory (3)",    "Freeing file list",    "Freeing memory (4)",
        "Deleting textures",  "Deleting models",       "Window shutdown complete",
    };
    size_t at = 0;
    for (const std::string& step : shutdown) {
        while (at < lines.size() && lines[at] != step)
            ++at;
        EXPECT_LT(at, lines.size()) << "missing or out of order: " << step;
    }
}

// The default track named on the command line becomes a race: the computer
// rider stands at the gate, the gate drops, the rider leaves it, passes the
// gates and laps (under --warp a frame runs 100 tics, so laps come quickly);
// the terminate signal then ends the run in order, the track freed.
// With the leak check on (a sanitized build), a run still ends with its own
// status: other libraries' blocks are theirs, as in the tests.
TEST_F(Program, WithTheLeakCheckOnARunEndsWithItsOwnStatus)
{
    add_track();
    setenv("ASAN_OPTIONS", "detect_leaks=1:allocator_may_return_null=1", 1);
    bool started = start({"--nosound"});
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ASSERT_TRUE(started);
    ASSERT_TRUE(wait_for_title_screen()) << log_text();
    EXPECT_EQ(terminate_and_wait(), 0) << read_file(err_path);
}

// "--track" naming a folder that is not there, or one that does not load,
// races another track and says so.
TEST_F(Program, AStartTrackThatIsNotThereIsNamedAndAnotherRaced)
{
    add_track(); // "hill": a height file that does not load
    for (const char* named : {"tracks/nowhere", "hill"}) {
        ASSERT_TRUE(start({"--track", named, "--nosound", "--lock-fps", "30"}));
        std::string wanted = std::string("Track ") + named + " not found; racing ";
        int64_t deadline = clock_ms() + 60000;
        while (clock_ms() < deadline && log_text().find("Race on '") == std::string::npos)
            sleep_time(0, 100000);
        sleep_time(0, 500000);
        EXPECT_EQ(terminate_and_wait(), 0);
        std::string text = log_text();
        EXPECT_NE(text.find(wanted), std::string::npos) << text;
        EXPECT_NE(text.find("Race on '"), std::string::npos) << text;
    }
}

// A hand-edited "@config" with a window the display cannot show still
// starts, says so, and leaves a size that starts the next time.
TEST_F(Program, AWindowSizeTheDisplayCannotShowIsHeldToOneItCan)
{
    add_track();
    write_file(home / "config", "xres=99999999\nyres=-5\nvideo_mode=Windowed\n");
    ASSERT_TRUE(start({"--nosound"}));
    ASSERT_TRUE(wait_for_title_screen()) << log_text() << read_file(err_path);
    EXPECT_EQ(terminate_and_wait(), 0);
    std::string text = log_text();
    EXPECT_NE(text.find("Window size 99999999x-5 cannot be shown; using "), std::string::npos) << text;
    std::string config = "\n" + read_file(home / "config");
    EXPECT_EQ(config.find("\nxres=99999999\n"), std::string::npos) << config;
    EXPECT_EQ(config.find("\nyres=-5\n"), std::string::npos) << config;
    ASSERT_TRUE(start({"--nosound"}));
    ASSERT_TRUE(wait_for_title_screen()) << log_text();
    EXPECT_EQ(terminate_and_wait(), 0);
    EXPECT_EQ(log_text().find("cannot be shown"), std::string::npos);
}

TEST_F(Program, TheDefaultTrackRacesLapAfterLapUntilTerminated)
{
    ASSERT_TRUE(start({"--track", "tracks/ridgeback", "--warp", "--nosound"}));
    int64_t deadline = clock_ms() + 180000;
    while (clock_ms() < deadline && log_text().find("completed lap 2 ") == std::string::npos)
        sleep_time(0, 100000);
    EXPECT_EQ(terminate_and_wait(), 0);
    std::string text = log_text();
    size_t race = text.find("Race on 'Ridgeback Motocross Park': 1 computer riders, 0 human");
    size_t drop = text.find("Gate drop at tic ");
    size_t lap1 = text.find("Rider 0 (");
    size_t lap2 = text.find("completed lap 2 ");
    size_t freed = text.find("Finished deallocating track");
    ASSERT_NE(race, std::string::npos) << text;
    EXPECT_NE(text.find("Max loading delay was "), std::string::npos);
    ASSERT_NE(drop, std::string::npos) << text;
    ASSERT_NE(lap1, std::string::npos) << text;
    ASSERT_NE(lap2, std::string::npos) << text;
    EXPECT_LT(race, drop);
    EXPECT_LT(drop, lap1);
    EXPECT_LT(lap1, lap2);
    EXPECT_NE(text.find("completed lap 1 in "), std::string::npos);
    EXPECT_NE(freed, std::string::npos) << text;
    EXPECT_GT(freed, lap2);
}

// A race recorded with --record-audio: one mixed block of 1380 bytes a tic,
// the computer rider's engine heard in it (not the mixer's silence), at a
// quarter of its loudness under the main menu that the start leaves open.
TEST_F(Program, ARecordedRaceHasTheEngineInItsSound)
{
    fs::path audio = root / "race.raw";
    ASSERT_TRUE(start({"--track", "tracks/ridgeback", "--lock-fps", "32", "--record-audio", audio.string()}));
    // Two seconds of race (256 tics) however slowly the frames come.
    int64_t deadline = clock_ms() + 60000;
    while (clock_ms() < deadline && (!fs::exists(audio) || fs::file_size(audio) < 256u * 1380u))
        sleep_time(0, 100000);
    EXPECT_EQ(terminate_and_wait(), 0);
    ASSERT_NE(log_text().find("Race on '"), std::string::npos) << log_text();
    std::string bytes = read_file(audio);
    ASSERT_GE(bytes.size(), 256u * 1380u);
    EXPECT_EQ(bytes.size() % 1380, 0u);
    size_t sounding = 0;
    for (char c : bytes)
        sounding += (unsigned char)c != 128;
    EXPECT_GT(sounding, bytes.size() / 50);
}

// Without --nosound the game plays through SDL's audio device: with a
// device (SDL's dummy driver here) the engines stream into it while the race
// runs; with none to open the game races silent.
TEST_F(Program, TheRaceRunsWithOrWithoutAnAudioDevice)
{
    for (const char* driver : {"dummy", "nosuchdriver"}) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        fs::remove(home / "lastlog.txt");
        ASSERT_TRUE(start({"--track", "tracks/ridgeback", "--lock-fps", "32"}));
        int64_t deadline = clock_ms() + 60000;
        while (clock_ms() < deadline && log_text().find("Race on '") == std::string::npos)
            sleep_time(0, 100000);
        sleep_time(2, 0);
        EXPECT_EQ(terminate_and_wait(), 0) << driver;
        std::string text = log_text();
        EXPECT_NE(text.find("Race on '"), std::string::npos) << driver << "\n" << text;
        EXPECT_NE(text.find("Finished deallocating bikes"), std::string::npos) << driver;
        // The device drivers are tried in turn; the last one logs its failure.
        bool none = text.find("No audio device") != std::string::npos;
        EXPECT_EQ(none, std::string(driver) != "dummy") << text;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST_F(Program, TheTitleScreenRecordsNoVideoAndNoSound)
{
    add_track();
    fs::path audio = root / "tics.raw";
    ASSERT_TRUE(start({"--lock-fps", "30", "--record-video", "--record-audio", audio.string()}));
    ASSERT_TRUE(wait_for_title_screen()) << log_text();
    EXPECT_EQ(terminate_and_wait(), 0);
    // Frames and sound are recorded only while a track is shown.
    EXPECT_EQ(read_file(out_path), "");
    EXPECT_TRUE(fs::exists(audio));
    EXPECT_EQ(fs::file_size(audio), 0u);
}

TEST_F(Program, AClosedStandardOutputDoesNotEndTheProgram)
{
    add_track();
    ASSERT_TRUE(start({"--record-video", "--nosound"}, true));
    ASSERT_TRUE(wait_for_title_screen()) << log_text();
    EXPECT_EQ(terminate_and_wait(), 0);
}

TEST_F(Program, ThePasswordNeverReachesTheLog)
{
    add_track();
    ASSERT_TRUE(start({"--debug", "--password", "hunter2", "--password=swordfish", "--nosound"}));
    ASSERT_TRUE(wait_for_title_screen()) << log_text();
    EXPECT_EQ(terminate_and_wait(), 0);
    std::string text = log_text();
    EXPECT_NE(text.find("Command line:"), std::string::npos) << text;
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find("swordfish"), std::string::npos) << text;
}

TEST_F(Program, TheDebugLevelListsTheCatalogue)
{
    add_track();
    ASSERT_TRUE(start({"--debug", "--nosound"}));
    ASSERT_TRUE(wait_for_title_screen()) << log_text();
    EXPECT_EQ(terminate_and_wait(), 0);
    EXPECT_NE(log_text().find("hill -> Hill\n"), std::string::npos);
}

TEST_F(Program, AFirstRunWritesItsSettingsAtExitWithTheCommandLineWidth)
{
    add_track();
    ASSERT_FALSE(fs::exists(home / "config"));
    ASSERT_TRUE(start({"--nosound", "--width", "1024"}));
    ASSERT_TRUE(wait_for_title_screen()) << log_text();
    EXPECT_EQ(terminate_and_wait(), 0);
    std::string config = "\n" + read_file(home / "config");
    for (const char* line : {"\nxres=1024\n", "\nyres=480\n", "\nbike=yz250f(2017)\n", "\nstability=100.000000\n",
                             "\nground_detail=70.000000\n", "\nthrottle_key=(k)x\n", "\nscreenshot_key=(k)s\n"})
        EXPECT_EQ(count_of(config, line), 1) << line << config;
}

TEST_F(Program, TheSettingsOfOneRunAreThoseOfTheNext)
{
    add_track();
    write_file(home / "config", "laps=7\nfov=90\nlean_forward_key=(k)q\nsteering_damping=12\n");
    ASSERT_TRUE(start({"--nosound"}));
    ASSERT_TRUE(wait_for_title_screen()) << log_text();
    EXPECT_EQ(terminate_and_wait(), 0);
    std::string config = "\n" + read_file(home / "config");
    for (const char* line : {"\nlaps=7.000000\n", "\nfov=90.000000\n", "\nlean_forward_key=(k)q\n",
                             "\nsteering_damping=12.000000\n"})
        EXPECT_EQ(count_of(config, line), 1) << line << config;
}

} // namespace

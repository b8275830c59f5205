// The log's opening rules and stamp, VEMB_OPTIONS parsing, the clock, the
// sleep, interning and loose name comparison.
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/names.h"
#include "platform/options.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Checks the log, the option parser, the clock, the sleep and the name helpers, mostly through
// state that belongs to the whole process. Log and option tests set environment variables, call
// the matching reset so that the next use reads them afresh, and clean up afterwards so later
// tests start unset. Stamps and time splitting run on a fake clock that moves only when a test
// assigns g_fake_ms, which makes exact text comparison possible. The first log_printf call after
// log_reset decides whether and where the log opens, so the order of calls in each log test
// matters.
int64_t g_fake_ms = 0;
int64_t fake_clock() { return g_fake_ms; }

class LogTest : public ::testing::Test {
protected:
    // Clears the variables before the first log call can read them, and forgets any opening
    // decision an earlier test left behind.
    void SetUp() override
    {
        unsetenv("VEMB_LOGFILE");
        unsetenv("VEMB_LOGFILE_FLAGS");
        log_reset();
        clock_set_source(fake_clock);
        g_fake_ms = 0;
    }
    void TearDown() override
    {
        log_reset();
        clock_set_source(nullptr);
        unsetenv("VEMB_LOGFILE");
        unsetenv("VEMB_LOGFILE_FLAGS");
    }
};

// The naming request itself is not written as a line; it only opens the file. The text is read
// back while the log is still open, so lines have to reach the file without waiting for a close.
TEST_F(LogTest, NamingRequestOpensTheNamedFileWithTwoHeaderLines)
{
    std::string path = temp_path("named.log");
    remove(path.c_str());
    log_printf("VEMB_LOGFILE=%s", path.c_str());
    log_printf("hello %d\n", 7);
    EXPECT_EQ(read_file(path), "[0:00:00.00] Logfile \"" + path + "\" opened\n"
                               "[0:00:00.00] VEMB 0.31\n"
                               "[0:00:00.00] hello 7\n");
}

// VEMB_LOGFILE wins over the path in the request, and its ">>" prefix keeps the old contents.
TEST_F(LogTest, EnvironmentOverridesTheNamingRequestAndAppendsWithDoubleAngle)
{
    std::string path = temp_path("append.log");
    FILE* f = fopen(path.c_str(), "w");
    fputs("old\n", f);
    fclose(f);
    setenv("VEMB_LOGFILE", (">>" + path).c_str(), 1);
    log_printf("VEMB_LOGFILE=%s", temp_path("ignored.log").c_str());
    std::string text = read_file(path);
    // rfind with position 0 can match only at the start, so this is a prefix test; the lines after
    // it are left open.
    EXPECT_EQ(text.rfind("old\n[0:00:00.00] Logfile \"" + path + "\" opened\n", 0), 0u) << text;
}

// A single ">" would replace the file, but the "a" in VEMB_LOGFILE_FLAGS is used as the open mode,
// so "old" survives. With the variable set, an ordinary first call both opens the log and is
// written to it.
TEST_F(LogTest, FlagsVariableIsTheOpenModeAndSingleAngleWrites)
{
    std::string path = temp_path("flags.log");
    FILE* f = fopen(path.c_str(), "w");
    fputs("old\n", f);
    fclose(f);
    setenv("VEMB_LOGFILE", (">" + path).c_str(), 1);
    setenv("VEMB_LOGFILE_FLAGS", "a", 1);
    log_printf("line\n");
    EXPECT_EQ(read_file(path), "old\n[0:00:00.00] Logfile \"" + path + "\" opened\n"
                               "[0:00:00.00] VEMB 0.31\n[0:00:00.00] line\n");
}

// The first call settles the matter: with no variable and no naming request the log stays closed,
// and the request that follows comes too late to create the file.
TEST_F(LogTest, OrdinaryFirstCallWithoutVariableKeepsTheLogClosed)
{
    std::string path = temp_path("never.log");
    remove(path.c_str());
    log_printf("first\n");
    log_printf("VEMB_LOGFILE=%s", path.c_str());
    EXPECT_EQ(fopen(path.c_str(), "r"), nullptr);
}

TEST_F(LogTest, StampHoursDoNotWrapAndControlFormatWritesNothing)
{
    std::string path = temp_path("stamp.log");
    log_printf("VEMB_LOGFILE=%s", path.c_str());
    // 90061500 ms is 25 h, 1 min and 1.5 s, so the stamp reads 25:01:01.50 and does not roll over
    // to 1 hour.
    g_fake_ms = 90061500;
    log_printf("late\n");
    // The escape ends before the h, which is no hex digit, so the format begins with the single
    // byte 0x13 and the whole call is dropped.
    log_printf("\x13hidden\n");
    log_error("broken");
    std::string text = read_file(path);
    EXPECT_NE(text.find("[25:01:01.50] late\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_NE(text.find("[25:01:01.50] Error: broken\n"), std::string::npos);
}

// After a null format later calls neither write nor reopen the file; only log_reset allows a new
// opening.
TEST_F(LogTest, NullFormatClosesForGood)
{
    std::string path = temp_path("closed.log");
    log_printf("VEMB_LOGFILE=%s", path.c_str());
    log_printf(nullptr);
    log_printf("after\n");
    EXPECT_EQ(read_file(path).find("after"), std::string::npos);
}

// Searching for the whole run between "] " and the newline catches both a cut at a fixed buffer
// size and a split into several lines.
TEST_F(LogTest, LongLineIsWrittenWhole)
{
    std::string path = temp_path("long.log");
    log_printf("VEMB_LOGFILE=%s", path.c_str());
    std::string big(5000, 'x');
    log_printf("%s\n", big.c_str());
    EXPECT_NE(read_file(path).find("] " + big + "\n"), std::string::npos);
}

struct option_case {
    const char* options; // null: VEMB_OPTIONS unset
    const char* name;
    bool boolean;
    int default_value;
    int expected;
    bool logs;
};

class OptionTest : public ::testing::TestWithParam<option_case> {};

// The log has to be open before the option is read, because the complaint about a bad value is
// part of the result. A value that is not understood returns the default and logs; a missing
// option returns the default quietly.
TEST_P(OptionTest, ReadsTheFirstOccurrence)
{
    const option_case& c = GetParam();
    std::string path = temp_path("options.log");
    unsetenv("VEMB_LOGFILE");
    unsetenv("VEMB_LOGFILE_FLAGS");
    log_reset();
    log_printf("VEMB_LOGFILE=%s", path.c_str());
    if (c.options)
        setenv("VEMB_OPTIONS", c.options, 1);
    else
        unsetenv("VEMB_OPTIONS");
    // Makes the parser read VEMB_OPTIONS again, so the value set just above counts instead of the
    // previous row's.
    options_reset();
    int got = c.boolean ? option_bool(c.name, c.default_value) : option_int(c.name, c.default_value);
    EXPECT_EQ(got, c.expected);
    log_reset();
    bool logged = read_file(path).find(std::string("unrecognized setting for ") + c.name + "\n") != std::string::npos;
    EXPECT_EQ(logged, c.logs);
    unsetenv("VEMB_OPTIONS");
    options_reset();
}

// Values are case-sensitive (YES is refused), the first of two settings wins, and a name must
// match in full, so dinputsticksonly does not answer for dinput. Digits before other text count,
// as in 44100x. 4294967312 is 2^32 + 16: wrapped it would be 16, the same as the default, so
// INT_MAX tells saturation from both.
INSTANTIATE_TEST_SUITE_P(Options, OptionTest, ::testing::Values(
    option_case{nullptr, "threaded", true, 0, 0, false},
    option_case{nullptr, "sound-rate", false, 22050, 22050, false},
    option_case{"[threaded:YES]", "threaded", true, 0, 0, true},
    option_case{"[threaded:on]", "threaded", true, 0, 1, false},
    option_case{"[xinput:no][xinput:yes]", "xinput", true, 1, 0, false},
    option_case{"[dinputsticksonly:off]", "dinput", true, 1, 1, false},
    option_case{"[dinputsticksonly:off]", "dinputsticksonly", true, 1, 0, false},
    option_case{"[sound-rate:44100x]", "sound-rate", false, 22050, 44100, false},
    option_case{"[sound-rate:]", "sound-rate", false, 22050, 22050, true},
    option_case{"[sound-rate:-5]", "sound-rate", false, 22050, -5, false},
    option_case{"[threaded:yes][sound-rate:44100]", "sound-rate", false, 22050, 44100, false},
    // Past the 32-bit range a number saturates rather than wrapping.
    option_case{"[sound-rate:99999999999]", "sound-rate", false, 22050, INT_MAX, false},
    option_case{"[sound-channels:4294967312]", "sound-channels", false, 16, INT_MAX, false},
    option_case{"[sound-rate:-99999999999999999999999]", "sound-rate", false, 22050, INT_MIN, false}),
    [](const ::testing::TestParamInfo<option_case>& info) { return "case" + std::to_string(info.index); });

// 12345 ms splits into 12 s and 345 * 1000 = 345000 microseconds. The outputs start at -1 so that
// one left unwritten fails.
TEST(Clock, GetTimeSplitsMilliseconds)
{
    clock_set_source(fake_clock);
    g_fake_ms = 12345;
    int s = -1, us = -1;
    EXPECT_EQ(get_time(&s, &us), 1);
    EXPECT_EQ(s, 12);
    EXPECT_EQ(us, 345000);
    clock_set_source(nullptr);
}

// 30000 microseconds are 30 ms. Only a lower bound is checked, as a busy machine may wake the
// thread late.
TEST(Clock, RealClockIsMonotonicAndSleepReachesItsDeadline)
{
    int64_t before = clock_ms();
    EXPECT_GE(before, 0);
    sleep_time(0, 0);
    sleep_time(0, 30000);
    EXPECT_GE(clock_ms() - before, 30);
}

// Pointer equality shows that equal text shares one copy, and the comparison with copy.c_str()
// shows that this copy is not the caller's buffer.
TEST(Names, InterningReturnsOneCopyInOrder)
{
    const char* a1 = intern_name("intern-abc");
    std::string copy = "intern-abc";
    EXPECT_EQ(intern_name(copy.c_str()), a1);
    EXPECT_NE(a1, copy.c_str());
    const char* b = intern_name("intern-b");
    EXPECT_EQ(intern_name("intern-b"), b);
    EXPECT_STREQ(b, "intern-b");
}

// The result works like strcmp: 0 for equal, otherwise signed by order. Case, underscores, spaces
// and tabs are levelled out, but length still counts, so a trailing space makes a difference.
TEST(Names, LooseComparison)
{
    EXPECT_EQ(names_equal_loose("Left_Shift", "left shift"), 0);
    EXPECT_EQ(names_equal_loose("LEFT SHIFT", "left\tshift"), 0);
    EXPECT_EQ(names_equal_loose("Keypad_Enter", "keypad enter"), 0);
    EXPECT_NE(names_equal_loose("Esc", "Escape"), 0);
    EXPECT_NE(names_equal_loose("esc", "esc "), 0);
    EXPECT_LT(names_equal_loose("a", "b"), 0);
}

} // namespace

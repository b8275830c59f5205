// The loading status line and the busy indicator, drawn through recording
// hooks on a fake clock; the indicator's own drawing on the fake GL.
#include "terrain/loading_status.h"
#include "terrain/terrain_hooks.h"

#include "core/fake_gl.h"
#include "core/gl.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Drives the status line, the progress dots and the busy indicator at chosen times and checks what
// they draw, log and remember. The code under test reads its time from g_now_ms, so time stands
// still until a test moves it. Its frame, caption and input calls arrive through the terrain hooks
// in the static members of recorder, which SetUp clears before it installs them. The indicator
// tests add a fake GL that keeps the vertex data of the draws, so that colours and positions can
// be read back.
int64_t g_now_ms = 0;
int64_t fake_clock() { return g_now_ms; }

struct recorder {
    static inline std::vector<std::string> screens; // captions drawn
    static inline int frames_begun = 0;
    static inline int frames_ended = 0;
    static inline int discards = 0;
    static inline int releases = 0;
    static inline int drawable = 1;

    // Refuses the frame while drawable is 0, before it counts or writes the sizes, so frames_begun
    // counts only frames that were granted.
    static int begin(float* half_width, float* half_height)
    {
        if (!drawable)
            return 0;
        ++frames_begun;
        *half_width = 1.5f;
        *half_height = 1.0f;
        return 1;
    }
    static void end() { ++frames_ended; }
    static void draw(const char* caption) { screens.push_back(caption); }
    static void discard() { ++discards; }
    static void release() { ++releases; }
};

class LoadingStatus : public ::testing::Test {
protected:
    fs::path log_path;

    void SetUp() override
    {
        log_path = fs::path(::testing::TempDir()) /
                   (std::string("tq_status_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A file left by an earlier run would let the log searches find old lines.
        fs::remove(log_path);
        log_reset();
        setenv("VEMB_LOGFILE", log_path.c_str(), 1);
        g_now_ms = 10000;
        clock_set_source(fake_clock);
        recorder::screens.clear();
        recorder::frames_begun = recorder::frames_ended = 0;
        recorder::discards = recorder::releases = 0;
        recorder::drawable = 1;
        terrain_hooks h = {};
        h.begin_status_frame = recorder::begin;
        h.end_status_frame = recorder::end;
        h.draw_loading_screen = recorder::draw;
        h.discard_input_events = recorder::discard;
        h.release_controls = recorder::release;
        terrain_set_hooks(&h);
        // The status state is global and outlives a test. It is forgotten here, with the fake
        // clock and the hooks already in place, so that times and texts start afresh at 10000 ms.
        loading_status_forget();
    }
    void TearDown() override
    {
        terrain_set_hooks(nullptr);
        clock_set_source(nullptr);
        log_reset();
        unsetenv("VEMB_LOGFILE");
        fs::remove(log_path);
    }
    std::string log_text() const { return read_file(log_path); }
};

// One call gives one whole frame and one call to each input hook. The counters tell how often the
// hooks ran, not in which order.
TEST_F(LoadingStatus, AStatusDrawsOneFrameAfterDroppingTheInput)
{
    set_loading_status("Loading terrain");
    EXPECT_EQ(recorder::screens, std::vector<std::string>{"Loading terrain"});
    EXPECT_EQ(recorder::frames_begun, 1);
    EXPECT_EQ(recorder::frames_ended, 1);
    EXPECT_EQ(recorder::discards, 1);
    EXPECT_EQ(recorder::releases, 1);
    EXPECT_STREQ(loading_status.text, "Loading terrain");
}

TEST_F(LoadingStatus, ALongTextIsKeptAsItsFirst79Characters)
{
    std::string text(100, 'x');
    set_loading_status(text.c_str());
    EXPECT_EQ(std::string(loading_status.text), std::string(79, 'x'));
    EXPECT_EQ(recorder::screens.back(), text); // the screen gets the whole text
}

TEST_F(LoadingStatus, ShowStatusLogsEveryTextButTheEmptyOne)
{
    show_status("Closing audio");
    show_status("");
    loading_done("Reading statues");
    loading_status_reset("Resetting...");
    std::string log = log_text();
    EXPECT_NE(log.find("Closing audio\n"), std::string::npos);
    EXPECT_NE(log.find("Reading statues...done\n"), std::string::npos);
    EXPECT_NE(log.find("Resetting...\n"), std::string::npos);
    // A line logged for the empty text would end right after its prefix, as "] " and a line break.
    // The empty text is still drawn, as the second screen below.
    EXPECT_EQ(log.find("] \n"), std::string::npos) << log;
    EXPECT_EQ(recorder::screens,
              (std::vector<std::string>{"Closing audio", "", "Reading statues...done", "Resetting..."}));
}

TEST_F(LoadingStatus, TheSlowestStepIsTheLongestGapBetweenStatuses)
{
    set_loading_status("one");
    // The time before the first status is charged to the empty text.
    EXPECT_STREQ(loading_status.slowest_text, "");
    // Drops the record held by the empty text, so that only the steps timed below compete.
    loading_status_clear_slowest();
    g_now_ms += 300;
    set_loading_status("two"); // "one" took 0.3 s
    g_now_ms += 900;
    set_loading_status("three"); // "two" took 0.9 s
    g_now_ms += 100;
    set_loading_status("four");
    // The gaps are 0.3 s for "one", 0.9 s for "two" and 0.1 s for "three". A step is measured when
    // the next status arrives, so "four" has no time yet.
    EXPECT_STREQ(loading_status.slowest_text, "two");
    EXPECT_NEAR(loading_status.slowest_seconds, 0.9, 1e-9);
    loading_status_clear_slowest();
    g_now_ms += 50;
    set_loading_status("five");
    // Clearing the record leaves the current text and its start alone: "four" is charged with its
    // 50 ms, which is enough to win against an empty record.
    EXPECT_STREQ(loading_status.slowest_text, "four");
}

TEST_F(LoadingStatus, WhileTheWindowCannotBeDrawnStatusesChangeNothing)
{
    set_loading_status("one");
    loading_status_clear_slowest();
    recorder::drawable = 0;
    g_now_ms += 2000;
    set_loading_status("hidden step");
    EXPECT_STREQ(loading_status.text, "one");
    EXPECT_EQ(recorder::discards, 2); // the input still goes
    recorder::drawable = 1;
    g_now_ms += 100;
    // This status closes the step "one" at 2000 + 100 ms, 2.1 s after it began, because the
    // refused status did not restart the timing.
    set_loading_status("two");
    // "one" is charged with the whole time, the hidden step never.
    EXPECT_STREQ(loading_status.slowest_text, "one");
    EXPECT_EQ(recorder::screens, (std::vector<std::string>{"one", "two"}));
}

TEST_F(LoadingStatus, DotsChangeAtMostEveryEighthOfASecond)
{
    loading_progress_dots("Creating terrain normals");
    g_now_ms += 100;
    loading_progress_dots("Creating terrain normals");
    // 100 ms is less than the 125 ms a change needs, so the second call draws nothing.
    EXPECT_EQ(recorder::screens.size(), 1u);
    for (int i = 0; i < 5; ++i) {
        g_now_ms += 200;
        loading_progress_dots("Creating terrain normals");
    }
    // The first caption has no dots. The five calls 200 ms apart are all due and step through one,
    // two, three, none and one dot, which makes six screens.
    EXPECT_EQ(recorder::screens,
              (std::vector<std::string>{"Creating terrain normals", "Creating terrain normals.",
                                        "Creating terrain normals..", "Creating terrain normals...",
                                        "Creating terrain normals", "Creating terrain normals."}));
}

TEST_F(LoadingStatus, ResetStartsTheDotsAgainAndLongTextsKeep64Characters)
{
    loading_progress_dots("a");
    g_now_ms += 200;
    loading_progress_dots("a");
    loading_status_reset("b");
    g_now_ms += 200;
    std::string long_text(70, 'y');
    loading_progress_dots(long_text.c_str());
    // The 70 characters lose their last six. No dot follows them, because the reset put the dot
    // count back to none after the second "a" had raised it to one.
    EXPECT_EQ(recorder::screens.back(), std::string(64, 'y'));
}

// Puts the fake GL under the indicator on top of the recording hooks. The loader must be set
// before tqglInit and the shaders are created after it; the draws are cleared last, so that the
// counts in the tests cover the indicator alone. TearDown checks for GL errors before it takes the
// loader away.
class BusyIndicatorDrawing : public LoadingStatus {
protected:
    void SetUp() override
    {
        LoadingStatus::SetUp();
        fake_gl_reset();
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        ASSERT_EQ(create_shaders(), 1);
        fake_gl.draws.clear();
    }
    void TearDown() override
    {
        EXPECT_TRUE(fake_gl.errors.empty());
        gl_set_loader(nullptr);
        LoadingStatus::TearDown();
    }

    // The colours of the square draws of the last indicator: 32 shadows and
    // 32 squares after the background and the fan.
    std::vector<std::array<float, 4>> square_colours() const
    {
        std::vector<std::array<float, 4>> colours;
        // The last 64 draws come in pairs: entry 2j is the shadow of square j and entry 2j + 1 the
        // square itself. Call this only after an indicator has been drawn, as it counts back from
        // the end.
        size_t first = fake_gl.draws.size() - 64;
        GLuint colour_location = 3; // vattr_color
        for (size_t i = first; i < fake_gl.draws.size(); ++i)
            colours.push_back(fake_gl.draws[i].attributes[colour_location].at(0));
        return colours;
    }
};

TEST_F(BusyIndicatorDrawing, TheCounterBitsPickTheGreyOfEachSquareFromTheRight)
{
    g_now_ms = 0; // phase 0: every square small
    draw_busy_indicator(0x5u, 1.5f, 1.0f);
    // One background, one fan, 32 shadows and 32 squares make 66 draws. 0x5 has bits 0 and 2 set,
    // so squares 0 and 2 get the lighter grey and square 1 the darker.
    ASSERT_EQ(fake_gl.draws.size(), 66u);
    auto colours = square_colours();
    EXPECT_FLOAT_EQ(colours[1][0], 0.875f); // square 0, bit 0 set
    EXPECT_FLOAT_EQ(colours[3][0], 0.75f);  // square 1, bit 1 clear
    EXPECT_FLOAT_EQ(colours[5][0], 0.875f); // square 2
    EXPECT_FLOAT_EQ(colours[0][0], 0.0f);   // shadows are black
    // First draw of the run: invisible.
    EXPECT_FLOAT_EQ(colours[1][3], 0.0f);
    // Square 0 stands at the right, at x = h, small.
    const auto& square0 = fake_gl.draws[fake_gl.draws.size() - 63].attributes[0];
    // Square 0 is the draw 63 from the end, just after its shadow. The starting values lie outside
    // the picture, so the first vertex replaces both.
    float min_x = 10, max_x = -10;
    for (const auto& v : square0) {
        min_x = std::min(min_x, v[0]);
        max_x = std::max(max_x, v[0]);
    }
    EXPECT_FLOAT_EQ(min_x, 1.0f - 0.01318359375f);
    EXPECT_FLOAT_EQ(max_x, 1.0f + 0.01318359375f);
}

struct fade_case {
    int ms_after_first;
    float alpha;
};

class BusyFade : public BusyIndicatorDrawing, public ::testing::WithParamInterface<fade_case> {};

// The first draw starts the run at 4000 ms and the second is the one measured. Alpha rises evenly
// from 250 to 500 ms: at 375 ms it is 125 / 250 = 0.5, and the shadow gets a tenth of that, 0.05.
// The 60000 ms case shows that a long pause between draws does not start the fade again.
TEST_P(BusyFade, SquaresFadeInBetweenAQuarterAndHalfASecond)
{
    g_now_ms = 4000;
    draw_busy_indicator(0, 1.5f, 1.0f);
    g_now_ms = 4000 + GetParam().ms_after_first;
    draw_busy_indicator(0, 1.5f, 1.0f);
    auto colours = square_colours();
    EXPECT_NEAR(colours[1][3], GetParam().alpha, 1e-6);
    EXPECT_NEAR(colours[0][3], 0.1f * GetParam().alpha, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, BusyFade,
                         ::testing::Values(fade_case{100, 0.0f}, fade_case{250, 0.0f}, fade_case{375, 0.5f},
                                           fade_case{500, 1.0f}, fade_case{60000, 1.0f}),
                         [](const auto& info) { return case_name("%d_ms", info.param.ms_after_first); });

TEST_F(BusyIndicatorDrawing, AWaveOfLargeSquaresRunsThroughTheRow)
{
    // At 1 s the phase is 32: squares 0 to 31 have (j + 32) & 32 set, all large.
    g_now_ms = 1000;
    draw_busy_indicator(0, 1.5f, 1.0f);
    const auto& shadow = fake_gl.draws[fake_gl.draws.size() - 64].attributes[0];
    float max_y = -10;
    for (const auto& v : shadow)
        max_y = std::max(max_y, v[1]);
    // The shadow of square 0 reaches higher than 0.01318359375, the half width of a small square
    // in the counter test.
    EXPECT_FLOAT_EQ(max_y, 0.0234375f);
}

TEST_F(BusyIndicatorDrawing, ManyBusyCallsWithinASixteenthOfASecondDrawOnce)
{
    // The counter is compared with its value before the loop, so the test does not depend on where
    // it starts. The clock stands still: the calls all count and drop input, but only the first
    // draws.
    uint32_t before = busy_state.counter;
    for (int i = 0; i < 1000; ++i)
        busy_indicator();
    EXPECT_EQ(busy_state.counter - before, 1000u);
    EXPECT_EQ(recorder::frames_begun, 1);
    EXPECT_EQ(recorder::discards, 1000);
    EXPECT_EQ(recorder::releases, 0); // held controls are the status line's business
}

TEST_F(BusyIndicatorDrawing, NothingIsDrawnWhileTheWindowCannotBe)
{
    recorder::drawable = 0;
    busy_indicator();
    // A refused frame must not be ended either, so the end hook stays unused.
    EXPECT_EQ(recorder::frames_ended, 0);
    EXPECT_TRUE(fake_gl.draws.empty());
}

TEST_F(BusyIndicatorDrawing, BusyIndicatorDrawsThroughTheHooksWhenDue)
{
    busy_indicator();
    EXPECT_EQ(recorder::frames_begun, 1);
    EXPECT_EQ(recorder::frames_ended, 1);
    EXPECT_EQ(fake_gl.draws.size(), 66u);
    g_now_ms += 10;
    busy_indicator();
    EXPECT_EQ(recorder::frames_begun, 1);
    // 10 + 70 = 80 ms after the first frame, past the 62.5 ms of a sixteenth of a second, while
    // the call at 10 ms was too early.
    g_now_ms += 70;
    busy_indicator();
    EXPECT_EQ(recorder::frames_begun, 2);
}

} // namespace

// Step measurement and tic scheduling of the frame loop on a fake clock that
// moves on by itself while the loop sleeps.
#include "game/frame_loop.h"

#include "editor/editor.h"

#include "game/control_hooks.h"
#include "game/game.h"
#include "game/input_dispatch.h"
#include "game/options.h"
#include "game/program.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/events.h"
#include "platform/window.h"
#include "riders/rider.h"
#include "terrain/terrain.h"
#include "tests/test_support.h"
#include "view/menus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Milliseconds; every read moves it on by one, so sleeps end.
int64_t g_now_ms = 0;
int64_t ticking_clock() { return g_now_ms++; }

class FrameLoop : public ::testing::Test {
protected:
    frame_loop_state state;

    void SetUp() override
    {
        startup_options = startup_options_record{};
        game = game_record{};
        g_now_ms = 100000;
        clock_set_source(ticking_clock);
        frame_loop_reset(&state);
        for (int& bin : frame_time_histogram)
            bin = 0;
        min_step = 1.0;
        max_step = 0.0;
        frame_time_log_count = 0;
    }
    void TearDown() override
    {
        clock_set_source(nullptr);
        startup_options = startup_options_record{};
        game = game_record{};
    }

    // One frame as the loop runs it, the previous measurement elapsed_ms ago.
    int frame(int64_t elapsed_ms, double* step_out = nullptr)
    {
        state.prev_frame_time = (g_now_ms - elapsed_ms) * 0.001;
        double step = measure_frame_step(&state);
        state.frame_target += step;
        game.sim_clock += step;
        int tics = run_due_tics(&state);
        state.prev_frame_time = state.now;
        if (step_out)
            *step_out = step;
        return tics;
    }
};

TEST_F(FrameLoop, ALongFrameRunsSixteenTicsAndTheTimeIsNotMadeUp)
{
    double step;
    EXPECT_EQ(frame(500, &step), 16);
    EXPECT_DOUBLE_EQ(step, 0.125);
    EXPECT_DOUBLE_EQ(game.sim_clock, 0.125);
    EXPECT_EQ(frame_time_histogram[7], 1); // 0.5 s is 64 tics or more
    EXPECT_NEAR(frame_time_log[0], 0.5, 0.002);
}

TEST_F(FrameLoop, AFrameNeverLastsLessThanOneTic)
{
    double step;
    int64_t before = g_now_ms;
    frame(0, &step);
    // The clock reads in whole milliseconds: the wait ends at 8 ms.
    EXPECT_GE(g_now_ms - before, 8);
    EXPECT_GE(step, seconds_per_tic);
    EXPECT_LT(step, 2 * seconds_per_tic);
    EXPECT_EQ(frame_time_histogram[0], 1); // measured before the wait
}

TEST_F(FrameLoop, LockedFramesStepExactlyOneFrameAndRun128TicsIn60Frames)
{
    startup_options.lock_fps = 60.0f;
    int tics = 0;
    for (int i = 0; i < 60; ++i) {
        double step;
        int n = frame(2, &step);
        EXPECT_DOUBLE_EQ(step, 1.0 / double(60.0f));
        EXPECT_TRUE(n == 2 || n == 3) << n;
        tics += n;
    }
    // 1/60 in single precision is a little over, so the 129th tic may fall
    // due at the end of the 60th frame instead of early in the next.
    EXPECT_GE(tics, 128);
    EXPECT_LE(tics, 129);
}

TEST_F(FrameLoop, ALockedFrameWaitsForTheRestOfItsFrame)
{
    startup_options.lock_fps = 30.0f;
    int64_t before = g_now_ms;
    frame(10);
    EXPECT_GE(g_now_ms - before, 22); // 33.3 ms in all, 10 of them gone already
    // A slow frame does not wait and still steps one frame.
    before = g_now_ms;
    double step;
    frame(200, &step);
    EXPECT_LT(g_now_ms - before, 10);
    EXPECT_DOUBLE_EQ(step, 1.0 / double(30.0f));
}

TEST_F(FrameLoop, WarpRunsAHundredTicsAFrameWithoutWaiting)
{
    startup_options.warp = 1;
    int64_t before = g_now_ms;
    EXPECT_EQ(frame(0), 100);
    EXPECT_LT(g_now_ms - before, 5);
    EXPECT_EQ(frame(2000), 100); // no cap either
}

TEST_F(FrameLoop, StepExtremesAreKept)
{
    frame(20);
    frame(60);
    frame(30);
    EXPECT_NEAR(min_step, 0.020, 0.002);
    EXPECT_NEAR(max_step, 0.060, 0.002);
}

TEST_F(FrameLoop, WithoutATrackTheTicsLeaveTheTitleScreenUp)
{
    state.view_state = view_first_person;
    frame(100);
    EXPECT_EQ(state.view_state, view_title);
}

// Offline the race stands still while the editor is shown; the editor's
// own tic runs instead (here: it notices a change since its snapshot).
TEST_F(FrameLoop, TheEditorViewRunsTheEditorsTicAndNoRaceTic)
{
    terrain t;
    terrain_reset(&t);
    t.order = 1;
    t.size = 5;
    t.spacing = t.inv_spacing = 1.0f;
    t.extent = 4.0f;
    std::vector<float> heights(25, 0.0f);
    t.heights = heights.data();
    editor_init(&t);
    game.track_folder = "tracks/hill";
    state.view_state = view_editor;
    int tic = current_tic;
    t.edit_flags = 7;
    EXPECT_GT(frame(30), 0);
    EXPECT_EQ(current_tic, tic);
    EXPECT_EQ(editor.snapshot_pending, 1);
    EXPECT_STREQ(editor.editor_status, "Update needed!");
    EXPECT_EQ(state.view_state, view_editor);
    editor_free();
}

// The pointer as the platform keeps it: its position is what the window's
// messages last said, and a message pump that brings a move and a click (or
// a key) in one go updates the position and queues the press at once. A
// frame reads the pointer before its tics take the events in, so each event
// must see the pointer as it was when that event was taken.
struct pointer_step {
    int x, y;      // where the pointer is once this pump has run
    uint32_t code; // the press it queues
};

struct pointer_script {
    window_input* input = nullptr;
    std::vector<pointer_step> steps;
    size_t next = 0;
    int32_t at[2] = {0, 0};
};
pointer_script g_pointer;

void scripted_pump(void*)
{
    if (g_pointer.next >= g_pointer.steps.size())
        return;
    const pointer_step& step = g_pointer.steps[g_pointer.next++];
    g_pointer.at[0] = step.x;
    g_pointer.at[1] = step.y;
    // Stamped long before any tic's deadline: the first tic takes it.
    event_ring_push_locked(g_pointer.input, step.code, 1, 0, 0);
}

int32_t scripted_pointer_axis(input_device*, int axis)
{
    return g_pointer.at[axis];
}

const input_device_ops kScriptedPointerOps = {nullptr, nullptr, nullptr, scripted_pointer_axis, nullptr, nullptr};

struct seen_event {
    uint32_t code;
    float x, y;
};
std::vector<seen_event> g_seen;

int editor_records(uint32_t code, int pressed)
{
    if (pressed)
        g_seen.push_back({code, program.cursor_x, program.cursor_y});
    return 1;
}

void menu_records(uint32_t code)
{
    g_seen.push_back({code, program.cursor_x, program.cursor_y});
}

struct pointer_case {
    const char* name;
    int view;
    int menu;
    std::vector<pointer_step> steps;
};

void PrintTo(const pointer_case& c, std::ostream* os)
{
    *os << c.name;
}

class PointerAtEachEvent : public FrameLoop, public ::testing::WithParamInterface<pointer_case> {
protected:
    std::unique_ptr<window> w = std::make_unique<window>();
    input_device pointer{};
    axis_handle x_axis{&pointer, 0}, y_axis{&pointer, 1};

    void SetUp() override
    {
        FrameLoop::SetUp();
        reset_control_hooks();
        reset_input_dispatch();
        g_seen.clear();
        g_pointer = pointer_script{};
        g_pointer.input = &w->input;
        g_pointer.at[0] = 5, g_pointer.at[1] = 7;
        pointer.window = &w->input;
        pointer.name = "pointer";
        pointer.id = 0x50000;
        pointer.axis_count = 2;
        pointer.ops = &kScriptedPointerOps;
        w->input.devices = &pointer;
        w->input.pump_messages = scripted_pump;
        program.main_window = w.get();
        program.cursor_x_axis = &x_axis;
        program.cursor_y_axis = &y_axis;
        control_hooks.editor_key = editor_records;
        control_hooks.menu_key = menu_records;
    }
    void TearDown() override
    {
        program.main_window = nullptr;
        program.cursor_x_axis = program.cursor_y_axis = nullptr;
        program.cursor_x = program.cursor_y = 0.0f;
        reset_control_hooks();
        reset_input_dispatch();
        FrameLoop::TearDown();
    }
};

TEST_P(PointerAtEachEvent, EveryPressSeesThePointerWhereItWasTaken)
{
    const pointer_case& c = GetParam();
    state.view_state = c.view;
    current_menu = c.menu;
    g_pointer.steps = c.steps;
    // One frame as the loop runs it: the frame's own pointer read comes
    // before the tics, and sees the pointer where it rests.
    state.prev_frame_time = (g_now_ms - 20) * 0.001;
    state.frame_target += measure_frame_step(&state);
    read_cursor();
    EXPECT_EQ(program.cursor_x, 5.0f);
    EXPECT_EQ(program.cursor_y, 7.0f);
    dispatch_frame_start();
    ASSERT_GT(run_due_tics(&state), 0);
    ASSERT_EQ(g_seen.size(), c.steps.size());
    for (size_t k = 0; k < c.steps.size(); ++k) {
        EXPECT_EQ(g_seen[k].code, c.steps[k].code) << "event " << k;
        EXPECT_EQ(g_seen[k].x, float(c.steps[k].x)) << "event " << k;
        EXPECT_EQ(g_seen[k].y, float(c.steps[k].y)) << "event " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Events, PointerAtEachEvent,
    ::testing::Values(
        pointer_case{"AClickInTheEditorAfterAMove", view_editor, kMenuNone, {{640, 300, mouse_left_code}}},
        pointer_case{"AKeyInTheEditorAfterAMove", view_editor, kMenuNone, {{120, 400, 's'}}},
        pointer_case{"AClickOnAMenuAfterAMove", view_title, kMenuMain, {{200, 250, mouse_left_code}}},
        pointer_case{"AKeyOnAMenuAfterAMove", view_title, kMenuMain, {{210, 90, 'x'}}},
        pointer_case{"MoveClickMoveKeyInOneFrame",
                     view_editor,
                     kMenuNone,
                     {{640, 300, mouse_left_code}, {100, 500, 'd'}}}),
    [](const ::testing::TestParamInfo<pointer_case>& info) { return std::string(info.param.name); });

struct bin_case {
    double tics; // frame length in tics
    int bin;
};

class FrameTimeBins : public ::testing::TestWithParam<bin_case> {};

TEST_P(FrameTimeBins, BinOfAFrameLength)
{
    EXPECT_EQ(frame_time_bin(GetParam().tics * seconds_per_tic), GetParam().bin);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameTimeBins,
                         ::testing::Values(bin_case{0.0, 0}, bin_case{0.99, 0}, bin_case{1.0, 1}, bin_case{1.99, 1},
                                           bin_case{2.0, 2}, bin_case{4.0, 3}, bin_case{8.0, 4}, bin_case{16.0, 5},
                                           bin_case{32.0, 6}, bin_case{63.9, 6}, bin_case{64.0, 7},
                                           bin_case{1000.0, 7}),
                         [](const auto& info) { return case_name("%g_tics", info.param.tics); });

struct master_case {
    const char* name;
    int paused, view, menu, watched_is_local;
    float factor;
};

class EngineSoundMaster : public ::testing::TestWithParam<master_case> {};

// The engines are silent while the race stands still for the player, and a
// quarter as loud when a menu is opened over a rider who races on.
TEST_P(EngineSoundMaster, FollowsPauseViewAndMenu)
{
    const master_case& c = GetParam();
    frame_loop_state s;
    s.paused = c.paused;
    s.view_state = c.view;
    s.watched_is_local = c.watched_is_local;
    int menu = current_menu;
    current_menu = c.menu;
    EXPECT_EQ(engine_sound_master(s), c.factor);
    current_menu = menu;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineSoundMaster,
    ::testing::Values(master_case{"Racing", 0, view_chase, kMenuNone, 1, 1.0f},
                      master_case{"Paused", 1, view_chase, kMenuNone, 1, 0.0f},
                      master_case{"Editor", 0, view_editor, kMenuNone, 0, 0.0f},
                      master_case{"MenuOverTheOwnRider", 0, view_first_person, kMenuMain, 1, 0.0f},
                      master_case{"MenuOverAnotherRider", 0, view_track_cameras, kMenuMain, 0, 0.25f},
                      master_case{"PausedUnderAMenu", 1, view_chase, kMenuMain, 0, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

struct online_step_case {
    const char* name;
    int ahead_of_client; // server_tic_estimate - current_tic - 1, in tics
    int after_drop;      // 1 when the gate has dropped
    float factor;
};

class OnlineStep : public ::testing::TestWithParam<online_step_case> {};

TEST_P(OnlineStep, TheStepFollowsTheServersClock)
{
    const online_step_case& c = GetParam();
    const int tic = 5000;
    const int drop = c.after_drop ? tic - 1 : tic + 1000;
    EXPECT_FLOAT_EQ(online_step_factor(tic + 1 + c.ahead_of_client, tic, drop), c.factor);
}

INSTANTIATE_TEST_SUITE_P(
    Lags, OnlineStep,
    ::testing::Values(online_step_case{"TwoSecondsBehindBeforeTheDrop", 256, 0, 4.0f},
                      online_step_case{"HalfASecondBehindBeforeTheDrop", 64, 0, 2.5f},
                      online_step_case{"TwoSecondsAheadBeforeTheDrop", -256, 0, 0.5f},
                      online_step_case{"HalfASecondAhead", -64, 1, 0.75f},
                      online_step_case{"InStep", 0, 1, 1.0f},
                      online_step_case{"AnEighthBehindAfterTheDrop", 16, 1, 1.125f},
                      online_step_case{"ASixteenthBehindAfterTheDrop", 8, 1, 1.0625f},
                      online_step_case{"FarBehindAfterTheDrop", 5000, 1, 1.125f}),
    [](const ::testing::TestParamInfo<online_step_case>& i) { return std::string(i.param.name); });

} // namespace

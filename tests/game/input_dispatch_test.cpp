// The input dispatcher with synthetic events and no window: a table of
// (events, view, menu, online) to the state they leave, the control sums
// into a recording control sink (steering, shifting, axes, the clutch's
// re-engagement, sticky dab, the time-trial abort), captures, and the
// screenshot numbering and its messages.
#include "game/input_dispatch.h"
#include "net/net_client.h"

#include "game/bindings.h"
#include "game/control_hooks.h"
#include "game/frame_loop.h"
#include "game/game.h"
#include "game/messages.h"
#include "game/program.h"
#include "game/setting_widgets.h"
#include "game/setups.h"
#include "race/session.h"
#include "core/settings.h"
#include "platform/devices.h"
#include "platform/events.h"
#include "platform/keys.h"
#include "tests/game/home_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Made-up codes that SetUp puts into program.named_keys. The dispatcher knows these keys through
// that table, so the tests don't depend on the codes a real window would send.
constexpr uint32_t kEsc = 0x1001;
constexpr uint32_t kEnter = 0x101C;
constexpr uint32_t kClose = 0xDEAD;
constexpr uint32_t kClick = 0x2000;

// What the hooks and the sink saw.
struct recorder {
    // The -9 start values lie outside the -1 to 1 that the tests expect of a control, so a control
    // never sent can't pass for one sent as 0. The clutch starts at 1 because clutch_now hands
    // this value back to the dispatcher.
    float steer = -9, throttle = -9, front = -9, rear = -9, clutch = 1, dab = -9, back_up = -9, lean = -9;
    std::vector<int> shifts;
    int sink_calls = 0;
    int menu_keys = 0;
    int ticks = 0;
    std::vector<int> advances;
    int restarts = 0;
    int orbit = 0;
    int track_cameras = 0;
    int left_editor = 0;
    int online = 0;
    int time_trial = 0;
    int cameras = 2;
    int frames_read = 0;
};

recorder rec;
// Only a non-null marker for the rider in slot 0. It points at no object and must not be
// dereferenced; the recording sink ignores it.
rider* const kOwnRider = reinterpret_cast<rider*>(0x1000);

// Counts the float controls only. Shifts go straight to rec.shifts, so a sink_calls of 0 says
// nothing about shifting.
void set(float* field, float v)
{
    *field = v;
    ++rec.sink_calls;
}

// The lambdas capture nothing and write to the global recorder. clutch_now returns the last clutch
// value sent, which lets the gradual re-engagement build on its own earlier output from tic to
// tic.
const control_sink kRecordingSink = {
    .steer = [](rider*, float v) { set(&rec.steer, v); },
    .throttle = [](rider*, float v) { set(&rec.throttle, v); },
    .front_brake = [](rider*, float v) { set(&rec.front, v); },
    .rear_brake = [](rider*, float v) { set(&rec.rear, v); },
    .clutch = [](rider*, float v) { set(&rec.clutch, v); },
    .dab = [](rider*, float v) { set(&rec.dab, v); },
    .back_up = [](rider*, float v) { set(&rec.back_up, v); },
    .lean = [](rider*, float v) { set(&rec.lean, v); },
    .shift = [](rider*, int d) { rec.shifts.push_back(d); },
    .clutch_now = [](const rider*) { return rec.clutch; },
};

// The reset comes first, so a hook not replaced below has its default and not one left by an
// earlier test.
void install_recording_hooks()
{
    reset_control_hooks();
    control_hooks.slot_rider = [](int slot) { return slot == 0 ? kOwnRider : nullptr; };
    control_hooks.slot_status = [](int slot) { return slot == 0 ? 0 : 2; };
    // The order differs from the slot numbers on purpose: stepping on from slot 0 must give 7, and
    // stepping back must give 3, which plain counting through the slots would not.
    control_hooks.running_order = [](int* slots, int capacity) {
        const int order[] = {3, 0, 7};
        for (int i = 0; i < 3 && i < capacity; ++i)
            slots[i] = order[i];
        return 3;
    };
    control_hooks.online = [] { return rec.online; };
    control_hooks.time_trial = [] { return rec.time_trial; };
    control_hooks.restart_rider = [] { ++rec.restarts; };
    control_hooks.menu_key = [](uint32_t) { ++rec.menu_keys; };
    control_hooks.simulate_tick = [] { ++rec.ticks; };
    control_hooks.advance_to_time = [](int s) { rec.advances.push_back(s); };
    control_hooks.track_camera_count = [] { return rec.cameras; };
    control_hooks.orbit_controls = [](const float*) { ++rec.orbit; };
    control_hooks.track_camera_controls = [](const float*) { ++rec.track_cameras; };
    control_hooks.leave_editor = [] { ++rec.left_editor; };
    // Fills three bytes for each pixel with a repeating count and reports success, so a screenshot
    // can be written without a window. The tests count the calls through frames_read.
    control_hooks.read_frame = [](uint8_t* pixels, int width, int height) {
        for (int i = 0; i < width * height * 3; ++i)
            pixels[i] = uint8_t(i);
        ++rec.frames_read;
        return 1;
    };
}

// An unknown name fails the test but doesn't stop it; the code returned is then 0.
uint32_t key(const char* name)
{
    uint32_t code = 0;
    EXPECT_EQ(key_code_lookup(name, &code), 1) << name;
    return code;
}

// The home folder is a member, so it exists and the settings are at their defaults before SetUp
// runs. The frame loop state is new for each test, while the dispatcher, bindings, menu and
// recorder are globals that need resetting by hand.
class Dispatch : public ::testing::Test {
protected:
    home_folder_env env;
    frame_loop_state s{};

    void SetUp() override
    {
        rec = recorder{};
        install_recording_hooks();
        rider_control_sink = kRecordingSink;
        reset_input_dispatch();
        program.named_keys[named_key_esc] = kEsc;
        program.named_keys[named_key_enter] = kEnter;
        program.named_keys[named_key_close] = kClose;
        program.named_keys[named_key_cursor_left] = kClick;
        program.quit_requested = 0;
        // With no input devices, resolving gives the key bindings their codes. The tests read
        // key_code from the binding table and don't assume which key is bound, so this must come
        // before any press.
        binding_input = nullptr;
        resolve_all_bindings();
        game.track_folder = "tracks/hill";
        connect_target = nullptr;
        game.spy = 0;
        settings.editor_mode = 0;
        s.view_state = view_first_person;
        s.watched_slot = 0;
        // The default is driving one's own rider in first person, the case in which tic() sends
        // controls to the sink. Tests of the cameras or of watching others clear this flag.
        s.watched_is_local = 1;
    }
    // Takes the recording sink and hooks out again and clears the globals that SetUp or a test may
    // have set, so that other tests in the same program don't meet them.
    void TearDown() override
    {
        reset_control_sink();
        reset_control_hooks();
        reset_input_dispatch();
        game.track_folder = nullptr;
        connect_target = nullptr;
        settings.editor_mode = 0;
        for (uint32_t& k : program.named_keys)
            k = 0;
        program.quit_requested = 0;
    }
    void press(uint32_t code) { dispatch_input_event(&s, code, 1); }
    void release(uint32_t code) { dispatch_input_event(&s, code, 0); }
    void tap(uint32_t code)
    {
        press(code);
        release(code);
    }
    // Presses and releases change what is held; the control values reach the sink when a tic is
    // applied. Tests therefore call this after changing keys and before looking at the recorder.
    void tic() { apply_tic_controls(&s); }
};

// --- The table of events to the state they leave -------------------------

enum ev : int { esc, pause_key, step_key, tab, chat, letter_x, close_request, rewind_key, skip_key, digit3, digit0 };

// The fields up to editor are the state before the presses, and the expect_ fields are the state
// after the last one. The rows fill them by position, so a new field must go into each row at the
// same place.
struct dispatch_case {
    const char* name;
    int view;
    int menu;
    int online; // connect_target set
    int track;
    int paused;
    int editor;
    std::vector<ev> presses; // each pressed and released, in order
    int expect_view;
    int expect_menu;
    int expect_paused;
    int expect_ticks;
    int expect_menu_keys;
    int expect_quit;
};

// GoogleTest finds this by its name and argument types and prints the case's name in a failure,
// where it would otherwise dump the struct's bytes.
void PrintTo(const dispatch_case& c, std::ostream* out)
{
    *out << c.name;
}

// The table is built before any fixture has resolved the bindings, so its rows hold these names
// and the codes are looked up when the test runs.
uint32_t code_of(ev e)
{
    switch (e) {
    case esc: return kEsc;
    case pause_key: return control_bindings[binding_pause].key_code;
    case step_key: return control_bindings[binding_step].key_code;
    case tab: return 9;
    case chat: return control_bindings[binding_console].key_code;
    case letter_x: return 'x';
    case close_request: return kClose;
    case rewind_key: return control_bindings[binding_rewind].key_code;
    case skip_key: return control_bindings[binding_skip].key_code;
    case digit3: return '3';
    case digit0: return '0';
    }
    return 0;
}

class DispatchTable : public Dispatch, public ::testing::WithParamInterface<dispatch_case> {};

TEST_P(DispatchTable, LeavesTheState)
{
    const dispatch_case& c = GetParam();
    s.view_state = c.view;
    current_menu = c.menu;
    // Set together with current_menu, so a row that starts with an open menu begins as if that
    // menu had been there in the frame before.
    dispatch.menu_seen = c.menu;
    connect_target = c.online ? "race.example.org" : nullptr;
    game.track_folder = c.track ? "tracks/hill" : nullptr;
    s.paused = c.paused;
    settings.editor_mode = c.editor;
    for (ev e : c.presses) {
        // Each press starts a frame, as the player's presses come apart.
        dispatch_frame_start();
        press(code_of(e));
        release(code_of(e));
    }
    EXPECT_EQ(s.view_state, c.expect_view);
    EXPECT_EQ(current_menu, c.expect_menu);
    EXPECT_EQ(s.paused, c.expect_paused);
    EXPECT_EQ(rec.ticks, c.expect_ticks);
    EXPECT_EQ(rec.menu_keys, c.expect_menu_keys);
    EXPECT_EQ(program.quit_requested, c.expect_quit);
}

constexpr int none = kMenuNone;
// View 0 is the first-person view. The key that opens the main menu is also handed to it, so one
// Esc gives one menu key; the second Esc closes the menu without being handed on, and the count
// stays at 1. The close request is not handed to an open menu at all.
const dispatch_case kDispatchCases[] = {
    {"EscOpensTheMainMenu", 0, none, 0, 1, 0, 0, {esc}, 0, kMenuMain, 0, 0, 1, 0},
    {"EscAgainClosesIt", 0, none, 0, 1, 0, 0, {esc, esc}, 0, none, 0, 0, 1, 0},
    {"EscWithoutATrackShowsTheTitle", 0, none, 0, 0, 0, 0, {esc}, view_title, kMenuMain, 0, 0, 1, 0},
    {"KeysGoToAnOpenMenu", 0, kMenuMain, 0, 1, 0, 0, {letter_x, pause_key}, 0, kMenuMain, 0, 0, 2, 0},
    {"PauseOffline", 0, none, 0, 1, 0, 0, {pause_key}, 0, none, 1, 0, 0, 0},
    {"PauseTwice", 0, none, 0, 1, 0, 0, {pause_key, pause_key}, 0, none, 0, 0, 0, 0},
    {"PauseOnlineDoesNothing", 0, none, 1, 1, 0, 0, {pause_key}, 0, none, 0, 0, 0, 0},
    {"StepWhilePausedRunsOneTicAPress", 0, none, 0, 1, 1, 0, {step_key, step_key}, 0, none, 1, 2, 0, 0},
    {"StepNotPausedDoesNothing", 0, none, 0, 1, 0, 0, {step_key}, 0, none, 0, 0, 0, 0},
    {"TabFromFirstPersonIsTheChaseView", 0, none, 0, 1, 0, 0, {tab}, view_chase, none, 0, 0, 0, 0},
    {"TabCycles", 0, none, 0, 1, 0, 0, {tab, tab, tab}, view_first_person, none, 0, 0, 0, 0},
    {"TabWithTheEditorEntersIt", 0, none, 0, 1, 0, 1, {tab}, view_editor, none, 0, 0, 0, 0},
    {"TabLeavesTheEditor", view_editor, none, 0, 1, 0, 1, {tab}, view_chase, none, 0, 0, 0, 0},
    {"TabOnTheTitleDoesNothing", view_title, none, 0, 0, 0, 0, {tab}, view_title, none, 0, 0, 0, 0},
    {"ChatOpensTheConsole", 0, none, 0, 1, 0, 0, {chat}, 0, kMenuConsole, 0, 0, 0, 0},
    {"ChatOnTheTitleOpensTheConsole", view_title, none, 0, 0, 0, 0, {chat}, view_title, kMenuConsole, 0, 0, 0, 0},
    {"ChatInTheEditorIsNoConsole", view_editor, none, 0, 1, 0, 1, {chat}, view_editor, none, 0, 0, 0, 0},
    {"StepInTheEditorDoesNothing", view_editor, none, 0, 1, 1, 1, {step_key}, view_editor, none, 1, 0, 0, 0},
    {"PauseInTheEditor", view_editor, none, 0, 1, 0, 1, {pause_key}, view_editor, none, 1, 0, 0, 0},
    {"TheCloseRequestQuits", 0, none, 0, 1, 0, 0, {close_request}, 0, none, 0, 0, 0, 1},
    {"CloseQuitsWithAMenuOpen", 0, kMenuMain, 0, 1, 0, 0, {close_request}, 0, kMenuMain, 0, 0, 0, 1},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Events, DispatchTable, ::testing::ValuesIn(kDispatchCases),
                         [](const ::testing::TestParamInfo<dispatch_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Dispatch, AScreenChangeHoldsBackTheRestOfTheFramesKeys)
{
    // Starting a frame lifts the hold that a screen change puts on the keys. Without the second
    // start the last 'x' would be dropped too.
    dispatch_frame_start();
    press(kEsc); // opens the main menu and is handed to it
    press('x');  // same frame: held back
    EXPECT_EQ(rec.menu_keys, 1);
    dispatch_frame_start();
    press('x');
    EXPECT_EQ(rec.menu_keys, 2);
}

TEST_F(Dispatch, RewindSkipAndCameraNumbers)
{
    tap(control_bindings[binding_rewind].key_code);
    tap(control_bindings[binding_skip].key_code);
    EXPECT_EQ(rec.advances, (std::vector<int>{-1, 1}));
    // A digit beyond the last camera still gives a usable index: '3' with two cameras gives 1,
    // counted from 0. '0' gives -1, which is no camera's index.
    press('3'); // two trackside cameras: the second
    EXPECT_EQ(dispatch.track_camera_index, 1);
    press('0');
    EXPECT_EQ(dispatch.track_camera_index, -1);
}

// The editor's keys share keys with these bindings ('[' and ']' are its
// strength keys): the key presses the editor leaves do not act there.
TEST_F(Dispatch, InTheEditorRewindSkipAndTheWatchedRiderKeysDoNothing)
{
    s.view_state = view_editor;
    // Watching another rider is what allows Next and Prev to act, so here only the editor view can
    // be the reason that nothing moves.
    s.watched_is_local = 0;
    s.watched_slot = 3;
    tap(control_bindings[binding_rewind].key_code);
    tap(control_bindings[binding_skip].key_code);
    tap(control_bindings[binding_next].key_code);
    tap(control_bindings[binding_prev].key_code);
    EXPECT_TRUE(rec.advances.empty());
    EXPECT_EQ(s.watched_slot, 3);
    EXPECT_EQ(s.view_state, view_editor);
    // Outside the editor the same keys act.
    s.view_state = view_chase;
    tap(control_bindings[binding_next].key_code);
    EXPECT_EQ(s.watched_slot, 0); // the next in the running order 3, 0, 7
}

TEST_F(Dispatch, TheWatchedRiderMovesThroughTheRunningOrder)
{
    uint32_t next = control_bindings[binding_next].key_code;
    uint32_t prev = control_bindings[binding_prev].key_code;
    tap(next); // watching the own rider offline: not allowed
    EXPECT_EQ(s.watched_slot, 0);
    s.watched_is_local = 0;
    // From slot 0 Next goes to 7 and then stays, since the order doesn't wrap. Three Prev presses
    // go to 0, to 3, and then stay at 3.
    tap(next);
    EXPECT_EQ(s.watched_slot, 7);
    tap(next);
    EXPECT_EQ(s.watched_slot, 7);
    tap(prev);
    tap(prev);
    tap(prev);
    EXPECT_EQ(s.watched_slot, 3);
    s.watched_is_local = 1;
    // With spy set, the watched rider may be changed even while watched_is_local is 1, which the
    // first press of this test showed to be refused otherwise.
    game.spy = 1;
    tap(next);
    EXPECT_EQ(s.watched_slot, 0);
    game.spy = 0;
}

// --- Control sums -----------------------------------------------------------

TEST_F(Dispatch, LeftAndRightTogetherSteerStraight)
{
    // Each key adds its own share to one steering sum, so the two cancel out. With Right released,
    // Left alone gives 1, or -1 when reversed; the setting is read at each tic, so changing it
    // needs no new press.
    press(control_bindings[binding_left].key_code);
    press(control_bindings[binding_right].key_code);
    tic();
    EXPECT_EQ(rec.steer, 0.0f);
    release(control_bindings[binding_right].key_code);
    tic();
    EXPECT_EQ(rec.steer, -1.0f); // "Reversed Steering" is "Yes" by default
    reverse_steering_choice.current = 0;
    tic();
    EXPECT_EQ(rec.steer, 1.0f);
}

TEST_F(Dispatch, KeysHeldGiveTheirControls)
{
    press(control_bindings[binding_throttle].key_code);
    press(control_bindings[binding_front_brake].key_code);
    press(control_bindings[binding_lean_forward].key_code);
    press(control_bindings[binding_upshift].key_code);
    tic();
    EXPECT_EQ(rec.throttle, 1.0f);
    EXPECT_EQ(rec.front, 1.0f);
    EXPECT_EQ(rec.rear, 0.0f);
    EXPECT_EQ(rec.lean, -1.0f);
    EXPECT_EQ(rec.dab, 0.0f);
    release(control_bindings[binding_upshift].key_code);
    tic();
    // The shift is sent at each tic, with 0 when no shift key is held, so two tics give two
    // entries.
    EXPECT_EQ(rec.shifts, (std::vector<int>{1, 0}));
    // A key held through a track load reads released until pressed again.
    release_control_keys();
    tic();
    EXPECT_EQ(rec.throttle, 0.0f);
}

// The Chat key opens the console with no row selected; the rest of the
// frame's keys are held back and the rider gets no controls while it is open.
TEST_F(Dispatch, TheChatKeyOpensTheConsole)
{
    dispatch_frame_start();
    // A row left selected by an earlier menu, to show that opening the console sets the selection
    // back.
    menu_selection = 3;
    press(control_bindings[binding_console].key_code);
    EXPECT_EQ(current_menu, kMenuConsole);
    EXPECT_EQ(menu_selection, 0);
    press('x');
    EXPECT_EQ(rec.menu_keys, 0);
    press(control_bindings[binding_throttle].key_code);
    tic();
    EXPECT_EQ(rec.sink_calls, 0);
    // In the editor the Chat key is the editor's.
    current_menu = kMenuNone;
    s.view_state = view_editor;
    press(control_bindings[binding_console].key_code);
    EXPECT_EQ(current_menu, kMenuNone);
}

TEST_F(Dispatch, NothingReachesTheRiderWithAMenuOpenOrInTheEditor)
{
    press(control_bindings[binding_throttle].key_code);
    current_menu = kMenuMain;
    tic();
    s.view_state = view_editor;
    current_menu = kMenuNone;
    tic();
    EXPECT_EQ(rec.sink_calls, 0);
    // The sums go on following the keys while a menu is open or the editor is shown; only the
    // sending stops. A key still held therefore acts again once driving resumes.
    EXPECT_EQ(control_sums[control_throttle], 1.0f); // still summed
}

TEST_F(Dispatch, ARiderNotWatchedLocallyDrivesTheCameras)
{
    s.watched_is_local = 0;
    // The chase view gives the controls to the orbit hook and the trackside view to its own hook.
    // First person has no camera to move, so its tic calls neither, and each count stays at 1.
    s.view_state = view_chase;
    tic();
    s.view_state = view_track_cameras;
    tic();
    s.view_state = view_first_person;
    tic();
    EXPECT_EQ(rec.orbit, 1);
    EXPECT_EQ(rec.track_cameras, 1);
    EXPECT_EQ(rec.sink_calls, 0);
}

TEST_F(Dispatch, TheClutchReEngagesAtFourASecond)
{
    uint32_t clutch = control_bindings[binding_clutch].key_code;
    press(clutch);
    tic();
    EXPECT_EQ(rec.clutch, 0.0f); // pulled: at once
    release(clutch);
    // Four a second at 128 tics a second is 1/32 a tic, so eight tics after the release the clutch
    // is at 0.25.
    for (int i = 1; i <= 8; ++i) {
        tic();
        EXPECT_FLOAT_EQ(rec.clutch, i / 32.0f) << i;
    }
    for (int i = 9; i <= 40; ++i)
        tic();
    // The loop runs on past tic 32, where the clutch is full. The recorder doesn't clamp as the
    // rider does, so the value may lie above 1.
    EXPECT_GE(rec.clutch, 1.0f); // full within 0.25 s (32 tics); the rider clamps
}

TEST_F(Dispatch, StickyDabLatches)
{
    // The latch flips when the key goes down, not when it comes up: the first press turns it on,
    // the release leaves it, and the second press turns it off. The key is still held when the
    // setting is switched off, so the plain sum gives 1 again.
    sticky_dab_choice.current = 1;
    uint32_t dab = control_bindings[binding_dab].key_code;
    press(dab);
    tic();
    EXPECT_EQ(rec.dab, 1.0f);
    release(dab);
    tic();
    EXPECT_EQ(rec.dab, 1.0f);
    EXPECT_EQ(dispatch.sticky_dab_on, 1);
    press(dab);
    tic();
    tic(); // held: no second flip
    EXPECT_EQ(rec.dab, 0.0f);
    sticky_dab_choice.current = 0;
    tic();
    EXPECT_EQ(rec.dab, 1.0f); // not sticky: the sum as it is
}

TEST_F(Dispatch, BackingUpAbortsATimeTrialOncePerPush)
{
    rec.time_trial = 1;
    // The first push raises this to 3 and the second to 4, while holding the key for more tics
    // adds nothing. Using the throttle puts it back to 2, so pushes count up only while the rider
    // hasn't driven on.
    session.restart_gates_back = 2;
    uint32_t back = control_bindings[binding_back_up].key_code;
    press(back);
    tic();
    tic();
    EXPECT_EQ(rec.restarts, 1);
    EXPECT_EQ(session.restart_gates_back, 3);
    release(back);
    // The release must be seen by a tic before the key goes down again; otherwise the second press
    // would look like the first one still held.
    tic();
    press(back);
    tic();
    EXPECT_EQ(rec.restarts, 2);
    EXPECT_EQ(session.restart_gates_back, 4);
    press(control_bindings[binding_throttle].key_code);
    tic();
    EXPECT_EQ(session.restart_gates_back, 2);
    release(back);
    time_trial_abort_choice.current = 0;
    tic();
    press(back);
    tic();
    EXPECT_EQ(rec.restarts, 2);
}

// Axes from a fake pad.
struct fake_pad {
    // Must stay the first member: pad_read gets a pointer to it and casts that back to the whole
    // fake_pad.
    input_device common;
    int32_t readings[2];
};
int32_t pad_read(input_device* d, int axis) { return reinterpret_cast<fake_pad*>(d)->readings[axis]; }
int pad_ok(input_device*) { return 1; }
void pad_none(input_device*) {}
// The entries are matched by position. Only pad_read gives real data; the others answer 1 or do
// nothing.
const input_device_ops kPadOps = {pad_ok, pad_ok, pad_none, pad_read, pad_none, pad_none};

TEST_F(Dispatch, AxesAreMappedThroughTheirRanges)
{
    window_input input;
    fake_pad pad{};
    pad.common.name = "pad";
    pad.common.id = device_assign_id(&input, "pad");
    pad.common.axis_count = 2;
    pad.common.ops = &kPadOps;
    device_add(&input, &pad.common);
    binding_input = &input;
    // The pair gives the axis positions for a control of 0 and of 1. In (0.9,0.1) the first is the
    // larger, so the axis works backwards: 0.9 gives no throttle, 0.1 gives full throttle, and 0.5
    // would give half.
    parse_binding(&control_bindings[binding_upshift], "(0,1)pad.axis[0]");
    parse_binding(&control_bindings[binding_downshift], "(0,1)pad.axis[1]");
    parse_binding(&control_bindings[binding_throttle], "(0.9,0.1)pad.axis[1]");
    resolve_all_bindings();
    pad.readings[0] = pad.readings[1] = 32767;
    tic();
    EXPECT_EQ(rec.shifts, (std::vector<int>{0})); // both fully deflected: no shift
    // A reading is divided by 32768, so 3276 is just under 0.1. The same axis now gives full
    // throttle and hardly any downshift, and the upshift on the other axis wins.
    pad.readings[1] = int32_t(0.1 * 32768);
    tic();
    EXPECT_NEAR(rec.throttle, 1.0f, 1e-4f);
    EXPECT_EQ(rec.shifts.back(), 1);
    pad.readings[1] = int32_t(0.9 * 32768) + 1;
    tic();
    EXPECT_NEAR(rec.throttle, 0.0f, 1e-4f);
    // The pad and the device list are locals of this test, so the axes are closed and the pointers
    // cleared before they go out of scope. The bindings are global and go back to their defaults.
    close_binding_axes();
    binding_input = nullptr;
    input.devices = nullptr;
    reset_bindings();
}

TEST_F(Dispatch, ACaptureTakesThePressesAndEscCancelsItWithoutAMenu)
{
    watch_axes(&control_bindings[binding_pause], kEnter);
    press(kEsc);
    EXPECT_EQ(capture.binding, nullptr);
    EXPECT_EQ(current_menu, kMenuNone);
    // The capture doesn't end with the press. It stays open for a moment and is completed by a
    // tic, here 0.3 s later by the simulation clock; until then "p" is taken by the capture and
    // doesn't pause.
    game.sim_clock = 50.0;
    watch_axes(&control_bindings[binding_pause], kEnter);
    press(key("p"));
    EXPECT_FALSE(s.paused);
    game.sim_clock = 50.3;
    tic(); // the capture advances once per tic
    EXPECT_EQ(capture.binding, nullptr);
    EXPECT_EQ(control_bindings[binding_pause].key_code, key("p"));
    reset_bindings();
}

// --- Screenshots -----------------------------------------------------------

TEST_F(Dispatch, ScreenshotsNumberOnFromTheLargestInTheHomeFolder)
{
    // Numbers are compared by value and across both file types, so 12 beats 007. The second call
    // gives 14 although no file 13 was written, so the counter goes on by itself after the first
    // look at the folder.
    env.write("screenshot007.png", "png");
    env.write("screenshot12.ppm", "ppm");
    EXPECT_EQ(next_screenshot_number(), 13);
    EXPECT_EQ(next_screenshot_number(), 14);
}

TEST_F(Dispatch, SavedIsShownOnlyForAWrittenFile)
{
    // A tiny frame of 4 by 2 pixels, 24 bytes, is enough. The fresh home folder holds no
    // screenshots, so the numbering starts at 001.
    game.window_width = 4;
    game.window_height = 2;
    tap(control_bindings[binding_screenshot].key_code);
    EXPECT_STREQ(message_line(0), "Saved \"screenshot001.png\"");
    EXPECT_TRUE(fs::exists(env.home() / "screenshot001.png"));
    EXPECT_EQ(rec.frames_read, 1);
    // A name that cannot be written says so.
    env.block("screenshot002.png");
    tap(control_bindings[binding_screenshot].key_code);
    EXPECT_STREQ(message_line(0), "Can't write \"screenshot002.png\"");
    // Not in the editor.
    s.view_state = view_editor;
    tap(control_bindings[binding_screenshot].key_code);
    // The failed save did read its frame, which makes two; the press in the editor adds none.
    EXPECT_EQ(rec.frames_read, 2);
}

} // namespace

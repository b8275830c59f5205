// The Customize Controls screen without a window: what a row shows, the
// rows' rectangles as drawn on the fake GL, the pointer and keys through the
// real dispatcher (a click on a row starts its capture, beside it nothing,
// the selection holds while a capture runs), and a key and an axis of a fake
// pad captured through the screen and then used by the ride, kept by
// "@config" and left alone by Esc.
#include "tests/view/menu_keys.h"
#include "view/menu_controls.h"

#include "core/fake_gl.h"
#include "core/gl.h"
#include "game/bindings.h"
#include "game/config.h"
#include "game/control_hooks.h"
#include "game/frame_loop.h"
#include "game/game.h"
#include "game/input_dispatch.h"
#include "game/program.h"
#include "game/projection.h"
#include "game/setting_widgets.h"
#include "game/setups.h"
#include "platform/devices.h"
#include "platform/events.h"
#include "platform/keys.h"
#include "tests/game/home_fixture.h"
#include "view/menus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace menu_test_keys;

constexpr int kWidth = 1280, kHeight = 720;

uint32_t key(const char* name)
{
    uint32_t code = 0;
    EXPECT_EQ(key_code_lookup(name, &code), 1) << name;
    return code;
}

// --- What a row shows -----------------------------------------------------

struct row_text_case {
    const char* name;
    const char* key_name;
    const char* axis_name;
    float low, high;
    bool capturing;
    std::string expected;
};

void PrintTo(const row_text_case& c, std::ostream* out)
{
    *out << c.name;
}

const std::string kLongName(1500, 'k');

const row_text_case kRowTexts[] = {
    {"NeitherKeyNorAxis", nullptr, nullptr, 0, 0, false, "None"},
    {"Key", "right ctrl", nullptr, 0, 0, false, "right ctrl"},
    {"AxisDownwards", nullptr, "pad.axis[1]", 1, -1, false, "pad.axis[1] (Negative)"},
    {"AxisUpwards", nullptr, "pad.axis[1]", -1, 1, false, "pad.axis[1] (Positive)"},
    {"AxisWithoutTravel", nullptr, "pad.axis[1]", 0, 0, false, "pad.axis[1] (Positive)"},
    // The sign of the high end decides, not the direction of travel.
    {"AxisHighEndAboveZero", nullptr, "pad.axis[0]", 0.9f, 0.1f, false, "pad.axis[0] (Positive)"},
    {"KeyWhileCaptured", "x", nullptr, 0, 0, true, "<<PRESS A KEY>>"},
    {"NothingWhileCaptured", nullptr, nullptr, 0, 0, true, "<<PRESS A KEY>>"},
    {"LongKeyName", kLongName.c_str(), nullptr, 0, 0, false, std::string(1023, 'k')},
    {"LongAxisName", nullptr, kLongName.c_str(), 0, -1, false, std::string(1000, 'k') + " (Negative)"},
};

class BindingRowText : public ::testing::TestWithParam<row_text_case> {
protected:
    void TearDown() override { capture.binding = nullptr; }
};

TEST_P(BindingRowText, Shows)
{
    const row_text_case& c = GetParam();
    control_binding b = {"Throttle", c.key_name, 0, c.axis_name, nullptr, c.low, c.high, {}};
    capture.binding = c.capturing ? &b : nullptr;
    char text[1024];
    binding_row_text(&b, text);
    EXPECT_EQ(std::string(text), c.expected);
    // Another binding's capture does not change this row.
    control_binding other = b;
    capture.binding = c.capturing ? &other : nullptr;
    binding_row_text(&b, text);
    EXPECT_EQ(std::string(text) == "<<PRESS A KEY>>", false) << text;
}

INSTANTIATE_TEST_SUITE_P(Rows, BindingRowText, ::testing::ValuesIn(kRowTexts),
                         [](const ::testing::TestParamInfo<row_text_case>& info) { return std::string(info.param.name); });

// --- The screen through the dispatcher ------------------------------------

// A pad of two axes whose readings the test sets.
struct fake_pad {
    input_device common;
    int32_t readings[2];
};

int pad_ok(input_device*) { return 1; }
void pad_close(input_device*) {}
int32_t pad_read(input_device* d, int axis) { return reinterpret_cast<fake_pad*>(d)->readings[axis]; }
void pad_nothing(input_device*) {}
const input_device_ops kPadOps = {pad_ok, pad_ok, pad_close, pad_read, pad_nothing, pad_nothing};

// What the ride was given last.
struct ride_inputs {
    float steer, throttle;
    int calls;
};
ride_inputs ride;
rider* const kOwnRider = reinterpret_cast<rider*>(0x1000);

const control_sink kRecordingSink = {
    .steer = [](rider*, float v) { ride.steer = v, ++ride.calls; },
    .throttle = [](rider*, float v) { ride.throttle = v; },
    .front_brake = [](rider*, float) {},
    .rear_brake = [](rider*, float) {},
    .clutch = [](rider*, float) {},
    .dab = [](rider*, float) {},
    .back_up = [](rider*, float) {},
    .lean = [](rider*, float) {},
    .shift = [](rider*, int) {},
    .clutch_now = [](const rider*) { return 1.0f; },
};

class ControlsMenu : public ::testing::Test {
protected:
    home_folder_env env;
    frame_loop_state loop{};
    window_input input;
    fake_pad pad{};

    void SetUp() override
    {
        pad.common.name = "pad";
        pad.common.id = device_assign_id(&input, "pad");
        pad.common.axis_count = 2;
        pad.common.ops = &kPadOps;
        device_add(&input, &pad.common);
        register_axis_name(&input, "pad.axis[0]");
        register_axis_name(&input, "pad.axis[1]");
        finish_axis_names(&input);
        binding_input = &input;

        reset_input_dispatch();
        reset_control_hooks();
        reset_menus();
        reset_bindings();
        install_menu_keys();
        resolve_all_bindings();
        control_hooks.menu_key = menu_key;
        control_hooks.slot_rider = [](int slot) { return slot == 0 ? kOwnRider : nullptr; };
        control_hooks.slot_status = [](int) { return 0; };
        rider_control_sink = kRecordingSink;
        ride = {};
        reverse_steering_choice.current = 0; // "No": Left steers +1
        game.track_folder = "tracks/hill";
        game.sim_clock = 50.0;
        loop.view_state = view_first_person;
        loop.watched_slot = 0;
        loop.watched_is_local = 1;
        point(1, 1); // the pointer's first frame only records where it is
        open_menu(menu_controls);
    }
    void TearDown() override
    {
        reset_bindings();
        binding_input = nullptr;
        input.devices = nullptr;
        free_axis_names(&input);
        reset_menus();
        reset_control_sink();
        reset_control_hooks();
        reset_input_dispatch();
        game.track_folder = nullptr;
        program.cursor_x = program.cursor_y = 0.0f;
        for (uint32_t& k : program.named_keys)
            k = 0;
    }

    // One frame of 1/32 s of game clock, as the frame loop runs it: the lock
    // comes down, the pointer step, the events, then one tic.
    void frame(std::initializer_list<std::pair<uint32_t, int>> events = {})
    {
        game.sim_clock += 1.0 / 32.0;
        dispatch_frame_start();
        menu_pointer_frame(int(program.cursor_x), int(program.cursor_y), dispatch.cursor_left_down,
                           capture.binding != nullptr);
        for (auto [code, pressed] : events)
            dispatch_input_event(&loop, code, pressed);
        apply_tic_controls(&loop);
    }
    void press(uint32_t code) { frame({{code, 1}, {code, 0}}); }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }
    void point(int x, int y)
    {
        program.cursor_x = float(x);
        program.cursor_y = float(y);
        frame();
    }

    // The screen drawn on the fake GL in a 1280x720 window, so every row has
    // the rectangle the pointer tests against.
    void draw_screen()
    {
        fake_gl_reset();
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        ASSERT_EQ(create_shaders(), 1);
        game.window_width = kWidth;
        game.window_height = kHeight;
        set_projection(kWidth, kHeight, 90.0f);
        draw_menu();
        EXPECT_TRUE(fake_gl.errors.empty());
        gl_set_loader(nullptr);
    }
    const hit_rect& row(int i) { return *menu_row_list(menu_controls)[i]; }
    void point_into(int i) { point((row(i).x0 + row(i).x1) / 2, (row(i).y0 + row(i).y1) / 2); }

    // Row 1 (Throttle) captures the key Q: Enter, the key, and the quarter
    // second the capture waits before it takes a key.
    void capture_throttle_q()
    {
        press(kDown);
        ASSERT_EQ(menu_selection, 1);
        press(kEnter);
        ASSERT_EQ(capture.binding, &control_bindings[binding_throttle]);
        press(key("q"));
        frames(10);
        ASSERT_EQ(capture.binding, nullptr);
    }
    // Row 4 (Left) captures the pad's second axis pushed from rest to its
    // low end over a few frames and held there.
    void capture_left_on_pad_axis()
    {
        while (menu_selection > 0)
            press(kUp);
        for (int i = 0; i < 4; ++i)
            press(kDown);
        ASSERT_EQ(menu_selection, 4);
        press(kPadEnter);
        ASSERT_EQ(capture.binding, &control_bindings[binding_left]);
        for (int32_t v : {-8000, -20000, -32768}) {
            pad.readings[1] = v;
            frame();
        }
        frames(10);
        ASSERT_EQ(capture.binding, nullptr);
        pad.readings[1] = 0;
    }
    // Closes the menus and rides one tic.
    void ride_tic(std::initializer_list<std::pair<uint32_t, int>> events = {})
    {
        if (current_menu != menu_none)
            frame({{kEsc, 1}, {kEsc, 0}});
        ASSERT_EQ(current_menu, menu_none);
        frame(events);
    }
};

TEST_F(ControlsMenu, RowsLieOneStepApartBelowTheBackButtonAndInsideTheWindow)
{
    draw_screen();
    pen2 pen, scale;
    menu_layout_pen(32.0f, 0.0f, -(1.0f + frame_border), view_half_width, view_half_height, kWidth, kHeight, &pen,
                    &scale);
    const float back_y = pen.y - 2.0f;
    EXPECT_EQ(row(0).y1, int(back_y * scale.y));
    for (int i = 1; i <= binding_count; ++i) {
        float y = back_y - 1.875f - float(i - 1) * 1.375f;
        hit_rect want = widget_rect({pen.x, y}, scale, 41.99667f);
        EXPECT_NEAR(row(i).x0, want.x0, 1) << i;
        EXPECT_NEAR(row(i).x1, want.x1, 1) << i;
        EXPECT_NEAR(row(i).y0, want.y0, 1) << i;
        EXPECT_NEAR(row(i).y1, want.y1, 1) << i;
        EXPECT_GT(row(i).y0, row(i - 1).y1) << "row " << i << " overlaps the one above";
        EXPECT_GE(row(i).x0, 0);
        EXPECT_LE(row(i).x1, kWidth);
        EXPECT_LE(row(i).y1, kHeight);
    }
    EXPECT_EQ(menu_row_list(menu_controls)[binding_count + 1], nullptr);
    EXPECT_EQ(menu_last_row(menu_controls), 20);
}

TEST_F(ControlsMenu, TheMainMenuRowOpensTheScreenAndItsBackButtonReturns)
{
    open_menu(menu_main);
    for (int i = 0; i < 7; ++i)
        press(kDown);
    press(kEnter);
    EXPECT_EQ(current_menu, menu_controls);
    EXPECT_EQ(menu_selection, 0);
    press(kUp);
    press(kEnter);
    EXPECT_EQ(current_menu, menu_main);
    EXPECT_EQ(capture.binding, nullptr);
}

TEST_F(ControlsMenu, AClickOnARowSelectsItAndStartsItsCaptureAndBesideItNothing)
{
    draw_screen();
    // Beside row 5: to the right of its rectangle, at its height.
    point(row(5).x1 + 5, (row(5).y0 + row(5).y1) / 2);
    EXPECT_EQ(menu_selection, 0);
    press(kClick);
    EXPECT_EQ(capture.binding, nullptr);
    // On the row: the hover selects it, the click starts its capture.
    point_into(5);
    EXPECT_EQ(menu_selection, 5);
    press(kClick);
    EXPECT_EQ(capture.binding, &control_bindings[binding_right]);
    frame({{kEsc, 1}, {kEsc, 0}});
    // Selected by keys, with the pointer off the row, a click starts nothing.
    point(row(5).x1 + 5, (row(5).y0 + row(5).y1) / 2);
    press(kClick);
    EXPECT_EQ(capture.binding, nullptr);
    EXPECT_EQ(current_menu, menu_controls);
    // Other codes on a row do nothing either.
    press(' ');
    press('a');
    EXPECT_EQ(capture.binding, nullptr);
}

TEST_F(ControlsMenu, WhileACaptureRunsTheSelectionCannotMove)
{
    draw_screen();
    press(kDown);
    press(kDown);
    press(kDown);
    press(kEnter);
    ASSERT_EQ(capture.binding, &control_bindings[binding_rear_brake]);
    // The pointer over another row hovers nothing; Down is the key learned.
    point_into(7);
    frame({{kDown, 1}});
    EXPECT_EQ(menu_selection, 3);
    frame({{kDown, 0}});
    frame({{kUp, 1}, {kUp, 0}});
    EXPECT_EQ(menu_selection, 3);
    EXPECT_EQ(capture.binding, &control_bindings[binding_rear_brake]);
    frames(10);
    EXPECT_EQ(capture.binding, nullptr);
    EXPECT_STREQ(control_bindings[binding_rear_brake].key_name, "Down");
    // The capture over, the pointer that moved meanwhile hovers again.
    EXPECT_EQ(menu_selection, 7);
}

TEST_F(ControlsMenu, AKeyCapturedThroughTheScreenIsTheOneTheRideUses)
{
    capture_throttle_q();
    EXPECT_STREQ(control_bindings[binding_throttle].key_name, "Q");
    EXPECT_EQ(control_bindings[binding_throttle].key_code, key("q"));
    char text[1024];
    binding_row_text(&control_bindings[binding_throttle], text);
    EXPECT_STREQ(text, "Q");

    ride_tic({{key("q"), 1}});
    EXPECT_FLOAT_EQ(ride.throttle, 1.0f);
    ride_tic({{key("q"), 0}});
    EXPECT_FLOAT_EQ(ride.throttle, 0.0f);
    // The old key no longer opens the throttle.
    ride_tic({{key("x"), 1}});
    EXPECT_FLOAT_EQ(ride.throttle, 0.0f);
}

TEST_F(ControlsMenu, AnAxisCapturedThroughTheScreenSteersTheRide)
{
    capture_left_on_pad_axis();
    const control_binding& left = control_bindings[binding_left];
    EXPECT_EQ(left.key_name, nullptr);
    EXPECT_STREQ(left.axis_name, "pad.axis[1]");
    EXPECT_FLOAT_EQ(left.range_low, -0.0625f);
    EXPECT_FLOAT_EQ(left.range_high, -0.9375f);
    char text[1024];
    binding_row_text(&left, text);
    EXPECT_STREQ(text, "pad.axis[1] (Negative)");

    pad.readings[1] = -32768;
    ride_tic();
    EXPECT_FLOAT_EQ(ride.steer, 1.0f);
    pad.readings[1] = 0;
    ride_tic();
    EXPECT_FLOAT_EQ(ride.steer, 0.0f);
    // The Left key is no longer bound; Right still is.
    ride_tic({{key("left"), 1}});
    EXPECT_FLOAT_EQ(ride.steer, 0.0f);
    ride_tic({{key("right"), 1}});
    EXPECT_FLOAT_EQ(ride.steer, -1.0f);
}

TEST_F(ControlsMenu, EscCancelsTheCaptureAndLeavesTheBindingAndTheScreen)
{
    press(kDown);
    press(kEnter);
    ASSERT_EQ(capture.binding, &control_bindings[binding_throttle]);
    // An axis that moved but had not settled yet is dropped too.
    pad.readings[0] = 30000;
    frame({{kEsc, 1}, {kEsc, 0}});
    EXPECT_EQ(capture.binding, nullptr);
    frames(10);
    EXPECT_EQ(current_menu, menu_controls);
    EXPECT_EQ(menu_selection, 1);
    const control_binding& t = control_bindings[binding_throttle];
    EXPECT_STREQ(t.key_name, "x");
    EXPECT_EQ(t.key_code, key("x"));
    EXPECT_EQ(t.axis, nullptr);
    EXPECT_EQ(pad.common.open_count, 0);
    // Esc pressed once the capture has ended closes the screen as usual.
    press(kEsc);
    EXPECT_EQ(current_menu, menu_none);
    ride_tic({{key("x"), 1}});
    EXPECT_FLOAT_EQ(ride.throttle, 1.0f);
}

TEST_F(ControlsMenu, CapturedBindingsSurviveTheConfigFile)
{
    capture_throttle_q();
    capture_left_on_pad_axis();
    ASSERT_EQ(write_config(), 1);
    std::string text = env.read("config");
    EXPECT_NE(text.find("throttle_key=(k)Q\n"), std::string::npos) << text;
    EXPECT_NE(text.find("left_key=(-0.062500,-0.937500)pad.axis[1]\n"), std::string::npos) << text;

    reset_bindings();
    ASSERT_STREQ(control_bindings[binding_throttle].key_name, "x");
    read_config();
    resolve_all_bindings();
    EXPECT_STREQ(control_bindings[binding_throttle].key_name, "Q");
    EXPECT_EQ(control_bindings[binding_throttle].key_code, key("q"));
    const control_binding& left = control_bindings[binding_left];
    EXPECT_STREQ(left.axis_name, "pad.axis[1]");
    EXPECT_FLOAT_EQ(left.range_low, -0.0625f);
    EXPECT_FLOAT_EQ(left.range_high, -0.9375f);
    EXPECT_NE(left.axis, nullptr);
    pad.readings[1] = -32768;
    ride_tic({{key("q"), 1}});
    EXPECT_FLOAT_EQ(ride.steer, 1.0f);
    EXPECT_FLOAT_EQ(ride.throttle, 1.0f);
}

} // namespace

// Control bindings: the stored text forms both ways, the refusal of ranges
// that would divide by zero, resolution against a fake pad, and the capture
// of keys and axes driven by the pad's axes and the game clock.
#include "game/bindings.h"

#include "core/files.h"
#include "game/game.h"
#include "game/messages.h"
#include "game/program.h"
#include "platform/devices.h"
#include "platform/events.h"
#include "platform/keys.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// SetUp stores these codes in program.named_keys and the tests pass the same constants as pressed
// keys, so both must use one set of values.
constexpr uint32_t kEnter = 0x101C;
constexpr uint32_t kEsc = 0x1001;
constexpr uint32_t kClick = 0x2000;

// A pad of three axes whose readings the test sets.
struct fake_pad {
    // This must stay the first member: pad_of casts the device pointer handed to the callbacks
    // straight to fake_pad, which works only while both share one address.
    input_device common;
    int32_t readings[3];
    int opens;
    int closes;
};

fake_pad* pad_of(input_device* d)
{
    return reinterpret_cast<fake_pad*>(d);
}

int pad_open_buttons(input_device*) { return 1; }
int pad_open_axes(input_device* d)
{
    pad_of(d)->opens++;
    return 1;
}
void pad_close(input_device* d) { pad_of(d)->closes++; }
// The axis is used as an index without a check, so axis_count must not exceed the three readings.
int32_t pad_read(input_device* d, int axis) { return pad_of(d)->readings[axis]; }
void pad_poll(input_device*) {}
void pad_destroy(input_device*) {}
// The entries are matched by position. Several share a signature, such as close, poll and destroy,
// so a swapped pair would still compile.
const input_device_ops kPadOps = {pad_open_buttons, pad_open_axes, pad_close, pad_read, pad_poll, pad_destroy};

uint32_t key(const char* name)
{
    uint32_t code = 0;
    // EXPECT is used because ASSERT cannot return from a function that has a result. An unknown
    // name fails the test and yields code 0.
    EXPECT_EQ(key_code_lookup(name, &code), 1) << name;
    return code;
}

class Bindings : public ::testing::Test {
protected:
    window_input input;
    fake_pad pad{};

    void SetUp() override
    {
        pad.common.name = "pad";
        pad.common.id = device_assign_id(&input, "pad");
        pad.common.axis_count = 3;
        pad.common.ops = &kPadOps;
        device_add(&input, &pad.common);
        // An axis is named by its device's name and its index, and bindings refer to it by this
        // text. All the names are registered before finish_axis_names is called.
        for (const char* name : {"pad.axis[0]", "pad.axis[1]", "pad.axis[2]"})
            register_axis_name(&input, name);
        finish_axis_names(&input);
        binding_input = &input;
        program.named_keys[named_key_enter] = kEnter;
        program.named_keys[named_key_esc] = kEsc;
        program.named_keys[named_key_cursor_left] = kClick;
        reset_bindings();
        // The clock starts at 100 and the at() helper counts seconds from there.
        game.sim_clock = 100.0;
        // The log is shared by the whole program; clearing it keeps an earlier test's text out of
        // message_line(0).
        clear_message_log();
    }
    void TearDown() override
    {
        // The bindings are global and may hold pointers to the pad's axes, so they are reset while
        // the pad still exists.
        reset_bindings();
        binding_input = nullptr;
        // The pad is a member of the fixture, not an allocation of its own, so the list is simply
        // dropped.
        input.devices = nullptr;
        free_axis_names(&input);
        for (uint32_t& k : program.named_keys)
            k = 0;
    }
    // Moves the clock to t seconds after the start and runs one capture step. Nothing is sampled
    // between calls, so a reading or key set beforehand is first noticed at the next call.
    void at(double t)
    {
        game.sim_clock = 100.0 + t;
        capture_step();
    }
    // Counts the current holders of the pad: three while a capture watches every axis, one when a
    // single binding uses it, none after closing.
    int open_axes() const { return pad.common.open_count; }
};

struct parse_case {
    const char* name;
    const char* text;
    const char* key_name; // null: an axis is bound (or nothing was taken)
    const char* axis_name;
    float low, high;
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of the
// struct's bytes.
void PrintTo(const parse_case& c, std::ostream* out)
{
    *out << c.name;
}

class BindingParse : public Bindings, public ::testing::WithParamInterface<parse_case> {};

TEST_P(BindingParse, Reads)
{
    const parse_case& c = GetParam();
    // Throttle starts on its default key "x", which is how the refused cases are told from the
    // accepted ones.
    control_binding& b = control_bindings[binding_throttle];
    parse_binding(&b, c.text);
    if (c.key_name) {
        EXPECT_STREQ(b.key_name, c.key_name);
        EXPECT_EQ(b.axis_name, nullptr);
    } else {
        EXPECT_EQ(b.key_name, nullptr);
        EXPECT_STREQ(b.axis_name, c.axis_name);
        EXPECT_EQ(b.range_low, c.low);
        EXPECT_EQ(b.range_high, c.high);
    }
}

// Text without two numbers and a closing bracket falls back to being a key name, while a
// well-formed range with unusable ends is refused. A low end above the high end is allowed and
// reverses the axis, as in (0.9, 0.1).
const parse_case kParseCases[] = {
    {"MarkedKey", "(k)x", "x", nullptr, 0, 0},
    {"BareKey", "right ctrl", "right ctrl", nullptr, 0, 0},
    {"LeadingBlanks", "  \t(k)space", "space", nullptr, 0, 0},
    {"Axis", "(0.0625,-0.9375)pad.axis[1]", nullptr, "pad.axis[1]", 0.0625f, -0.9375f},
    {"AxisWithBlanks", "( 0.9, 0.1)pad.axis[0]", nullptr, "pad.axis[0]", 0.9f, 0.1f},
    {"OneNumberIsAKeyName", "(0.5)pad.axis[1]", "(0.5)pad.axis[1]", nullptr, 0, 0},
    {"NoClosingBracketIsAKeyName", "(0.5,1", "(0.5,1", nullptr, 0, 0},
    // Refused: the default stays.
    {"EqualEnds", "(0.5,0.5)pad.axis[1]", "x", nullptr, 0, 0},
    {"NotANumber", "(nan,1)pad.axis[1]", "x", nullptr, 0, 0},
    {"Infinite", "(0,inf)pad.axis[1]", "x", nullptr, 0, 0},
    {"TooLargeForAFloat", "(0,1e300)pad.axis[1]", "x", nullptr, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Forms, BindingParse, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<parse_case>& info) { return std::string(info.param.name); });

TEST_F(Bindings, ARefusedRangeSaysWhy)
{
    parse_binding(&control_bindings[binding_clutch], "(1,1)pad.axis[0]");
    EXPECT_NE(std::string(message_line(0)).find("refused"), std::string::npos) << message_line(0);
    EXPECT_STREQ(control_bindings[binding_clutch].key_name, "z");
}

TEST_F(Bindings, WritesEachFormAndNothingForAnEmptyBinding)
{
    std::string path = temp_path("bindings_written.txt");
    file_stream* f = file_open(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    control_binding axis = {"Throttle", nullptr, 0, "pad.axis[2]", nullptr, 0.0625f, 0.9375f, {}};
    control_binding none = {"Throttle", nullptr, 0, nullptr, nullptr, 0, 0, {}};
    // An empty binding writes no line but still returns 1, so it does not count as a write
    // failure.
    EXPECT_EQ(write_binding(f, "throttle_key", &control_bindings[binding_dab]), 1);
    EXPECT_EQ(write_binding(f, "throttle_key", &axis), 1);
    EXPECT_EQ(write_binding(f, "throttle_key", &none), 1);
    file_close(f);
    EXPECT_EQ(read_file(path), "throttle_key=(k)right ctrl\nthrottle_key=(0.062500,0.937500)pad.axis[2]\n");
    remove(path.c_str());
}

TEST_F(Bindings, ResolutionFindsKeysAndOpensAxes)
{
    // One binding names an axis that exists, one a device that does not and one an unknown key, so
    // a failed lookup is seen not to stop the others.
    parse_binding(&control_bindings[binding_left], "(0,-1)pad.axis[0]");
    parse_binding(&control_bindings[binding_right], "(0,1)nopad.axis[0]");
    parse_binding(&control_bindings[binding_pause], "no such key");
    resolve_all_bindings();
    EXPECT_EQ(control_bindings[binding_throttle].key_code, key("x"));
    EXPECT_EQ(control_bindings[binding_dab].key_code, key("right ctrl"));
    EXPECT_EQ(control_bindings[binding_rewind].key_code, key("\\"));
    EXPECT_EQ(control_bindings[binding_pause].key_code, 0u);
    EXPECT_STREQ(control_bindings[binding_pause].key_name, "no such key"); // written back unchanged
    EXPECT_NE(control_bindings[binding_left].axis, nullptr);
    EXPECT_EQ(control_bindings[binding_right].axis, nullptr);
    EXPECT_EQ(open_axes(), 1);
    pad.readings[0] = -16384;
    // The reading is -16384 / 32768 = -0.5, and its place in the range from 0 to -1 is (-0.5 - 0)
    // / (-1 - 0) = 0.5.
    EXPECT_FLOAT_EQ(binding_axis_value(&control_bindings[binding_left]), 0.5f);
    close_binding_axes();
    EXPECT_EQ(open_axes(), 0);
}

TEST_F(Bindings, AnAxisRangeMapsReadingsToZeroToOne)
{
    parse_binding(&control_bindings[binding_throttle], "(0.9,0.1)pad.axis[2]");
    resolve_binding(&control_bindings[binding_throttle]);
    struct row {
        int32_t reading;
        // The value is (reading - low) / (high - low), held within 0 to 1. Full scale gives (1 -
        // 0.9) / (0.1 - 0.9) = -0.125 and becomes 0; the other end gives 2.375 and becomes 1.
        float value;
    } rows[] = {{int32_t(0.1 * 32768), 1.0f}, {int32_t(0.9 * 32768), 0.0f}, {32767, 0.0f}, {-32768, 1.0f}};
    for (const row& r : rows) {
        pad.readings[2] = r.reading;
        // The tolerance covers the cut to whole readings: 0.1 * 32768 is 3276.8 but is stored as
        // 3276, an error of about 0.00003.
        EXPECT_NEAR(binding_axis_value(&control_bindings[binding_throttle]), r.value, 1e-4f) << r.reading;
    }
    // -1 lies outside the 0 to 1 of a real axis, so a caller can tell "no axis" from an axis at
    // rest.
    EXPECT_EQ(binding_axis_value(&control_bindings[binding_clutch]), -1.0f); // a key: no axis value
}

TEST_F(Bindings, OnlyEnterOrAClickInsideTheRowStartsACapture)
{
    control_binding& b = control_bindings[binding_throttle];
    watch_axes(&b, 'x');
    EXPECT_EQ(capture.binding, nullptr);
    b.rect = {10, 10, 100, 30};
    // Only x is wrong here: 5 lies left of the row, while y is already inside it. Moving x to 50
    // is then enough to start the capture.
    program.cursor_x = 5;
    program.cursor_y = 20;
    watch_axes(&b, kClick);
    EXPECT_EQ(capture.binding, nullptr);
    program.cursor_x = 50;
    watch_axes(&b, kClick);
    EXPECT_EQ(capture.binding, &b);
    EXPECT_EQ(capture.axis_count, 3);
    EXPECT_EQ(open_axes(), 3);
    // The cursor is global and TearDown does not restore it.
    program.cursor_x = program.cursor_y = 0;
}

TEST_F(Bindings, AnAxisPushedPastHalfAndHeldIsTaken)
{
    control_binding& b = control_bindings[binding_throttle];
    watch_axes(&b, kEnter);
    at(0.0);
    pad.readings[1] = -9830; // 0.3 of full scale: not far enough
    at(0.05);
    // Waiting does not help an axis that is short of half: 0.35 s later the capture is still open.
    at(0.4);
    EXPECT_EQ(capture.binding, &b);
    pad.readings[1] = -32768; // the end
    // The axis is first seen at its end here, so the quarter second runs out at 0.75. The steps at
    // 0.74 and 0.76 stand on either side of that.
    at(0.5);
    at(0.74); // 0.24 s at the end
    EXPECT_EQ(capture.binding, &b);
    at(0.76);
    EXPECT_EQ(capture.binding, nullptr);
    // Taking an axis clears the key, so the binding is never both at once.
    EXPECT_EQ(b.key_name, nullptr);
    EXPECT_EQ(b.key_code, 0u);
    EXPECT_STREQ(b.axis_name, "pad.axis[1]");
    // The range runs from 1/16 to 15/16 of the way towards the end that was pushed, with its sign.
    // This leaves slack at rest and at the stop, so the full reading still gives exactly 1.
    EXPECT_EQ(b.range_low, -0.0625f);
    EXPECT_EQ(b.range_high, -0.9375f);
    EXPECT_NE(b.axis, nullptr);
    EXPECT_EQ(open_axes(), 1); // only the bound one stays open
    EXPECT_EQ(binding_axis_value(&b), 1.0f);
}

TEST_F(Bindings, AKeyIsTakenAQuarterSecondAfterItsPress)
{
    control_binding& b = control_bindings[binding_throttle];
    watch_axes(&b, kEnter);
    capture_key(key("q"));
    capture_key(key("w")); // later presses are ignored
    at(0.2);
    EXPECT_EQ(capture.binding, &b);
    at(0.26);
    EXPECT_EQ(capture.binding, nullptr);
    EXPECT_STREQ(b.key_name, key_name(&input, key("q"))); // the platform's own name
    EXPECT_EQ(b.key_code, key("q"));
    // A key needs no axis, so all three watched ones are closed again.
    EXPECT_EQ(open_axes(), 0);
}

TEST_F(Bindings, AMovingAxisHoldsOffTheKey)
{
    control_binding& b = control_bindings[binding_throttle];
    watch_axes(&b, kEnter);
    capture_key(key("q"));
    for (int i = 1; i <= 5; ++i) {
        // The largest reading is 5000 / 32768, about 0.15, so the axis itself is never taken. The
        // key alone would be due at 0.25, but each new extreme restarts the wait; the last comes
        // at 0.5, which moves it to 0.75.
        pad.readings[0] = i * 1000; // a new extreme every 0.1 s, never past half
        at(0.1 * i);
    }
    EXPECT_EQ(capture.binding, &b);
    at(0.74);
    EXPECT_EQ(capture.binding, &b);
    at(0.76);
    EXPECT_STREQ(b.key_name, key_name(&input, key("q"))); // the platform's own name
}

TEST_F(Bindings, EscCancelsAndTheOldBindingStays)
{
    control_binding& b = control_bindings[binding_throttle];
    watch_axes(&b, kEnter);
    capture_key(key("q"));
    // Esc ends the capture even though a key is already waiting, and is not itself bound.
    capture_key(kEsc);
    EXPECT_EQ(capture.binding, nullptr);
    EXPECT_EQ(open_axes(), 0);
    // A step long after the wait shows that the dropped key is not applied later.
    at(1.0);
    EXPECT_STREQ(b.key_name, "x");
}

TEST_F(Bindings, WithoutAxesAKeyStillBinds)
{
    // With no device list there is nothing to watch, so the capture opens with no axes and only a
    // key can end it with a binding.
    binding_input = nullptr; // no devices at all
    control_binding& b = control_bindings[binding_front_brake];
    watch_axes(&b, kEnter);
    EXPECT_EQ(capture.axis_count, 0);
    capture_key(key("f"));
    at(0.3);
    EXPECT_STREQ(b.key_name, key_name(nullptr, key("f")));
    EXPECT_EQ(b.key_code, key("f"));
}

} // namespace

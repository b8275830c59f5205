// The binding records, their text form, resolution and capture.
#include "game/bindings.h"

#include "core/alloc.h"
#include "core/fatal.h"
#include "core/files.h"
#include "core/intern.h"
#include "core/settings.h"
#include "game/game.h"
#include "game/messages.h"
#include "game/program.h"
#include "platform/devices.h"
#include "platform/keys.h"
#include "platform/log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Each record holds the name of a key or an axis, and resolving turns that name into a key code or
// an open axis handle. parse_binding stores only names and range, so resolve_binding has to follow
// before a loaded control can answer. Learning a binding runs through the shared capture record:
// watch_axes fills it, capture_key notes a candidate key, and capture_step waits for a key or axis
// to settle before it writes the binding. end_capture then releases the watch list, and a null
// capture.binding means that no capture is running.
const char* const kBindingKeys[binding_count] = {
    "throttle_key", "front_brake_key", "rear_brake_key", "left_key",       "right_key",
    "clutch_key",   "upshift_key",     "downshift_key",  "dab_key",        "back_up_key",
    "lean_forward_key", "lean_backward_key", "pause_key", "step_key",      "rewind_key",
    "skip_key",     "prev_key",        "next_key",       "console_key",    "screenshot_key",
};

control_binding control_bindings[binding_count];
window_input* binding_input = nullptr;
capture_state capture;

namespace {

struct binding_default {
    const char* label;
    const char* key;
};

// Indexed by binding_id like kBindingKeys, so the rows of both tables must stay in the order of
// the enum.
const binding_default kDefaults[binding_count] = {
    {"Throttle", "x"},        {"Front Brake", "c"},    {"Rear Brake", "v"},  {"Left", "left"},
    {"Right", "right"},       {"Clutch", "z"},         {"Upshift", "up"},    {"Downshift", "down"},
    {"Sit/Dab", "right ctrl"}, {"Back up", "b"},       {"Lean Forward", "n"}, {"Lean Backward", "m"},
    {"Pause", "pause"},       {"Step", "."},           {"Rewind", "\\"},     {"Skip", "/"},
    {"Previous Bike", "["},   {"Next Bike", "]"},      {"Chat", "t"},        {"Screenshot", "s"},
};

// Resolution order at start-up.
const binding_id kResolveOrder[binding_count] = {
    binding_left,   binding_right,   binding_throttle, binding_front_brake, binding_rear_brake,
    binding_upshift, binding_downshift, binding_clutch, binding_dab,       binding_back_up,
    binding_lean_forward, binding_lean_backward, binding_pause, binding_step, binding_rewind,
    binding_skip,   binding_next,    binding_prev,     binding_console,     binding_screenshot,
};

// Brings a raw axis reading to full scale +-1: -16384 becomes -0.5.
constexpr float kFullScale = 1.0f / 32768.0f;
constexpr double kSettleSeconds = 0.25;
// In scaled units, so an axis must move more than a quarter of the whole -1 to 1 span away from
// its rest before it can be captured.
constexpr float kLeastTravel = 0.5f;

float reading(axis_handle* axis)
{
    return float(axis_read(axis)) * kFullScale;
}

void debug_log(const char* text)
{
    if (settings.debug_level > 0)
        log_printf("%s", text);
}

// Closes every watched axis but keep (which the binding now holds), drops
// the list and ends the capture.
void end_capture(axis_handle* keep)
{
    for (int i = 0; i < capture.axis_count; ++i)
        if (capture.axes[i].axis && capture.axes[i].axis != keep)
            axis_close(capture.axes[i].axis);
    // The handle list was allocated by watch_axes and is freed here; the names came from
    // get_axis_names, so their pointer is only dropped.
    checked_free(capture.axes);
    capture.axes = nullptr;
    capture.axis_names = nullptr;
    capture.axis_count = 0;
    capture.binding = nullptr;
    debug_log("Done watching pots\n");
}

void drop_axis(control_binding* b)
{
    if (b->axis)
        axis_close(b->axis);
    b->axis = nullptr;
}

// A number of a range as "%f" writes it when that reads back exactly.
void range_text(float value, char* out)
{
    // 0.1f gives "0.100000", which reads back as the same float and stays. 0.01171875 would become
    // "0.011719", a different float, so it is written again with nine significant digits, enough
    // for any float. A huge value cut short by the 32-byte buffer also fails the comparison and
    // takes the second form.
    snprintf(out, 32, "%f", double(value));
    if (float(strtod(out, nullptr)) != value)
        snprintf(out, 32, "%.9g", double(value));
}

} // namespace

void reset_bindings()
{
    // A capture left running could later write its result over the record that has just been
    // reset.
    if (capture.binding)
        end_capture(nullptr);
    for (int i = 0; i < binding_count; ++i) {
        control_binding& b = control_bindings[i];
        // The assignment below overwrites the handle, so the axis has to be closed while the
        // record still names it.
        drop_axis(&b);
        b = control_binding{kDefaults[i].label, kDefaults[i].key, 0, nullptr, nullptr, 0.0f, 0.0f, {}};
    }
}

int write_binding(file_stream* stream, const char* key, const control_binding* b)
{
    if (b->key_name)
        return file_printf(stream, "%s=(k)%s\n", key, b->key_name) >= 0;
    if (b->axis_name) {
        char low[32], high[32];
        range_text(b->range_low, low);
        range_text(b->range_high, high);
        return file_printf(stream, "%s=(%s,%s)%s\n", key, low, high, b->axis_name) >= 0;
    }
    return 1;
}

int parse_binding(control_binding* b, const char* value)
{
    while (*value == ' ' || *value == '\t' || *value == '\n' || *value == '\r' || *value == '\v' || *value == '\f')
        ++value;
    // A value that opens with a parenthesis but does not hold two numbers is no error: "(k)x"
    // fails at the first strtod and falls through to the key form below.
    const char* close = value[0] == '(' ? strchr(value, ')') : nullptr;
    if (close) {
        char* end;
        double low = strtod(value + 1, &end);
        bool two = end != value + 1 && *end == ',';
        double high = 0.0;
        if (two) {
            const char* second = end + 1;
            high = strtod(second, &end);
            two = end != second && *end == ')';
        }
        if (two) {
            // The ends are compared after narrowing, because 1 and 1.00000001 differ as doubles
            // but are the same float and would leave a span of zero.
            float lo = float(low);
            float hi = float(high);
            if (!std::isfinite(lo) || !std::isfinite(hi) || lo == hi) {
                show_messagef("Binding '%.100s' refused: its range must have two different ends", value);
                return 0;
            }
            b->key_name = nullptr;
            b->key_code = 0;
            b->axis = nullptr;
            b->range_low = lo;
            b->range_high = hi;
            b->axis_name = intern_text(close + 1);
            return 1;
        }
    }
    b->key_name = nullptr;
    b->key_code = 0;
    b->axis_name = nullptr;
    b->axis = nullptr;
    b->range_low = 0.0f;
    b->range_high = 1.0f;
    // The prefix is optional, so a bare "x" and "(k)x" both name the key x.
    if (strncmp(value, "(k)", 3) == 0)
        value += 3;
    b->key_name = intern_text(value);
    return 1;
}

void resolve_binding(control_binding* b)
{
    if (b->key_name) {
        // An unknown name leaves key_code as it was, which is 0 after a parse or a reset.
        uint32_t code = 0;
        if (key_from_name(binding_input, b->key_name, &code))
            b->key_code = code;
    } else if (b->axis_name && binding_input) {
        // Closing the old handle first lets a binding be resolved again without leaving an earlier
        // axis open.
        drop_axis(b);
        b->axis = axis_open(binding_input, b->axis_name);
    }
}

void resolve_all_bindings()
{
    for (binding_id id : kResolveOrder)
        resolve_binding(&control_bindings[id]);
}

void close_binding_axes()
{
    // The watch list holds handles of its own, which the loop over the bindings does not reach.
    if (capture.binding)
        end_capture(nullptr);
    for (control_binding& b : control_bindings)
        drop_axis(&b);
}

void watch_axes(control_binding* b, uint32_t code)
{
    // The enter keys start a capture wherever the pointer is, so the caller has to pass the row
    // that is selected; only a click is tested against the rectangle.
    bool starts = is_named_key(code, named_key_enter) || is_named_key(code, named_key_keypad_enter) ||
                  (is_named_key(code, named_key_cursor_left) && hit_test_rect(&b->rect));
    if (!starts)
        return;
    if (capture.binding)
        end_capture(nullptr);
    capture.binding = b;
    capture.key_code = 0;
    capture.key_name = nullptr;
    capture.time = game.sim_clock;
    const char* const* names = binding_input ? get_axis_names(binding_input) : nullptr;
    debug_log("Watching pots\n");
    int count = 0;
    while (names && names[count])
        ++count;
    capture.axis_names = names;
    capture.axis_count = count;
    capture.axes = nullptr;
    // Without axes the capture still runs, as the binding is already set, and can learn a key.
    if (count == 0)
        return;
    capture.axes = static_cast<watched_axis*>(checked_malloc(sizeof(watched_axis) * size_t(count)));
    if (!capture.axes)
        fatal_out_of_memory();
    for (int i = 0; i < count; ++i) {
        watched_axis& w = capture.axes[i];
        w.axis = axis_open(binding_input, names[i]);
        // Rest and farthest start equal, so the first movement counts as a new extreme. An axis
        // that would not open keeps its slot, which keeps the indices of axes and axis_names in
        // step.
        w.rest = w.farthest = w.axis ? reading(w.axis) : 0.0f;
        if (settings.debug_level > 0)
            log_printf("\t%s %s\n", names[i], w.axis ? "Ok" : "Failed");
    }
}

void capture_key(uint32_t code)
{
    if (!capture.binding)
        return;
    if (is_named_key(code, named_key_esc)) {
        end_capture(nullptr);
        return;
    }
    // Later keys neither replace the first one nor restart its settling time.
    if (capture.key_name)
        return;
    // Bindings are saved by name, so a key without one could not be written to the settings and is
    // passed over.
    const char* name = key_name(binding_input, code);
    if (!name)
        return;
    capture.key_code = code;
    capture.key_name = name;
    capture.time = game.sim_clock;
}

void capture_step()
{
    control_binding* b = capture.binding;
    if (!b)
        return;
    double now = game.sim_clock;
    for (int i = 0; i < capture.axis_count; ++i) {
        watched_axis& w = capture.axes[i];
        if (!w.axis)
            continue;
        float v = reading(w.axis);
        // Any new extreme restarts the one clock shared by all axes and the key, so nothing is
        // accepted until 0.25 seconds pass without one. Movement back towards rest does not
        // restart it.
        if (std::fabs(w.rest - v) > std::fabs(w.rest - w.farthest)) {
            w.farthest = v;
            capture.time = now;
        } else if (now > capture.time + kSettleSeconds && std::fabs(w.rest - w.farthest) > kLeastTravel) {
            // Copied out because w lies in the list that end_capture frees. The binding may
            // already hold this same handle, in which case closing the old axis would close the
            // one being taken.
            axis_handle* taken = w.axis;
            b->key_name = nullptr;
            b->key_code = 0;
            b->axis_name = intern_text(capture.axis_names[i]);
            if (b->axis && b->axis != taken)
                axis_close(b->axis);
            b->axis = taken;
            // A sixteenth of the travel is cut from both ends, so jitter at rest reads 0 and the
            // far end is reached a little early. Rest 0 and farthest -0.8 give -0.05 and -0.75; a
            // range may run downwards.
            b->range_low = w.rest + 0.0625f * (w.farthest - w.rest);
            b->range_high = w.rest + 0.9375f * (w.farthest - w.rest);
            end_capture(taken);
            return;
        }
    }
    // Tested after the axes, so an axis that has settled in the same step wins over the key.
    if (capture.key_name && now > capture.time + kSettleSeconds) {
        b->key_name = capture.key_name;
        b->key_code = capture.key_code;
        b->axis_name = nullptr;
        drop_axis(b);
        end_capture(nullptr);
    }
}

float binding_axis_value(const control_binding* b)
{
    if (!b->axis)
        return -1.0f;
    float span = b->range_high - b->range_low;
    if (!(span != 0.0f) || !std::isfinite(span))
        return 0.0f;
    // With the range -0.05 to -0.75, a reading of -0.4 gives -0.35 / -0.7 = 0.5, so a downward
    // range still rises from 0 to 1.
    float v = (reading(b->axis) - b->range_low) / span;
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

namespace {
// Runs the reset during static initialisation, so labels and default keys are in place before
// main; the variable itself carries nothing.
const int g_reset_at_load = (reset_bindings(), 0);
} // namespace

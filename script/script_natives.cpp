// The native table of `tq` and the conventions its natives share: argument
// readers, result pushers, the slot's rider and the file-name check. Also
// the message and texture natives.
#include "script/script_natives.h"

#include "core/files.h"
#include "core/hooks.h"
#include "core/intern.h"
#include "core/limits.h"
#include "core/textures.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "race/session.h"
#include "riders/rider.h"
#include "script/script_natives_local.h"
#include "script/track_script.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace script_detail;

namespace {

// The default hooks send nothing and answer 0, so the natives call through hooks without a null
// test, whether or not a network client has installed its own.
void send_nothing(int, const void*, int) {}
int race_zero()
{
    return 0;
}
constexpr script_hooks kDefaultHooks = {send_nothing, race_zero};
// Neither entry is ever null: the table starts as the defaults, and script_set_hooks copies in
// only entries that are set.
script_hooks hooks = kDefaultHooks;

// The message rate limit: a window of one second of wall-clock time.
int64_t window_start_ms = 0;
// While this is false, window_start_ms holds no usable time and the next message opens a fresh
// window.
bool window_open = false;
int shown_in_window = 0;
// Messages refused since the last report. The count outlives the window it arose in and is cleared
// when the next shown message reports it.
int dropped = 0;

// Names already checked for the loaded script, and what the check said.
constexpr int kRememberedNames = 1024;
// Interned pointers, compared by address. Entry k pairs with remembered_allowed[k], and only the
// first remembered_count entries of both arrays mean anything.
const char* remembered_names[kRememberedNames];
bool remembered_allowed[kRememberedNames];
int remembered_count = 0;

// Measures the file by reading it, so one check may cost the whole limit in reads;
// script_file_allowed remembers the answer to avoid paying that again.
bool regular_file_within_limit(const char* name)
{
    file_stream* f = file_open(name, "rb");
    if (!f)
        return false;
    // Count the bytes up to one past the limit; a larger file is refused.
    static char block[65536];
    // With full 64 KiB blocks, a limit of 16 MiB is 256 blocks, so a larger file stops the loop at
    // block 257 at the latest, however long it is.
    int64_t total = 0;
    for (size_t n; (n = file_read(f, block, sizeof block)) > 0;) {
        total += int64_t(n);
        if (total > kMaxScriptFileBytes)
            break;
    }
    // Closed before the size is judged, so that both outcomes release the file.
    file_close(f);
    if (total > kMaxScriptFileBytes) {
        log_printf("Script file %.200s is larger than %d bytes: refused\n", name, int(kMaxScriptFileBytes));
        return false;
    }
    return true;
}

} // namespace

namespace script_detail {

// Duktape's getter does not convert: the string "12" reads as 0, like a missing argument. The
// finite test keeps NaN and infinities out of the readers built on this one.
double arg_number(duk_context* ctx, duk_idx_t i)
{
    double v = duk_get_number_default(ctx, i, 0.0);
    return std::isfinite(v) ? v : 0.0;
}

// The range is tested in double, since converting a double beyond the float range is undefined in
// C++. For example, 1e300 reads as FLT_MAX.
float arg_float(duk_context* ctx, duk_idx_t i)
{
    double v = arg_number(ctx, i);
    if (v > double(FLT_MAX))
        return FLT_MAX;
    if (v < -double(FLT_MAX))
        return -FLT_MAX;
    return float(v);
}

// limit must not be negative. A NaN would fail both comparisons and pass through, so callers give
// it values from arg_float, which are finite.
float within(float v, float limit)
{
    return v > limit ? limit : (v < -limit ? -limit : v);
}

float arg_coordinate(duk_context* ctx, duk_idx_t i)
{
    return within(arg_float(ctx, i), kMaxTrackCoordinate);
}

// Truncation comes before the range test: 2.9 gives 2, -0.5 gives 0 and 3e9 gives kInvalidInt.
// That marker equals INT_MIN, so a script passing exactly that number gets the invalid index too.
int arg_int(duk_context* ctx, duk_idx_t i)
{
    double v = std::trunc(arg_number(ctx, i));
    if (v < double(INT_MIN) || v > double(INT_MAX))
        return kInvalidInt;
    return int(v);
}

// The pointer leads into Duktape's own string and holds only while that value stays reachable, as
// an argument does during the call.
const char* arg_text(duk_context* ctx, duk_idx_t i)
{
    return duk_get_string_default(ctx, i, "");
}

void arg_floats(duk_context* ctx, duk_idx_t i, float* out, int n)
{
    script_get_float_array(ctx, i, out, n);
    for (int k = 0; k < n; ++k)
        if (!std::isfinite(out[k]))
            out[k] = 0.0f;
}

// Returning 1 tells Duktape that the value on top of the stack is the result, so a native can end
// with "return push_number(...)". A native that returns 0 gives the script undefined.
duk_ret_t push_number(duk_context* ctx, double v)
{
    duk_push_number(ctx, v);
    return 1;
}

// Null becomes "" so that the script gets a string in every case.
duk_ret_t push_text(duk_context* ctx, const char* text)
{
    duk_push_string(ctx, text ? text : "");
    return 1;
}

// kInvalidInt is negative, so the range test refuses it with no case of its own.
int arg_slot(duk_context* ctx, duk_idx_t i)
{
    int slot = arg_int(ctx, i);
    return slot >= 0 && slot < rider_slot_count ? slot : -1;
}

rider* arg_rider(duk_context* ctx, duk_idx_t i)
{
    int slot = arg_slot(ctx, i);
    return slot < 0 ? nullptr : rider_slots[slot];
}

bool script_file_allowed(const char* name)
{
    // No name means no file, so nothing is opened or remembered; callers deal with the empty name
    // themselves.
    if (!name || !name[0])
        return true;
    // Equal texts share one interned address, which lets the search compare pointers instead of
    // characters.
    const char* interned = intern_text(name);
    for (int i = 0; i < remembered_count; ++i)
        if (remembered_names[i] == interned)
            return remembered_allowed[i];
    // The name check runs first, so a name it refuses is never opened.
    bool allowed = check_outside_name(name) && regular_file_within_limit(name);
    // Refusals are remembered as well, so a file that appears later stays refused until the next
    // reset. Once the table is full, further names are still checked, but anew on each call.
    if (remembered_count < kRememberedNames) {
        remembered_names[remembered_count] = interned;
        remembered_allowed[remembered_count] = allowed;
        ++remembered_count;
    }
    return allowed;
}

duk_ret_t native_message(duk_context* ctx)
{
    int64_t now = clock_ms();
    // The last test covers a wall clock set back: without it the difference would stay negative
    // and the old window would last until the clock caught up.
    if (!window_open || now - window_start_ms >= 1000 || now < window_start_ms) {
        window_open = true;
        window_start_ms = now;
        shown_in_window = 0;
    }
    // Nine messages in one window show eight and count one; the first message of the next window
    // then reports "(1 script messages dropped)" before its own text.
    if (shown_in_window >= kScriptMessagesPerSecond) {
        ++dropped;
        return 0;
    }
    ++shown_in_window;
    // Control characters would forge lines of the log and the message ring.
    char text[904];
    const char* given = arg_text(ctx, 0);
    size_t n = 0;
    for (; given[n] && n < 900; ++n) {
        // As unsigned char, the bytes of UTF-8 text from 128 up are kept; as signed ones they
        // would be negative and turn into spaces.
        unsigned char c = (unsigned char)given[n];
        text[n] = c < 32 || c == 127 ? ' ' : char(c);
    }
    text[n] = 0;
    if (dropped > 0) {
        core_show_messagef("(%d script messages dropped)", dropped);
        dropped = 0;
    }
    core_show_message(text);
    return 0;
}

duk_ret_t native_broadcast_script_message(duk_context* ctx)
{
    if (!race_online() || !script_may_broadcast)
        return 0;
    char record[256];
    // The record is the race id, a space and at most 128 bytes of text: with an id of 11
    // characters, 140 bytes.
    int length = snprintf(record, sizeof record, "%d %.128s", hooks.race_id(), arg_text(ctx, 0));
    if (length < 0)
        return 0;
    // snprintf returns the length it wanted, not what it wrote, so the length is held to what the
    // buffer contains. The terminating zero is not sent.
    if (length >= int(sizeof record))
        length = int(sizeof record) - 1;
    hooks.send_reliable(kScriptMessageRecord, record, length);
    return 0;
}

duk_ret_t native_read_texture(duk_context* ctx)
{
    const char* name = arg_text(ctx, 0);
    // A leading "!" asks for full detail, as in the track's own files.
    const char* file = name[0] == '!' ? name + 1 : name;
    // The check sees the name without its "!", while read_texture below gets the name as given. A
    // lone "!" names no file and gives 0.
    if (!file[0] || !script_file_allowed(file))
        return push_number(ctx, 0);
    // A race without GL (tests, tools) has no textures to make.
    return push_number(ctx, race_headless ? 0 : read_texture(name));
}

duk_ret_t native_begin_custom_frame(duk_context* ctx)
{
    return push_number(ctx, begin_custom_frame(arg_int(ctx, 0)));
}

duk_ret_t native_end_custom_frame(duk_context* ctx)
{
    return push_number(ctx, end_custom_frame(arg_int(ctx, 0)));
}

// Script order: id, frame, destination x and y, source x and y, width,
// height.
duk_ret_t native_paste_custom_frame(duk_context* ctx)
{
    int tid = arg_int(ctx, 0), frame = arg_int(ctx, 1);
    float dst_x = arg_float(ctx, 2), dst_y = arg_float(ctx, 3);
    float src_x = arg_float(ctx, 4), src_y = arg_float(ctx, 5);
    float width = arg_float(ctx, 6), height = arg_float(ctx, 7);
    // Source and destination change places here: the script gives the destination first,
    // paste_custom_frame takes the source first.
    return push_number(ctx, paste_custom_frame(tid, frame, src_x, src_y, dst_x, dst_y, width, height));
}

} // namespace script_detail

// Installs entry by entry: a table with only race_id set leaves the current send_reliable in
// place.
void script_set_hooks(const script_hooks* h)
{
    if (!h) {
        hooks = kDefaultHooks;
        return;
    }
    if (h->send_reliable)
        hooks.send_reliable = h->send_reliable;
    if (h->race_id)
        hooks.race_id = h->race_id;
}

// Closing the window makes its start time irrelevant, and a count of 0 retires the remembered
// entries without clearing them. Drops not yet reported are forgotten.
void script_natives_reset()
{
    window_open = false;
    shown_in_window = 0;
    dropped = 0;
    remembered_count = 0;
}

// Entry k of this table, the functions and the argument counts describe one native, so an
// insertion must go to the same place in all three and raise kScriptNativeCount. Too many entries
// fail to compile; too few silently leave null or 0 at the end.
const char* const script_native_names[kScriptNativeCount + 1] = {
    "message", "broadcast_script_message", "read_texture", "begin_custom_frame", "end_custom_frame",
    "paste_custom_frame", "get_max_slots", "get_running_count", "get_running_order_slot",
    "get_running_order_position", "get_running_order_time", "get_rider_down", "get_seconds_per_tic",
    "get_first_lap_length", "get_normal_lap_length", "get_timing_position", "get_timing",
    "gate_from_timing_position", "get_rider_number", "get_rider_name", "get_bike_model", "get_elevation",
    "get_tile_number", "get_position_", "get_velocity_", "get_finish_laps", "get_finish_time",
    "get_gate_drop_time", "get_player_slot", "pose_statue", "create_pose_sequence", "set_pose_sequence_rest",
    "set_pose_sequence_frame", "pose_statue_from_sequence", "move_statue", "move_statue_absolute",
    "move_billboard", "move_billboard_absolute", "size_billboard", "color_billboard", "add_sound",
    "start_sound", "stop_sound", "set_sound_loop", "set_sound_freq", "set_sound_vol", "set_sound_pos",
    "set_sound_vel", "get_camera_location", "get_front_contact_depth", "get_front_contact_position",
    "get_front_contact_slip", "get_front_contact_velocity", "get_rear_contact_depth",
    "get_rear_contact_position", "get_rear_contact_slip", "get_rear_contact_velocity", "find_statue",
    "add_statue", "find_billboard", "add_billboard", nullptr,
};

const duk_c_function script_native_functions[kScriptNativeCount + 1] = {
    native_message, native_broadcast_script_message, native_read_texture, native_begin_custom_frame,
    native_end_custom_frame, native_paste_custom_frame, native_get_max_slots, native_get_running_count,
    native_get_running_order_slot, native_get_running_order_position, native_get_running_order_time,
    native_get_rider_down, native_get_seconds_per_tic, native_get_first_lap_length, native_get_normal_lap_length,
    native_get_timing_position, native_get_timing, native_gate_from_timing_position, native_get_rider_number,
    native_get_rider_name, native_get_bike_model, native_get_elevation, native_get_tile_number,
    native_get_position_, native_get_velocity_, native_get_finish_laps, native_get_finish_time,
    native_get_gate_drop_time, native_get_player_slot, native_pose_statue, native_create_pose_sequence,
    native_set_pose_sequence_rest, native_set_pose_sequence_frame, native_pose_statue_from_sequence,
    native_move_statue, native_move_statue_absolute, native_move_billboard, native_move_billboard_absolute,
    native_size_billboard, native_color_billboard, native_add_sound, native_start_sound, native_stop_sound,
    native_set_sound_loop, native_set_sound_freq, native_set_sound_vol, native_set_sound_pos,
    native_set_sound_vel, native_get_camera_location, native_get_front_contact_depth,
    native_get_front_contact_position, native_get_front_contact_slip, native_get_front_contact_velocity,
    native_get_rear_contact_depth, native_get_rear_contact_position, native_get_rear_contact_slip,
    native_get_rear_contact_velocity, native_find_statue, native_add_statue, native_find_billboard,
    native_add_billboard, nullptr,
};

// For example, index 5 is paste_custom_frame, which takes 8 arguments.
const int script_native_arg_counts[kScriptNativeCount + 1] = {
    1, 1, 1, 1, 1, 8, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 2, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 5, 2,
    3, 5, 3, 5, 5, 4, 4, 2, 5, 1, 1, 1, 2, 2, 2, 4, 4, 2, 1, 2, 2, 2, 1, 2, 2, 2, 3, 7, 2, 6, 0,
};

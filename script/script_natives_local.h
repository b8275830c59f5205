// What the native files share: argument readers by the interface's
// conventions, result pushers, the rider of a slot, the file-name check and
// the natives of each family.
#pragma once

#include "script/script_engine.h"

#include <duktape.h>

struct rider;

namespace script_detail {

// An integer that no index check lets through: what an argument outside
// the int range reads as.
constexpr int kInvalidInt = -2147483647 - 1;

// A number argument: missing, not a number or not finite reads as 0.
double arg_number(duk_context* ctx, duk_idx_t i);
// The same narrowed to a float, held to the float range.
float arg_float(duk_context* ctx, duk_idx_t i);
// A world coordinate or size: as arg_float, held within the track files'
// coordinate limit, so nothing placed by a script leaves what the drawers
// and sorters handle.
float arg_coordinate(duk_context* ctx, duk_idx_t i);
// v held within -limit .. limit.
float within(float v, float limit);
// An integer argument: arg_number truncated toward zero, kInvalidInt when
// outside the int range.
int arg_int(duk_context* ctx, duk_idx_t i);
// A text argument: missing or not a string reads as "".
const char* arg_text(duk_context* ctx, duk_idx_t i);
// n numbers of the array argument, each not finite (or missing) as 0.
void arg_floats(duk_context* ctx, duk_idx_t i, float* out, int n);

duk_ret_t push_number(duk_context* ctx, double v);
duk_ret_t push_text(duk_context* ctx, const char* text);

// The slot a script gives as argument i, or -1 when it is none of the
// rider_slot_count slots (the running order has as many entries).
int arg_slot(duk_context* ctx, duk_idx_t i);
// The rider of the slot in argument i, null for an empty or invalid slot.
rider* arg_rider(duk_context* ctx, duk_idx_t i);

// A file name a script gives: "" and null are no file (allowed); otherwise it must be an "@" name that passes the outside-name
// check and opens as a regular file of at most kMaxScriptFileBytes. Results
// are remembered by name until the next script loads.
bool script_file_allowed(const char* name);

// The families' natives, in the order of the table.
duk_ret_t native_message(duk_context* ctx);
duk_ret_t native_broadcast_script_message(duk_context* ctx);
duk_ret_t native_read_texture(duk_context* ctx);
duk_ret_t native_begin_custom_frame(duk_context* ctx);
duk_ret_t native_end_custom_frame(duk_context* ctx);
duk_ret_t native_paste_custom_frame(duk_context* ctx);
duk_ret_t native_get_max_slots(duk_context* ctx);
duk_ret_t native_get_running_count(duk_context* ctx);
duk_ret_t native_get_running_order_slot(duk_context* ctx);
duk_ret_t native_get_running_order_position(duk_context* ctx);
duk_ret_t native_get_running_order_time(duk_context* ctx);
duk_ret_t native_get_rider_down(duk_context* ctx);
duk_ret_t native_get_seconds_per_tic(duk_context* ctx);
duk_ret_t native_get_first_lap_length(duk_context* ctx);
duk_ret_t native_get_normal_lap_length(duk_context* ctx);
duk_ret_t native_get_timing_position(duk_context* ctx);
duk_ret_t native_get_timing(duk_context* ctx);
duk_ret_t native_gate_from_timing_position(duk_context* ctx);
duk_ret_t native_get_rider_number(duk_context* ctx);
duk_ret_t native_get_rider_name(duk_context* ctx);
duk_ret_t native_get_bike_model(duk_context* ctx);
duk_ret_t native_get_elevation(duk_context* ctx);
duk_ret_t native_get_tile_number(duk_context* ctx);
duk_ret_t native_get_position_(duk_context* ctx);
duk_ret_t native_get_velocity_(duk_context* ctx);
duk_ret_t native_get_finish_laps(duk_context* ctx);
duk_ret_t native_get_finish_time(duk_context* ctx);
duk_ret_t native_get_gate_drop_time(duk_context* ctx);
duk_ret_t native_get_player_slot(duk_context* ctx);
duk_ret_t native_pose_statue(duk_context* ctx);
duk_ret_t native_create_pose_sequence(duk_context* ctx);
duk_ret_t native_set_pose_sequence_rest(duk_context* ctx);
duk_ret_t native_set_pose_sequence_frame(duk_context* ctx);
duk_ret_t native_pose_statue_from_sequence(duk_context* ctx);
duk_ret_t native_move_statue(duk_context* ctx);
duk_ret_t native_move_statue_absolute(duk_context* ctx);
duk_ret_t native_move_billboard(duk_context* ctx);
duk_ret_t native_move_billboard_absolute(duk_context* ctx);
duk_ret_t native_size_billboard(duk_context* ctx);
duk_ret_t native_color_billboard(duk_context* ctx);
duk_ret_t native_add_sound(duk_context* ctx);
duk_ret_t native_start_sound(duk_context* ctx);
duk_ret_t native_stop_sound(duk_context* ctx);
duk_ret_t native_set_sound_loop(duk_context* ctx);
duk_ret_t native_set_sound_freq(duk_context* ctx);
duk_ret_t native_set_sound_vol(duk_context* ctx);
duk_ret_t native_set_sound_pos(duk_context* ctx);
duk_ret_t native_set_sound_vel(duk_context* ctx);
duk_ret_t native_get_camera_location(duk_context* ctx);
duk_ret_t native_get_front_contact_depth(duk_context* ctx);
duk_ret_t native_get_front_contact_position(duk_context* ctx);
duk_ret_t native_get_front_contact_slip(duk_context* ctx);
duk_ret_t native_get_front_contact_velocity(duk_context* ctx);
duk_ret_t native_get_rear_contact_depth(duk_context* ctx);
duk_ret_t native_get_rear_contact_position(duk_context* ctx);
duk_ret_t native_get_rear_contact_slip(duk_context* ctx);
duk_ret_t native_get_rear_contact_velocity(duk_context* ctx);
duk_ret_t native_find_statue(duk_context* ctx);
duk_ret_t native_add_statue(duk_context* ctx);
duk_ret_t native_find_billboard(duk_context* ctx);
duk_ret_t native_add_billboard(duk_context* ctx);

} // namespace script_detail

// The natives that read the race: race state and timing, riders, the
// terrain under a point, wheel contacts and the camera of the last frame.
#include "race/session.h"
#include "riders/ground_contacts.h"
#include "riders/lap_timing.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "script/script_natives_local.h"
#include "terrain/terrain.h"
#include "terrain/track.h"
#include "view/frame.h"

#include <cmath>

using namespace script_detail;

namespace {

// A running-order entry by index, tested against the table only (entries
// past running_count hold what the order last stored there).
const running_entry* order_entry(int i)
{
    return i >= 0 && i < rider_slot_count ? &running_order[i] : nullptr;
}

// (slot, array) natives that answer 1 with three numbers, or 0 and zeros.
duk_ret_t put_three(duk_context* ctx, bool ok, const float v[3])
{
    static const float zeros[3] = {0, 0, 0};
    script_put_float_array(ctx, 1, ok ? v : zeros, 3);
    return push_number(ctx, ok ? 1 : 0);
}

duk_ret_t body_vector(duk_context* ctx, bool velocity)
{
    rider* r = slot_rider(arg_int(ctx, 0));
    float v[3] = {0, 0, 0};
    if (r) {
        dBodyID body = rider_get_frame_body(r);
        const dReal* p = velocity ? dBodyGetLinearVel(body) : dBodyGetPosition(body);
        v[0] = float(p[0]), v[1] = float(p[1]), v[2] = float(p[2]);
    }
    return put_three(ctx, r != nullptr, v);
}

duk_ret_t contact_vector(duk_context* ctx, int (*get)(rider*, float*))
{
    rider* r = slot_rider(arg_int(ctx, 0));
    float v[3] = {0, 0, 0};
    bool ok = r && get(r, v) != 0;
    return put_three(ctx, ok, v);
}

duk_ret_t contact_depth(duk_context* ctx, float (*get)(rider*))
{
    rider* r = slot_rider(arg_int(ctx, 0));
    return push_number(ctx, r ? double(get(r)) : 0.0);
}

} // namespace

namespace script_detail {

duk_ret_t native_get_max_slots(duk_context* ctx)
{
    return push_number(ctx, rider_slot_count);
}

duk_ret_t native_get_running_count(duk_context* ctx)
{
    return push_number(ctx, running_count);
}

duk_ret_t native_get_running_order_slot(duk_context* ctx)
{
    const running_entry* e = order_entry(arg_int(ctx, 0));
    return push_number(ctx, e ? e->slot : 0);
}

duk_ret_t native_get_running_order_position(duk_context* ctx)
{
    const running_entry* e = order_entry(arg_int(ctx, 0));
    return push_number(ctx, e ? e->gates_passed : 0);
}

duk_ret_t native_get_running_order_time(duk_context* ctx)
{
    const running_entry* e = order_entry(arg_int(ctx, 0));
    return push_number(ctx, e ? e->tics : 0);
}

duk_ret_t native_get_rider_down(duk_context* ctx)
{
    rider* r = slot_rider(arg_int(ctx, 0));
    return push_number(ctx, r && rider_is_down(r) ? 1 : 0);
}

duk_ret_t native_get_seconds_per_tic(duk_context* ctx)
{
    return push_number(ctx, seconds_per_tic);
}

duk_ret_t native_get_first_lap_length(duk_context* ctx)
{
    return push_number(ctx, track.first_lap_length);
}

duk_ret_t native_get_normal_lap_length(duk_context* ctx)
{
    return push_number(ctx, track.normal_lap_length);
}

duk_ret_t native_get_timing_position(duk_context* ctx)
{
    rider* r = slot_rider(arg_int(ctx, 0));
    return push_number(ctx, r ? rider_get_timing_position(r) : -1);
}

duk_ret_t native_get_timing(duk_context* ctx)
{
    rider* r = slot_rider(arg_int(ctx, 0));
    if (!r)
        return push_number(ctx, -1);
    return push_number(ctx, float(double(rider_get_gate_time(r, arg_int(ctx, 1))) * seconds_per_tic));
}

duk_ret_t native_gate_from_timing_position(duk_context* ctx)
{
    long long p = arg_int(ctx, 0);
    long long first = track.first_lap_length, normal = track.normal_lap_length;
    long long i;
    if (p < 0 || normal == 0)
        i = 0;
    else if (p < first)
        i = p;
    else
        i = first + (p - first) % normal;
    // The list holds both sequences within its room; a count the timing
    // reader let through never points past it, this keeps it so.
    if (i < 0 || i >= lap_gate_list_room)
        i = 0;
    int g = track.lap_gate_list[i];
    return push_number(ctx, g > flagged_gate - 1 ? g - flagged_gate : g);
}

duk_ret_t native_get_rider_number(duk_context* ctx)
{
    rider* r = slot_rider(arg_int(ctx, 0));
    return push_text(ctx, r ? rider_get_number(r) : "");
}

duk_ret_t native_get_rider_name(duk_context* ctx)
{
    int slot = arg_int(ctx, 0);
    if (slot < 0 || slot >= rider_slot_count)
        return push_text(ctx, "");
    return push_text(ctx, session.rider_names[slot]);
}

duk_ret_t native_get_bike_model(duk_context* ctx)
{
    rider* r = slot_rider(arg_int(ctx, 0));
    const bike_model* m = r ? rider_get_bike_model(r) : nullptr;
    return push_text(ctx, m ? m->name : "");
}

duk_ret_t native_get_elevation(duk_context* ctx)
{
    if (!race_terrain.heights)
        return push_number(ctx, 0);
    return push_number(ctx, terrain_height_at(&race_terrain, arg_float(ctx, 0), arg_float(ctx, 1)));
}

duk_ret_t native_get_tile_number(duk_context* ctx)
{
    const terrain& t = race_terrain;
    if (!t.tile_map)
        return push_number(ctx, 0);
    float s = t.inv_spacing;
    float u = arg_float(ctx, 0) * s * 0.5f, v = arg_float(ctx, 1) * s * 0.5f;
    float last = float((1 << t.order) - 1);
    // Not finite after the products (a huge x times the scale) reads the
    // far edge; negative the near one.
    int column = !(u > 0.0f) ? 0 : int(std::trunc(u < last ? u : last));
    int row = !(v > 0.0f) ? 0 : int(std::trunc(v < last ? v : last));
    return push_number(ctx, t.tile_map[column + (row << t.order)]);
}

duk_ret_t native_get_position_(duk_context* ctx)
{
    return body_vector(ctx, false);
}

duk_ret_t native_get_velocity_(duk_context* ctx)
{
    return body_vector(ctx, true);
}

duk_ret_t native_get_finish_laps(duk_context* ctx)
{
    return push_number(ctx, session.finish_laps);
}

duk_ret_t native_get_finish_time(duk_context* ctx)
{
    return push_number(ctx, double(session.finish_tics) * seconds_per_tic);
}

duk_ret_t native_get_gate_drop_time(duk_context* ctx)
{
    if (current_tic < gate_drop_tic)
        return push_number(ctx, -1);
    return push_number(ctx, double(gate_drop_tic) * seconds_per_tic);
}

duk_ret_t native_get_player_slot(duk_context* ctx)
{
    if (race_online())
        return push_number(ctx, race_warmup() ? -1 : own_slot);
    for (int k = 0; k < rider_slot_count; ++k)
        if (slot_status[k] == slot_local_human)
            return push_number(ctx, k);
    return push_number(ctx, -1);
}

duk_ret_t native_get_camera_location(duk_context* ctx)
{
    const float* m = view_camera.rotation;
    const float axes[9] = {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
    script_put_float_array(ctx, 0, view_camera.position, 3);
    script_put_float_array(ctx, 1, axes, 9);
    return push_number(ctx, 1);
}

duk_ret_t native_get_front_contact_depth(duk_context* ctx)
{
    return contact_depth(ctx, rider_front_contact_depth);
}
duk_ret_t native_get_front_contact_position(duk_context* ctx)
{
    return contact_vector(ctx, rider_front_contact_position);
}
duk_ret_t native_get_front_contact_slip(duk_context* ctx)
{
    return contact_vector(ctx, rider_front_contact_slip);
}
duk_ret_t native_get_front_contact_velocity(duk_context* ctx)
{
    return contact_vector(ctx, rider_front_contact_velocity);
}
duk_ret_t native_get_rear_contact_depth(duk_context* ctx)
{
    return contact_depth(ctx, rider_rear_contact_depth);
}
duk_ret_t native_get_rear_contact_position(duk_context* ctx)
{
    return contact_vector(ctx, rider_rear_contact_position);
}
duk_ret_t native_get_rear_contact_slip(duk_context* ctx)
{
    return contact_vector(ctx, rider_rear_contact_slip);
}
duk_ret_t native_get_rear_contact_velocity(duk_context* ctx)
{
    return contact_vector(ctx, rider_rear_contact_velocity);
}

} // namespace script_detail

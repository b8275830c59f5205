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

// The two overloads let rider_value return numbers and texts alike: the type of its result picks
// the push.
duk_ret_t push_value(duk_context* ctx, double v)
{
    return push_number(ctx, v);
}

duk_ret_t push_value(duk_context* ctx, const char* text)
{
    return push_text(ctx, text);
}

// The shape of every native that reads one rider: the rider of the slot in
// argument 0 gives get(r); an empty or invalid slot gives none.
template <typename T, typename Get>
duk_ret_t rider_value(duk_context* ctx, T none, Get get)
{
    rider* r = arg_rider(ctx, 0);
    // get runs only when there is a rider, so the getters and lambdas passed in need no null test.
    return push_value(ctx, r ? get(r) : none);
}

// A field of the running-order entry in argument 0, tested against the
// table only (entries past running_count hold what the order last stored
// there); 0 outside it.
duk_ret_t order_value(duk_context* ctx, int running_entry::*field)
{
    int i = arg_slot(ctx, 0);
    return push_number(ctx, i < 0 ? 0 : running_order[i].*field);
}

// (slot, array) natives that answer 1 with three numbers, or 0 and zeros.
duk_ret_t rider_three(duk_context* ctx, int (*get)(rider*, float*))
{
    rider* r = arg_rider(ctx, 0);
    float v[3] = {0, 0, 0};
    bool ok = r && get(r, v) != 0;
    // A getter that answers 0 may have written part of v already, so the script's array is filled
    // from here instead and never shows a half-made result.
    static const float zeros[3] = {0, 0, 0};
    script_put_float_array(ctx, 1, ok ? v : zeros, 3);
    return push_number(ctx, ok ? 1 : 0);
}

// Narrows ODE's dReal to float. It answers 1 so that the body getters fit the signature
// rider_three expects, where 0 means no result.
int three_of(const dReal* p, float* v)
{
    v[0] = float(p[0]), v[1] = float(p[1]), v[2] = float(p[2]);
    return 1;
}

// ODE hands back a pointer into the body's own state, so the numbers are copied out at once
// instead of being kept by reference.
int body_position(rider* r, float* v)
{
    return three_of(dBodyGetPosition(rider_get_frame_body(r)), v);
}

int body_velocity(rider* r, float* v)
{
    return three_of(dBodyGetLinearVel(rider_get_frame_body(r)), v);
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
    return order_value(ctx, &running_entry::slot);
}

// The result is the entry's gates_passed field, not a rank: the rank is the index the script asks
// with.
duk_ret_t native_get_running_order_position(duk_context* ctx)
{
    return order_value(ctx, &running_entry::gates_passed);
}

// This time is in tics; a script multiplies it by get_seconds_per_tic, while get_timing answers in
// seconds already.
duk_ret_t native_get_running_order_time(duk_context* ctx)
{
    return order_value(ctx, &running_entry::tics);
}

duk_ret_t native_get_rider_down(duk_context* ctx)
{
    return rider_value(ctx, 0, [](rider* r) { return rider_is_down(r) ? 1 : 0; });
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

// An empty slot gives -1, which gate_from_timing_position in turn treats as the start of the list.
duk_ret_t native_get_timing_position(duk_context* ctx)
{
    return rider_value(ctx, -1, rider_get_timing_position);
}

duk_ret_t native_get_timing(duk_context* ctx)
{
    int gate = arg_int(ctx, 1);
    // The -1 for an empty slot is returned as it stands, not scaled to seconds.
    return rider_value(ctx, -1.0f,
                       [gate](rider* r) { return float(double(rider_get_gate_time(r, gate)) * seconds_per_tic); });
}

duk_ret_t native_gate_from_timing_position(duk_context* ctx)
{
    // Wide integers keep the subtraction and addition below from overflowing for a position near
    // the int limits.
    long long p = arg_int(ctx, 0);
    long long first = track.first_lap_length, normal = track.normal_lap_length;
    long long i;
    // The list holds the first lap's gates, then one normal lap that repeats. With lengths 10 and
    // 8, position 27 gives 10 + 17 % 8 = 11. A normal length of 0 is caught here because the
    // remainder would divide by it.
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
    // Entries from flagged_gate up carry a flag on top of the gate number, which is taken off:
    // flagged_gate + 3 gives 3.
    return push_number(ctx, g > flagged_gate - 1 ? g - flagged_gate : g);
}

// Rider numbers are text here, so an empty slot gives "" and not 0.
duk_ret_t native_get_rider_number(duk_context* ctx)
{
    return rider_value(ctx, "", rider_get_number);
}

// Names come from the session by slot, not from the rider, so a valid slot without a rider still
// gives whatever name the session holds.
duk_ret_t native_get_rider_name(duk_context* ctx)
{
    int slot = arg_slot(ctx, 0);
    return push_text(ctx, slot < 0 ? "" : session.rider_names[slot]);
}

duk_ret_t native_get_bike_model(duk_context* ctx)
{
    return rider_value(ctx, "", [](rider* r) {
        // A rider without a model gives the same "" as an empty slot.
        const bike_model* m = rider_get_bike_model(r);
        return m ? m->name : "";
    });
}

duk_ret_t native_get_elevation(duk_context* ctx)
{
    // Without a loaded height map there is nothing to sample, so the ground counts as 0.
    if (!race_terrain.heights)
        return push_number(ctx, 0);
    return push_number(ctx, terrain_height_at(&race_terrain, arg_float(ctx, 0), arg_float(ctx, 1)));
}

duk_ret_t native_get_tile_number(duk_context* ctx)
{
    const terrain& t = race_terrain;
    if (!t.tile_map)
        return push_number(ctx, 0);
    // The half makes one tile span two grid steps. With inv_spacing 0.5 a tile is 4 units wide,
    // and x = 10 gives u = 2.5, column 2.
    float s = t.inv_spacing;
    float u = arg_float(ctx, 0) * s * 0.5f, v = arg_float(ctx, 1) * s * 0.5f;
    // The map is square with 2^order tiles a side: order 8 gives a last index of 255.
    float last = float((1 << t.order) - 1);
    // Not finite after the products (a huge x times the scale) reads the
    // far edge; negative the near one.
    int column = !(u > 0.0f) ? 0 : int(std::trunc(u < last ? u : last));
    // Written as !(v > 0) so that NaN lands on row 0 too. The clamp precedes the cast because
    // converting an out-of-range float to int is undefined.
    int row = !(v > 0.0f) ? 0 : int(std::trunc(v < last ? v : last));
    // Rows lie one after the other: at order 8, column 2 of row 3 is entry 2 + 768 = 770.
    return push_number(ctx, t.tile_map[column + (row << t.order)]);
}

duk_ret_t native_get_position_(duk_context* ctx)
{
    return rider_three(ctx, body_position);
}

duk_ret_t native_get_velocity_(duk_context* ctx)
{
    return rider_three(ctx, body_velocity);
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
    // On the drop tic itself the time is already given; only earlier tics answer -1.
    if (current_tic < gate_drop_tic)
        return push_number(ctx, -1);
    return push_number(ctx, double(gate_drop_tic) * seconds_per_tic);
}

duk_ret_t native_get_player_slot(duk_context* ctx)
{
    // Online the slot is own_slot, withheld as -1 during warmup. Offline the lowest slot with a
    // local human is taken, so with several local riders the first one counts.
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
    // Reads the rotation's columns so that the three axes follow one another, the same layout
    // native_move_statue_absolute takes; a script can hand these nine numbers straight to it.
    const float axes[9] = {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
    script_put_float_array(ctx, 0, view_camera.position, 3);
    script_put_float_array(ctx, 1, axes, 9);
    return push_number(ctx, 1);
}

duk_ret_t native_get_front_contact_depth(duk_context* ctx)
{
    return rider_value(ctx, 0.0f, rider_front_contact_depth);
}
// A getter that reports no result gives 0 and zeros, just as an empty slot does; the script cannot
// tell the two apart.
duk_ret_t native_get_front_contact_position(duk_context* ctx)
{
    return rider_three(ctx, rider_front_contact_position);
}
duk_ret_t native_get_front_contact_slip(duk_context* ctx)
{
    return rider_three(ctx, rider_front_contact_slip);
}
duk_ret_t native_get_front_contact_velocity(duk_context* ctx)
{
    return rider_three(ctx, rider_front_contact_velocity);
}
// The rear natives take the same arguments as the front ones: the slot, then for all but the depth
// an array to fill.
duk_ret_t native_get_rear_contact_depth(duk_context* ctx)
{
    return rider_value(ctx, 0.0f, rider_rear_contact_depth);
}
duk_ret_t native_get_rear_contact_position(duk_context* ctx)
{
    return rider_three(ctx, rider_rear_contact_position);
}
duk_ret_t native_get_rear_contact_slip(duk_context* ctx)
{
    return rider_three(ctx, rider_rear_contact_slip);
}
duk_ret_t native_get_rear_contact_velocity(duk_context* ctx)
{
    return rider_three(ctx, rider_rear_contact_velocity);
}

} // namespace script_detail

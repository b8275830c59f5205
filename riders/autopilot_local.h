// What the auto pilot's files share: the rider's path as points, reads of
// the frame body, the tic clock in seconds and small clamps. Arithmetic is
// single precision in the written order (-ffp-contract=off).
#pragma once
#include "riders/autopilot.h"
#include "riders/autopilot_control.h"
#include "riders/physics.h"
#include "riders/rider.h"

#include <cmath>

namespace autopilot {

constexpr float pi = 3.14159265358979f;

inline float clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// 0 for NaN, so a bad reading never escapes the range.
inline float clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Seconds of the tic clock at a tic.
inline float seconds_at(int tic)
{
    return (float)(tic * seconds_per_tic);
}

// Seconds between two tics, without overflow for any pair.
inline float seconds_between(int later, int earlier)
{
    return (float)((double)((long long)later - earlier) * seconds_per_tic);
}

inline line_point* path_points(const rider* r)
{
    return static_cast<line_point*>(r->autopilot_path.data);
}

// Path point i with i clamped into the path (which must not be empty).
inline const line_point& path_point(const rider* r, int i)
{
    int n = r->autopilot_path.count;
    i = i < 0 ? 0 : (i >= n ? n - 1 : i);
    return path_points(r)[i];
}

inline vec3 point_position(const line_point& p)
{
    return {p.x, p.y, p.z};
}

inline vec3 body_position(dBodyID b)
{
    const dReal* p = dBodyGetPosition(b);
    return {(float)p[0], (float)p[1], (float)p[2]};
}

inline vec3 body_velocity(dBodyID b)
{
    const dReal* v = dBodyGetLinearVel(b);
    return {(float)v[0], (float)v[1], (float)v[2]};
}

// A body's axis (0 x, 1 y, 2 z) in world coordinates.
inline vec3 body_axis(dBodyID b, int axis)
{
    const dReal* m = dBodyGetRotation(b);
    return {(float)m[axis], (float)m[4 + axis], (float)m[8 + axis]};
}

// The body's angular velocity about one of its own axes.
inline float body_spin_about(dBodyID b, int axis)
{
    const dReal* w = dBodyGetAngularVel(b);
    vec3 a = body_axis(b, axis);
    return (float)w[0] * a.x + (float)w[1] * a.y + (float)w[2] * a.z;
}

inline float horizontal_distance(vec3 a, vec3 b)
{
    float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

inline float length(vec3 a)
{
    return std::sqrt(length_sq(a));
}

// What the traffic rules see of another rider (autopilot_pass.h).
struct traffic_rider {
    const rider* who;
    vec3 p, v; // the frame's position and velocity
    float speed; // length(v)
    bool down;       // crash timer running
    bool recovering; // stuck state above 0
};

// The views the pass took, by slot, and which are occupied (a rider with a
// frame body); null while no pass runs, when the riders are read directly.
extern const traffic_rider* traffic_table;
extern const bool* traffic_present;

// The view of the rider in slot j as it stands now, into *out; false for an
// empty slot.
inline bool live_traffic_view(int j, traffic_rider* out)
{
    const rider* o = rider_slots[j];
    if (!o || !o->bodies[body_frame])
        return false;
    out->who = o;
    out->p = body_position(o->bodies[body_frame]);
    out->v = body_velocity(o->bodies[body_frame]);
    out->speed = length(out->v);
    out->down = o->crash_timer > 0;
    out->recovering = o->stuck_state > 0;
    return true;
}

// The view of the rider in slot j (the pass's entry, or *scratch filled
// from the rider); null for an empty slot.
inline const traffic_rider* traffic_rider_at(int j, traffic_rider* scratch)
{
    if (traffic_table)
        return traffic_present[j] ? &traffic_table[j] : nullptr;
    return live_traffic_view(j, scratch) ? scratch : nullptr;
}

// The rider in slot j and its frame's position, as traffic_rider_at sees
// them, without the rest of the view; null for an empty slot.
inline const rider* traffic_position_at(int j, vec3* p)
{
    if (traffic_table) {
        if (!traffic_present[j])
            return nullptr;
        *p = traffic_table[j].p;
        return traffic_table[j].who;
    }
    const rider* o = rider_slots[j];
    if (!o || !o->bodies[body_frame])
        return nullptr;
    *p = body_position(o->bodies[body_frame]);
    return o;
}

// A drive running ahead on the pool: which slots' down and recovering flags
// it consulted, and whether it came to shared work.
struct drive_ahead {
    unsigned long long flags_read[(rider_slot_count + 63) / 64];
    bool lines_read; // the points of the line table's lines
    bool shared;
};
extern constinit thread_local drive_ahead* driving_ahead;

// The traffic rules consulted slot j's down and recovering flags.
inline void traffic_flags_read(int j)
{
    if (driving_ahead)
        driving_ahead->flags_read[j >> 6] |= 1ull << (j & 63);
}

// The traffic rules read the points of a section's racing lines (which
// learning replaces when a rider's run beats a line).
inline void traffic_lines_read()
{
    if (driving_ahead)
        driving_ahead->lines_read = true;
}

// Before shared work (a line pick, a random draw): true while the drive
// runs ahead, which is then done again in turn, and the caller skips the
// work.
inline bool shared_work_deferred()
{
    if (!driving_ahead)
        return false;
    driving_ahead->shared = true;
    return true;
}

// The start procedure (autopilot_start.cpp): true while it set the controls.
bool start_procedure(rider* r);

// Recovery driving while stuck_state is above 0 (autopilot_recovery.cpp).
void recovery_drive(rider* r);

} // namespace autopilot

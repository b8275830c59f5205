// The feet of the rider (rider_feet.h) and the last item of every step.
#include "riders/rider_feet.h"

#include "riders/ground_contacts.h"
#include "riders/rider.h"
#include "riders/rider_body_local.h"
#include "riders/rider_steering.h"
#include "riders/rider_step.h"
#include "riders/rider_step_local.h"

#include "terrain/terrain.h"

using namespace ride;

namespace {

vec3 row_vec(const float* v)
{
    return {v[0], v[1], v[2]};
}

// Without a rider_ground the ground counts as height 0, so feet still have a level to rest on.
float ground_at(float x, float z)
{
    return rider_ground ? terrain_height_at(rider_ground, x, z) : 0.0f;
}

// Moves p toward target by weight.
vec3 toward(vec3 p, vec3 target, float weight)
{
    return p + (target - p) * weight;
}

vec3 load3(const float* v)
{
    return {v[0], v[1], v[2]};
}

void store3(float* out, vec3 v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// One free foot of a crashed rider: gravity, the ground, the legs' reach
// and the plane below the torso.
void fly_foot(rider* r, float* pos, float* vel, const float* hip)
{
    dBodyID torso = r->bodies[body_torso];
    const bike_body_points& bp = bike_models[r->bike_index].body_points;
    vec3 p = load3(pos), v = load3(vel);
    // The position was already advanced by rider_update_feet with the old velocity, so this pull
    // shows in the next step's move.
    v.y -= 32.0f * dt;
    float ground = ground_at(p.x, p.z) + 0.25f;
    // A foot that touches stops dead instead of sliding. In the air it loses a sixteenth of its
    // velocity each step.
    if (ground > p.y) {
        p.y = ground;
        v = {0.0f, 0.0f, 0.0f};
    } else {
        v = v * 0.9375f;
    }
    // The ground comes first, then the reach, then the plane, each working on the result of the
    // one before, so the last has the final say.
    point_within_reach(torso, body_world_point(torso, row_vec(hip)), bp.thigh + bp.shin, &p, &v);
    // The normal points down in the torso's own frame, and the plane lies one unit below hips[0]
    // for both feet. A foot on the upper side is pushed down out of the body.
    vec3 down = body_world_vector(torso, {0.0f, -1.0f, 0.0f});
    point_above_plane(torso, body_world_point(torso, row_vec(bp.hips[0])) + down, down, &p, &v);
    store3(pos, p);
    store3(vel, v);
}

}  // namespace

// Starts from the pegs, blends toward a ground point by the dab, then toward the stored crash
// points that rider_update_feet keeps. It writes nothing to the rider.
void rider_place_feet(const rider* r, vec3* left, float* left_weight, vec3* right, float* right_weight)
{
    const bike_body_points& bp = bike_models[r->bike_index].body_points;
    dBodyID frame = r->bodies[body_frame];
    float h = (float)(r->crash_timer < 128 ? r->crash_timer : 128) / 128.0f;
    vec3 lp = row_vec(bp.pegs[0]), rp = row_vec(bp.pegs[1]);
    if (r->crash_timer >= 1) {
        // Crashed: the legs leave the pegs, out, up and back.
        float l = clamp01((h - 0.5f) * 2.0f) * 0.5f;
        // The three offsets grow at different rates. At crash_timer 64, h is 0.5: l is still 0, u
        // is already 1.75 and w is 0.667. At 128, l reaches its full 0.5.
        float u = clamp01(2.0f * h) * 1.75f;
        float w = clamp01(4.0f * h / 3.0f);
        lp = lp + vec3{-l, u, w};
        rp = rp + vec3{l, u, w};
    }
    vec3 L = body_world_point(frame, lp), R = body_world_point(frame, rp);
    float lw = 0.0f, rw = 0.0f;

    // From timer 128 the stored points take full weight below, so a dab could no longer show.
    if (r->dab_amount != 0.0f && r->crash_timer <= 127) {
        dBodyID torso = r->bodies[body_torso];
        vec3 HL = body_world_point(torso, row_vec(bp.hips[0]));
        vec3 HR = body_world_point(torso, row_vec(bp.hips[1]));
        float lean = body_lean_angle(frame);
        // 0 when upright, 1 from a lean of pi/4 to either side.
        float Z = clamp01(std::fabs(lean) * 4.0f / pi);
        vec3 fz = body_world_vector(frame, {0.0f, 0.0f, 1.0f});
        float f = clamp01(-dot(body_velocity(frame), fz) / 15.0f);
        // Forward is the frame's -z. At rest k is -0.625 Z and puts the ground point behind; it
        // crosses 0 at a fifth of the full speed of 15 and ends at 2.5 Z ahead.
        float k = (1.25f * f - 0.25f) * 2.5f * Z;
        vec3 rr = vec3{fz.x, 0.0f, fz.z} * k;
        // Between -0.1 and 0.1 both feet go down; beyond that only one does.
        if (lean > -0.1f) {
            // Upright, the point lies half a hip width outside the hip; at Z = 1 it lies level
            // with the hip.
            vec3 G = HL + (HR - HL) * ((Z - 1.0f) / 2.0f) - rr;
            G.y = ground_at(G.x, G.z) + 0.125f;
            lw = 1.0f - (1.0f - r->dab_amount) * clamp01((0.5f + lean) * 2.5f);
            L = toward(L, G, lw);
        }
        if (lean < 0.1f) {
            vec3 G = HR + (HR - HL) * ((1.0f - Z) / 2.0f) - rr;
            G.y = ground_at(G.x, G.z) + 0.125f;
            rw = 1.0f - (1.0f - r->dab_amount) * clamp01((0.5f - lean) * 2.5f);
            R = toward(R, G, rw);
        }
    }

    if (r->crash_timer >= 1) {
        // Up to timer 64 the stored point has weight 1/128; at 96 it has 0.5 and at 128 it has 1.
        float I = clamp((float)(2 * r->crash_timer - 128), 1.0f, 128.0f) / 128.0f;
        L = toward(L, load3(r->left_foot_pos), I);
        R = toward(R, load3(r->right_foot_pos), I);
        lw = rw = 1.0f;
    }
    *left = L;
    *right = R;
    if (left_weight)
        *left_weight = lw;
    if (right_weight)
        *right_weight = rw;
}

void point_within_reach(dBodyID body, vec3 hip, float reach, vec3* foot, vec3* velocity)
{
    vec3 d = *foot - hip;
    float l2 = length_sq(d);
    // Past this test the distance is above zero, so the division below holds even when reach is 0.
    if (!(l2 > reach * reach))
        return;
    float l = length_of(d);
    vec3 n = d * (1.0f / l);
    *foot = hip + n * reach;
    vec3 bv = body_point_velocity(body, hip);
    *velocity = *velocity + n * (dot(bv, n) - dot(*velocity, n));
}

void point_above_plane(dBodyID body, vec3 point, vec3 n, vec3* foot, vec3* velocity)
{
    float s = dot(*foot - point, n);
    if (!(s < 0.0f))
        return;
    // n need not be unit length. With n = (0, 2, 0) and a foot 1 below the plane, s is -2 and n2
    // is 4, so the foot rises by 2 * 0.5 = 1.
    float n2 = length_sq(n);
    if (!(n2 > 0.0f))
        return;
    *foot = *foot - n * (s / n2);
    vec3 bv = body_point_velocity(body, *foot);
    *velocity = *velocity + n * ((dot(bv, n) - dot(*velocity, n)) / n2);
}

void rider_update_feet(rider* r)
{
    r->dab_amount = max_f(r->dab_amount - 4.0f * dt, 0.0f);
    dBodyID torso = r->bodies[body_torso];
    // While riding, the stored points follow the placed feet and move with the torso, so a crash
    // starts from where the feet are, at the torso's speed.
    if (r->crash_timer <= 0) {
        vec3 L, R;
        rider_place_feet(r, &L, nullptr, &R, nullptr);
        store3(r->left_foot_pos, L);
        store3(r->right_foot_pos, R);
        store3(r->left_foot_vel, body_point_velocity(torso, L));
        store3(r->right_foot_vel, body_point_velocity(torso, R));
        return;
    }
    // Both feet move first and are corrected after, so the stored points are the corrected ones.
    for (int k = 0; k < 3; ++k) {
        r->left_foot_pos[k] += r->left_foot_vel[k] * dt;
        r->right_foot_pos[k] += r->right_foot_vel[k] * dt;
    }
    const bike_body_points& bp = bike_models[r->bike_index].body_points;
    fly_foot(r, r->left_foot_pos, r->left_foot_vel, bp.hips[0]);
    fly_foot(r, r->right_foot_pos, r->right_foot_vel, bp.hips[1]);
}

// The seat springs, the tether and the reseat (rider_seat.h).
#include "riders/rider_seat.h"

#include "riders/contact_deferral.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_body_local.h"
#include "riders/rider_step_local.h"

#include <cmath>

using namespace ride;

namespace {

// Tether stiffness: firm enough to hold the rider's weight at the bars.
constexpr float tether_kp = 5000.0f;
constexpr float tether_kd = 500.0f;

// Beyond these offsets the seat spring is stiff, to keep the rider on.
constexpr float seat_stiff = 2500.0f;

vec3 seat_point(const bike_model& row)
{
    return {row.torso_pos[0] - row.frame_pos[0], row.torso_pos[1] - row.frame_pos[1],
            row.torso_pos[2] - row.frame_pos[2]};
}

// The torso exactly on the seat point, in the engine's own precision: only
// a placement or a reseat that no rotation has rounded leaves it there.
bool exactly_on_seat(dBodyID frame, dBodyID torso, vec3 seat)
{
    dVector3 s;
    dBodyGetRelPointPos(frame, seat.x, seat.y, seat.z, s);
    const dReal* t = dBodyGetPosition(torso);
    return s[0] == t[0] && s[1] == t[1] && s[2] == t[2];
}

}  // namespace

void soft_joint(dBodyID a, dBodyID b, vec3 position, vec3 normal, float depth, float kp, float kd)
{
    if (!physics.world || !physics.contact_group)
        return;
    dContact c = {};
    c.surface.mode = dContactSoftERP | dContactSoftCFM;
    c.surface.mu = 0.0;
    double cfm = 1.0 / (seconds_per_tic * (double)kp + (double)kd);
    c.surface.soft_cfm = (float)cfm;
    c.surface.soft_erp = (float)(seconds_per_tic * (double)kp * cfm);
    c.geom.pos[0] = position.x;
    c.geom.pos[1] = position.y;
    c.geom.pos[2] = position.z;
    c.geom.normal[0] = normal.x;
    c.geom.normal[1] = normal.y;
    c.geom.normal[2] = normal.z;
    c.geom.depth = depth;
    physics_add_joint(a, b, c);
}

int tether_joint(dBodyID a, vec3 point_a, dBodyID b, vec3 point_b, float limit)
{
    vec3 A = body_world_point(a, point_a);
    vec3 B = body_world_point(b, point_b);
    vec3 d = B - A;
    float d2 = length_sq(d);
    if (d2 <= limit * limit)
        return 0;
    soft_joint(a, b, A, d, length_of(d) - limit, tether_kp, tether_kd);
    return 1;
}

seat_spring seat_fore_aft_spring(float M, float J, float sit_dab, float lean, float zspring, float S)
{
    seat_spring s = {};
    float G = clamp((1.0f + sit_dab) * 0.5f * J - lean, -0.75f, 0.75f);
    float e = M - G;
    float kp, kd;
    if (M < -0.75f || M > 0.75f) {
        kp = kd = seat_stiff;
    } else {
        kp = std::fabs(e) * 100.0f + 600.0f * zspring;
        kd = 0.0f;
    }
    s.kp = kp * S;
    s.kd = kd * S;
    s.depth = std::fabs(e);
    s.sign = e > 0.0f ? 1.0f : -1.0f;
    // At zero extension the spring has no side to push toward.
    s.made = s.kp > 0.0f && e != 0.0f;
    return s;
}

seat_spring seat_up_down_spring(float J, float sit_dab, float yspring, float ydamping, float S)
{
    seat_spring s = {};
    float e2 = 0.125f - 0.5f * sit_dab + J;
    float kp, kd;
    if (J > 0.5f || J < -0.75f) {
        kp = kd = seat_stiff;
    } else {
        kp = 400.0f * yspring;
        kd = 100.0f * ydamping;
    }
    s.kp = kp * S;
    s.kd = kd * S;
    s.depth = std::fabs(e2);
    s.sign = e2 > 0.0f ? 1.0f : -1.0f;
    s.made = s.kp + s.kd > 0.0f && e2 != 0.0f;
    return s;
}

void rider_seat_joints(rider* r)
{
    const bike_model& row = bike_models[r->bike_index];
    dBodyID frame = r->bodies[body_frame];
    dBodyID torso = r->bodies[body_torso];
    vec3 s = body_world_point(frame, seat_point(row));
    vec3 t = body_position(torso);
    vec3 d = s - t;
    vec3 z = body_world_vector(frame, {0, 0, 1});
    vec3 y = body_world_vector(frame, {0, 1, 0});
    float M = dot(z, d);
    float J = dot(y, d);
    // 1 for the 150 lb rider.
    float S = row.rider_mass * 0.21333333f;

    // A torso exactly on its seat point has just been seated (placed or
    // reseated) with every joint of the bike exactly at its build pose and
    // the fork and swingarm exactly at their stops. A seat spring pushing
    // then (the feet down at a placement square to the axes) can leave the
    // engine an exactly degenerate set, and it fails every step from there:
    // the bike falls through the ground. Once a step was degenerate with the
    // torso there, the springs wait until it moves off the point, which the
    // next contact brings; a sound step never holds them back.
    const bool on_seat = exactly_on_seat(frame, torso, seat_point(row));
    if (!on_seat)
        r->seat_waiting = 0;
    else if (physics.last_step_degenerate)
        r->seat_waiting = 1;
    const bool just_seated = r->seat_waiting != 0;
    seat_spring fore = seat_fore_aft_spring(M, J, r->sit_dab, r->lean, r->rider_zspring, S);
    if (fore.made && !just_seated)
        soft_joint(torso, frame, t, z * fore.sign, fore.depth, fore.kp, fore.kd);
    seat_spring up = seat_up_down_spring(J, r->sit_dab, r->rider_yspring, r->rider_ydamping, S);
    if (up.made && !just_seated)
        soft_joint(torso, frame, t, y * up.sign, up.depth, up.kp, up.kd);

    dJointID hinge = r->joints[joint_torso];
    dJointSetHinge2Param(hinge, dParamSuspensionERP, 0.0);
    dJointSetHinge2Param(hinge, dParamSuspensionCFM, 1.0 / (S * (30.0f * r->rider_zdamping + 5.0f)));
}

void rider_reseat(rider* r)
{
    const bike_model& row = bike_models[r->bike_index];
    dBodyID frame = r->bodies[body_frame];
    dBodyID torso = r->bodies[body_torso];
    vec3 s = body_world_point(frame, seat_point(row));
    dBodySetPosition(torso, s.x, s.y, s.z);
    dBodySetRotation(torso, dBodyGetRotation(frame));

    // Attaching makes the engine re-derive the joint's body-relative anchor
    // and axes from what it stored while detached, which no longer fits the
    // bodies; so the anchor and axes are set again from the frame's pose,
    // as the build made them (anchor 50 ft ahead at seat height).
    dJointID hinge = r->joints[joint_torso];
    dJointAttach(hinge, torso, frame);
    vec3 anchor = body_world_point(frame, vec3{0.0f, row.torso_pos[1], -50.0f} - vec3{row.frame_pos[0], row.frame_pos[1], row.frame_pos[2]});
    dJointSetHinge2Anchor(hinge, anchor.x, anchor.y, anchor.z);
    vec3 a1 = body_world_vector(frame, {0, 1, 1});
    vec3 a2 = body_world_vector(frame, {1, 0, 0});
    dReal axis1[3] = {a1.x, a1.y, a1.z};
    dReal axis2[3] = {a2.x, a2.y, a2.z};
    dJointSetHinge2Axes(hinge, axis1, axis2);
}

// The steering share of the rider step: reads the bike's bodies and joints,
// runs the normal or the arcade model, applies the torque about the
// steering axis; and the steering damping of every tic. The arithmetic
// lives in rider_steering_law.cpp.
#include "riders/rider_steering.h"

#include "riders/ground_contacts.h"
#include "riders/contact_deferral.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_step_local.h"

#include "terrain/terrain.h"

#include <cmath>

using namespace ride;

static const bike_model* row_of(const rider* r)
{
    return &bike_models[r->bike_index];
}

static int touches(const wheel_contact& w)
{
    return w.depth > 0.0f;
}

// The steering axis in the bike's own frame, lower fork toward upper fork.
static vec3 steering_axis(const bike_model* row)
{
    return {row->upper_fork_pos[0] - row->lower_fork_pos[0], row->upper_fork_pos[1] - row->lower_fork_pos[1],
            row->upper_fork_pos[2] - row->lower_fork_pos[2]};
}

static vec3 to_vec(const dReal* v)
{
    return {(float)v[0], (float)v[1], (float)v[2]};
}

float body_lean_angle(dBodyID body)
{
    dVector3 u, f;
    dBodyVectorToWorld(body, 0, 1, 0, u);
    dBodyVectorToWorld(body, 0, 0, -1, f);
    float fx = (float)f[0], fz = (float)f[2];
    float len = std::sqrt(fx * fx + fz * fz);
    // A frame pointing straight up or down has no heading to lean from.
    if (!(len > 0.0f))
        return 0.0f;
    fx /= len;
    fz /= len;
    return std::acos(clamp((float)u[2] * fx - fz * (float)u[0], -1.0f, 1.0f)) - pi / 2.0f;
}

void apply_steering_torque(rider* r, float t)
{
    vec3 a = steering_axis(row_of(r));
    float len = std::sqrt(length_sq(a));
    dVector3 w;
    dBodyVectorToWorld(r->bodies[body_frame], a.x / len, a.y / len, a.z / len, w);
    dBodyAddTorque(r->bodies[body_front_wheel], t * w[0], t * w[1], t * w[2]);
    dBodyAddTorque(r->bodies[body_frame], -t * w[0], -t * w[1], -t * w[2]);
}

float front_wheel_travel_angle(const rider* r)
{
    const dReal* lv = dBodyGetLinearVel(r->bodies[body_front_wheel]);
    dVector3 v;
    dBodyVectorFromWorld(r->bodies[body_upper_fork], lv[0], lv[1], lv[2], v);
    vec3 d = steering_axis(row_of(r));
    float c = 1.0f / std::sqrt(length_sq(d));
    float vx = (float)v[0];
    float w = c * ((float)v[1] * d.z - (float)v[2] * d.y);
    // Below 1 ft/s the wheel's path has no useful direction.
    if (w * w + vx * vx > 1.0f)
        return -std::atan2(vx, w);
    return 0.0f;
}

float tile_grip_at(const terrain* t, float x, float z)
{
    return t->friction_value[ground_tile_at(t, x, z)][0];
}

static steering_setup setup_of(const rider* r)
{
    steering_setup s;
    s.roll_damping = r->roll_damping;
    s.leveling = r->leveling;
    s.roll_limit_factor = r->roll_limit_factor;
    s.roll_limit_angle = r->roll_limit_angle;
    s.steering_strength = r->steering_strength;
    s.max_steering_force = r->max_steering_force;
    s.direct_steering = r->direct_steering;
    s.slow_damping_speed = r->slow_damping_speed;
    s.slow_damping_factor = r->slow_damping_factor;
    s.land_damping_rampup = r->land_damping_rampup;
    s.land_damping_falloff = r->land_damping_falloff;
    s.land_damping_factor = r->land_damping_factor;
    s.full_lock_speed = r->full_lock_speed;
    s.restricted_lock_speed = r->restricted_lock_speed;
    s.restricted_lock = r->restricted_lock;
    s.air_steering = r->aids & aid_air_steering;
    return s;
}

// The frame's angular velocity in its own coordinates.
static vec3 frame_spin(const rider* r)
{
    const dReal* av = dBodyGetAngularVel(r->bodies[body_frame]);
    dVector3 w;
    dBodyVectorFromWorld(r->bodies[body_frame], av[0], av[1], av[2], w);
    return to_vec(w);
}

static void normal_steering(rider* r, const terrain* t)
{
    const bike_model* row = row_of(r);
    dBodyID frame = r->bodies[body_frame];
    const dReal* wheel = dBodyGetPosition(r->bodies[body_front_wheel]);
    float reach = row->front_wheel.ring_radius + row->front_wheel.tube_radius;

    steering_reading in;
    in.steer = r->steer;
    in.front_rate = (float)dJointGetHingeAngleRate(r->joints[joint_front_axle]);
    in.rim_speed = reach * in.front_rate;
    in.lean = body_lean_angle(frame);
    in.bar_angle = (float)dJointGetHingeAngle(r->joints[joint_steering]);
    in.travel_angle = front_wheel_travel_angle(r);
    in.roll_rate = frame_spin(r).z;
    in.speed = std::sqrt(length_sq(to_vec(dBodyGetLinearVel(frame))));
    in.grip = tile_grip_at(t, (float)wheel[0], (float)wheel[2]);
    in.clearance = (float)wheel[1] - terrain_height_at(t, (float)wheel[0], (float)wheel[2]) - reach;
    in.front_touches = touches(r->front_contact);
    in.crash_immunity = r->crash_immunity;
    float torque = normal_steering_torque(setup_of(r), in, &r->land_damping, &r->steer_saturation);
    apply_steering_torque(r, torque);
}

static void arcade_steering(rider* r, const terrain* t)
{
    const bike_model* row = row_of(r);
    dBodyID frame = r->bodies[body_frame];
    float sigma = (float)dJointGetHingeAngle(r->joints[joint_steering]);
    if (!touches(r->front_contact)) {
        const dReal* p = dBodyGetPosition(frame);
        const dReal* v = dBodyGetLinearVel(frame);
        // Where the frame will be in a second, against the ground there.
        float ahead = ((float)p[1] + (float)v[1] - 16.0f) -
                      terrain_height_at(t, (float)p[0] + (float)v[0], (float)p[2] + (float)v[2]);
        if (ahead >= row->frame_pos[1]) {
            float d = (r->aids & aid_air_steering) ? r->steer * r->steering_strength * r->direct_steering : 0.0f;
            apply_steering_torque(r, (-50.0f * sigma + d) * 1.5f);
            return;
        }
    }

    float lean = body_lean_angle(frame);
    dVector3 z;
    dBodyVectorToWorld(frame, 0, 0, 1, z);
    physics_add_motor(frame, 1, z, arcade_roll_speed(lean, r->steer, r->roll_damping), 1000);

    float rate = (float)dJointGetHingeAngleRate(r->joints[joint_steering]);
    apply_steering_torque(r, arcade_bar_torque(front_wheel_travel_angle(r), r->steer, sigma, rate,
                                               r->steering_strength));

    // A drag far behind the frame keeps the bike running straight.
    dVector3 tail;
    dBodyGetRelPointVel(frame, 0, 0, 20, tail);
    dBodyAddForceAtRelPos(frame, -0.25 * tail[0], -0.25 * tail[1], -0.25 * tail[2], 0, 0, 20);
}

void rider_steer(rider* r, const terrain* t)
{
    if (!r->arcade) {
        r->steer_saturation = 0.0f;
        if (r->crash_timer > 0)
            return;
        normal_steering(r, t);
    } else if (r->crash_timer <= 0) {
        arcade_steering(r, t);
    }
}

void rider_steering_damping(rider* r)
{
    dBodyID wheel = r->bodies[body_front_wheel];
    vec3 w = to_vec(dBodyGetAngularVel(wheel));
    dVector3 ax;
    dBodyVectorToWorld(wheel, 1, 0, 0, ax);
    vec3 a = to_vec(ax);
    // Everything but the wheel's spin about its axle.
    vec3 d = (dot(a, w) * a - w) * r->steering_damping;
    dBodyAddTorque(wheel, d.x, d.y, d.z);
    dBodyAddTorque(r->bodies[body_frame], -d.x, -d.y, -d.z);
}

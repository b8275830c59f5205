// Back-up push, automatic dab with the stopped hold, the dab push and
// auto-align (rider_dab.h).
#include "riders/rider_dab.h"

#include "riders/lap_timing.h"

#include "riders/contact_deferral.h"
#include "riders/ground_contacts.h"
#include "riders/physics.h"
#include "riders/race_fields.h"
#include "riders/rider.h"
#include "riders/rider_body_local.h"
#include "riders/rider_build.h"
#include "riders/rider_steering.h"
#include "riders/rider_step.h"
#include "riders/rider_step_local.h"

#include "terrain/track.h"

#include <cmath>
#include <initializer_list>

using namespace ride;

namespace {

int touches(const wheel_contact& w)
{
    return w.depth > 0.0f;
}

// An angular motor of one tic between the frame and the world about the
// world's y axis.
void yaw_motor(dBodyID frame, float vel, float fmax)
{
    // A one-tic motor needs a world and a contact group to hold it; without them the turn is left
    // out.
    if (!physics.world || !physics.contact_group)
        return;
    const dReal up[3] = {0.0, 1.0, 0.0};
    physics_add_motor(frame, 0, up, vel, fmax);
}

float roll_rate(dBodyID frame)
{
    // The engine gives angular velocity in world axes. In the frame's own axes, z is the bike's
    // long axis whatever its heading.
    const dReal* w = dBodyGetAngularVel(frame);
    dVector3 local;
    dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
    return (float)local[2];
}

// The dab share turns to auto-align for a bike this slow and leaning this
// far (a the lean's size).
bool auto_align_pose(float speed, float a)
{
    // Between 22.5 and 63 degrees, both ends excluded.
    return speed < 5.0f && a > pi / 8.0f && a < 0.35f * pi;
}

// Auto-align, when it applies: 1 when the dab push follows in this tic.
int auto_align(rider* r)
{
    if (!(r->aids & aid_auto_align))
        return 1;
    // Returning 1 leaves the dab push to work alone, here for a rider with no gate passed,
    // finished or backing up.
    if (track.timing_gate_count <= 0 || r->gates_passed <= 0 || rider_is_finished(r) || r->back_up > 0.125f)
        return 1;
    vec3 P;
    if (!auto_align_target(r, &P))
        return 1;
    dBodyID frame = r->bodies[body_frame];
    vec3 z = body_world_vector(frame, {0.0f, 0.0f, 1.0f});
    float h2 = z.x * z.x + z.z * z.z;
    // At a flat length of 1/32 or less the bike points almost straight up or down: it has no
    // usable heading, and dividing by hl would blow up.
    if (h2 <= 1.0f / 1024.0f)
        return 1;
    float hl = (float)std::sqrt((double)h2);
    float hx = z.x / hl, hz = z.z / hl;
    vec3 f = body_position(frame);
    // The target in the bike's flat axes: fb is negative when it lies ahead, as z points
    // backwards, and sd is its offset sideways. With z along the world's z, a target at (3, 0,
    // -20) from the bike gives fb -20 and sd 3, so vel is negative and swings the nose toward +x.
    float fb = (P.x - f.x) * hx + (P.z - f.z) * hz;
    float sd = hx * (f.z - P.z) + hz * (P.x - f.x);
    float lim = r->crash_immunity < 0.0f ? pi : pi / 2.0f;
    float vel = sd < 0.0f ? lim : -lim;
    float strength = 320.0f * r->total_mass;
    // The motor fades from full strength at the edge of this cone to none dead ahead: fb -20 and
    // sd 3 give 0.6 of it.
    if (fb < 0.0f && std::fabs(sd) < -0.25f * fb) {
        // Already facing the target, nearly: turn gently and dab as well.
        yaw_motor(frame, vel, strength * std::fabs(4.0f * sd / fb));
        return 1;
    }
    yaw_motor(frame, vel, strength);
    // Lifting each touching wheel takes load off its tyre while the motor swings the bike round.
    // The 0 returned then keeps the dab push out of this tic.
    for (const wheel_contact* w : {&r->front_contact, &r->rear_contact})
        if (touches(*w))
            dBodyAddForce(w->body, 0.0, 32.0f * r->total_mass, 0.0);
    return 0;
}

}  // namespace

float back_up_pulse(int tic, int gate_drop)
{
    // The sum with its low seven bits cleared is the first multiple of 128 after the gate drop: a
    // drop at tic 1000 gives 1024.
    if (tic < ((gate_drop + 128) & ~127) && (tic & 0x180) != 0)
        return 0.0f;
    // Dividing by 127 makes the first and last tic of a pulse both 0, so pulses join without a
    // step.
    return (1.0f - std::cos(2.0f * pi * (float)(tic & 127) / 127.0f)) / 2.0f;
}

int auto_dab_wanted(float speed, float lean, float throttle, float clutch, float m)
{
    if (!(speed <= m))
        return 0;
    float a = std::fabs(lean);
    // Above 15 ft/s the lean needed grows from nothing to 45 degrees at 30 ft/s; at 22.5 ft/s it
    // is 22.5 degrees.
    int slow_or_leaning = speed <= 15.0f || a >= clamp01((speed - 15.0f) / 15.0f) * pi / 4.0f;
    int not_driving = throttle == 0.0f || clutch == 0.0f || speed < 5.0f || a > pi / 16.0f;
    return slow_or_leaning && not_driving;
}

float dab_speed_limit(const rider* r)
{
    float m = r->max_dab_speed;
    if (r->crash_immunity <= -512.0f)
        m = max_f(m, 75.0f);
    return m;
}

float dab_push_force(float lean, float omega, int quick)
{
    float a = std::fabs(lean);
    // q is the roll rate wanted toward upright, and the 400 lb push acts only while the bike rolls
    // up slower than that. At lean -0.5 and no roll, q is pi/8 and d is -400. Near upright first
    // the rate and then the force fade to 0, so the push does not throw the bike over to the other
    // side.
    float q = lean < 0.0f ? pi / 8.0f : -pi / 8.0f;
    if (quick)
        q *= 3.0f;
    if (a < pi / 16.0f)
        q *= a * 16.0f / pi;
    float d = 0.0f;
    if (q > 0.0f && omega < q)
        d = -400.0f;
    else if (q < 0.0f && omega > q)
        d = 400.0f;
    if (a < pi / 32.0f)
        d *= a * 32.0f / pi;
    return d;
}

float dab_push_share(float lean, float q, float speed, float m0, float roll_limit_angle, float steer, float back_up,
                     float steer_saturation)
{
    if (!(back_up > 0.125f || speed > 5.0f))
        return 1.0f;
    float a = std::fabs(lean);
    float V = speed * speed;
    float m2 = m0 * m0;
    // What is taken from a is the lean the rider must exceed before the push counts. It rises with
    // speed to 1.25 times the roll limit by 15 ft/s, then to 2.5 pi at m0, which no lean reaches.
    // Testing m2 first also keeps both divisions below away from zero.
    if (V >= m2)
        a -= 2.5f * pi;
    else if (V > 225.0f)
        a -= 1.25f * (roll_limit_angle + (2.0f * pi - roll_limit_angle) * clamp01((V - 225.0f) / (m2 - 225.0f)));
    else
        a -= 1.25f * roll_limit_angle * (1.0f - std::pow(1.0f - clamp01(V / m2), 32.0f));
    float f1 = clamp01(4.0f * a);
    float s = q < 0.0f ? steer : -steer;
    // Steering makes up what the lean does not give, from half steer on: f1 0.2 and s 0.75 give
    // 0.2 + 0.8 * 0.5 = 0.6.
    float share = f1 + (1.0f - f1) * clamp01((s - 0.5f) * 2.0f);
    if (speed > 5.0f)
        share *= steer_saturation;
    return share;
}

void rider_foot_aids(rider* r)
{
    dBodyID frame = r->bodies[body_frame];
    float speed = body_speed(frame);
    int crashed = r->crash_timer > 0;
    if (r->back_up > 0.0f && speed < 5.0f) {
        float L = back_up_pulse(current_tic, gate_drop_tic);
        r->sit_dab = crashed ? 0.0f : 1.0f;
        vec3 z = body_world_vector(frame, {0.0f, 0.0f, 1.0f}) * (4.0f * L);
        float target[3] = {z.x, z.y, z.z};
        body_pull_toward(frame, 2000.0f, target);
        yaw_motor(frame, -r->steer * pi / 2.0f * L, 2000.0f);
        // Going on would let the stopped hold below brake against the backward push.
        return;
    }
    if (!(r->aids & aid_auto_dab))
        return;
    float m = dab_speed_limit(r);
    float lean = body_lean_angle(frame);
    // The feet come down further the slower the bike goes, 0.75 at 10 ft/s with m 40, and a larger
    // sit_dab already set is kept.
    if (auto_dab_wanted(speed, lean, r->throttle, r->clutch, m))
        r->sit_dab = crashed ? 0.0f : clamp01(max_f(min_f((m - speed) / m, 1.0f), max_f(r->sit_dab, 0.0f)));
    if (speed < 5.0f && (r->throttle == 0.0f || r->clutch == 0.0f) && touches(r->front_contact) &&
        touches(r->rear_contact)) {
        // Stopped: both brakes on for this tic and the bike held still.
        r->front_brake = 1.0f;
        r->rear_brake = 1.0f;
        const float still[3] = {0.0f, 0.0f, 0.0f};
        body_pull_toward(frame, 1000.0f, still);
    }
}

void rider_dab_share(rider* r)
{
    if (r->crash_timer > 0) {
        // From 0 to 1 takes 1/8 s. A crashed rider gets no push.
        r->dab_amount = min_f(r->dab_amount + 8.0f * dt, 1.0f);
        return;
    }
    if (r->sit_dab == 0.0f)
        return;
    dBodyID frame = r->bodies[body_frame];
    const bike_model& row = bike_models[r->bike_index];
    if (!touches(r->front_contact)) {
        // The foot reaches the ground only when the ground is within a leg
        // of the torso.
        contact_result hit;
        if (!rider_ground ||
            !sphere_terrain_test(rider_ground, body_position(r->bodies[body_torso]), 1.0f + row.torso_pos[1], &hit))
            return;
    }
    float speed = body_speed(frame);
    float m = dab_speed_limit(r);
    float lean = body_lean_angle(frame);
    float a = std::fabs(lean);
    if (speed > m)
        return;
    // Between 15 ft/s and the limit a dab takes both tyres on the ground and at least 33.75
    // degrees of lean.
    if (speed > 15.0f && !(touches(r->front_contact) && touches(r->rear_contact) && a >= 3.0f * pi / 16.0f))
        return;
    r->dab_amount = min_f(r->dab_amount + 8.0f * dt, 1.0f);
    if (r->arcade)
        return;
    if (auto_align_pose(speed, a)) {
        if (!auto_align(r))
            return;
    } else if (speed >= 5.0f && r->crash_immunity < 0.0f) {
        // The foot is already counted as down in dab_amount; only the push is withheld.
        return;
    }

    int quick = (r->aids & aid_auto_dab) && r->crash_immunity < 0.0f;
    float d = dab_push_force(lean, roll_rate(frame), quick);
    // Only the sign of q matters to dab_push_share. It is given max_dab_speed, not the raised
    // limit m, so an immune rider above max_dab_speed is pushed only as far as it steers.
    float q = lean < 0.0f ? 1.0f : -1.0f;
    d *= dab_push_share(lean, q, speed, r->max_dab_speed, r->roll_limit_angle, r->steer, r->back_up,
                        r->steer_saturation);
    if (d == 0.0f)
        return;
    vec3 up = body_world_vector(frame, {0.0f, 1.0f, 0.0f});
    // Within 45 degrees of upright the push goes sideways in the frame's axes with an eighth of it
    // as lift: d 400 gives 400 lb and 50 lb, both 4 ft up the frame.
    if (up.y >= 0.707f) {
        dBodyAddForceAtRelPos(frame, 0.0, std::fabs(d) / 8.0f, 0.0, 0.0, 4.0, 0.0);
        dBodyAddRelForceAtRelPos(frame, d, 0.0, 0.0, 0.0, 4.0, 0.0);
    } else {
        // A bike lying over is lifted.
        dBodyAddForceAtRelPos(frame, 0.0, std::fabs(d), 0.0, 0.0, 4.0, 0.0);
    }
}

// Leaves out the gates, the contacts and sit_dab, so it may be 1 for a rider that will not turn. A
// condition added here must also hold in rider_dab_share, or a rider that does turn would get 0.
int rider_may_auto_align(const rider* r)
{
    if (!(r->aids & aid_auto_align) || r->arcade || r->crash_timer > 0)
        return 0;
    dBodyID frame = r->bodies[body_frame];
    return auto_align_pose(body_speed(frame), std::fabs(body_lean_angle(frame))) ? 1 : 0;
}

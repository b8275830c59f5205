// The down test, the takeoff and landing stamps, crash detection, the crash
// and the crashed rider's upkeep (rider_crash.h).
#include "riders/rider_crash.h"

#include "riders/ground_contacts.h"
#include "riders/race_fields.h"
#include "riders/rider.h"
#include "riders/rider_body_local.h"
#include "riders/rider_collisions.h"
#include "riders/rider_feet.h"
#include "riders/rider_seat.h"
#include "riders/rider_steering.h"
#include "riders/rider_step.h"
#include "riders/rider_step_local.h"

using namespace ride;

namespace {

// Relative torso speed (ft/s) and deceleration (ft/s^2, gravity taken out)
// that throw the rider off at threshold scale 1.
constexpr float crash_speed = 31.0f;
constexpr float crash_deceleration = 1376.0f;

// A crash lasts this many still tics before the knock-out time; from 511
// down the rider is drawn back to the seat, from 319 a foot finds its peg.
constexpr int crash_tics = 512;
constexpr int leash_tics = 511;
constexpr int foot_tics = 319;

// Tics a computer rider is spared a new crash after getting up (2 s).
constexpr float get_up_grace_tics = 256.0f;

int touches(const wheel_contact& w)
{
    return w.depth > 0.0f;
}

vec3 row_vec(const float* v)
{
    return {v[0], v[1], v[2]};
}

void stamp_flight(rider* r)
{
    int down = touches(r->front_contact) || touches(r->rear_contact);
    if (down) {
        if (r->takeoff_tic > r->landing_tic)
            r->landing_tic = current_tic;
    } else if (body_velocity(r->bodies[body_frame]).y < 0.0f && r->takeoff_tic <= r->landing_tic) {
        // Airtime counts from the top of the flight.
        r->takeoff_tic = current_tic;
    }
}

void detect_crash(rider* r)
{
    if (r->crash_timer != 0 || r->arcade != 0 || rider_walking_bike(r))
        return;
    float k = crash_threshold_scale(r->takeoff_tic, r->landing_tic, current_tic);
    dBodyID torso = r->bodies[body_torso];
    vec3 tv = body_velocity(torso);
    vec3 rel = tv - body_point_velocity(r->bodies[body_frame], body_position(torso));
    float limit = crash_speed * k;
    if (length_sq(rel) > limit * limit && !(r->crash_immunity < 0.0f))
        rider_crash(r);

    const float* h = r->torso_vel_history[current_tic & 3];
    vec3 acc = (tv - vec3{h[0], h[1], h[2]}) * 32.0f + vec3{0.0f, 32.0f, 0.0f};
    float acc_limit = crash_deceleration * k;
    if (length_sq(acc) > acc_limit * acc_limit && r->crash_timer == 0 && !(r->crash_immunity < 0.0f))
        rider_crash(r);
}

// A computer rider lying on its bike while the bike is shoved or slides
// slowly: the torso keeps within 2 ft/s of the frame, under 10 ft/s.
bool moved_with_bike(const rider* r)
{
    if (r->personality_index <= 0)
        return false;
    dBodyID torso = r->bodies[body_torso], frame = r->bodies[body_frame];
    vec3 tv = body_velocity(torso);
    if (!(length_sq(tv) < 100.0f))
        return false;
    vec3 rel = tv - body_velocity(frame);
    return length_sq(rel) < 4.0f;
}

}  // namespace

// Knocked down by the riders around it, or dragged upside down with its
// bike on its side, as it walked its bike at a few feet a second, a rider
// lay 4 s and more each time, often within a few feet of the point it was
// making for.
bool rider_walking_bike(const rider* r)
{
    return r->personality_index > 0 && r->push_tic >= 0 && current_tic - r->push_tic <= 1;
}

float crash_threshold_scale(int takeoff_tic, int landing_tic, int now)
{
    if (takeoff_tic > landing_tic)
        return 1.5f;
    float a = clamp01(((float)(landing_tic - takeoff_tic) * dt - 0.559f) * 7.9365087f);
    float b = clamp01(((float)(now - landing_tic) * dt - 0.25f) * -8.0f);
    return 1.5f - 0.5f * a * b;
}

void rider_down_test(rider* r)
{
    if (r->down != 0)
        return;
    if ((float)current_tic * dt > (float)gate_drop_tic * dt + 2.0f && body_speed(r->bodies[body_frame]) < 5.0f)
        r->down = 1;
}

void rider_crash(rider* r)
{
    dJointAttach(r->joints[joint_torso], nullptr, nullptr);
    vec3 left, right;
    rider_place_feet(r, &left, nullptr, &right, nullptr);
    dBodyID torso = r->bodies[body_torso];
    vec3 lv = body_point_velocity(torso, left), rv = body_point_velocity(torso, right);
    r->left_foot_pos[0] = left.x, r->left_foot_pos[1] = left.y, r->left_foot_pos[2] = left.z;
    r->right_foot_pos[0] = right.x, r->right_foot_pos[1] = right.y, r->right_foot_pos[2] = right.z;
    r->left_foot_vel[0] = lv.x, r->left_foot_vel[1] = lv.y, r->left_foot_vel[2] = lv.z;
    r->right_foot_vel[0] = rv.x, r->right_foot_vel[1] = rv.y, r->right_foot_vel[2] = rv.z;
    int n = r->crash_count < 0 ? 0 : (r->crash_count > knockout_table_size - 1 ? knockout_table_size - 1 : r->crash_count);
    r->crash_timer = crash_tics + knockout_tics[n];
    r->crash_count += 1;
}

void rider_crashed_upkeep(rider* r)
{
    const bike_model& row = bike_models[r->bike_index];
    const bike_body_points& bp = row.body_points;
    dBodyID torso = r->bodies[body_torso];
    dBodyID frame = r->bodies[body_frame];
    dBodyID bars = r->bodies[body_upper_fork];

    if (body_speed_sq(torso) < 4.0f || moved_with_bike(r)) {
        // The count runs only while the rider lies still, or (a computer
        // rider) lies on a bike that others shove or that slides slowly:
        // riders in a pile-up, their bikes knocked about by the riders
        // coming through, lay there with the count standing for 15 s and
        // more.
        r->crash_timer -= 1;
    } else {
        float arm = (bp.upper_arm + bp.forearm) * 0.875f;
        tether_joint(torso, row_vec(bp.shoulders[0]), bars, row_vec(bp.grips[0]), arm);
        tether_joint(torso, row_vec(bp.shoulders[1]), bars, row_vec(bp.grips[1]), arm);
        if (r->crash_timer > leash_tics)
            tether_joint(torso, {0.0f, bp.hips[1][1], bp.hips[1][2]}, bars,
                         {0.0f, bp.grips[1][1], bp.grips[1][2] + 10.0f}, 8.0f);
        if (r->rider_shape) {
            vec3 p;
            float rot[9];
            if (r->frame.shape) {
                body_pose(frame, &p, rot);
                body_shape_vs_set(r->rider_shape, torso, r->frame.shape, frame, p, rot, 0);
            }
            if (r->upper_fork.shape) {
                body_pose(bars, &p, rot);
                body_shape_vs_set(r->rider_shape, torso, r->upper_fork.shape, bars, p, rot, 0);
            }
        }
    }

    if (r->crash_timer <= leash_tics) {
        // Three leashes from the seat shrink from 5 ft at 511 to nothing at
        // 128, drawing the rider back onto the bike.
        float limit = clamp01((float)(r->crash_timer - 128) / 384.0f) * 5.0f;
        vec3 d = row_vec(row.torso_pos) - row_vec(row.frame_pos);
        tether_joint(frame, d, torso, {0.0f, 0.0f, 0.0f}, limit);
        tether_joint(frame, d + vec3{-5.0f, 10.0f, 0.0f}, torso, {-5.0f, 10.0f, 0.0f}, limit);
        tether_joint(frame, d + vec3{5.0f, 10.0f, 0.0f}, torso, {5.0f, 10.0f, 0.0f}, limit);
    }

    if (r->crash_timer <= foot_tics) {
        int side = body_lean_angle(frame) < 0.0f ? 0 : 1;
        const float* peg = bp.pegs[side];
        vec3 target = body_world_point(frame, {peg[0], peg[1] + 3.0f, peg[2] + 1.0f});
        float* pos = side == 0 ? r->left_foot_pos : r->right_foot_pos;
        float* vel = side == 0 ? r->left_foot_vel : r->right_foot_vel;
        vec3 u = (target - vec3{pos[0], pos[1], pos[2]}) * 32.0f;
        float l2 = length_sq(u);
        if (l2 > 0.0f) {
            if (l2 > 1.0f)
                u = u * (1.0f / length_of(u));
            vel[0] = 4.0f * u.x;
            vel[1] = 4.0f * u.y;
            vel[2] = 4.0f * u.z;
        }
    }

    if (r->crash_timer == 0) {
        rider_reseat(r);
        // A computer rider back on its bike is spared a new crash while it
        // gets going: riders got up in the middle of a pile-up at walking
        // pace, were knocked off again by the next rider through and lay
        // there for as long again, one crash in four on a full field.
        if (r->personality_index > 0)
            r->crash_immunity = min_f(r->crash_immunity, -get_up_grace_tics);
    }
}

void rider_crash_share(rider* r)
{
    stamp_flight(r);
    if (r->crash_timer == 0) {
        detect_crash(r);
        // A crash that started in this tic is looked after at once.
        if (r->crash_timer > 0)
            rider_crashed_upkeep(r);
    } else if (r->crash_timer > 0) {
        rider_crashed_upkeep(r);
    }
}

// Set-up setters, riding aids, control inputs, gears and the built-in
// set-up. Every value is clamped on the way in; a value that is not a number
// (a set-up file or a peer can send one) takes the low end of its range, so
// nothing the physics reads is ever NaN.
#include "riders/rider_setup.h"

#include "riders/rider.h"

#include <cmath>

namespace {

constexpr float pi = 3.14159265358979f;

float clamp(float v, float lo, float hi)
{
    if (!(v >= lo)) // also NaN
        return lo;
    return v > hi ? hi : v;
}

float clamp01(float v)
{
    return clamp(v, 0.0f, 1.0f);
}

float lerp_range(const float range[2], float fraction)
{
    return range[0] + (range[1] - range[0]) * clamp01(fraction);
}

const bike_model& row_of(const rider* r)
{
    const bike_model* row = bike_model_at(r->bike_index);
    return row ? *row : bike_models[0];
}

void set_aid(rider* r, int bit, int on)
{
    if (on & 1)
        r->aids = (uint8_t)(r->aids | bit);
    else
        r->aids = (uint8_t)(r->aids & ~bit);
}

int crashed(const rider* r)
{
    return r->crash_timer > 0;
}

} // namespace

void rider_set_leveling(rider* r, float v) { r->leveling = clamp(v, 0.0f, 100.0f); }
void rider_set_roll_damping(rider* r, float v) { r->roll_damping = clamp(v, 0.0f, 100.0f); }
void rider_set_roll_limit_angle(rider* r, float v) { r->roll_limit_angle = clamp(v, 0.0f, pi); }
void rider_set_roll_limit_factor(rider* r, float v) { r->roll_limit_factor = clamp(v, 0.0f, 64.0f); }
void rider_set_steering_damping(rider* r, float v) { r->steering_damping = clamp(v, 0.0f, 100.0f); }
void rider_set_steering_strength(rider* r, float v) { r->steering_strength = clamp(v, 0.0f, 100.0f); }
void rider_set_max_steering_force(rider* r, float v) { r->max_steering_force = clamp(v, 0.0f, 1000.0f); }
void rider_set_direct_steering(rider* r, float v) { r->direct_steering = clamp(v, 0.0f, 1.0f); }
void rider_set_slow_damping_speed(rider* r, float v) { r->slow_damping_speed = clamp(v, 0.0f, 100.0f); }
void rider_set_slow_damping_factor(rider* r, float v) { r->slow_damping_factor = clamp(v, 1.0f, 10.0f); }
void rider_set_land_damping_rampup(rider* r, float v) { r->land_damping_rampup = clamp(v, 0.0f, 0.5f); }
void rider_set_land_damping_falloff(rider* r, float v) { r->land_damping_falloff = clamp(v, 0.0f, 0.5f); }
void rider_set_land_damping_factor(rider* r, float v) { r->land_damping_factor = clamp(v, 1.0f, 3.0f); }
void rider_set_full_lock_speed(rider* r, float v) { r->full_lock_speed = clamp(v, 1.0f, 100.0f); }
void rider_set_restricted_lock_speed(rider* r, float v) { r->restricted_lock_speed = clamp(v, 1.0f, 100.0f); }
void rider_set_restricted_lock(rider* r, float v) { r->restricted_lock = clamp(v, 0.0f, pi / 4.0f); }
void rider_set_auto_clutch_rpms(rider* r, float v) { r->auto_clutch_rpms = clamp(v, 0.0f, 5000.0f); }
void rider_set_brake_torque(rider* r, float v) { r->brake_torque = clamp(v, 0.0f, 500.0f); }
void rider_set_rear_brake_torque(rider* r, float v) { r->rear_brake_torque = clamp(v, 0.0f, 500.0f); }
void rider_set_max_dab_speed(rider* r, float v) { r->max_dab_speed = clamp(v, 7.0f, 100.0f); }
void rider_set_arcade(rider* r, int on) { r->arcade = on; }

void rider_set_front_brake_mode(rider* r, int on) { set_aid(r, aid_front_brake, on); }
void rider_set_rear_brake_mode(rider* r, int on) { set_aid(r, aid_rear_brake, on); }
void rider_set_auto_shift(rider* r, int on) { set_aid(r, aid_auto_shift, on); }
void rider_set_auto_dab(rider* r, int on) { set_aid(r, aid_auto_dab, on); }
void rider_set_auto_align(rider* r, int on) { set_aid(r, aid_auto_align, on); }
void rider_set_air_steering(rider* r, int on) { set_aid(r, aid_air_steering, on); }

void rider_set_stop_wheelies(rider* r, int mode)
{
    int bits = (mode & 3) << aid_stop_wheelies_shift;
    r->aids = (uint8_t)((r->aids & ~aid_stop_wheelies_mask) | bits);
}

void rider_set_sprockets(rider* r, float front_adjustment, float rear_adjustment)
{
    const bike_model& row = row_of(r);
    float front = std::floor(row.front_sprocket + clamp(front_adjustment, -2.0f, 2.0f));
    float rear = std::floor(row.rear_sprocket + clamp(rear_adjustment, -2.0f, 2.0f));
    r->final_drive = (rear > 3.0f ? rear : 3.0f) / (front > 3.0f ? front : 3.0f);
}

void rider_set_fork(rider* r, float compression, float slow_compression, float rebound, float slow_rebound,
                    float spring_rate, float preload, float oil_level)
{
    const bike_model& row = row_of(r);
    r->fork.compression = row.fork_damping[0] * clamp(compression, 0.25f, 4.0f);
    r->fork.slow_compression = row.fork_damping[1] * clamp(slow_compression, -1.0f, 1.0f);
    r->fork.rebound = row.fork_damping[2] * clamp(rebound, 0.25f, 4.0f);
    r->fork.slow_rebound = row.fork_damping[3] * clamp(slow_rebound, -1.0f, 1.0f);
    r->fork.spring_rate = lerp_range(row.fork_spring_range, spring_rate);
    r->fork.preload = lerp_range(row.fork_preload_range, preload);
    r->fork.oil_level = lerp_range(row.fork_oil_range, oil_level);
}

void rider_set_shock(rider* r, float compression, float slow_compression, float rebound, float slow_rebound,
                     float spring_rate, float preload)
{
    const bike_model& row = row_of(r);
    r->shock.compression = row.shock_damping[0] * clamp(compression, 0.25f, 4.0f);
    r->shock.slow_compression = row.shock_damping[1] * clamp(slow_compression, -1.0f, 1.0f);
    r->shock.rebound = row.shock_damping[2] * clamp(rebound, 0.25f, 4.0f);
    r->shock.slow_rebound = row.shock_damping[3] * clamp(slow_rebound, -1.0f, 1.0f);
    r->shock.spring_rate = lerp_range(row.shock_spring_range, spring_rate);
    r->shock.preload = lerp_range(row.shock_preload_range, preload);
}

void rider_set_springs(rider* r, float y, float z)
{
    r->rider_yspring = clamp01(y);
    r->rider_zspring = clamp01(z);
}

void rider_set_damping(rider* r, float y, float z)
{
    r->rider_ydamping = clamp01(y);
    r->rider_zdamping = clamp01(z);
}

void rider_set_mass_distribution(rider* r, float x)
{
    const bike_model& row = row_of(r);
    float share = clamp(x, 0.33f, 0.5f);
    dMass m;
    if (dBodyID frame = r->bodies[body_frame]) {
        dMassSetBoxTotal(&m, row.frame_mass + row.rider_mass * (1.0f - share), row.frame_box[0], row.frame_box[1],
                         row.frame_box[2]);
        dBodySetMass(frame, &m);
    }
    if (dBodyID torso = r->bodies[body_torso]) {
        dMassSetSphereTotal(&m, row.rider_mass * share, 1.0);
        dBodySetMass(torso, &m);
    }
}

void rider_set_defaults(rider* r)
{
    rider_set_sprockets(r, 0.0f, 0.0f);
    rider_set_fork(r, 1.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.0f);
    rider_set_shock(r, 2.0f, 0.0f, 2.0f, 1.0f, 0.5f, 0.5f);
    rider_set_springs(r, 0.5f, 0.5f);
    rider_set_damping(r, 0.75f, 0.75f);
    rider_set_leveling(r, 20.0f);
    rider_set_roll_damping(r, 60.0f);
    rider_set_roll_limit_angle(r, pi / 4.0f);
    rider_set_roll_limit_factor(r, 10.0f);
    rider_set_steering_damping(r, 45.0f);
    rider_set_steering_strength(r, 75.0f);
    rider_set_max_steering_force(r, 400.0f);
    rider_set_direct_steering(r, 1.0f);
    rider_set_slow_damping_speed(r, 0.0f);
    rider_set_slow_damping_factor(r, 1.0f);
    rider_set_land_damping_rampup(r, 0.0625f);
    rider_set_land_damping_falloff(r, 0.25f);
    rider_set_land_damping_factor(r, 2.0f);
    rider_set_full_lock_speed(r, 10.0f);
    rider_set_restricted_lock_speed(r, 50.0f);
    rider_set_restricted_lock(r, 0.08726646f);
    rider_set_auto_clutch_rpms(r, 5000.0f);
    rider_set_brake_torque(r, 250.0f);
    rider_set_rear_brake_torque(r, 250.0f);
    rider_set_max_dab_speed(r, 30.0f);
    r->aids = 0;
    rider_set_stop_wheelies(r, 2);
    rider_set_front_brake_mode(r, 1);
    rider_set_auto_align(r, 1);
    rider_set_air_steering(r, 1);
    rider_set_arcade(r, 0);
}

float rider_get_roll_damping(const rider* r) { return r->roll_damping; }
float rider_get_leveling(const rider* r) { return r->leveling; }
float rider_get_roll_limit_factor(const rider* r) { return r->roll_limit_factor; }
float rider_get_roll_limit_angle(const rider* r) { return r->roll_limit_angle; }
float rider_get_steering_damping(const rider* r) { return r->steering_damping; }
float rider_get_steering_strength(const rider* r) { return r->steering_strength; }
float rider_get_max_steering_force(const rider* r) { return r->max_steering_force; }
float rider_get_direct_steering(const rider* r) { return r->direct_steering; }
float rider_get_slow_damping_speed(const rider* r) { return r->slow_damping_speed; }
float rider_get_slow_damping_factor(const rider* r) { return r->slow_damping_factor; }
int rider_get_air_steering(const rider* r) { return r->aids & aid_air_steering ? 1 : 0; }
int rider_get_stop_wheelies(const rider* r) { return (r->aids & aid_stop_wheelies_mask) >> aid_stop_wheelies_shift; }
int rider_get_front_brake_mode(const rider* r) { return r->aids & aid_front_brake ? 1 : 0; }
int rider_get_rear_brake_mode(const rider* r) { return r->aids & aid_rear_brake ? 1 : 0; }
int rider_get_auto_shift(const rider* r) { return r->aids & aid_auto_shift ? 1 : 0; }
int rider_get_auto_dab(const rider* r) { return r->aids & aid_auto_dab ? 1 : 0; }
int rider_get_auto_align(const rider* r) { return r->aids & aid_auto_align ? 1 : 0; }
int rider_get_arcade(const rider* r) { return r->arcade; }

void rider_set_throttle_input(rider* r, float v) { r->throttle = crashed(r) ? 0.0f : clamp01(v); }
void rider_set_clutch_input(rider* r, float v) { r->clutch = clamp01(v); }
void rider_set_front_brake_input(rider* r, float v) { r->front_brake = clamp01(v); }
void rider_set_rear_brake_input(rider* r, float v) { r->rear_brake = clamp01(v); }
void rider_set_steer_input(rider* r, float v) { r->steer = clamp(v, -1.0f, 1.0f); }
void rider_set_lean_input(rider* r, float v) { r->lean = crashed(r) ? 0.0f : clamp(v, -1.0f, 1.0f); }
void rider_set_dab_input(rider* r, float v) { r->sit_dab = crashed(r) ? 0.0f : clamp01(v); }
void rider_set_back_up_input(rider* r, float v) { r->back_up = crashed(r) ? 0.0f : clamp01(v); }

int rider_nearest_gear(const rider* r, int target)
{
    if (target <= 0)
        return 0;
    if (target > bike_gear_count - 1)
        target = bike_gear_count - 1;
    const bike_model& row = row_of(r);
    for (int g = target; g > 0; --g)
        if (row.gear_ratios[g] > 0.0f)
            return g;
    return 0;
}

void rider_shift(rider* r, int d)
{
    if (crashed(r) || d == r->shift_request || d < -1 || d > 1)
        return;
    r->shift_request = d;
    r->gear = rider_nearest_gear(r, r->gear + d);
}

void rider_set_gear(rider* r, int g)
{
    r->gear = rider_nearest_gear(r, g);
}

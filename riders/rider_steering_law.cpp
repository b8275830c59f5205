// The steering's arithmetic: lock by speed and grip, travel limits, the
// saturation the dab reads, landing damping, the lean target, the normal
// model's torque and the arcade model's pieces. No physics engine here;
// rider_steering.cpp reads the bodies.
#include "riders/rider_steering.h"

#include "riders/rider_step_local.h"

#include <cmath>

using namespace ride;

// Each function turns plain readings of one tic into a limit, a torque or a speed.
// normal_steering_torque ties most of them together: it takes the lock from steering_lock, lets
// steering_travel_limits narrow the torque range, sums damping, leveling and steer terms, and
// clamps the sum last. The same lock feeds steer_saturation_of. The one value carried from tic to
// tic is land_damping, which the caller must keep. The arcade pair works without lock or landing
// damping.
constexpr float full_lock = pi / 4.0f;

float steering_lock(float restricted_lock, float grip, float full_lock_speed, float restricted_lock_speed, float v)
{
    float g = max_f(0.125f, grip);
    float n = min_f(restricted_lock / g, full_lock);
    // The blend is linear in 1/v. Taking at least 1 + full_lock_speed keeps o below 1 /
    // full_lock_speed, so the divisor of f stays positive. With speeds 10 and 30, v = 15 gives
    // (1/15 - 1/30) / (1/10 - 1/30) = 0.5, halfway between n and full lock.
    float o = 1.0f / max_f(1.0f + full_lock_speed, restricted_lock_speed);
    float f = clamp01((1.0f / max_f(1.0f, v) - o) / (1.0f / full_lock_speed - o));
    return n + (full_lock - n) * f;
}

void steering_travel_limits(float lock, float tau, float clearance, float max_force, float* lower, float* upper)
{
    float l2 = lock + (full_lock - lock) * clamp01(2.0f * clearance);
    // The 0.015 keeps s beyond l2 even at zero lock, so neither ramp divides by 0. For l2 = 0.4, s
    // is 0.465: at tau = 0.4325 lower is 0.25 - 0.625 = -0.375 of max_force, and from s on +0.25.
    float s = 1.125f * l2 + 0.015f;
    if (tau > l2)
        *lower = (0.25f - 1.25f * clamp01((tau - s) / (l2 - s))) * max_force;
    if (tau < -l2)
        *upper = (1.25f * clamp01((tau + s) / (s - l2)) - 0.25f) * max_force;
}

float steer_saturation_of(float v, float lock, float tau, float sigma, float lean)
{
    float t = clamp01((v - 5.0f) / (15.0f - 5.0f));
    float c1 = 0.25f * t * lock;
    // From 15 ft/s up the ratio runs over 0.25 to 0.75 of the lock, at 5 ft/s or less over 0 to
    // 0.125.
    float w = (0.625f * t + 0.125f) * lock - c1;
    float num = lean < 0.0f ? tau - c1 : -(tau + c1);
    // With no lock at all (restricted_lock 0 at speed) any travel toward the
    // lean side is full saturation, where the ratio would divide by 0.
    float q = w > 0.0f ? num / w : (num > 0.0f ? 1.0f : 0.0f);
    // The bars count by themselves from pi/12 to pi/6, with the sign opposite to tau. Being at
    // least 0, this also floors a negative q.
    float bars = lean < 0.0f ? clamp01((sigma + pi / 12.0f) * -12.0f / pi) : clamp01((sigma - pi / 12.0f) * 12.0f / pi);
    return max_f(min_f(q, 1.0f), bars);
}

float land_damping_rise(float land_damping, float factor, float rampup)
{
    if (rampup == 0.0f)
        return factor;
    // Factor 3 and rampup 0.5 add 2 / 128 / 0.5 = 0.03125 a tic, so 1 reaches 3 in 64 tics.
    return min_f(factor, land_damping + (factor - 1.0f) * dt / rampup);
}

float land_damping_fall(float land_damping, float factor, float falloff)
{
    if (!(land_damping > 1.0f))
        return land_damping;
    if (falloff == 0.0f)
        return 1.0f;
    return max_f(1.0f, land_damping - (factor - 1.0f) * dt / falloff);
}

float lean_target_torque(float steer, float lean, float roll_rate, float roll_limit_angle, float strength)
{
    float y = -(steer * roll_limit_angle + lean) * 2.5f;
    // Rolling back toward upright may be faster than rolling over.
    bool toward_upright = (lean < 0.0f && y >= 0.0f) || (lean >= 0.0f && y < 0.0f);
    float limit = toward_upright ? 25.0f * pi / 8.0f : 5.0f * pi / 4.0f;
    y = clamp(y, -limit, limit);
    // Rate errors within 0.125 rad/s ask for no torque; full strength comes at 0.375. An error of
    // 0.2 leaves e = 0.075, which is 0.3 of the strength.
    float e = (roll_rate - y) - clamp(roll_rate - y, -0.125f, 0.125f);
    if (e < -0.25f)
        return -strength;
    if (e > 0.25f)
        return strength;
    return 4.0f * strength * e;
}

float normal_steering_torque(const steering_setup& s, const steering_reading& in, float* land_damping,
                             float* saturation)
{
    float d = in.steer * s.steering_strength * s.direct_steering;
    float lower = -s.max_steering_force, upper = s.max_steering_force;
    float v = in.rim_speed;
    float lean = in.lean;

    float lock = steering_lock(s.restricted_lock, in.grip, s.full_lock_speed, s.restricted_lock_speed, v);
    if (v > 1.0f && in.clearance < 0.5f)
        steering_travel_limits(lock, in.travel_angle, in.clearance, s.max_steering_force, &lower, &upper);

    float b;
    // A touching wheel that turns slowly or backward takes this branch too, so landing damping
    // also builds at a standstill.
    if (!in.front_touches || in.front_rate <= pi / 4.0f) {
        *land_damping = land_damping_rise(*land_damping, s.land_damping_factor, s.land_damping_rampup);
        b = -50.0f * in.bar_angle;  // the bars centre themselves
        if (!s.air_steering)
            d = 0.0f;
    } else {
        float w = in.roll_rate;
        float damp = s.roll_damping * *land_damping * w;
        *land_damping = land_damping_fall(*land_damping, s.land_damping_factor, s.land_damping_falloff);
        float level = s.leveling * lean;
        if (in.speed < s.slow_damping_speed) {
            // At half the slow speed with factor 0.4, m is 0.5 × 0.6 + 0.4 = 0.7.
            float m = clamp01(in.speed / s.slow_damping_speed) * (1.0f - s.slow_damping_factor) + s.slow_damping_factor;
            damp *= m;
            level *= m;
        }
        bool rolling_out = (lean >= 0.0f && w >= 0.0f) || (lean < 0.0f && w < 0.0f);
        if (rolling_out && std::fabs(lean) > s.roll_limit_angle)
            damp *= 1.0f + s.roll_limit_factor * (std::fabs(lean) - s.roll_limit_angle);
        b = damp + level;
        if (s.direct_steering < 1.0f) {
            float k = lean_target_torque(in.steer, lean, w, s.roll_limit_angle, s.steering_strength);
            d = s.direct_steering * d + (1.0f - s.direct_steering) * k;
        }
    }

    // Just after a crash the rider has not got hold of the bars yet.
    if (in.crash_immunity > 0.0f) {
        // The cap on b opens as the immunity counts down: 0 at 64, 100 at 32. The steer term d is
        // not capped here.
        float m = clamp01((64.0f - in.crash_immunity) / 64.0f) * 200.0f;
        b = clamp(b, -m, m);
    }
    float t = (b + d) * 1.5f;
    *saturation = steer_saturation_of(v, lock, in.travel_angle, in.bar_angle, lean);
    return t < lower ? lower : min_f(t, upper);
}

float arcade_roll_speed(float lean, float steer, float roll_damping)
{
    // The gain falls from 24 at roll damping 40 to 16 at 80, so the roll speed peaks at 1.5 down
    // to 1 rad/s.
    float k = (1.5f - 0.5f * clamp01((roll_damping - 40.0f) * 0.025f)) * 16.0f;
    float u = min_f(std::fabs(pi / 4.0f * steer + lean), 0.0625f) * k;
    return lean < -pi / 4.0f * steer ? u : -u;
}

float arcade_bar_torque(float tau, float steer, float sigma, float sigma_rate, float strength)
{
    float err = toward_zero(clamp(tau - 0.5f * steer - sigma, -0.25f, 0.25f), 0.03125f);
    float r = toward_zero(8.0f * err - sigma_rate, 1.0f / 2400.0f);
    // The pieces meet at r = 4/3, so torque has no jump and stays within two thirds of the
    // strength.
    float q = r < -4.0f / 3.0f ? -2.0f / 3.0f : (r > 4.0f / 3.0f ? 2.0f / 3.0f : r / 2.0f);
    return strength * q;
}

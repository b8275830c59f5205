// The drive line's arithmetic: torque curves, wheelie cut, automatic clutch
// and shift, the clutch spring and crank, brake torques. No physics engine
// here; rider_engine.cpp reads the bodies and applies the results.
#include "riders/rider_engine.h"

#include "riders/rider.h"
#include "riders/rider_step_local.h"

#include <cmath>

using namespace ride;

float engine_curve_torque(const float closed[bike_torque_points], const float open[bike_torque_points],
                          float rpm, float throttle)
{
    // 500 rpm between points; NaN reads the first point.
    float x = clamp(rpm * 0.002f, 0.0f, (float)(bike_torque_points - 1));
    // Written as a negated test so that NaN, which fails the comparison, is caught too; converting
    // it to int below would be undefined.
    if (!(x >= 0.0f))
        x = 0.0f;
    int i = (int)std::floor(x);
    float f = x - (float)i;
    // At the last point j stays equal to i, so nothing past the table is read. For example 1250
    // rpm gives x = 2.5, hence points 2 and 3 mixed half and half.
    int j = i + 1 < bike_torque_points - 1 ? i + 1 : bike_torque_points - 1;
    float c = closed[i] + (closed[j] - closed[i]) * f;
    float o = open[i] + (open[j] - open[i]) * f;
    return c + (o - c) * throttle;
}

float wheelie_cut(float torque, int front_touches, int rear_touches, float pitch_rate)
{
    // Negative torque passes unchanged, so engine braking survives the cut.
    if (!front_touches && rear_touches && pitch_rate > -0.03125f)
        return min_f(torque, 0.0f);
    return torque;
}

float auto_clutch_limit(float clutch_input, float rpm, float auto_clutch_rpms)
{
    // With auto_clutch_rpms at 3000, 4000 rpm allows 0.5 and 3000 or less allows 0; an input
    // already below the limit is kept.
    if (rpm <= auto_clutch_rpms + 2000.0f)
        return min_f(clutch_input, clamp01((rpm - auto_clutch_rpms) * 0.0005f));
    return clutch_input;
}

int nearest_present_gear(const float ratios[bike_gear_count], int target)
{
    if (target > bike_gear_count - 1)
        target = bike_gear_count - 1;
    // Searching downward means an upshift onto a gear with ratio 0 falls back to the current gear.
    for (int g = target; g > 0; --g)
        if (ratios[g] > 0.0f)
            return g;
    return 0;
}

int auto_shift_gear(const float ratios[bike_gear_count], int gear, float wheel_rpm, float down_rpm, float up_rpm)
{
    if (wheel_rpm < down_rpm)
        return gear <= 1 ? 0 : nearest_present_gear(ratios, gear - 1);
    if (wheel_rpm > up_rpm)
        return nearest_present_gear(ratios, gear + 1);
    return gear;
}

// Into -pi..pi by whole turns.
static float wrap_angle(float a)
{
    if (a > pi || a < -pi)
        a -= 2.0f * pi * std::floor((a + pi) / (2.0f * pi));
    return a;
}

float clutch_step(clutch_state* s, const clutch_inputs& in)
{
    float G = in.overall_ratio;
    float theta = in.axle_angle;
    float rpm = s->crank_speed * rpm_per_rad_s;

    // Both angles lie within one turn, so a single correction suffices: phase 3.0 against axle
    // -3.0 gives 6.0, which becomes about -0.28.
    float delta = s->clutch_phase - theta;
    if (delta > pi)
        delta -= 2.0f * pi;
    else if (delta < -pi)
        delta += 2.0f * pi;

    float e = auto_clutch_limit(in.clutch_input, rpm, in.auto_clutch_rpms);
    float tc = clamp(in.slip_damping * (s->crank_speed - in.axle_rate * G), -500.0f, 500.0f) + in.stiffness * delta;
    // The wheel driving the engine (engine braking) is not held off by the
    // automatic clutch.
    if (tc < 0.0f)
        e = in.clutch_input;
    tc = clamp(tc, -1000000.0f, 1000000.0f);

    // Wind-up beyond the limit is lost as slip; at e = 0 the phase simply follows the axle. The
    // torque above still uses the wind-up from before this cut.
    float limit = pi / 4.0f * e;
    if (delta > limit)
        s->clutch_phase = theta + limit;
    else if (delta < -limit)
        s->clutch_phase = theta - limit;

    // Engagement counts squared, so half engagement passes a quarter of the torque.
    float t = tc * e * e;
    // t acts at the axle, so dividing by G brings it to the crank. The phase is an axle angle and
    // advances by the new crank speed over G.
    s->crank_speed = s->crank_speed + (in.engine_torque - t / G) / in.engine_inertia * dt;
    s->clutch_phase = wrap_angle(s->clutch_phase + s->crank_speed * dt / G);
    return t;
}

float front_brake_torque(float input, float brake_torque, uint8_t aids, int front_touches, float front_slip_sq,
                         int rear_touches)
{
    float t = input * brake_torque;
    if ((aids & aid_front_brake) && front_touches && front_slip_sq > 4.0f)
        t = 0.0f;
    // stop_wheelies modes 2 and 3
    if ((aids & (2 << aid_stop_wheelies_shift)) && front_touches && !rear_touches)
        t = 0.0f;
    return t;
}

float rear_brake_torque(float input, float brake_torque, uint8_t aids, int rear_touches, float rear_slip_sq)
{
    // An airborne wheel keeps its brake, since the aid needs ground contact.
    float t = input * brake_torque;
    if ((aids & aid_rear_brake) && rear_touches && rear_slip_sq > 4.0f)
        t = 0.0f;
    return t;
}

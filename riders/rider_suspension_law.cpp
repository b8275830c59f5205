// The suspension's arithmetic: the damping law, the Hermite linkage, the
// fork and shock forces, the motor settings and the graph read-outs. No
// physics engine here; rider_suspension.cpp reads the joints.
#include "riders/rider_suspension.h"

#include "riders/rider_step_local.h"

#include <cmath>

using namespace ride;

float suspension_damping(float v, float compression, float slow_compression, float rebound, float slow_rebound)
{
    float d, s;
    bool compressing = v < 0.0f;
    if (compressing) {
        d = -v * compression;
        s = slow_compression;
    } else {
        d = v * rebound;
        s = slow_rebound;
    }
    float m = d / 8.0f > d + s ? d / 8.0f : min_f(8.0f * d, d + s);
    return compressing ? m : -m;
}

linkage_curve linkage_from_row(const float l[7])
{
    return {l[0], l[1], l[2], l[3], l[4], l[5], l[6]};
}

void linkage_travel(const linkage_curve& c, float x, float* y, float* k)
{
    float start, h, y0, y1, s0, s1;
    if (x <= c.knee) {
        start = 0.0f;
        h = c.knee;
        y0 = 0.0f;
        y1 = c.knee_travel;
        s0 = c.slope0;
        s1 = c.slope_knee;
    } else {
        start = c.knee;
        h = 1.0f - c.knee;
        y0 = c.knee_travel;
        y1 = c.full_travel;
        s0 = c.slope_knee;
        s1 = c.slope1;
    }
    float t = (x - start) / h;
    float m0 = s0 * h, m1 = s1 * h;
    float delta = y1 - y0;
    float a2 = 3.0f * delta - 2.0f * m0 - m1;
    float a3 = m0 + m1 - 2.0f * delta;
    *y = y0 + m0 * t + a2 * t * t + a3 * t * t * t;
    *k = (m0 + 2.0f * a2 * t + 3.0f * a3 * t * t) / h;
}

// The air above the oil acts as a second spring: its force (lb) grows as
// the gap is squeezed adiabatically (exponent 1.4), from 0 at full extension.
constexpr float air_spring_scale = 82.4616928f;

float fork_force(const suspension_setup& s, float fork_travel, float p, float v)
{
    float f = (s.preload - p) * s.spring_rate +
              suspension_damping(v, s.compression, s.slow_compression, s.rebound, s.slow_rebound);
    if (p <= 0.0f) {
        float column = fork_travel + s.oil_level;
        float squeezed = min_f(-p, fork_travel);
        f += air_spring_scale * (std::pow(column / (column - squeezed), 1.4f) - 1.0f);
    }
    return f * clamp01(-32.0f * p / fork_travel);
}

float shock_force(const suspension_setup& s, const linkage_curve& c, float a, float v)
{
    float y, k;
    linkage_travel(c, clamp01(-a / c.travel_angle), &y, &k);
    float f = (s.preload + y) * s.spring_rate +
              suspension_damping(v * k, s.compression, s.slow_compression, s.rebound, s.slow_rebound);
    return f * clamp01(-32.0f * a / c.travel_angle) * k;
}

suspension_motor suspension_motor_for(float force)
{
    return {force >= 0.0f ? 100.0f : 0.0f, std::fabs(force)};
}

suspension_state suspension_readout(float fraction, float rate, const float base[4])
{
    float f, g;
    if (rate < 0.0f) {
        f = -rate * base[0];
        g = base[1];
    } else {
        f = rate * base[2];
        g = base[3];
    }
    // A row whose slow coefficient is 0 reads 0 at rest, not 0/0.
    float ratio = f + g != 0.0f ? g / (f + g) : 0.0f;
    return {fraction, rate, ratio, f + g};
}

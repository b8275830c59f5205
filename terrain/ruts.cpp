// The rut sampler, the trails it builds and their sending. A sample is the
// horizontal part of the force the ground put on the wheel (the share along
// the ground normal taken out), faded in with the wheel's speed, grown with
// its slip, its sideways share scaled by the tile and made a push of length
// 0.125..1 by how hard it is; pushes too soft to move dirt are not samples.
#include "terrain/ruts.h"
#include "terrain/erosion_local.h"
#include "terrain/terrain.h"
#include "terrain/terrain_hooks.h"

#include "core/limits.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using erosion_detail::ramp01;

wheel_debug wheel_debug_values;

namespace {

// Pushes below this squared length (2^-10) are not samples, whatever the
// tile's lower bound.
constexpr float min_push_squared = 0.0009765625f;

bool finite3(const float v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Whether the sample is one the sampler can use at all: touching, every
// value finite, and the point within the coordinates any track uses (so the
// sums of a point stay finite).
bool usable(const wheel_sample* w)
{
    return w->depth > 0.0f && std::isfinite(w->depth) && finite3(w->point) && finite3(w->velocity) &&
           finite3(w->slip) && finite3(w->force) && std::fabs(w->point[0]) <= kMaxTrackCoordinate &&
           std::fabs(w->point[2]) <= kMaxTrackCoordinate;
}

// The sample's push (length 0.125..1) into px, pz; false when there is none.
bool wheel_push(const terrain* t, const wheel_sample* w, int front, float* px, float* pz)
{
    float x = w->point[0], z = w->point[2];
    const float* p = t->erosion_params[terrain_tile_at(t, x, z)].value;
    float n[3];
    terrain_normal_at(t, x, z, n);
    const float* v = w->velocity;
    const float* f = w->force;
    float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The direction of travel over the ground. A wheel moving straight up
    // or down (or standing) has none: its push then has no sideways share.
    float hx = 0.0f, hz = 0.0f;
    double ground_speed = std::sqrt((double)v[0] * v[0] + (double)v[2] * v[2]);
    if (ground_speed > 0.0) {
        hx = (float)(v[0] / ground_speed);
        hz = (float)(v[2] / ground_speed);
    }
    float slip = std::sqrt(w->slip[0] * w->slip[0] + w->slip[1] * w->slip[1] + w->slip[2] * w->slip[2]);
    wheel_debug& d = wheel_debug_values;
    d.speed = speed;
    d.slip = slip;
    d.lateral = -hz * f[0] + hx * f[2];
    d.along = hx * f[0] + hz * f[2];

    float ramp = ramp01(speed, p[erode_off_speed], p[erode_on_speed]);
    float nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    float k = nn > 0.0f ? (f[0] * n[0] + f[1] * n[1] + f[2] * n[2]) / nn : 0.0f;
    float gx = f[0] - p[erode_project_to_ground] * k * n[0];
    float gz = f[2] - p[erode_project_to_ground] * k * n[2];
    float sigma = p[erode_slip_base_scale] + ramp01(slip, p[erode_slip_lower], p[erode_slip_upper]) *
                                                 (p[erode_slip_scale] - p[erode_slip_base_scale]);
    gx = gx * ramp * sigma;
    gz = gz * ramp * sigma;

    float side = -hz * gx + hx * gz;
    gx += (p[erode_lateral_scale] - 1.0f) * side * -hz;
    gz += (p[erode_lateral_scale] - 1.0f) * side * hx;
    if (front) {
        gx *= p[erode_front_scale];
        gz *= p[erode_front_scale];
    }
    d.out_lateral = -hz * gx + hx * gz;
    d.out_along = hx * gx + hz * gz;

    float m2 = gx * gx + gz * gz;
    float lower = p[erode_lower];
    if (!std::isfinite(m2) || lower * lower >= m2 || m2 <= min_push_squared)
        return false;
    float m = std::sqrt(m2);
    float strength = 0.125f + 0.875f * ramp01(m, lower, p[erode_upper]);
    *px = gx * strength / m;
    *pz = gz * strength / m;
    return true;
}

void add_sample(const terrain* t, rut_trail* r, float x, float z, float px, float pz, int tic)
{
    float d = 0.0f;
    if (r->sample_count > 0) {
        float dx = x - r->last_x, dz = z - r->last_z;
        d = std::sqrt(dx * dx + dz * dz);
    }
    r->last_x = x;
    r->last_z = z;
    if (r->sample_count >= rut_point_samples || r->travel + d >= 1.0f) {
        bool full = r->sample_count >= rut_point_samples;
        float moved = r->travel + d;
        rut_trail_add_point(t, r, tic);
        r->sum_x = x;
        r->sum_z = z;
        r->sum_fx = px;
        r->sum_fz = pz;
        r->sample_count = 1;
        r->travel = full || moved >= 2.0f ? 0.0f : moved - 1.0f;
        return;
    }
    r->sum_x += x;
    r->sum_z += z;
    r->sum_fx += px;
    r->sum_fz += pz;
    ++r->sample_count;
    r->travel += d;
}

} // namespace

void rut_sample_wheel(const terrain* t, rut_trail* trail, const wheel_sample* wheel, int front, int tic)
{
    wheel_debug_values = wheel_debug{};
    if (!t || !t->heights || !trail || !wheel)
        return;
    float px, pz;
    if (usable(wheel) && wheel_push(t, wheel, front, &px, &pz)) {
        add_sample(t, trail, wheel->point[0], wheel->point[2], px, pz, tic);
        return;
    }
    if (trail->point_count > 0 && (long long)tic > (long long)trail->last_point_tic + rut_idle_tics) {
        rut_trail_add_point(t, trail, tic);
        if (trail->point_count > 0)
            send_erosion_message(t, trail);
        rut_trail_clear(trail);
    }
}

void rut_trail_clear(rut_trail* trail)
{
    trail->min_dx = trail->min_dz = trail->max_dx = trail->max_dz = 0.0f;
    trail->last_point_tic = 0;
    trail->point_count = 0;
    trail->last_x = trail->last_z = 0.0f;
    trail->sum_x = trail->sum_z = trail->sum_fx = trail->sum_fz = 0.0f;
    trail->travel = 0.0f;
    trail->sample_count = 0;
}

void rut_trail_add_point(const terrain* t, rut_trail* r, int tic)
{
    if (r->sample_count <= 0)
        return;
    if (r->point_count < 0)
        r->point_count = 0;
    if (r->point_count >= rut_trail_points) {
        send_erosion_message(t, r);
        r->point_count = 0;
    }
    double n = r->sample_count;
    rut_point p = {(float)(r->sum_x / n), (float)(r->sum_z / n), (float)(r->sum_fx / n), (float)(r->sum_fz / n),
                   r->sample_count};
    int index = r->point_count;
    r->points[index] = p;
    if (index == 0) {
        r->point_count = 1;
    } else {
        float dx = p.x - r->points[index - 1].x;
        float dz = p.z - r->points[index - 1].z;
        if (index == 1) {
            r->min_dx = r->max_dx = dx;
            r->min_dz = r->max_dz = dz;
            r->point_count = 2;
        } else {
            float min_dx = dx < r->min_dx ? dx : r->min_dx, max_dx = dx > r->max_dx ? dx : r->max_dx;
            float min_dz = dz < r->min_dz ? dz : r->min_dz, max_dz = dz > r->max_dz ? dz : r->max_dz;
            float spread = max_dx - min_dx > max_dz - min_dz ? max_dx - min_dx : max_dz - min_dz;
            if (spread > rut_step_spread) {
                // The trail goes without the new point, which starts the next.
                send_erosion_message(t, r);
                r->points[0] = p;
                r->point_count = 1;
            } else {
                r->min_dx = min_dx;
                r->max_dx = max_dx;
                r->min_dz = min_dz;
                r->max_dz = max_dz;
                ++r->point_count;
            }
        }
    }
    r->last_point_tic = tic;
}

void send_erosion_message(const terrain* t, const rut_trail* trail)
{
    if (!t || trail->point_count <= 0)
        return;
    int n = trail->point_count < rut_trail_points ? trail->point_count : rut_trail_points;
    rut_bounds bounds = {trail->min_dx, trail->min_dz, trail->max_dx, trail->max_dz};
    uint8_t message[erosion_message_max_bytes];
    int length = erosion_message_pack(trail->points, n, &bounds, t->extent, message);
    if (length > 0)
        terrain_get_hooks()->send_erosion_data(t, message, length);
}

void format_wheel_debug(char* dst, int dst_len)
{
    if (!dst || dst_len <= 0)
        return;
    const wheel_debug& d = wheel_debug_values;
    snprintf(dst, (size_t)dst_len, "speed=%.2f\nslip=%.2f\nfx=%.2f\nfz=%.2f\npfx=%.2f\npfz=%.2f\n", d.speed, d.slip,
             -d.lateral, -d.along, -d.out_lateral, -d.out_along);
}

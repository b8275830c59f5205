// The erode queue (a fixed ring that never allocates), the decoding of
// erosion messages into it, and the frame's drain that digs each entry into
// the height field: a main dig weighted by the point's sample count and an
// inner hollow at the point, both scaled down (or up) by the tile's
// erode_limit table as the rut deepens below the ground as loaded, and the
// dug volume piled again behind the push.
#include "terrain/erosion.h"
#include "terrain/erosion_codec.h"
#include "terrain/erosion_local.h"
#include "terrain/height_brush.h"
#include "terrain/terrain.h"
#include "terrain/terrain_hooks.h"

#include "core/limits.h"
#include "platform/log.h"

#include <cmath>

// Zero-initialised: hold_tic 0 holds nothing after tic 0, and track
// loading resets the queue before a race anyway.
erode_queue erosion_queue;

using erosion_detail::ramp01;

namespace {

// A tile's brush radius in feet, held to kMaxErosionRadiusSamples samples;
// a radius that is not a number digs nothing.
float held_radius(const terrain* t, float radius)
{
    float limit = (float)kMaxErosionRadiusSamples * t->spacing;
    if (radius < limit)
        return radius;
    return radius >= limit ? limit : 0.0f;
}

// The erode_limit scales (A for the main dig, B for the inner hollow) at a
// rut depth below the loaded ground: linear between the entries' depths,
// the first entry's values above the first depth and the last's below the
// last.
void limit_scales(const tile_erosion& p, float depth, float* a_out, float* b_out)
{
    const float* d = p.value + erode_limit_depths;
    const float* a = p.value + erode_limit_first;
    const float* b = p.value + erode_limit_second;
    int c = p.limit_count < tile_erode_limits ? p.limit_count : tile_erode_limits;
    float pos = 0.0f;
    if (c > 1 && depth >= d[0]) {
        pos = (float)(c - 1);
        for (int k = 1; k < c; ++k)
            if (depth < d[k]) {
                float span = d[k] - d[k - 1];
                pos = (float)(k - 1) + (span > 0.0f ? (depth - d[k - 1]) / span : 1.0f);
                break;
            }
    }
    if (!(pos >= 0.0f))
        pos = 0.0f;
    if (pos > (float)(c > 1 ? c - 1 : 0))
        pos = (float)(c > 1 ? c - 1 : 0);
    int i = (int)std::floor(pos);
    float phi = pos - (float)i;
    int last = c > 1 ? c - 1 : 0;
    int i1 = i < last ? i : last;
    int i2 = i + 1 < last ? i + 1 : last;
    *a_out = a[i1] + (a[i2] - a[i1]) * phi;
    *b_out = b[i1] + (b[i2] - b[i1]) * phi;
}

// Digs one entry into the field; r0 is the rate's share (rate / 2048).
void dig(terrain* t, const erode_entry& e, double r0)
{
    const tile_erosion& p = t->erosion_params[terrain_tile_at(t, e.x, e.z)];
    const float* v = p.value;

    // The pile point lies against the push, farther for a harder push.
    float len = std::sqrt(e.fx * e.fx + e.fz * e.fz);
    float s = 0.0f, x2 = e.x, z2 = e.z;
    if (len > 0.0f) {
        s = ramp01(len, 0.125f, 1.0f) * v[erode_displacement];
        x2 = e.x - e.fx / len * s;
        z2 = e.z - e.fz / len * s;
    }
    float h1 = terrain_height_at(t, e.x, e.z);
    float h2 = terrain_height_at(t, x2, z2);
    float rise = h2 - h1;
    // No erosion where the pile would lie too far above or below the hollow.
    if (!(v[erode_min_slope] * s <= rise && rise <= v[erode_max_slope] * s))
        return;

    double r = r0;
    if (h2 < h1 && s > 0.0f)
        r = r0 * (1.0 + (double)v[erode_downhill_scale] * ((double)h1 - (double)h2) / (double)s);

    float depth = terrain_loaded_height_at(t, e.x, e.z) - h1;
    float a, b;
    limit_scales(p, depth, &a, &b);

    float radius = held_radius(t, v[erode_radius]);
    float inner_radius = held_radius(t, v[erode_inner_radius]);
    double main_dig = (double)e.weight * (double)a * (double)v[erode_depth] * r;
    double inner_dig = (double)b * (double)v[erode_inner_depth] * r;
    float dug1 = terrain_add_bump(t, e.x, e.z, radius, (float)-main_dig);
    float dug2 = terrain_add_bump(t, e.x, e.z, inner_radius, (float)-inner_dig);
    terrain_add_volume(t, x2, z2, radius, -(dug1 + dug2));
}

} // namespace

void erosion_reset()
{
    erosion_queue.read = 0;
    erosion_queue.count = 0;
    erosion_queue.hold_tic = erode_no_hold;
}

int erosion_push(const erode_entry* entry)
{
    erode_queue& q = erosion_queue;
    if (q.count >= erode_queue_capacity) {
        if (!q.full_shown) {
            terrain_get_hooks()->show_message("Erode queue full!");
            q.full_shown = 1;
        }
        return 0;
    }
    q.entries[(q.read + q.count) % erode_queue_capacity] = *entry;
    ++q.count;
    return 1;
}

void apply_erosion_message(const terrain* t, const uint8_t* data, int length)
{
    if (!t || !t->heights)
        return;
    if (length > erosion_message_max_bytes) {
        static bool logged = false;
        if (!logged) {
            log_printf("Erosion message of %d bytes: only its first %d points are used\n", length,
                       erosion_message_max_points);
            logged = true;
        }
    }
    rut_point points[erosion_message_max_points];
    int n = erosion_message_decode(data, length, t->extent, points, erosion_message_max_points);
    for (int k = 0; k < n; ++k) {
        erode_entry e = {points[k].x, points[k].z, points[k].fx, points[k].fz, points[k].count};
        erosion_push(&e);
    }
}

int erosion_budget(int count)
{
    if (count < 0)
        count = 0;
    int backlog = count > erode_backlog ? count - erode_backlog : 0;
    return count / 512 + backlog / 64 + 4;
}

void erosion_update(terrain* t, const float* position, float rate, int tic)
{
    erode_queue& q = erosion_queue;
    if (!t || !t->heights || !std::isfinite(rate))
        return;
    if (tic > q.hold_tic || q.count > erode_backlog) {
        q.hold_tic = erode_no_hold;
        position = nullptr;
    }
    if (position && !(std::isfinite(position[0]) && std::isfinite(position[2])))
        position = nullptr;
    int budget = erosion_budget(q.count);
    double r0 = (double)rate / 2048.0;
    for (int n = 0; n < budget && q.count > 0; ++n) {
        const erode_entry e = q.entries[q.read];
        if (position) {
            float dx = e.x - position[0], dz = e.z - position[2];
            if (dx * dx + dz * dz < erode_hold_distance * erode_hold_distance) {
                long long until = (long long)tic + erode_hold_tics;
                if (until < q.hold_tic)
                    q.hold_tic = (int)until;
                return;
            }
        }
        q.read = (q.read + 1) % erode_queue_capacity;
        --q.count;
        dig(t, e, r0);
        q.hold_tic = erode_no_hold;
    }
}

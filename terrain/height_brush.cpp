// The bump and volume brushes over the height field.
#include "terrain/height_brush.h"
#include "terrain/terrain.h"
#include "terrain/terrain_local.h"

#include <cmath>

using namespace terrain_detail;

namespace {

// Sample coordinates are held within +-2^24 before conversion, as the
// height query does: every position that far out lies off the field.
constexpr float coordinate_limit = 16777216.0f;

// The window of a bump: columns x0..x0 + 2k - 1, rows z0..z0 + 2k - 1, with
// the centre and radius in samples.
struct brush_window {
    float cx, cz, rho;
    int x0, z0, k;
};

bool make_window(const terrain* t, float x, float z, float radius, float amount, brush_window* w)
{
    if (!t->heights || amount == 0.0f || !std::isfinite(amount) || !std::isfinite(x) || !std::isfinite(z) ||
        !std::isfinite(radius))
        return false;
    w->cx = x * t->inv_spacing;
    w->cz = z * t->inv_spacing;
    w->rho = radius * t->inv_spacing;
    if (!(std::fabs(w->cx) <= coordinate_limit && std::fabs(w->cz) <= coordinate_limit))
        return false;
    if (w->rho > (float)t->size)
        w->rho = (float)t->size;
    w->k = w->rho > 0.0f ? (int)std::ceil(w->rho) : 0;
    w->x0 = (int)std::floor(w->cx) - w->k + 1;
    w->z0 = (int)std::floor(w->cz) - w->k + 1;
    return true;
}

float weight(const brush_window& w, int i, int j)
{
    float dx = w.cx - (float)i, dz = w.cz - (float)j;
    float dist = std::sqrt(dx * dx + dz * dz);
    if (dist > w.rho)
        return 0.0f;
    float q = dist / w.rho;
    return (2.0f * q - 3.0f) * (q * q) + 1.0f;
}

// Adds weight * amount / divisor to every sample of the window; returns the
// sum of the changes. The samples change as terrain_set_height changes them,
// but the normals and triangles around them are marked once for the whole
// window afterwards rather than sample by sample (most of a drained erode
// entry's cost); a sample left unchanged (off the field, not finite) may be
// marked with the rest, which only recomputes the same normals.
float apply(terrain* t, const brush_window& w, float amount, float divisor)
{
    float sum = 0.0f;
    const int last = t->size - 1;
    const bool writable = t->heights && !t->edit_lock;
    bool changed = false;
    for (int j = w.z0; j < w.z0 + 2 * w.k; ++j)
        for (int i = w.x0; i < w.x0 + 2 * w.k; ++i) {
            float change = weight(w, i, j) * amount / divisor;
            sum += change;
            if (!writable || i < 0 || j < 0 || i > last || j > last)
                continue;
            float h = sample(t, i, j) + change;
            if (!std::isfinite(h))
                continue;
            if (h > t->max_height)
                t->max_height = h;
            if (h < t->min_height)
                t->min_height = h;
            t->heights[(size_t)i + (size_t)j * (size_t)t->size] = h;
            changed = true;
        }
    if (changed) {
        t->edit_flags = 7;
        terrain_mark_heights_changed(t, clamp_int(w.x0, 0, last), clamp_int(w.z0, 0, last),
                                     clamp_int(w.x0 + 2 * w.k - 1, 0, last), clamp_int(w.z0 + 2 * w.k - 1, 0, last));
    }
    return sum;
}

void mark(terrain* t, const brush_window& w)
{
    if (w.k > 0) {
        int last = t->size - 1;
        terrain_mark_blocks_dirty(t, clamp_int(w.x0, 0, last), clamp_int(w.z0, 0, last),
                                  clamp_int(w.x0 + 2 * w.k - 1, 0, last), clamp_int(w.z0 + 2 * w.k - 1, 0, last));
    }
    ++t->change_count;
}

} // namespace

float terrain_add_bump(terrain* t, float x, float z, float radius, float amount)
{
    brush_window w;
    if (!make_window(t, x, z, radius, amount, &w))
        return 0.0f;
    float sum = apply(t, w, amount, 1.0f);
    mark(t, w);
    return sum;
}

void terrain_add_volume(terrain* t, float x, float z, float radius, float amount)
{
    brush_window w;
    if (!make_window(t, x, z, radius, amount, &w))
        return;
    float total = 0.0f;
    for (int j = w.z0; j < w.z0 + 2 * w.k; ++j)
        for (int i = w.x0; i < w.x0 + 2 * w.k; ++i)
            total += weight(w, i, j);
    apply(t, w, amount, total > 1.0f ? total : 1.0f);
    mark(t, w);
}

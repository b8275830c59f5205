// The level-of-detail thresholds of the ground quadtree, rebuilt in a
// resumable pass a budget at a time into a second array that replaces the
// drawn one when the pass completes; and the per-frame terrain upkeep.
//
// Work unit: about one height sample examined. The pass keeps all of its
// state in the terrain record and allocates nothing, so it can stop after any
// row of any triangle and resume with bit-identical results.
#include "terrain/terrain.h"
#include "terrain/terrain_hooks.h"
#include "terrain/terrain_local.h"
#include "core/settings.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

using namespace terrain_detail;

int reshade_period = 0;

namespace {

unsigned reshade_counter = 0;

// Threshold of node (r, c) of level k in the array being built; 0 off the
// level's grid.
float next_threshold(const terrain* t, int k, int r, int c)
{
    int count = 1 << k;
    if (r < 0 || c < 0 || r >= count || c >= count)
        return 0.0f;
    return t->lod_thresholds_next[terrain_node_index(k, r, c)];
}

float node_threshold(const terrain* t, int k, int i, int j)
{
    // Half the node's diagonal.
    float half_diagonal = (float)((double)t->extent * std::sqrt(0.5)) * std::ldexp(1.0f, -k);
    float own_root = t->rebuild_error / t->lod_error_scale + half_diagonal;
    float threshold = own_root * own_root;
    if (k == t->order)
        return threshold;

    int k1 = k + 1;
    const int ring_nodes[8][2] = {
        {2 * i - 1, 2 * j}, {2 * i - 1, 2 * j + 1}, {2 * i, 2 * j + 2}, {2 * i + 1, 2 * j + 2},
        {2 * i + 2, 2 * j + 1}, {2 * i + 2, 2 * j}, {2 * i + 1, 2 * j - 1}, {2 * i, 2 * j - 1},
    };
    float ring = 0.0f;
    for (const auto& n : ring_nodes) {
        float v = next_threshold(t, k1, n[0], n[1]);
        if (v > ring)
            ring = v;
    }
    // A neighbour's reach plus the distance across a child and a half keeps
    // the split tree restricted (neighbours differ by at most one level).
    float reach = (float)(std::sqrt((double)ring) + (double)t->extent * 1.5826829301659018 * std::ldexp(1.0, -k1));
    float neighbour = reach * reach;
    if (neighbour > threshold)
        threshold = neighbour;
    for (int dr = 0; dr < 2; ++dr)
        for (int dc = 0; dc < 2; ++dc) {
            float v = next_threshold(t, k1, 2 * i + dr, 2 * j + dc);
            if (v > threshold)
                threshold = v;
        }
    return threshold;
}

// A right triangle by its right-angle corner (x0, z0) and the far ends of
// its legs along x (x1) and z (z1).
struct right_triangle {
    int x0, z0, x1, z1;
};

int measure(terrain* t, const right_triangle& r)
{
    return terrain_triangle_error(t, r.x0, r.z0, r.x1, r.z1);
}

void save_position(terrain* t, int k, int i, int j)
{
    t->rebuild_level = k;
    t->rebuild_row = i;
    t->rebuild_col = j;
}

} // namespace

int terrain_triangle_error(terrain* t, int x0, int z0, int x1, int z1)
{
    int n = std::abs(x1 - x0);
    int sx = x0 < x1 ? 1 : -1;
    int sz = z0 < z1 ? 1 : -1;
    t->rebuild_budget -= 10;
    float h0 = sample(t, x0, z0);
    double q = 1.0 / n;
    float ex = (float)((double)(sample(t, x1, z0) - h0) * q);
    float ez = (float)((double)(sample(t, x0, z1) - h0) * q);
    float largest = t->rebuild_error;
    const ptrdiff_t step = sx;
    for (int i = t->error_row; i <= n; ++i) {
        float row_base = h0 + (float)i * ez;
        const float* row = t->heights + (size_t)(z0 + sz * i) * (size_t)t->size + x0;
        for (int j = 0; j <= n - i; ++j) {
            float e = std::fabs(row[step * j] - row_base - (float)j * ex);
            largest = e > largest ? e : largest;
        }
        t->rebuild_error = largest;
        t->rebuild_budget -= n - i - 1;
        if (t->rebuild_budget < 0) {
            t->error_row = i + 1;
            return 0;
        }
    }
    t->error_row = 0;
    return 1;
}

void terrain_rebuild_lod(terrain* t, int budget)
{
    if (!t->lod_thresholds || !t->lod_thresholds_next)
        return;
    if (t->rebuild_state >= 0) {
        if (t->rebuild_state == t->change_count)
            return;
        t->rebuild_state = -t->change_count;
    }
    t->rebuild_budget = budget;

    int k = t->rebuild_level;
    int i = t->rebuild_row;
    int j = t->rebuild_col;
    for (; k >= 0; --k, i = 0, j = 0) {
        int count = 1 << k;
        int s = (t->size - 1) >> k;
        for (; i < count; ++i, j = 0) {
            for (; j < count; ++j) {
                int xa = j * s, xb = (j + 1) * s;
                int za = i * s, zb = (i + 1) * s;
                // The node's two triangles share the diagonal that the cell
                // rule gives a node of this parity.
                right_triangle first, second;
                if (((i + j) & 1) == 0) {
                    first = {xa, za, xb, zb};
                    second = {xb, zb, xa, za};
                } else {
                    first = {xa, zb, xb, za};
                    second = {xb, za, xa, zb};
                }
                if (!t->rebuild_half_done) {
                    if (!measure(t, first)) {
                        save_position(t, k, i, j);
                        return;
                    }
                    t->rebuild_half_done = 1;
                }
                if (!measure(t, second)) {
                    save_position(t, k, i, j);
                    return;
                }
                t->lod_thresholds_next[terrain_node_index(k, i, j)] = node_threshold(t, k, i, j);
                t->rebuild_error = 0.0f;
                t->rebuild_half_done = 0;
            }
        }
    }
    t->rebuild_state = -t->rebuild_state;
    t->rebuild_row = 0;
    t->rebuild_col = 0;
    t->rebuild_level = t->order;
    float* drawn = t->lod_thresholds;
    t->lod_thresholds = t->lod_thresholds_next;
    t->lod_thresholds_next = drawn;
}

void terrain_update(terrain* t)
{
    terrain_rebuild_lod(t, rebuild_budget_frame);
    if (reshade_counter >= (unsigned)reshade_period) {
        terrain_get_hooks()->refresh_blocks(t);
        reshade_counter = 0;
    } else {
        ++reshade_counter;
    }
}

void terrain_update_all(terrain* t)
{
    terrain_rebuild_lod(t, rebuild_budget_unlimited);
    terrain_get_hooks()->refresh_blocks(t);
    t->ring_centre[0] = ring_centre_unplaced;
}

int terrain_rebuild_backlog(const terrain* t)
{
    int oldest = 0;
    auto consider = [&oldest](int stamp) {
        if (stamp > 0 && (oldest == 0 || stamp < oldest))
            oldest = stamp;
    };
    for (int u = settings.ground_texture_reduction; u < ring_levels; ++u)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                consider(t->ring_stamps[u][r][c]);
    if (t->detail_slot_stamps && t->order >= terrain_min_order) {
        int slots = 1 << (2 * (t->order - terrain_min_order));
        for (int s = 0; s < slots; ++s)
            consider(t->detail_slot_stamps[s]);
    }
    return oldest ? t->texture_frame - oldest : 0;
}

// The terrain record's arrays: allocated for a field of a given order,
// finished once the heights are in, and released.
#include "terrain/ground.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_hooks.h"
#include "terrain/terrain_local.h"

#include "core/alloc.h"
#include "core/settings.h"

#include <cmath>
#include <cstring>

using namespace terrain_detail;

namespace {

// Turns an order into the lengths of the record's CPU arrays and manages their memory.
// terrain_allocate sizes and clears them; once the caller has filled heights,
// terrain_finish_heights can run, and terrain_build_packed_normals needs the shadows in place too.
// free_terrain releases everything, and it also cleans up when an allocation fails part way.
template <typename T>
bool allocate(T*& p, size_t count)
{
    p = static_cast<T*>(checked_calloc(count, sizeof(T)));
    return p != nullptr;
}

template <typename T>
void release(T*& p)
{
    checked_free(p);
    p = nullptr;
}

// Doubles from 1, so a v of 1 or less gives 1 and 300 gives 512. A v above 2^30 would overflow the
// shift.
int smallest_power_of_two_at_least(int v)
{
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// Maps -1..1 to 1..255 with 0 at 128, truncating toward zero: 0.5 becomes 63 and is stored as 191.
// The clamp keeps a component slightly above 1 from wrapping round the byte.
uint8_t pack_component(float v)
{
    int q = (int)(v * 127.0f);
    return (uint8_t)(clamp_int(q, -127, 127) + 128);
}

} // namespace

int terrain_allocate(terrain* t, int order, float spacing, float min_height, float max_height)
{
    terrain_reset(t);
    if (order < terrain_min_order || order > terrain_max_order) {
        terrain_message("Height field size %d is outside %d..%d", order, terrain_min_order, terrain_max_order);
        return 0;
    }
    if (!std::isfinite(spacing) || !(spacing > 0.0f)) {
        terrain_message("Height field spacing %g is not a positive number", (double)spacing);
        return 0;
    }
    if (!std::isfinite(min_height) || !std::isfinite(max_height) || min_height > max_height) {
        terrain_message("Height field bounds %g..%g are not a range", (double)min_height, (double)max_height);
        return 0;
    }

    t->order = order;
    // One more sample than squares along a side: order 8 gives 512 squares and 513 samples.
    t->size = (1 << (order + 1)) + 1;
    t->spacing = spacing;
    t->extent = (float)(1 << (order + 1)) * spacing;
    t->inv_spacing = 1.0f / spacing;
    t->tile_cell_size = 2.0f * spacing;
    t->lod_error_scale = settings.ground_detail; // already 0.125 / the detail slider
    t->min_height = min_height;
    t->max_height = max_height;
    t->change_count = 1;
    t->rebuild_state = 0;
    t->rebuild_level = order;

    size_t samples = (size_t)t->size * (size_t)t->size;
    size_t nodes = (size_t)terrain_node_count(order);
    size_t triangles = (size_t)(t->size - 1) * (size_t)triangles_per_row(t);
    size_t tiles = (size_t)1 << (2 * order);
    // A third of the 128-square pieces along a side, rounded up: order 8 has 512 / 128 = 4 pieces,
    // and (4 + 2) / 3 gives 2 blocks.
    int blocks = ((1 << (order + 1)) / 128 + 2) / 3;
    size_t slots = (size_t)1 << (2 * (order - terrain_min_order));

    // The chain stops at the first array that fails, and free_terrain then releases those already
    // made. heights gets twice the samples because loaded_heights is the second half of the same
    // array.
    bool ok = allocate(t->split_nodes, bitmap_words(nodes)) && allocate(t->heights, 2 * samples) &&
              allocate(t->lod_thresholds, nodes) && allocate(t->lod_thresholds_next, nodes) &&
              allocate(t->shadows, samples) && allocate(t->tile_map, tiles) &&
              allocate(t->triangle_normals_dirty, bitmap_words(triangles)) &&
              allocate(t->triangle_normals, 3 * triangles) && allocate(t->packed_normals, 3 * samples) &&
              allocate(t->normals_stale, bitmap_words(samples)) &&
              allocate(t->low_detail_textures, (size_t)blocks * (size_t)blocks) &&
              allocate(t->low_detail_dirty, bitmap_words((size_t)blocks * (size_t)blocks)) &&
              allocate(t->detail_slot_stamps, slots);
    if (!ok) {
        terrain_message("Out of memory for a height field of size %d", order);
        free_terrain(t);
        return 0;
    }
    t->loaded_heights = t->heights + samples;
    memset(t->triangle_normals_dirty, 0xff, bitmap_words(triangles) * sizeof(uint32_t));
    for (size_t s = 0; s < slots; ++s)
        t->detail_slot_stamps[s] = -1;

    t->low_detail_count = blocks;
    // The last block spans what the other blocks leave over, plus 128, rounded up to a power of
    // two and held to 512, so the scale never drops below 1/512.
    int last = smallest_power_of_two_at_least((1 << (order + 1)) - low_detail_block_samples * (blocks - 1) + 128);
    if (last > 512)
        last = 512;
    t->last_block_scale = last <= 1 ? 1.0f : 1.0f / (float)last;
    return 1;
}

void terrain_finish_heights(terrain* t)
{
    size_t samples = (size_t)t->size * (size_t)t->size;
    memcpy(t->loaded_heights, t->heights, samples * sizeof(float));
    terrain_rebuild_lod(t, rebuild_budget_unlimited);
}

void terrain_build_packed_normals(terrain* t)
{
    for (int z = 0; z < t->size; ++z) {
        terrain_get_hooks()->loading_progress_dots("Creating terrain normals");
        for (int x = 0; x < t->size; ++x) {
            float n[3];
            terrain_vertex_normal(t, x, z, n);
            size_t s = (size_t)x + (size_t)z * (size_t)t->size;
            uint8_t* p = t->packed_normals + 3 * s;
            p[0] = pack_component(n[0]);
            // The y component is not stored; its byte carries the light instead. shadows holds
            // darkness, so a sample left at 0 gets 255.
            p[1] = (uint8_t)(255 - t->shadows[s]);
            p[2] = pack_component(n[2]);
        }
    }
}

void free_terrain(terrain* t)
{
    terrain_release_ground(t);
    terrain_release_gl(t);
    release(t->shadows);
    release(t->low_detail_dirty);
    release(t->low_detail_textures);
    release(t->detail_slot_stamps);
    release(t->tile_map);
    release(t->packed_normals);
    release(t->normals_stale);
    release(t->triangle_normals_dirty);
    release(t->triangle_normals);
    // Takes loaded_heights with it, which points into this array and must not be released by
    // itself.
    release(t->heights);
    release(t->split_nodes);
    release(t->lod_thresholds);
    release(t->lod_thresholds_next);
    terrain_reset(t);
}

// "Tilemap Edit" (mode 14): painting ground materials into the terrain's
// tile map, with the transition tiles around each painted cell picked so
// that the materials blend at the tile corners.
//
// A tile cell covers 2 x 2 height samples, its centre at sample (2 tx + 1,
// 2 tz + 1). Each entry of the tile transition table says which material
// shows at each of the tile's four corners: bits 8-15 material A, bits
// 16-23 material B, and the corner flags 8 (low x, low z), 4 (high x, low
// z), 2 (low x, high z), 1 (high x, high z) choose A where set and B where
// clear. The table begins with the plain tiles (tile m all material m), so
// a material number is also its plain tile's number.
#include "editor/editor.h"

#include "terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kCornerFlags[4] = {8, 4, 2, 1};

// The material a table entry shows at the corner of the flag.
int corner_material(uint32_t entry, int flag)
{
    return int((entry & uint32_t(flag)) ? (entry >> 8) & 0xff : (entry >> 16) & 0xff);
}

uint32_t entry_of(const terrain* t, int tile)
{
    return tile >= 0 && tile < terrain_max_tiles ? uint32_t(t->tile_transitions[tile]) : 0u;
}

bool corners_equal(uint32_t entry, const int wanted[4])
{
    for (int c = 0; c < 4; ++c)
        if (corner_material(entry, kCornerFlags[c]) != wanted[c])
            return false;
    return true;
}

int map_side(const terrain* t)
{
    return 1 << t->order;
}

// Stores a tile into cell (tx, tz): nothing off the map or while the edit
// lock is set.
void store_tile(terrain* t, int tx, int tz, int tile)
{
    int side = map_side(t);
    if (!t->tile_map || t->edit_lock || tx < 0 || tz < 0 || tx >= side || tz >= side)
        return;
    t->tile_map[size_t(tx) + (size_t(tz) << t->order)] = uint8_t(tile);
    t->edit_flags = 7;
}

// The tile a stroke paints for material k: k itself, or one of the tiles
// whose table entry equals tile k's (its variants), picked at random.
int painted_tile(const terrain* t, int k)
{
    uint32_t entry = entry_of(t, k);
    int variants = 0;
    for (int i = 0; i < t->tile_count; ++i)
        variants += entry_of(t, i) == entry;
    if (variants < 2)
        return k;
    int pick = editor_random15() % variants;
    for (int i = 0; i < t->tile_count; ++i)
        if (entry_of(t, i) == entry && pick-- == 0)
            return i;
    return k;
}

// The neighbours of a painted cell (offsets in tx, tz) and the corners
// each shares with it.
struct neighbour {
    int dx, dz, flags;
};
constexpr neighbour kNeighbours[8] = {
    {-1, -1, 1}, {0, -1, 3}, {1, -1, 2}, {-1, 0, 5}, {1, 0, 10}, {-1, 1, 4}, {0, 1, 12}, {1, 1, 8},
};

} // namespace

int editor_random15()
{
    // The library's rand may give 31 bits; picks and angles use 0..32767.
    return rand() & 0x7fff;
}

void tilemap_pick_tile(int tx, int tz, int k, int flags)
{
    terrain* t = editor.ground;
    if (!t || !t->tile_map || t->order < 0)
        return;
    int side = map_side(t);
    int rx = std::clamp(tx, 0, side - 1), rz = std::clamp(tz, 0, side - 1);
    uint32_t entry = entry_of(t, t->tile_map[size_t(rx) + (size_t(rz) << t->order)]);
    int wanted[4];
    bool shown = true;
    for (int c = 0; c < 4; ++c) {
        wanted[c] = corner_material(entry, kCornerFlags[c]);
        if (flags & kCornerFlags[c]) {
            shown &= wanted[c] == k;
            wanted[c] = k;
        }
    }
    if (shown)
        return;
    for (int i = 0; i < t->tile_count; ++i)
        if (corners_equal(entry_of(t, i), wanted)) {
            store_tile(t, tx, tz, i);
            return;
        }
}

void tilemap_stroke(float x0, float z0, float x1, float z1, float R)
{
    terrain* t = editor.ground;
    if (!t || !t->tile_map || !(R > 0.0f) || !(t->spacing > 0.0f))
        return;
    int k = int(editor_tile_slider.value);
    if (k < 0 || k >= t->tile_count)
        return;
    const float sp = t->spacing;
    // Cell centres lie on the odd samples up to size - 2, and a centre
    // is painted while it lies before the upper bound, so the bounds reach
    // the last sample for the last row and column of cells to be painted.
    const int last = t->size - 1;
    // Bounds are worked out in floats held near the field first, so a
    // stroke far off it converts safely.
    auto index = [&](float v) { return (int)std::clamp(v, -2.0f, (float)last + 2.0f); };
    int zmin = index(std::floor((std::min(z0, z1) - R) / sp));
    int zmax = index(std::ceil((std::max(z0, z1) + R) / sp));
    // Wholly before the field's first row: nothing to paint (checked before
    // the clamping, which would make both bounds row 0).
    if (zmin < 0 && zmax < 0)
        return;
    int xmin = std::clamp(index(std::floor((std::min(x0, x1) - R) / sp)), 0, last);
    int xmax = std::clamp(index(std::ceil((std::max(x0, x1) + R) / sp)), 0, last);
    zmin = std::clamp(zmin, 0, last);
    zmax = std::clamp(zmax, 0, last);
    terrain_mark_textures_dirty(t, xmin, zmin, xmax, zmax);
    for (int j = zmin | 1; j < zmax; j += 2)
        for (int i = xmin | 1; i < xmax; i += 2) {
            if (!(editor_segment_distance(float(i) * sp, float(j) * sp, x0, z0, x1, z1) < R))
                continue;
            int tx = i >> 1, tz = j >> 1;
            store_tile(t, tx, tz, painted_tile(t, k));
            for (const neighbour& n : kNeighbours)
                tilemap_pick_tile(tx + n.dx, tz + n.dz, k, n.flags);
        }
}

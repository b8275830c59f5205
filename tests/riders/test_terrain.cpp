// The riders' in-memory test ground.
#include "test_terrain.h"

#include "terrain/terrain.h"
#include "terrain/terrain_files.h"

#include <cmath>

// Builds a height field in memory from a recipe, then lets tests give tiles their friction and
// rolling curves and paint them onto the map. Building runs in a fixed order: reset, allocate,
// fill the heights, finish them, then give every tile slot a default curve, so a tile painted
// later has defined grip even if no test set it. Freeing releases the terrain's contents before
// the struct itself.
terrain* make_test_terrain(const test_ground_recipe& recipe)
{
    terrain* t = new terrain;
    terrain_reset(t);
    // Order 6 at spacing 1 has an extent of 128; a slope of 0.5 then gives span 64 and the range
    // -64 to 65. The extra 1 keeps the range from being empty on flat ground, where span is 0.
    float extent = (float)(2 << recipe.order) * recipe.spacing;
    float span = std::fabs(recipe.slope) * extent + std::fabs(recipe.bump_height);
    if (!terrain_allocate(t, recipe.order, recipe.spacing, recipe.height - span, recipe.height + span + 1.0f)) {
        delete t;
        return nullptr;
    }
    for (int j = 0; j < t->size; ++j)
        for (int i = 0; i < t->size; ++i) {
            float x = (float)i * recipe.spacing, z = (float)j * recipe.spacing;
            float h = recipe.height;
            if (recipe.kind == test_ground::slope)
                h += recipe.slope * x;
            if (recipe.kind == test_ground::bumps) {
                float w = 6.2831853f / recipe.bump_period;
                h += recipe.bump_height * std::sin(w * x) * std::cos(w * z);
            }
            t->heights[i + j * t->size] = h;
        }
    terrain_finish_heights(t);
    for (int tile = 0; tile < terrain_max_tiles; ++tile) {
        set_tile_grip(t, tile, 1.0f);
        set_tile_rolling(t, tile, nullptr, nullptr, 0);
    }
    t->tile_count = 1;
    return t;
}

void free_test_terrain(terrain* t)
{
    if (!t)
        return;
    free_terrain(t);
    delete t;
}

void set_tile_friction(terrain* t, int tile, const float* keys, const float* values, int count, int slip_function)
{
    for (int p = 0; p < tile_curve_points; ++p) {
        // Points past count get the unset key and repeat the last value: {1, 0.5} leaves 0.5 in
        // the rest.
        t->friction_key[tile][p] = p < count ? keys[p] : friction_key_unset;
        t->friction_value[tile][p] = p < count ? values[p] : (count > 0 ? values[count - 1] : 1.0f);
    }
    t->slip_function[tile] = slip_function;
}

void set_tile_grip(terrain* t, int tile, float friction)
{
    const float key = 0.0f;
    set_tile_friction(t, tile, &key, &friction, 1, 1);
}

void set_tile_rolling(terrain* t, int tile, const float* keys, const float (*values)[2], int count)
{
    // With count 0 neither pointer is read, so both may be null.
    for (int p = 0; p < tile_curve_points; ++p) {
        t->roll_resist_key[tile][p] = p < count ? keys[p] : roll_resist_key_unset;
        t->roll_resist_value[tile][p][0] = p < count ? values[p][0] : 0.0f;
        t->roll_resist_value[tile][p][1] = p < count ? values[p][1] : 0.0f;
    }
}

void paint_tiles(terrain* t, float x0, float z0, float x1, float z1, int tile)
{
    int tiles = 1 << t->order;
    float cell = 2.0f * t->spacing;
    for (int tz = 0; tz < tiles; ++tz)
        for (int tx = 0; tx < tiles; ++tx) {
            float ax = (float)tx * cell, az = (float)tz * cell;
            // Both ends are inclusive: with 2-foot cells, a rectangle lying exactly at x = 4
            // paints tiles 1 and 2.
            if (ax + cell >= x0 && ax <= x1 && az + cell >= z0 && az <= z1)
                t->tile_map[tx + (tz << t->order)] = (uint8_t)tile;
        }
    if (tile >= t->tile_count)
        t->tile_count = tile + 1;
}

terrain* shared_order7_ground()
{
    static terrain* t = nullptr;
    // A failed build leaves t null, so the next call tries again.
    if (!t) {
        test_ground_recipe recipe;
        recipe.order = 7;
        t = make_test_terrain(recipe);
    }
    return t;
}

// In-memory ground for the riders' tests: flat, sloped or bumpy height
// fields of a chosen order and spacing, built without files, with every
// tile gripping at friction 1 until a test gives a tile its own curves.
#pragma once

struct terrain;

enum class test_ground {
    flat,  // height everywhere
    slope, // height + slope * x
    bumps, // height + bump_height * sin(x) cos(z) over bump_period
};

struct test_ground_recipe {
    test_ground kind = test_ground::flat;
    int order = 6;          // 129 x 129 samples
    float spacing = 1.0f;   // feet between samples
    float height = 0.0f;
    float slope = 0.0f;     // rise per foot along x
    float bump_height = 0.0f;
    float bump_period = 8.0f;
};

// A new terrain (free with free_test_terrain); null when it cannot be made.
terrain* make_test_terrain(const test_ground_recipe& recipe);
void free_test_terrain(terrain* t);
// A flat ground of order 7 (257 x 257 samples), made on the first call and
// kept for the rest of the test program.
terrain* shared_order7_ground();

// Gives a tile a friction curve of count points (keys ascending) and a slip
// function, and no rolling resistance.
void set_tile_friction(terrain* t, int tile, const float* keys, const float* values, int count, int slip_function);
// One friction at every speed.
void set_tile_grip(terrain* t, int tile, float friction);
// Gives a tile a rolling-resistance curve: per point a key and the values
// at zero and at full depth.
void set_tile_rolling(terrain* t, int tile, const float* keys, const float (*values)[2], int count);
// Paints the tiles whose area meets the world rectangle.
void paint_tiles(terrain* t, float x0, float z0, float x1, float z1, int tile);

// The terrain record of the loaded track and the queries everything standing
// on the ground uses: heights and normals, the one way a height sample
// changes, vertex normals, dirty marks, and the budgeted rebuild of the
// level-of-detail thresholds with the per-frame upkeep.
//
// Coordinates: x and z horizontal, y up, feet. Sample (i, j) (column i, row j)
// lies at (i * spacing, j * spacing); the field covers 0..extent on both axes.
// Cell (i, j) is split from (i, j) to (i + 1, j + 1) when i + j is even and
// from (i + 1, j) to (i, j + 1) when it is odd; every triangulation of the
// field (queries, normals, LOD measure, renderer, wheel contacts) follows it.
#pragma once
#include "core/limits.h"

#include <cstdint>

// Orders of height field the game supports (core/limits.h).
constexpr int terrain_min_order = kMinTerrainOrder;
constexpr int terrain_max_order = kMaxTerrainOrder;

constexpr int terrain_max_tiles = 256;
constexpr int tile_name_capacity = 48;     // 47 characters and the NUL
constexpr int tile_curve_points = 8;
constexpr int tile_roost_types = 4;
constexpr int tile_erode_limits = 8;
constexpr float friction_key_unset = 1048576.0f;
constexpr float roll_resist_key_unset = 0.0f;

// Low-detail ground blocks are this many samples apart.
constexpr int low_detail_block_samples = 384;
constexpr int ring_levels = 6;
constexpr int ring_centre_unplaced = -1000000;
constexpr int patch_vertex_capacity = 256;
constexpr int ground_atlas_max_cells = 64;
constexpr int ground_scratch_bytes = 4 << 20;

struct decal_store;

// One kind of dirt spray thrown by the wheels on a tile.
struct roost_type {
    int mode;           // 0 none, 1 roost, 2 splash
    int texture;        // GL id from the texture cache, 0 none
    float count;
    float dig;
    float slip_threshold;
    float slow_angle;
    float fast_angle;
    float slow_speed;
    float fast_speed;
    float size;
    float grow;
    float drag;
    float vscale;
    float randomize;
    uint8_t colour[4];  // r, g, b, a
    int8_t fade[4];     // change of each channel per tic
};

// Indices into a tile's erosion values.
enum erosion_index : int {
    erode_depth = 0,
    erode_lower = 1,
    erode_upper = 2,
    erode_displacement = 3,
    erode_radius = 4,
    erode_inner_depth = 5,
    erode_inner_radius = 6,
    erode_min_slope = 7,
    erode_max_slope = 8,
    erode_off_speed = 9,
    erode_on_speed = 10,
    erode_slip_lower = 11,
    erode_slip_upper = 12,
    erode_slip_base_scale = 13,
    erode_slip_scale = 14,
    erode_downhill_scale = 15,
    erode_limit_depths = 16,   // 8 values
    erode_limit_first = 24,    // 8 values
    erode_limit_second = 32,   // 8 values
    erode_project_to_ground = 40,
    erode_lateral_scale = 41,
    erode_front_scale = 42,
    erosion_value_count = 43,
};

// The 44 erosion values of a tile: 43 floats and the number of erode_limit
// entries (1..8, depths strictly increasing).
struct tile_erosion {
    float value[erosion_value_count];
    int limit_count;
};

struct terrain {
    float* heights;             // size * size, index x + z * size
    float* loaded_heights;      // the heights as loaded; same allocation as heights
    float* lod_thresholds;      // per quadtree node: squared distance within which it splits
    float* lod_thresholds_next; // the array the rebuild pass writes
    float* triangle_normals;    // 3 floats per triangle, unit, valid where not dirty
    int* low_detail_textures;   // low_detail_count^2 GL ids
    uint8_t* packed_normals;    // 3 bytes per sample: nx, light, nz
    uint8_t* shadows;           // per sample 255 - "shadows.pgm" value
    uint8_t* tile_map;          // tile of cell (cx, cz) at cx + (cz << order)
    uint32_t* split_nodes;      // bit per quadtree node
    uint32_t* low_detail_dirty; // bit per low-detail block, row * count + column
    uint32_t* normals_stale;    // bit per sample
    uint32_t* triangle_normals_dirty; // bit per triangle
    int* detail_slot_stamps;    // 4^(order - 6) slots: pending refresh stamp, <= 0 none

    // Stamps of the detail ring tiles ([level][row][column]): 0 none pending,
    // else the texture frame of the first pending refresh.
    int ring_stamps[ring_levels][4][4];

    // The rest of the ground renderer's textures (terrain/ground.h): per ring
    // level the colour, normal and specular textures of the 4 x 4 tiles of
    // the level's window ([level][row][column] within the window) and 1 where
    // they hold the tile now at that place; the detail slots' three textures
    // (4^(order - 6) each, one allocation); the pixel buffer of the block
    // refresh and the next block it examines.
    int ring_colour[ring_levels][4][4];
    int ring_normal[ring_levels][4][4];
    int ring_specular[ring_levels][4][4];
    int ring_ready[ring_levels][4][4];
    int* slot_colour;
    int* slot_normal;
    int* slot_specular;
    uint8_t* scratch_pixels;    // ground_scratch_bytes
    int block_cursor;

    // The ground decals (terrain/decals.h); null when the track has no
    // "decals" file. While decals_hidden is set the texture passes skip them.
    decal_store* decals;
    int decals_hidden;

    int detail_texture_size;    // 128 while no terrain is loaded
    int render_framebuffer;     // 0 when none

    // The frame's batch of ground texture renders (terrain/ground.h): the
    // atlas texture attached to render_framebuffer (0: every render goes
    // straight into its own texture), its cells a side, the cells drawn and
    // not yet uploaded with the texture each is for, and the read-back
    // pixels followed by room for one texture's mip chain.
    int render_atlas;
    int atlas_columns;
    int atlas_rows;
    int atlas_used;
    int atlas_targets[ground_atlas_max_cells];
    uint8_t* atlas_pixels;

    // The ground patch buffer of the renderer: a vertex array with one
    // buffer of 256 vertices (x, y, z at attribute 0, s, t at attribute 8),
    // its CPU copy, the vertices written and the first not yet drawn.
    unsigned patch_vertex_array;
    unsigned patch_buffer;
    float patch_vertices[patch_vertex_capacity * 5];
    int patch_count;
    int patch_first;
    float extent;               // 2^(order + 1) * spacing
    float spacing;
    float inv_spacing;
    float tile_cell_size;       // 2 * spacing
    float terrain_view[6];      // camera position, view direction
    float lod_error_scale;      // 0.125 / ground_detail
    float max_height;
    float min_height;

    char tile_names[terrain_max_tiles][tile_name_capacity];
    float friction_value[terrain_max_tiles][tile_curve_points];
    float friction_key[terrain_max_tiles][tile_curve_points];  // ascending, unset 1048576
    int slip_function[terrain_max_tiles];
    float roll_resist_value[terrain_max_tiles][tile_curve_points][2];
    float roll_resist_key[terrain_max_tiles][tile_curve_points]; // ascending, unset 0
    roost_type roost_types[terrain_max_tiles][tile_roost_types];
    tile_erosion erosion_params[terrain_max_tiles];

    float last_block_scale;
    int order;                  // n
    int size;                   // 2^(n + 1) + 1 samples a side
    int ring_centre[2];         // ring_centre_unplaced forces a re-placement
    int tile_textures[terrain_max_tiles]; // texture cache entries, not owned
    int tile_transitions[terrain_max_tiles];
    int tile_count;
    int ground_polygons;
    int texture_quads;
    int texture_renders;        // textures the last draw_terrain rendered
    int ground_draws;           // draw calls of the last draw_terrain_near and skirt
    int view_octant;
    int low_detail_count;       // blocks a side
    int change_count;           // bumped by height changes that must reach the thresholds
    float rebuild_error;
    int rebuild_state;          // change_count of the last pass, negative while one runs
    int rebuild_budget;
    int rebuild_level;
    int rebuild_col;
    int rebuild_row;
    int rebuild_half_done;
    int error_row;
    int texture_frame;
    int edit_flags;             // 7 after an edit; bit 1 unsaved, bit 2 since snapshot
    int edit_lock;              // nonzero: terrain_set_height ignores every change

    uint8_t height_digest[20];  // RIPEMD-160 of the stored height samples as loaded
    char folder[512];           // the folder the terrain was loaded from
};

// Sets the record to empty: no arrays, detail texture size 128, rings
// unplaced. Frees nothing; see free_terrain.
void terrain_reset(terrain* t);

// Quadtree node count of an order: (4^(n+1) - 1) / 3.
int terrain_node_count(int order);
// Index of node (row r, column c) of level k, levels stored root first.
inline int terrain_node_index(int k, int r, int c)
{
    return (((1 << (2 * k)) - 1) / 3) + c + (r << k);
}

// Ground height at world (x, z) over the two triangles of the cell; positions
// off the field take the border samples. Any input gives a finite result when
// the heights are finite.
float terrain_height_at(const terrain* t, float x, float z);

// The same interpolation over the heights as loaded (loaded_heights), which
// erosion measures the depth of a rut against.
float terrain_loaded_height_at(const terrain* t, float x, float z);

// A height array laid out like heights (size * size) interpolated at
// sample coordinates (u, v) on the grid of every step-th sample (step a
// power of two, 1 the field itself), its cells split by the rule above
// applied to the coarse cell indices. Positions off the field take the
// border samples of the grid.
float terrain_grid_height(const terrain* t, const float* heights, int step, float u, float v);

// The tile number under world (x, z): the tile cell held to the field, so a
// point off the field (or not a number) reads the nearest border cell. 0
// when the record has no tile map.
int terrain_tile_at(const terrain* t, float x, float z);

// The upward normal of the triangle under (x, z), not normalised: its y
// component is spacing^2.
void terrain_normal_at(const terrain* t, float x, float z, float out[3]);

// Sets sample (i, j) to h: ignored off the field, while edit_lock is set, or
// for a height that is not finite. Widens the bounds, marks normals stale and
// sets edit_flags; bumps no change count and marks no blocks.
void terrain_set_height(terrain* t, int i, int j, float h);

// Marks, at once, what terrain_set_height marks for every sample of the
// rectangle i0..i1 x j0..j1 (indices inside the field, i0 <= i1, j0 <= j1):
// the samples' normals stale and the cached triangle normals around them.
void terrain_mark_heights_changed(terrain* t, int i0, int j0, int i1, int j1);

// Unit normal of sample (i, j), indices inside the field; refreshes the
// cached triangle normals it uses.
void terrain_vertex_normal(terrain* t, int i, int j, float out[3]);

void terrain_mark_blocks_dirty(terrain* t, int x0, int z0, int x1, int z1);
void terrain_mark_textures_dirty(terrain* t, int x0, int z0, int x1, int z1);
int terrain_dirty_block_count(const terrain* t);

// --- level-of-detail rebuild and per-frame upkeep ---

constexpr int rebuild_budget_frame = 8000;
constexpr int rebuild_budget_unlimited = 2147483647;

// Frames between ground texture refreshes minus one; set by the frame loop
// before every terrain_update.
extern int reshade_period;

// Measures one right triangle into rebuild_error; 1 when done, 0 when the
// budget ran out (resumes at error_row).
int terrain_triangle_error(terrain* t, int x0, int z0, int x1, int z1);
// Advances the threshold rebuild by about budget work units.
void terrain_rebuild_lod(terrain* t, int budget);
void terrain_update(terrain* t);
void terrain_update_all(terrain* t);
int terrain_rebuild_backlog(const terrain* t);

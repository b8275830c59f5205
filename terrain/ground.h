// Ground rendering. The height field is drawn as a restricted quadtree of
// fans (draw_terrain_near), each textured from three textures rendered
// beforehand for the square of ground it lies in: six camera-centred rings
// of 4 x 4 tiles, each twice as coarse as the one inside it, and a fixed grid
// of detail slots of 128 x 128 cells over the whole field. draw_terrain keeps
// those textures current once a frame; edits, erosion and decal changes ask
// for refreshes by stamping the tiles and slots they touch with the frame
// number. The low-detail block textures (the per-sample normals and light the
// normal textures are rendered from) are rebuilt one dirty block at a time.
//
// Units: cells are sample spacings; tile cells are 2 x 2 cells (the tile
// map's unit). A ring tile of ring level u covers 2^u x 2^u tile cells; node
// level L = order - u of the quadtree has the same squares. Texture level 6
// is the detail slot. Everything here runs on the main thread with the GL
// context current.
#pragma once
#include "terrain/terrain.h"

#include <cstdint>

constexpr int detail_slot_level = 6;
constexpr int detail_slot_tile_cells = 64;

// The first ring level in use (the graphics settings, held to 0..10); ring
// levels below it are neither rendered nor drawn, and from 6 on there are
// no rings at all.
int ground_first_ring_level();

// --- per-frame drawing ---

// Brings the ring and slot textures up to date: first renders of new slots,
// the rings moved with the camera (terrain_view), one new tile per ring level
// and the one texture set whose refresh has waited longest. The model-view
// matrix must be the identity. Leaves unlit selected and, when it rendered,
// the viewport at the texture size, depth testing off and the projection
// (the identity) current; callers set their own afterwards.
void draw_terrain(terrain* t);

// Draws the whole visible ground for terrain_view with the terrain program,
// the camera matrices, fog and light position already set by the caller.
void draw_terrain_near(terrain* t);
// The ground beyond the field's edge out to `reach` feet: the border samples
// carried straight out, as the height queries and the wheel contacts meet
// it, in the colours of the border's coarsest ground textures. Drawn after
// draw_terrain_near, with its state.
void draw_terrain_skirt(terrain* t, float reach);

// The pieces of draw_terrain_near. Levels are node levels (0 = root).
// terrain_select_nodes takes the ring centre and view octant from
// terrain_view and sets split_nodes: the always-active top levels, the
// forced ring windows and the refinement by distance.
void terrain_select_nodes(terrain* t);
void terrain_refine_nodes(terrain* t, int level, int column, int row);
void terrain_draw_node(terrain* t, int level, int column, int row);
// 0..5 for the finest ready ring tile holding the node, else 6 (its slot).
int terrain_texture_level(const terrain* t, int level, int column, int row);
void terrain_bind_textures(terrain* t, int level, int column, int row, int texture_level);
void terrain_emit_fan(terrain* t, int level, int column, int row, int first_sector, int sectors, int texture_level);

// Origin (first tile column and row) of the window of ring level u around a
// ring centre in cells, held to the field's first or last four tiles. Also
// used for u above 5, where no rings exist, to force node windows.
void terrain_ring_window(const terrain* t, int u, int centre_x, int centre_z, int* ox, int* oz);

// The ring centre of a camera position: the cell under it, held within a
// margin around the field so that any position (NaN included) converts.
void terrain_ring_centre_of(const terrain* t, float x, float z, int centre[2]);

// --- refresh requests ---

// Ring tiles of the current windows (from the first ring level up) whose
// closed cell rectangle meets [x0, x1] x [z0, z1] get the current frame as
// their stamp unless one is pending.
void terrain_stamp_rings(terrain* t, int x0, int z0, int x1, int z1);
// The same for the detail slots under the rectangle, then the rings.
void terrain_refresh_region(terrain* t, int x0, int z0, int x1, int z1);

// Rebuilds the next dirty low-detail block (one a call) and stamps the
// ground textures over it.
void terrain_refresh_blocks(terrain* t);

// RGB pixels (nx, light, nz) of the samples x0..x0 + w - 1, z0..z0 + h - 1,
// held to the field, recomputing stale packed normals on the way.
void terrain_block_pixels(terrain* t, uint8_t* out, int x0, int z0, int w, int h);

// --- rendering into the ground textures ---

// Makes the texture the render target through render_framebuffer, with an
// identity projection. An incomplete framebuffer is reported and leaves the
// default framebuffer bound. With the render atlas the target is the
// atlas's next free cell (viewport and scissor on it), and the texture gets
// the cell's pixels at terrain_finish_texture_renders; a full atlas is
// finished first.
void terrain_begin_texture_render(terrain* t, int texture);
// Ends one texture's render: back on the default framebuffer with the
// depth mask on. Without the atlas the texture's smaller levels are rebuilt
// here (glGenerateMipmap, when ground mipmaps are on).
void terrain_end_texture_render(terrain* t, int texture);

// The render atlas: on software GL every render target switch and every
// glGenerateMipmap level is a pass of its own through the rasteriser's
// threads, and a frame's ground textures cost dozens of them. Drawing the
// frame's renders side by side into one atlas, reading it back once and
// uploading each texture with its mip chain built here (the same 2 x 2 box
// filter) costs one. Made at load after the framebuffer; without one (no
// memory, a framebuffer the driver refuses) renders go straight to their
// textures. Returns 1 when the atlas is in use.
int terrain_create_render_atlas(terrain* t);
void terrain_release_render_atlas(terrain* t);
// Uploads the renders drawn into the atlas since the last call (the whole
// level chain when ground mipmaps are on, else level 0) and empties it.
// draw_terrain calls it before it returns.
void terrain_finish_texture_renders(terrain* t);

// A chequered placeholder of detail_texture_size squared texels, squares of
// the given size, white squares at the given brightness (0..255), with its
// mip chain. 0 when the upload fails.
int terrain_placeholder_texture(terrain* t, int square, int brightness);

// The texture passes: the square of ground with first tile cell (x, z) and
// an edge of count tile cells is drawn over the render target in clip
// coordinates (world x to clip x, world z to clip y). Each ends with the
// decals of the square unless there are none or they are hidden.
void terrain_ring_colour_pass(terrain* t, int x, int z, int count);
void terrain_slot_colour_pass(terrain* t, int x, int z);
void terrain_normal_pass(terrain* t, int x, int z, int count);
void terrain_specular_pass(terrain* t, int x, int z, int count);
// Binds the low-detail block under the cell square (x, z, size) on the
// active unit and sets the current matrix to map clip -1..1 onto its texels.
void terrain_low_detail_matrix(terrain* t, int x, int z, int size);

// --- load and release ---

// Edge in texels of the ground textures for a field of an order: the asked
// size made a power of two within 32..1024, then halved while the detail
// slots (three textures each, 4^(order - 6) slots) would need more than
// ground_slot_budget bytes. Logs the cut when it cuts.
constexpr long long ground_slot_budget = 256ll << 20;
int terrain_ground_texture_size(int order, int requested);

// The ground-texture steps of a load: the low-detail block textures, then
// the six ring levels and the detail slots from placeholders, every slot
// stamp -1, the block cursor 0. Needs the GL layer. 0 after a message when
// memory runs out.
int terrain_create_ground_textures(terrain* t);

// Deletes every ground texture the terrain made and frees the ring, slot
// and decal storage. GL is called only for textures that exist.
void terrain_release_ground(terrain* t);

// The driver work-around for the "ATI Radeon X1270": -1 not decided yet, 0
// off, 1 on (the decal pass cuts large decals into pieces). Tests set it.
extern int ground_driver_workaround;

// The ground texture rings and slots: where each ring level's window lies,
// the per-frame update that moves the rings with the camera and renders new
// and stale texture sets, the refresh stamps that edits leave, and rendering
// one texture set through the terrain's framebuffer.
//
// Stamps are texture_frame values: 0 means nothing pending, a positive value
// the frame of the first pending request (later requests keep it, so the
// oldest request is served first), and -1 on a slot that was never rendered.
#include "terrain/ground.h"
#include "terrain/terrain_hooks.h"
#include "terrain/terrain_local.h"

#include "core/gl.h"
#include "core/settings.h"
#include "platform/log.h"

#include <cmath>
#include <cstring>

using namespace terrain_detail;

int ground_driver_workaround = -1;

namespace {

int slot_count(const terrain* t)
{
    return 1 << (2 * (t->order - detail_slot_level));
}

int slot_side(const terrain* t)
{
    return 1 << (t->order - detail_slot_level);
}

// On the smallest fields the coarsest window is wider than the field: its
// tiles past the edge are never drawn from and have no tile map to render.
bool tile_inside(const terrain* t, int u, int ox, int oz, int r, int c)
{
    int tiles = 1 << (t->order - u);
    return ox + c >= 0 && ox + c < tiles && oz + r >= 0 && oz + r < tiles;
}

void decide_workaround()
{
    if (ground_driver_workaround >= 0)
        return;
    const char* renderer = gl_info.renderer;
    ground_driver_workaround = renderer && strstr(renderer, "ATI Radeon X1270") ? 1 : 0;
    if (ground_driver_workaround)
        log_printf("Working around ATI Radeon X1270 bug\n");
}

void render_slot(terrain* t, int slot)
{
    int x = (slot & (slot_side(t) - 1)) * detail_slot_tile_cells;
    int z = (slot >> (t->order - detail_slot_level)) * detail_slot_tile_cells;
    terrain_begin_texture_render(t, t->slot_colour[slot]);
    terrain_slot_colour_pass(t, x, z);
    terrain_end_texture_render(t, t->slot_colour[slot]);
    terrain_begin_texture_render(t, t->slot_normal[slot]);
    terrain_normal_pass(t, x, z, detail_slot_tile_cells);
    terrain_end_texture_render(t, t->slot_normal[slot]);
    terrain_begin_texture_render(t, t->slot_specular[slot]);
    terrain_specular_pass(t, x, z, detail_slot_tile_cells);
    terrain_end_texture_render(t, t->slot_specular[slot]);
}

void render_ring_tile(terrain* t, int u, int r, int c)
{
    int ox, oz;
    terrain_ring_window(t, u, t->ring_centre[0], t->ring_centre[1], &ox, &oz);
    int x = (ox + c) << u;
    int z = (oz + r) << u;
    int count = 1 << u;
    terrain_begin_texture_render(t, t->ring_colour[u][r][c]);
    terrain_ring_colour_pass(t, x, z, count);
    terrain_end_texture_render(t, t->ring_colour[u][r][c]);
    terrain_begin_texture_render(t, t->ring_normal[u][r][c]);
    terrain_normal_pass(t, x, z, count);
    terrain_end_texture_render(t, t->ring_normal[u][r][c]);
    terrain_begin_texture_render(t, t->ring_specular[u][r][c]);
    terrain_specular_pass(t, x, z, count);
    terrain_end_texture_render(t, t->ring_specular[u][r][c]);
}

// Moves one level's tables from the old window origin to the new one: the
// texture objects stay with their tiles and the tiles that left hand theirs
// to the tiles that came in; readiness and stamps follow the tiles that
// stayed and are cleared for the others.
void shift_level(terrain* t, int u, int dx, int dz)
{
    if (dx == 0 && dz == 0)
        return;
    int colour[4][4], normal[4][4], specular[4][4], ready[4][4], stamps[4][4];
    memcpy(colour, t->ring_colour[u], sizeof colour);
    memcpy(normal, t->ring_normal[u], sizeof normal);
    memcpy(specular, t->ring_specular[u], sizeof specular);
    memcpy(ready, t->ring_ready[u], sizeof ready);
    memcpy(stamps, t->ring_stamps[u], sizeof stamps);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            int rr = (r + dz) & 3, cc = (c + dx) & 3;
            t->ring_colour[u][r][c] = colour[rr][cc];
            t->ring_normal[u][r][c] = normal[rr][cc];
            t->ring_specular[u][r][c] = specular[rr][cc];
            // dx and dz may be about a million (the unplaced origin); the
            // sums below stay far inside int.
            int sr = r + dz, sc = c + dx;
            bool kept = sr >= 0 && sr < 4 && sc >= 0 && sc < 4;
            t->ring_ready[u][r][c] = kept ? ready[sr][sc] : 0;
            t->ring_stamps[u][r][c] = kept ? stamps[sr][sc] : 0;
        }
}

void stamp_slot(terrain* t, int slot)
{
    if (t->detail_slot_stamps[slot] == 0)
        t->detail_slot_stamps[slot] = t->texture_frame;
}

} // namespace

int ground_first_ring_level()
{
    return clamp_int(settings.ground_texture_reduction, 0, 10);
}

void terrain_ring_window(const terrain* t, int u, int centre_x, int centre_z, int* ox, int* oz)
{
    int last = (1 << (t->order - u)) - 4;
    int centre[2] = {centre_x, centre_z};
    int origin[2];
    for (int k = 0; k < 2; ++k) {
        int o = ((centre[k] - (1 << u)) >> (u + 1)) - 1; // arithmetic shift: floor
        origin[k] = o < 0 ? 0 : (o < last ? o : last);
    }
    *ox = origin[0];
    *oz = origin[1];
}

void terrain_ring_centre_of(const terrain* t, float x, float z, int centre[2])
{
    // Past one field beyond either edge every window and quadrant comes out
    // the same, so the cell is held there; this also keeps far and NaN
    // positions away from the unplaced marker and from int overflow.
    double limit = 2.0 * (double)(t->size > 0 ? t->size : 1);
    double cell[2] = {std::floor((double)x * (double)t->inv_spacing), std::floor((double)z * (double)t->inv_spacing)};
    for (int k = 0; k < 2; ++k) {
        double v = cell[k];
        if (!(v >= -limit))
            v = -limit;
        if (v > limit)
            v = limit;
        centre[k] = (int)v;
    }
}

void terrain_stamp_rings(terrain* t, int x0, int z0, int x1, int z1)
{
    if (t->texture_frame <= 0)
        return;
    for (int u = ground_first_ring_level(); u < ring_levels; ++u) {
        int ox, oz;
        terrain_ring_window(t, u, t->ring_centre[0], t->ring_centre[1], &ox, &oz);
        int edge = 1 << (u + 1); // cells a tile
        for (int r = 0; r < 4; ++r) {
            int tz0 = (oz + r) * edge, tz1 = tz0 + edge;
            if (tz1 < z0 || tz0 > z1)
                continue;
            for (int c = 0; c < 4; ++c) {
                int tx0 = (ox + c) * edge, tx1 = tx0 + edge;
                if (tx1 < x0 || tx0 > x1 || !tile_inside(t, u, ox, oz, r, c))
                    continue;
                if (t->ring_stamps[u][r][c] == 0)
                    t->ring_stamps[u][r][c] = t->texture_frame;
            }
        }
    }
}

void terrain_refresh_region(terrain* t, int x0, int z0, int x1, int z1)
{
    if (t->texture_frame <= 0 || !t->detail_slot_stamps)
        return;
    int last = slot_side(t) - 1;
    // A negative coordinate clamps to 0 (>> keeps it negative).
    int c0 = clamp_int(x0 >> 7, 0, last), c1 = clamp_int(x1 >> 7, 0, last);
    int r0 = clamp_int(z0 >> 7, 0, last), r1 = clamp_int(z1 >> 7, 0, last);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            stamp_slot(t, (r << (t->order - detail_slot_level)) + c);
    terrain_stamp_rings(t, x0, z0, x1, z1);
}

namespace {

void update_textures(terrain* t)
{
    int old_origin[ring_levels][2];
    for (int u = 0; u < ring_levels; ++u) {
        if (t->ring_centre[0] < -999999) {
            old_origin[u][0] = old_origin[u][1] = ring_centre_unplaced;
        } else {
            terrain_ring_window(t, u, t->ring_centre[0], t->ring_centre[1], &old_origin[u][0], &old_origin[u][1]);
        }
    }

    int slots = slot_count(t);
    for (int s = 0; s < slots; ++s)
        if (t->detail_slot_stamps[s] == -1) {
            render_slot(t, s);
            t->detail_slot_stamps[s] = 0;
        }

    t->texture_quads = 0;
    terrain_ring_centre_of(t, t->terrain_view[0], t->terrain_view[2], t->ring_centre);

    for (int u = ring_levels - 1; u >= 0; --u) {
        int ox, oz;
        terrain_ring_window(t, u, t->ring_centre[0], t->ring_centre[1], &ox, &oz);
        shift_level(t, u, ox - old_origin[u][0], oz - old_origin[u][1]);
    }

    int first = ground_first_ring_level();
    for (int u = ring_levels - 1; u >= first; --u) {
        int ox, oz;
        terrain_ring_window(t, u, t->ring_centre[0], t->ring_centre[1], &ox, &oz);
        bool done = false;
        for (int r = 0; r < 4 && !done; ++r)
            for (int c = 0; c < 4 && !done; ++c)
                if (!t->ring_ready[u][r][c]) {
                    t->ring_ready[u][r][c] = 1;
                    t->ring_stamps[u][r][c] = 0;
                    if (tile_inside(t, u, ox, oz, r, c)) {
                        render_ring_tile(t, u, r, c);
                        done = true;
                    }
                }
    }

    // The one texture set whose refresh has waited longest; on equal stamps
    // the first found (finer levels, then rows, then columns, then slots).
    int best = 0, best_u = -1, best_r = 0, best_c = 0, best_slot = -1;
    for (int u = first; u < ring_levels; ++u)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                int stamp = t->ring_stamps[u][r][c];
                if (stamp > 0 && (best == 0 || stamp < best)) {
                    best = stamp;
                    best_u = u;
                    best_r = r;
                    best_c = c;
                }
            }
    for (int s = 0; s < slots; ++s) {
        int stamp = t->detail_slot_stamps[s];
        if (stamp > 0 && (best == 0 || stamp < best)) {
            best = stamp;
            best_slot = s;
        }
    }
    if (best == 0)
        return;
    if (best_slot >= 0) {
        t->detail_slot_stamps[best_slot] = 0;
        render_slot(t, best_slot);
    } else {
        t->ring_ready[best_u][best_r][best_c] = 1;
        t->ring_stamps[best_u][best_r][best_c] = 0;
        render_ring_tile(t, best_u, best_r, best_c);
    }
}

} // namespace

void draw_terrain(terrain* t)
{
    tqglUseShader(shader_unlit);
    decide_workaround();
    if (!t->slot_colour)
        return;
    t->texture_renders = 0;
    update_textures(t);
    terrain_finish_texture_renders(t);
}

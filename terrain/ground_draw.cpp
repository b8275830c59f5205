// Drawing the ground: the height field as a restricted quadtree of square
// patches. Every node drawn at its own resolution becomes a fan of at most
// eight triangles around its centre sample; nodes are refined where their
// level-of-detail threshold exceeds their squared distance from the camera,
// and under the ring windows at least to the ring's resolution, so every fan
// lies inside one ground texture.
//
// A split_nodes bit marks an active node: its area is drawn at its own
// resolution or finer. A node draws the area of its inactive children
// itself. An edge midpoint is a fan vertex exactly when the nodes on both
// sides are active (or the edge is the field's border), so neighbouring fans
// share their edge vertices; that holds because active nodes never border
// nodes two or more levels coarser (the thresholds cover the neighbours'
// children, and the forced windows are widened where a finer one reaches
// their border).
#include "terrain/ground.h"
#include "terrain/lighting.h"
#include "terrain/terrain_local.h"

#include "core/gl.h"

#include <cmath>
#include <cstring>

using namespace terrain_detail;

namespace {

constexpr int vertex_floats = 5;
constexpr GLsizeiptr patch_bytes = patch_vertex_capacity * vertex_floats * sizeof(float); // 5120

// What the last fan was bound with; reset at the start of every draw.
int last_colour = 0;
int last_level = -1;

// The eight neighbours of a node's centre, stepped by half the node: odd
// sectors are corners, even ones edge midpoints.
constexpr int sector_dx[8] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr int sector_dz[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Children nearest the camera first, per camera quadrant, and the sector
// rotation that turns the partial fans of the work table to match.
constexpr int child_order[4][4][2] = {
    {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
    {{1, 0}, {1, 1}, {0, 0}, {0, 1}},
    {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
    {{1, 1}, {0, 1}, {1, 0}, {0, 0}},
};
constexpr int sector_rotation[4] = {0, 6, 2, 4};

// The work of a node by the mask of its split children (bit i: child o[i]):
// a fan (first sector, sector count) over exactly the inactive children, or
// a child drawn; far children come before near ones.
struct node_step {
    int8_t child; // o[] index, or -1 for a fan
    int8_t first;
    int8_t count;
};
constexpr node_step F(int first, int count)
{
    return {-1, (int8_t)first, (int8_t)count};
}
constexpr node_step C(int child)
{
    return {(int8_t)child, 0, 0};
}
constexpr node_step none = {-2, 0, 0};
constexpr node_step node_work[16][4] = {
    {none, none, none, none},
    {F(2, 7), C(0), none, none},
    {F(3, 4), C(1), F(0, 4), none},
    {F(2, 5), C(1), C(0), none},
    {F(4, 4), C(2), F(7, 4), none},
    {F(4, 5), C(2), C(0), none},
    {F(4, 3), C(1), C(2), F(0, 3)},
    {F(4, 3), C(2), C(1), C(0)},
    {C(3), F(6, 7), none, none},
    {C(3), F(6, 3), F(2, 3), C(0)},
    {C(3), C(1), F(0, 5), none},
    {C(3), C(1), F(2, 3), C(0)},
    {C(3), C(2), F(6, 5), none},
    {C(3), C(2), F(6, 3), C(0)},
    {C(3), C(2), C(1), F(0, 3)},
    {C(3), C(2), C(1), C(0)},
};

int node_index(int level, int column, int row)
{
    return terrain_node_index(level, row, column);
}

bool node_split(const terrain* t, int level, int column, int row)
{
    return bit_test(t->split_nodes, (size_t)node_index(level, column, row));
}

void set_split(terrain* t, int level, int column, int row)
{
    bit_set(t->split_nodes, (size_t)node_index(level, column, row));
}

void orphan_patch_buffer(terrain* t)
{
    glBufferData(GL_ARRAY_BUFFER, patch_bytes, nullptr, GL_DYNAMIC_DRAW);
    t->patch_count = 0;
    t->patch_first = 0;
}

// Draws what was written since the last flush, with the textures bound now.
void flush_patches(terrain* t)
{
    if (t->patch_first == t->patch_count)
        return;
    const GLsizeiptr stride = vertex_floats * sizeof(float);
    glBufferSubData(GL_ARRAY_BUFFER, t->patch_first * stride, (t->patch_count - t->patch_first) * stride,
                    t->patch_vertices + (size_t)t->patch_first * vertex_floats);
    tqglDrawArrays(GL_TRIANGLES, t->patch_first, t->patch_count - t->patch_first);
    ++t->ground_draws;
    t->patch_first = t->patch_count;
}

struct fan_vertex {
    int i, j; // sample
};

void write_vertex(terrain* t, fan_vertex v, int tile_x, int tile_z, float inv_tile)
{
    float* out = t->patch_vertices + (size_t)t->patch_count * vertex_floats;
    out[0] = (float)v.i * t->spacing;
    out[1] = sample(t, v.i, v.j);
    out[2] = (float)v.j * t->spacing;
    out[3] = (float)(v.i - tile_x) * inv_tile;
    out[4] = (float)(v.j - tile_z) * inv_tile;
    ++t->patch_count;
}

// Forces the nodes under each level's ring window, finest level first,
// widening a window by one node where the finer window reaches its border.
void force_ring_windows(terrain* t)
{
    int n = t->order;
    int previous_start[2] = {0, 0}, previous_end[2] = {0, 0};
    for (int level = n; level >= 1; --level) {
        int u = n - level;
        int origin[2];
        terrain_ring_window(t, u, t->ring_centre[0], t->ring_centre[1], &origin[0], &origin[1]);
        int start[2], end[2];
        for (int k = 0; k < 2; ++k) {
            start[k] = origin[k];
            end[k] = origin[k] + 4;
            if (level < n) {
                if (previous_start[k] == 2 * origin[k])
                    start[k] = origin[k] - 1;
                if (previous_end[k] == 2 * origin[k] + 8)
                    end[k] = origin[k] + 5;
            }
            if (start[k] < 0)
                start[k] = 0;
            if (end[k] > (1 << level))
                end[k] = 1 << level;
            previous_start[k] = start[k];
            previous_end[k] = end[k];
        }
        for (int row = start[1]; row < end[1]; ++row)
            for (int column = start[0]; column < end[0]; ++column)
                set_split(t, level, column, row);
    }
}

void whole_patch(terrain* t, int level, int column, int row)
{
    int texture = terrain_texture_level(t, level, column, row);
    terrain_bind_textures(t, level, column, row, texture);
    terrain_emit_fan(t, level, column, row, 1, 9, texture);
}

// The ground's program with the track's light; blending off.
void use_ground_program()
{
    glDisable(GL_BLEND);
    tqglUseShader(shader_terrain);
    const track_lighting& light = track_light;
    tqglAmbient(light.ambient[0], light.ambient[1], light.ambient[2], 1.0f);
    tqglDiffuse(light.sun_colour[0], light.sun_colour[1], light.sun_colour[2]);
    tqglSpecularColor(light.sun_colour[0], light.sun_colour[1], light.sun_colour[2]);
}

// After the ground's last flush: a fresh patch buffer for the next draw,
// the unlit program and nothing bound.
void release_ground_state(terrain* t)
{
    orphan_patch_buffer(t);
    tqglUseShader(shader_unlit);
    tqglActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, 0);
    tqglActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    tqglActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

// Binds the coarsest ground textures of a detail slot.
void bind_slot_textures(terrain* t, int slot)
{
    if (t->slot_colour[slot] == last_colour && last_level == detail_slot_level)
        return;
    flush_patches(t);
    last_colour = t->slot_colour[slot];
    last_level = detail_slot_level;
    glBindTexture(GL_TEXTURE_2D, (GLuint)t->slot_colour[slot]);
    tqglActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, (GLuint)t->slot_normal[slot]);
    tqglActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, (GLuint)t->slot_specular[slot]);
    tqglActiveTexture(GL_TEXTURE0);
}

struct skirt_vertex {
    float x, y, z, u, v;
};

// Two triangles a, b, c and a, c, d, drawn whole: the buffer is flushed
// before a triangle that would not fit.
void put_quad(terrain* t, const skirt_vertex& a, const skirt_vertex& b, const skirt_vertex& c, const skirt_vertex& d)
{
    const skirt_vertex* corners[6] = {&a, &b, &c, &a, &c, &d};
    for (int k = 0; k < 6; ++k) {
        if (k % 3 == 0 && t->patch_count > patch_vertex_capacity - 3) {
            flush_patches(t);
            orphan_patch_buffer(t);
        }
        float* out = t->patch_vertices + (size_t)t->patch_count * vertex_floats;
        out[0] = corners[k]->x, out[1] = corners[k]->y, out[2] = corners[k]->z;
        out[3] = corners[k]->u, out[4] = corners[k]->v;
        ++t->patch_count;
    }
    t->ground_polygons += 2;
}

// Samples of the field's border between two vertices of the skirt.
constexpr int skirt_step = 4;

// The ground beyond the field's edge, drawn as the height queries give it:
// each border sample carried straight out (and each corner's height over
// the squares beyond the corners) to the far plane. It takes the colours
// of the border slots' textures, whose edge texels the clamped texture
// coordinates stretch outward; without it the view from near the edge
// looks into nothing below the horizon. Triangles go both ways round, so
// they are drawn with face culling off.
void emit_field_skirt(terrain* t, float reach)
{
    const int n = t->order;
    const int last = t->size - 1;
    const int slot_samples = 2 << detail_slot_level;
    const int slots = 1 << (n - detail_slot_level);
    const float sp = t->spacing;
    const float inv_tile = 1.0f / (float)slot_samples;
    GLint culling = 0;
    glGetIntegerv(GL_CULL_FACE, &culling);
    glDisable(GL_CULL_FACE);
    // Side k: the border row or column, and which way is out.
    for (int side = 0; side < 4; ++side) {
        const bool along_x = side < 2;       // sides 0, 1: the rows z = 0 and z = last
        const int edge = (side & 1) ? last : 0;
        const float out = (side & 1) ? reach : -reach;
        const float edge_uv = (side & 1) ? 1.0f : 0.0f;
        for (int a = 0; a < last; a += skirt_step) {
            int slot_a = a / slot_samples;
            int slot_e = (side & 1) ? slots - 1 : 0;
            int slot = along_x ? (slot_e << (n - detail_slot_level)) + slot_a
                               : (slot_a << (n - detail_slot_level)) + slot_e;
            bind_slot_textures(t, slot);
            int b = a + skirt_step;
            float ua = (float)(a - slot_a * slot_samples) * inv_tile;
            float ub = (float)(b - slot_a * slot_samples) * inv_tile;
            float ha = along_x ? sample(t, a, edge) : sample(t, edge, a);
            float hb = along_x ? sample(t, b, edge) : sample(t, edge, b);
            float e = (float)edge * sp;
            float pa = (float)a * sp, pb = (float)b * sp;
            auto vertex = [&](float along, float across, float h, float u) {
                return along_x ? skirt_vertex{along, h, across, u, edge_uv} : skirt_vertex{across, h, along, edge_uv, u};
            };
            put_quad(t, vertex(pa, e, ha, ua), vertex(pb, e, hb, ub), vertex(pb, e + out, hb, ub),
                     vertex(pa, e + out, ha, ua));
        }
    }
    // The four squares beyond the corners, flat at the corner's height.
    for (int corner = 0; corner < 4; ++corner) {
        int i = (corner & 1) ? last : 0, j = (corner & 2) ? last : 0;
        int slot = (((corner & 2) ? slots - 1 : 0) << (n - detail_slot_level)) + ((corner & 1) ? slots - 1 : 0);
        bind_slot_textures(t, slot);
        float x = (float)i * sp, z = (float)j * sp, h = sample(t, i, j);
        float dx = (corner & 1) ? reach : -reach, dz = (corner & 2) ? reach : -reach;
        float u = (corner & 1) ? 1.0f : 0.0f, v = (corner & 2) ? 1.0f : 0.0f;
        put_quad(t, {x, h, z, u, v}, {x + dx, h, z, u, v}, {x + dx, h, z + dz, u, v}, {x, h, z + dz, u, v});
    }
    flush_patches(t);
    if (culling)
        glEnable(GL_CULL_FACE);
}

} // namespace

void terrain_select_nodes(terrain* t)
{
    int n = t->order;
    const float* view = t->terrain_view;
    terrain_ring_centre_of(t, view[0], view[2], t->ring_centre);
    t->view_octant = (view[3] >= 0.0f ? 1 : 0) | (view[4] >= 0.0f ? 2 : 0) | (view[5] >= 0.0f ? 4 : 0);

    // Levels 0..n - 6 are always active, and so is the first node of level
    // n - 5 (a corner node, whose outside edges always carry midpoints).
    size_t nodes = (size_t)terrain_node_count(n);
    memset(t->split_nodes, 0, bitmap_words(nodes) * sizeof(uint32_t));
    size_t forced = (size_t)((((1 << (2 * (n - 5))) - 1) / 3) + 1);
    for (size_t k = 0; k < forced; ++k)
        bit_set(t->split_nodes, k);
    force_ring_windows(t);
    terrain_refine_nodes(t, 0, 0, 0);
}

void terrain_refine_nodes(terrain* t, int level, int column, int row)
{
    float half = (float)(1 << (t->order - level)) * t->spacing;
    float dx = (float)(2 * column + 1) * half - t->terrain_view[0];
    float dz = (float)(2 * row + 1) * half - t->terrain_view[2];
    float d2 = dx * dx + dz * dz;
    if (d2 >= t->lod_thresholds[node_index(level, column, row)])
        return;
    set_split(t, level, column, row);
    if (level == t->order)
        return;
    terrain_refine_nodes(t, level + 1, 2 * column, 2 * row);
    terrain_refine_nodes(t, level + 1, 2 * column + 1, 2 * row);
    terrain_refine_nodes(t, level + 1, 2 * column, 2 * row + 1);
    terrain_refine_nodes(t, level + 1, 2 * column + 1, 2 * row + 1);
}

int terrain_texture_level(const terrain* t, int level, int column, int row)
{
    int n = t->order;
    int x0 = column << (n - level), z0 = row << (n - level); // tile cells
    int u = n - level;
    int first = ground_first_ring_level();
    if (u < first)
        u = first;
    if (u >= detail_slot_level)
        return detail_slot_level;
    for (; u < ring_levels; ++u) {
        int ox, oz;
        terrain_ring_window(t, u, t->ring_centre[0], t->ring_centre[1], &ox, &oz);
        if (x0 < (ox << u) || x0 >= ((ox + 4) << u) || z0 < (oz << u) || z0 >= ((oz + 4) << u))
            continue;
        if (t->ring_ready[u][((z0 >> u) - oz) & 3][((x0 >> u) - ox) & 3])
            return u;
    }
    return detail_slot_level;
}

void terrain_bind_textures(terrain* t, int level, int column, int row, int texture_level)
{
    int n = t->order;
    int x0 = column << (n - level), z0 = row << (n - level);
    int colour, normal, specular;
    if (texture_level < detail_slot_level) {
        int ox, oz;
        terrain_ring_window(t, texture_level, t->ring_centre[0], t->ring_centre[1], &ox, &oz);
        int r = ((z0 >> texture_level) - oz) & 3, c = ((x0 >> texture_level) - ox) & 3;
        colour = t->ring_colour[texture_level][r][c];
        normal = t->ring_normal[texture_level][r][c];
        specular = t->ring_specular[texture_level][r][c];
    } else {
        int slot = ((z0 >> detail_slot_level) << (n - detail_slot_level)) + (x0 >> detail_slot_level);
        colour = t->slot_colour[slot];
        normal = t->slot_normal[slot];
        specular = t->slot_specular[slot];
    }
    if (colour == last_colour && texture_level == last_level)
        return;
    last_colour = colour;
    last_level = texture_level;
    flush_patches(t);
    glBindTexture(GL_TEXTURE_2D, (GLuint)colour);
    tqglActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, (GLuint)normal);
    tqglActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, (GLuint)specular);
    tqglActiveTexture(GL_TEXTURE0);
}

void terrain_emit_fan(terrain* t, int level, int column, int row, int first_sector, int sectors, int texture_level)
{
    if (sectors < 1)
        return;
    int half = 1 << (t->order - level);
    int cx = (2 * column + 1) * half, cz = (2 * row + 1) * half;
    int tile = 1 << (texture_level + 1); // cells across the fan's texture
    int tile_x = cx & -tile, tile_z = cz & -tile;
    float inv_tile = 1.0f / (float)tile;
    int nodes = 1 << level;

    fan_vertex outer[9];
    int m = 0;
    for (int k = 0; k < sectors && m < 9; ++k) {
        int s = (first_sector + k) & 7;
        int dx = sector_dx[s], dz = sector_dz[s];
        if (!(s & 1)) {
            int nc = column + dx, nr = row + dz;
            bool outside = nc < 0 || nc >= nodes || nr < 0 || nr >= nodes;
            if (!outside && !node_split(t, level, nc, nr))
                continue;
        }
        outer[m++] = {cx + dx * half, cz + dz * half};
    }
    t->ground_polygons += m;
    fan_vertex centre = {cx, cz};
    for (int v = 0; v + 1 < m; ++v) {
        if (t->patch_count >= patch_vertex_capacity - 3) {
            flush_patches(t);
            orphan_patch_buffer(t);
        }
        write_vertex(t, centre, tile_x, tile_z, inv_tile);
        write_vertex(t, outer[v], tile_x, tile_z, inv_tile);
        write_vertex(t, outer[v + 1], tile_x, tile_z, inv_tile);
    }
}

void terrain_draw_node(terrain* t, int level, int column, int row)
{
    int n = t->order;
    float edge = (float)(2 << (n - level)) * t->spacing; // the node's side, feet
    const float* view = t->terrain_view;
    float x = (t->view_octant & 1) ? (float)(column + 1) * edge : (float)column * edge;
    float y = (t->view_octant & 2) ? t->max_height : t->min_height;
    float z = (t->view_octant & 4) ? (float)(row + 1) * edge : (float)row * edge;
    if ((x - view[0]) * view[3] + (y - view[1]) * view[4] + (z - view[2]) * view[5] < 0.0f)
        return;
    if (level == n) {
        whole_patch(t, level, column, row);
        return;
    }

    int half = 1 << (n - level);
    int quadrant = ((2 * column + 1) * half <= t->ring_centre[0] ? 1 : 0) |
                   ((2 * row + 1) * half <= t->ring_centre[1] ? 2 : 0);
    const int (*order)[2] = child_order[quadrant];
    int mask = 0;
    for (int i = 0; i < 4; ++i)
        if (node_split(t, level + 1, 2 * column + order[i][0], 2 * row + order[i][1]))
            mask |= 1 << i;
    if (mask == 0) {
        whole_patch(t, level, column, row);
        return;
    }
    int texture = terrain_texture_level(t, level, column, row);
    int rotation = sector_rotation[quadrant];
    for (const node_step& step : node_work[mask]) {
        if (step.child == -2)
            break;
        if (step.child >= 0) {
            terrain_draw_node(t, level + 1, 2 * column + order[step.child][0], 2 * row + order[step.child][1]);
        } else {
            terrain_bind_textures(t, level, column, row, texture);
            terrain_emit_fan(t, level, column, row, step.first + rotation, step.count, texture);
        }
    }
}

void draw_terrain_near(terrain* t)
{
    if (!t->heights || !t->patch_vertex_array || !t->slot_colour)
        return;
    last_colour = 0;
    last_level = -1;
    glBindVertexArray(t->patch_vertex_array);
    glBindBuffer(GL_ARRAY_BUFFER, t->patch_buffer);

    terrain_select_nodes(t);
    t->ground_polygons = 0;
    t->ground_draws = 0;

    use_ground_program();

    terrain_draw_node(t, 0, 0, 0);

    flush_patches(t);
    release_ground_state(t);

    t->texture_frame = t->texture_frame >= 2147483647 ? 1 : t->texture_frame + 1;
}

void draw_terrain_skirt(terrain* t, float reach)
{
    if (!t->heights || !t->patch_vertex_array || !t->slot_colour || !(reach > 0.0f))
        return;
    last_colour = 0;
    last_level = -1;
    glBindVertexArray(t->patch_vertex_array);
    glBindBuffer(GL_ARRAY_BUFFER, t->patch_buffer);
    use_ground_program();
    emit_field_skirt(t, reach);
    release_ground_state(t);
}

// What is drawn into each ground texture: the colour texture lays every tile
// cell's tile texture out by the tile map, the normal texture copies the
// shading normals and light of the low-detail block under the square, and
// the specular texture is flat with no highlight; each ends with the decals
// of the square. A pass draws in clip coordinates through the immediate-mode
// batch at depth -1, with identity projection and model-view: the square of
// ground maps to -1..1, world x to clip x and world z to clip y.
#include "terrain/decals.h"
#include "terrain/ground.h"

#include "core/gl.h"

#include <cstddef>

namespace {

constexpr int block_margin = 64;

void set_colour(float r, float g, float b, float a)
{
    imm_color[0] = r;
    imm_color[1] = g;
    imm_color[2] = b;
    imm_color[3] = a;
}

void vertex(float x, float y, float s, float tc)
{
    imm_texcoord[0] = s;
    imm_texcoord[1] = tc;
    imm_texcoord[2] = 0.0f;
    imm_texcoord[3] = 1.0f;
    tqglVertex2f_back(x, y);
}

void open_quads()
{
    tqglBegin(GL_QUADS);
    imm_in_primitive = 1;
}

void close_primitive()
{
    imm_in_primitive = 0;
    tqglEnd();
}

void decals_over(terrain* t, int x, int z, int count, int kind)
{
    if (t->decals && !t->decals_hidden)
        terrain_decal_pass(t, x, z, count, kind);
}

void colour_pass(terrain* t, int x, int z, int count)
{
    glDisable(GL_BLEND);
    set_colour(1, 1, 1, 1);
    open_quads();
    // Every tile cell shows the central seven eighths of its tile's texture,
    // so neighbouring cells of one tile do not show its edges repeating.
    constexpr float lo = 0.0625f, hi = 0.9375f;
    float c = 2.0f / (float)count;
    int last = 0;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        float y0 = -1.0f + (float)i * c, y1 = -1.0f + (float)(i + 1) * c;
        const uint8_t* row = t->tile_map + ((size_t)(z + i) << t->order);
        for (int j = 0; j < count; ++j) {
            int texture = t->tile_textures[row[x + j]];
            if (first || texture != last) {
                close_primitive();
                glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
                open_quads();
                last = texture;
                first = false;
            }
            float x0 = -1.0f + (float)j * c, x1 = -1.0f + (float)(j + 1) * c;
            vertex(x0, y0, lo, lo);
            vertex(x1, y0, hi, lo);
            vertex(x1, y1, hi, hi);
            vertex(x0, y1, lo, hi);
        }
    }
    close_primitive();
    t->texture_quads += count * count;
    decals_over(t, x, z, count, 0);
}

// One quad over the whole target, corners in the order given.
void whole_target(const float corners[4][2], bool texcoord_from_position)
{
    open_quads();
    for (int k = 0; k < 4; ++k) {
        float s = texcoord_from_position ? corners[k][0] : 0.0f;
        float tc = texcoord_from_position ? corners[k][1] : 0.0f;
        vertex(corners[k][0], corners[k][1], s, tc);
    }
    close_primitive();
}

} // namespace

void terrain_ring_colour_pass(terrain* t, int x, int z, int count)
{
    colour_pass(t, x, z, count);
}

void terrain_slot_colour_pass(terrain* t, int x, int z)
{
    colour_pass(t, x, z, detail_slot_tile_cells);
}

void terrain_normal_pass(terrain* t, int x, int z, int count)
{
    glDisable(GL_BLEND);
    set_colour(1, 1, 1, 1);
    tqglActiveTexture(GL_TEXTURE0);
    tqglMatrixMode(GL_TEXTURE);
    terrain_low_detail_matrix(t, 2 * x, 2 * z, 2 * count);
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    whole_target(corners, true);
    tqglLoadIdentity();
    tqglMatrixMode(GL_MODELVIEW);

    // The decals' normal maps are turned into the ground's frame by
    // terrain_normals, which reads the same block texels on unit 1 through
    // the matrix of that unit.
    tqglUseShader(shader_terrain_normals);
    tqglActiveTexture(GL_TEXTURE1);
    tqglMatrixMode(GL_TEXTURE);
    terrain_low_detail_matrix(t, 2 * x, 2 * z, 2 * count);
    tqglMatrixMode(GL_MODELVIEW);
    tqglActiveTexture(GL_TEXTURE0);
    decals_over(t, x, z, count, 1);

    tqglActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    tqglMatrixMode(GL_TEXTURE);
    tqglLoadIdentity();
    tqglMatrixMode(GL_MODELVIEW);
    tqglActiveTexture(GL_TEXTURE0);
    tqglUseShader(shader_unlit);
}

void terrain_specular_pass(terrain* t, int x, int z, int count)
{
    glBindTexture(GL_TEXTURE_2D, blank_texture);
    glDisable(GL_BLEND);
    // Red, the highlight's strength in the terrain program, is 0.
    set_colour(0, 1, 1, 1);
    static const float corners[4][2] = {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
    whole_target(corners, false);
    decals_over(t, x, z, count, 2);
}

void terrain_low_detail_matrix(terrain* t, int x, int z, int size)
{
    // Squares are aligned powers of two of at most 128 cells and blocks are
    // 384 cells apart, so a square never straddles two blocks.
    int bx = x / low_detail_block_samples, bz = z / low_detail_block_samples;
    int last = t->low_detail_count - 1;
    float scale_x = bx == last ? t->last_block_scale : 1.0f / 512.0f;
    float scale_z = bz == last ? t->last_block_scale : 1.0f / 512.0f;
    // Sample v of the block lies at texel v + 64 (the margin); + 0.5 is the
    // texel's centre.
    float s0 = ((float)(x - low_detail_block_samples * bx + block_margin) + 0.5f) * scale_x;
    float s1 = ((float)(x - low_detail_block_samples * bx + block_margin + size) + 0.5f) * scale_x;
    float t0 = ((float)(z - low_detail_block_samples * bz + block_margin) + 0.5f) * scale_z;
    float t1 = ((float)(z - low_detail_block_samples * bz + block_margin + size) + 0.5f) * scale_z;
    glBindTexture(GL_TEXTURE_2D, (GLuint)t->low_detail_textures[t->low_detail_count * bz + bx]);
    tqglLoadIdentity();
    tqglTranslatef((s0 + s1) * 0.5f, (t0 + t1) * 0.5f, 0.0f);
    tqglScalef((s1 - s0) * 0.5f, (t1 - t0) * 0.5f, 1.0f);
}

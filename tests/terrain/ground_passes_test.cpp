// The ground texture passes on the recording fake GL: the quads, texture
// coordinates, binds and colours each pass draws, the low-detail block
// matrix, and the state the passes leave behind.
#include "ground_fixture.h"

#include "core/files.h"

#include <algorithm>
#include <cstdio>

namespace {

// The vertices of a draw of the immediate-mode batch, in drawing order:
// position (attribute 0), texture coordinate (8), colour (3).
struct pass_vertex {
    // The order of the fields matters: vertices_of fills them by position, from attributes 0, 8
    // and 3 in turn.
    float x, y, z, s, t, r, g, b, a;
};

std::vector<pass_vertex> vertices_of(const fake_gl_draw& d)
{
    std::vector<pass_vertex> out;
    for (size_t k = 0; k < d.elements.size(); ++k) {
        // Attributes are indexed by place in the draw, not by the element's value, so a corner
        // shared by two triangles comes out twice and a quad gives six entries.
        const auto& p = d.attributes[0][k];
        const auto& st = d.attributes[8][k];
        const auto& c = d.attributes[3][k];
        out.push_back({p[0], p[1], p[2], st[0], st[1], c[0], c[1], c[2], c[3]});
    }
    return out;
}

// Binds of unit 0 to nonzero textures since the calls were cleared.
std::vector<int> unit0_binds()
{
    std::vector<int> out;
    // The log begins at the last clear, so unit 0 counts as active until a logged glActiveTexture
    // names another unit.
    bool unit0 = true;
    for (const std::string& call : fake_gl.calls) {
        unsigned unit = 0, id = 0;
        if (sscanf(call.c_str(), "glActiveTexture(0x%x)", &unit) == 1)
            unit0 = unit == GL_TEXTURE0;
        // The target is matched but not stored (%*x), so the count is 1 when the id is read; the
        // last test drops unbinds, whose id is 0.
        if (unit0 && sscanf(call.c_str(), "glBindTexture(0x%*x, %u)", &id) == 1 && id)
            out.push_back((int)id);
    }
    return out;
}

class GroundPasses : public GroundTest {
protected:
    terrain* scene(int order)
    {
        terrain* t = make_ground(order, 2.0f, bumpy_height);
        tqglUseShader(shader_unlit);
        // Cleared after the ground is built and the shader chosen, so that the tests count only
        // what the pass itself calls and draws.
        fake_gl.calls.clear();
        fake_gl.draws.clear();
        return t;
    }
};

TEST_F(GroundPasses, ARingTileOfLevelZeroIsOneQuadOfTheCentralSevenEighths)
{
    terrain* t = scene(6);
    terrain_ring_colour_pass(t, 9, 3, 1);
    ASSERT_EQ(fake_gl.draws.size(), 1u);
    std::vector<pass_vertex> v = vertices_of(fake_gl.draws[0]);
    ASSERT_EQ(v.size(), 6u); // one quad as two triangles
    for (const pass_vertex& p : v) {
        // Positions are clip coordinates, so corners at -1 and 1 fill the whole target.
        EXPECT_EQ(std::fabs(p.x), 1.0f);
        EXPECT_EQ(std::fabs(p.y), 1.0f);
        EXPECT_EQ(p.z, -1.0f);
        // 1/16 to 15/16 of the tile picture is 14/16, the seven eighths of the test's name.
        EXPECT_EQ(p.s, p.x < 0 ? 0.0625f : 0.9375f);
        EXPECT_EQ(p.t, p.y < 0 ? 0.0625f : 0.9375f);
        EXPECT_EQ(p.a, 1.0f);
    }
    // The tile map runs row by row with 1 << order cells in a row: cell (9, 3) is entry 9 + 3 * 64
    // = 201.
    EXPECT_EQ(unit0_binds(), std::vector<int>{t->tile_textures[t->tile_map[9 + (3 << 6)]]});
    EXPECT_EQ(t->texture_quads, 1);
}

TEST_F(GroundPasses, OneTileTypeIsDrawnWithOneBind)
{
    terrain* t = scene(7);
    terrain_ring_colour_pass(t, 0, 16, 8); // columns 0..7: the first band, tile 0
    EXPECT_EQ(unit0_binds(), std::vector<int>{t->tile_textures[0]});
    EXPECT_EQ(t->texture_quads, 64);
    ASSERT_EQ(fake_gl.draws.size(), 1u);
    EXPECT_EQ(fake_gl.draws[0].elements.size(), 64u * 6u);
}

TEST_F(GroundPasses, TheTextureChangesOnlyWhereNeighbouringCellsDiffer)
{
    terrain* t = scene(7);
    terrain_slot_colour_pass(t, 64, 0); // bands of 8 cells: 8 changes a row
    std::vector<int> binds = unit0_binds();
    // A row of 64 cells crosses 64 / 8 = 8 bands, so 64 rows give 512 binds. The last band of a
    // row differs from the first of the next, so each row's first cell needs a bind as well.
    EXPECT_EQ(binds.size(), 64u * 8u);
    for (size_t k = 1; k < binds.size(); ++k)
        EXPECT_NE(binds[k], binds[k - 1]);
    EXPECT_EQ(t->texture_quads, 4096);
    // Cell (x + j, z + i) lands in its own square of the target.
    size_t quads = 0;
    // The quads may be spread over several draws, so they are summed, at six elements a quad.
    for (const fake_gl_draw& d : fake_gl.draws)
        quads += d.elements.size() / 6;
    EXPECT_EQ(quads, 4096u);
    // The first quad is tile cell (64, 0): the target's first square.
    std::vector<pass_vertex> first = vertices_of(fake_gl.draws[0]);
    // The starting bounds lie outside clip space, so the first vertex replaces them.
    float lo_x = 9, hi_x = -9, lo_y = 9, hi_y = -9;
    for (size_t k = 0; k < 6; ++k) {
        lo_x = std::min(lo_x, first[k].x);
        hi_x = std::max(hi_x, first[k].x);
        lo_y = std::min(lo_y, first[k].y);
        hi_y = std::max(hi_y, first[k].y);
    }
    EXPECT_FLOAT_EQ(lo_x, -1.0f);
    EXPECT_FLOAT_EQ(lo_y, -1.0f);
    EXPECT_FLOAT_EQ(hi_x, -1.0f + 2.0f / 64.0f);
    EXPECT_FLOAT_EQ(hi_y, -1.0f + 2.0f / 64.0f);
}

// Where the current matrix sends clip (x, y).
void through(const float* m, float x, float y, float* s, float* tc)
{
    *s = m[0] * x + m[4] * y + m[12];
    *tc = m[1] * x + m[5] * y + m[13];
}

TEST_F(GroundPasses, TheLowDetailMatrixMapsTheSquareOntoItsBlockTexels)
{
    terrain* t = scene(8); // two blocks a side, the last 256 texels
    ASSERT_EQ(t->low_detail_count, 2);
    ASSERT_EQ(t->last_block_scale, 1.0f / 256.0f);
    tqglActiveTexture(GL_TEXTURE0);
    tqglMatrixMode(GL_TEXTURE);
    struct matrix_case {
        int x, z, size;
        int block;
        float s0, t0, s1, t1;
    };
    // Block texels start 64 before the field and a block begins every 384. In the second case x =
    // 512 is texel 576, in block column 1 at 576 - 384 = 192, and z = 384 is 448 - 384 = 64 in row
    // 1: block 1 + 1 * 2 = 3. The half texel is added before dividing by the block's side, 512 or
    // 256 for the last.
    const matrix_case cases[] = {
        {0, 0, 128, 0, 64.5f / 512, 64.5f / 512, 192.5f / 512, 192.5f / 512},
        {512, 384, 64, 3, 192.5f / 256, 64.5f / 256, 256.5f / 256, 128.5f / 256},
        {256, 448, 2, 2, 320.5f / 512, 128.5f / 256, 322.5f / 512, 130.5f / 256},
    };
    for (const matrix_case& c : cases) {
        terrain_low_detail_matrix(t, c.x, c.z, c.size);
        EXPECT_EQ(fake_gl.bound_textures[0], (GLuint)t->low_detail_textures[c.block]);
        const float* m = matrix_top(2);
        float s, tc;
        // The corners (-1, -1) and (1, 1) fix both scale and offset on each axis.
        through(m, -1, -1, &s, &tc);
        EXPECT_FLOAT_EQ(s, c.s0);
        EXPECT_FLOAT_EQ(tc, c.t0);
        through(m, 1, 1, &s, &tc);
        EXPECT_FLOAT_EQ(s, c.s1);
        EXPECT_FLOAT_EQ(tc, c.t1);
    }
    tqglLoadIdentity();
    tqglMatrixMode(GL_MODELVIEW);
}

TEST_F(GroundPasses, TheNormalPassCopiesTheBlockAndLeavesTheStateAsItFoundIt)
{
    terrain* t = scene(7);
    terrain_normal_pass(t, 32, 16, 8);
    ASSERT_EQ(fake_gl.draws.size(), 1u); // no decals
    EXPECT_EQ(fake_gl.draws[0].program, get_shader_program(shader_unlit));
    // The quad passes its clip position as texture coordinate and leaves the mapping to the
    // texture matrix.
    for (const pass_vertex& p : vertices_of(fake_gl.draws[0])) {
        EXPECT_EQ(p.s, p.x);
        EXPECT_EQ(p.t, p.y);
    }
    // The unit-0 matrix of the draw was the block matrix: sent as u_texture0.
    std::vector<float> m = fake_gl_uniform_values(get_shader_program(shader_unlit), "u_texture0");
    ASSERT_EQ(m.size(), 16u);
    // Tile cells are two texels wide here: 8 cells from 32 span texels 64 to 80, plus the margin
    // of 64. The scale is half that width, 8, and the offset is the middle, 64 + 64 + 8, plus the
    // half texel.
    EXPECT_FLOAT_EQ(m[0], 8.0f / 512.0f);
    EXPECT_FLOAT_EQ(m[12], (64 + 64 + 8 + 0.5f) / 512.0f);
    EXPECT_EQ(shader_programs.current, shader_unlit);
    EXPECT_EQ(matrix_stacks.active_unit, 0);
    EXPECT_EQ(matrix_stacks.current_stack, 0);
    EXPECT_EQ(fake_gl.bound_textures[1], 0u);
    for (int s : {2, 3}) {
        const float* top = matrix_top(s);
        // Every fifth entry of a 4 x 4 matrix is on its diagonal, so this expects the identity.
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(top[k], (k % 5 == 0) ? 1.0f : 0.0f) << s << " " << k;
    }
}

TEST_F(GroundPasses, TheSpecularPassIsFlatWithNoHighlight)
{
    terrain* t = scene(6);
    terrain_specular_pass(t, 0, 0, 64);
    ASSERT_EQ(fake_gl.draws.size(), 1u);
    EXPECT_EQ(fake_gl.bound_textures[0], blank_texture);
    for (const pass_vertex& p : vertices_of(fake_gl.draws[0])) {
        EXPECT_EQ(p.r, 0.0f);
        EXPECT_EQ(p.g, 1.0f);
        EXPECT_EQ(p.b, 1.0f);
        EXPECT_EQ(p.a, 1.0f);
        EXPECT_EQ(std::fabs(p.x), 1.0f);
    }
}

// A store with one decal of every map over the middle of an order-7 field.
void add_decal_store(terrain* t, ground_hooks& hooks)
{
    const char text[] = "[ 256 256 ] 0 40 2 @logo.png\n";
    // The size leaves out the string's terminating zero.
    file_stream* s = file_open_bytes(text, sizeof text - 1, 0);
    (void)hooks;
    ASSERT_EQ(read_decals(t, s), 1);
    file_close(s);
    ASSERT_EQ(decal_count(t), 1);
}

TEST_F(GroundPasses, EachPassEndsWithItsDecalsUnlessTheyAreHidden)
{
    ground_hooks hooks;
    terrain* t = scene(7);
    add_decal_store(t, hooks);
    const decal* d = decal_at(t, 0);
    // The ids must be nonzero, because unit0_binds drops binds of 0 and the cases below look for
    // these textures there.
    ASSERT_NE(d->normal_texture, 0);
    ASSERT_NE(d->specular_texture, 0);
    struct pass_case {
        void (*pass)(terrain*, int, int, int);
        int texture;
        int program;
    };
    const pass_case cases[] = {
        {terrain_ring_colour_pass, d->colour_texture, shader_unlit},
        {terrain_normal_pass, d->normal_texture, shader_terrain_normals},
        {terrain_specular_pass, d->specular_texture, shader_unlit},
    };
    for (const pass_case& c : cases) {
        fake_gl.draws.clear();
        fake_gl.calls.clear();
        t->texture_quads = 0;
        t->decals_hidden = 0;
        // Tile cells 32 to 95 of the 128 a side surround the decal in the middle of the field.
        c.pass(t, 32, 32, 64);
        ASSERT_GE(fake_gl.draws.size(), 2u);
        size_t draws = fake_gl.draws.size();
        const fake_gl_draw& last = fake_gl.draws.back();
        EXPECT_EQ(last.program, get_shader_program(c.program));
        EXPECT_EQ(unit0_binds().back(), c.texture);
        EXPECT_EQ(fake_gl_count("glBlendFunc(0x302, 0x303)"), 1);
        // Kept before the second run resets the counter; the reference to the last draw ends with
        // the clear below.
        int with = t->texture_quads;

        fake_gl.draws.clear();
        t->texture_quads = 0;
        t->decals_hidden = 1;
        c.pass(t, 32, 32, 64);
        // Hiding must take away just the decal's one draw and one quad, leaving the ground's own.
        EXPECT_EQ(fake_gl.draws.size(), draws - 1);
        EXPECT_EQ(t->texture_quads, with - 1);
    }
}

} // namespace

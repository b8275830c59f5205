// Ground texture rings and refresh on the recording fake GL: the ring
// windows, tables that follow a moving camera, the refresh stamps and which
// texture set a frame renders, the low-detail block refresh, the
// placeholders, the size of the ground textures and what a load makes and
// a free deletes.
#include "ground_fixture.h"
#include "track_folder.h"

#include "platform/log.h"
#include "tests/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

struct window_case {
    int order, u, centre, origin;
};

TEST(RingWindow, CentresTheCameraTileAndHoldsToTheField)
{
    const window_case cases[] = {
        {9, 0, 0, 0},          // pushed against the low edge
        {9, 0, 10, 3},         // cell 10 is in tile 5, third of 3..6
        {9, 0, 11, 4},         // cell 11, second half: tile 5 second of 4..7
        {9, 2, 100, 11},       // tile 12 (cells 96..103) third of 11..14
        {9, 0, 1023, 508},     // pushed against the high edge
        {9, 5, -1000000, 0},   // the unplaced centre
        {9, 5, 5000, 12},      // far beyond: the last four tiles
        {6, 5, 10, 0},         // a window wider than the field
        {6, 5, 100, -2},
    };
    for (const window_case& c : cases) {
        terrain t;
        terrain_reset(&t);
        t.order = c.order;
        int ox = -99, oz = -99;
        terrain_ring_window(&t, c.u, c.centre, 7, &ox, &oz);
        EXPECT_EQ(ox, c.origin) << c.order << " " << c.u << " " << c.centre;
    }
}

TEST(RingWindow, CentreOfAnyCameraPositionConverts)
{
    terrain t;
    terrain_reset(&t);
    t.order = 7;
    t.size = 257;
    t.inv_spacing = 0.5f;
    int centre[2];
    terrain_ring_centre_of(&t, 101.0f, -3.0f, centre);
    EXPECT_EQ(centre[0], 50);
    EXPECT_EQ(centre[1], -2);
    terrain_ring_centre_of(&t, 1e30f, -1e30f, centre);
    EXPECT_EQ(centre[0], 514);
    EXPECT_EQ(centre[1], -514);
    terrain_ring_centre_of(&t, std::nanf(""), 0.0f, centre);
    EXPECT_EQ(centre[0], -514);
    EXPECT_GT(centre[0], ring_centre_unplaced);
}

// Renders into a texture since the calls were cleared: each reaches the
// texture as an upload of its level 0 from the render atlas, right after
// the texture is bound.
int renders_of(int texture)
{
    char bind[64];
    snprintf(bind, sizeof bind, "glBindTexture(0xde1, %d)", texture);
    int n = 0;
    for (size_t k = 0; k + 1 < fake_gl.calls.size(); ++k)
        n += fake_gl.calls[k] == bind && fake_gl.calls[k + 1].rfind("glTexSubImage2D(0xde1, 0, 0, 0,", 0) == 0;
    return n;
}

// Level uploads of one texture size since the calls were cleared.
int level_uploads(int level, int side)
{
    char text[96];
    snprintf(text, sizeof text, "glTexSubImage2D(0xde1, %d, 0, 0, %d, %d, 0x1907, 0x1401)", level, side, side);
    return fake_gl_count(text);
}

int ready_count(const terrain* t, int u)
{
    int n = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            n += t->ring_ready[u][r][c];
    return n;
}

TEST_F(GroundTest, FirstFrameRendersEverySlotAndOneTilePerLevel)
{
    terrain* t = make_ground(7, 2.0f, bumpy_height);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(t->detail_slot_stamps[s], -1);
    look(t, 100, 20, 100, 0, -1, 0);
    draw_terrain(t);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(t->detail_slot_stamps[s], 0);
        EXPECT_EQ(renders_of(t->slot_colour[s]), 1);
        EXPECT_EQ(renders_of(t->slot_normal[s]), 1);
        EXPECT_EQ(renders_of(t->slot_specular[s]), 1);
    }
    // Levels 5 down to the first ring level (1): one tile each, the first
    // in row-major order; level 0 is not in use.
    for (int u = 1; u < ring_levels; ++u) {
        EXPECT_EQ(ready_count(t, u), 1) << u;
        EXPECT_EQ(t->ring_ready[u][0][0], 1) << u;
        EXPECT_EQ(renders_of(t->ring_colour[u][0][0]), 1) << u;
    }
    EXPECT_EQ(ready_count(t, 0), 0);
    // Every render went into the atlas (no target switch of its own), and
    // each texture got its whole mip chain from the one read-back.
    const int renders = 3 * 4 + 3 * 5;
    EXPECT_EQ(fake_gl_count("glFramebufferTexture2D("), 0);
    EXPECT_EQ(fake_gl_count("glGenerateMipmap("), 0);
    EXPECT_EQ(fake_gl_count("glReadPixels("), 1);
    const int side = t->detail_texture_size;
    for (int level = 0, s = side; s >= 1; ++level, s /= 2)
        EXPECT_EQ(level_uploads(level, s), renders) << level;
    EXPECT_EQ(t->texture_renders, renders);
    EXPECT_EQ(t->atlas_used, 0);
    // Each render ends on the default framebuffer.
    EXPECT_EQ(fake_gl_count("glBindFramebuffer(0x8d40, 0)"), renders + 1);
    EXPECT_EQ(shader_programs.current, shader_unlit);
}

TEST_F(GroundTest, RingsFillOneTileAFrameFromTheCoarsestLevel)
{
    settings.ground_texture_reduction = 0;
    terrain* t = make_ground(8, 1.0f, bumpy_height);
    look(t, 100, 20, 100, 0, -1, 0);
    for (int f = 1; f <= 16; ++f) {
        draw_terrain(t);
        for (int u = 0; u < ring_levels; ++u)
            EXPECT_EQ(ready_count(t, u), f) << u;
    }
}

TEST_F(GroundTest, OneRingTileOfMovementShiftsThatLevelByOne)
{
    settings.ground_texture_reduction = 0;
    terrain* t = make_ground(8, 1.0f, bumpy_height);
    look(t, 100.5f, 20, 100.5f, 0, -1, 0);
    for (int f = 0; f < 17; ++f)
        draw_terrain(t);
    const int u = 2; // tiles of 8 cells
    int old_colour[4][4], old_ox, old_oz;
    memcpy(old_colour, t->ring_colour[u], sizeof old_colour);
    terrain_ring_window(t, u, t->ring_centre[0], t->ring_centre[1], &old_ox, &old_oz);
    ASSERT_EQ(ready_count(t, u), 16);

    fake_gl.calls.clear();
    look(t, 108.5f, 20, 100.5f, 0, -1, 0);
    draw_terrain(t);
    int ox, oz;
    terrain_ring_window(t, u, t->ring_centre[0], t->ring_centre[1], &ox, &oz);
    ASSERT_EQ(ox, old_ox + 1);
    ASSERT_EQ(oz, old_oz);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t->ring_colour[u][r][c], old_colour[r][(c + 1) & 3]) << r << " " << c;
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(t->ring_ready[u][r][c], 1);
    }
    // The new column: its first tile rendered this frame, the rest later,
    // one a frame, each into a texture that the tile leaving gave up.
    EXPECT_EQ(t->ring_ready[u][0][3], 1);
    EXPECT_EQ(renders_of(old_colour[0][0]), 1);
    for (int r = 1; r < 4; ++r)
        EXPECT_EQ(t->ring_ready[u][r][3], 0);
    for (int f = 0; f < 3; ++f) {
        draw_terrain(t);
        EXPECT_EQ(ready_count(t, u), 14 + f);
    }
    // Tiles that stayed were not rendered again.
    EXPECT_EQ(renders_of(t->ring_colour[u][1][1]), 0);
}

TEST_F(GroundTest, AJumpOfMoreThanFourTilesMakesTheWholeLevelNew)
{
    settings.ground_texture_reduction = 0;
    terrain* t = make_ground(8, 1.0f, bumpy_height);
    look(t, 60, 20, 60, 0, -1, 0);
    for (int f = 0; f < 17; ++f)
        draw_terrain(t);
    std::set<int> textures(&t->ring_colour[2][0][0], &t->ring_colour[2][0][0] + 16);
    look(t, 300, 20, 60, 0, -1, 0);
    draw_terrain(t);
    EXPECT_EQ(ready_count(t, 2), 1); // only this frame's tile
    EXPECT_EQ(std::set<int>(&t->ring_colour[2][0][0], &t->ring_colour[2][0][0] + 16), textures);
    // Re-placing every ring after the editor: the same.
    for (int f = 0; f < 17; ++f)
        draw_terrain(t);
    t->ring_centre[0] = ring_centre_unplaced;
    draw_terrain(t);
    for (int u = 0; u < ring_levels; ++u)
        EXPECT_EQ(ready_count(t, u), 1) << u;
}

TEST_F(GroundTest, RefreshStampsKeepTheFirstRequestUntilRendered)
{
    settings.ground_texture_reduction = 6; // slots alone, so the slot is the oldest
    terrain* t = make_ground(8, 1.0f, bumpy_height);
    // Before the first drawn frame nothing is stamped.
    terrain_refresh_region(t, 0, 0, 511, 511);
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(t->detail_slot_stamps[s], -1);
    EXPECT_EQ(terrain_rebuild_backlog(t), 0);

    look(t, 100, 20, 100, 0, -1, 0);
    for (int f = 0; f < 20; ++f)
        frame(t);
    int first = t->texture_frame;
    terrain_refresh_region(t, 130, 10, 140, 20); // slot (row 0, column 1)
    EXPECT_EQ(t->detail_slot_stamps[1], first);
    EXPECT_EQ(t->detail_slot_stamps[0], 0);
    t->texture_frame += 5;
    terrain_refresh_region(t, 130, 10, 140, 20);
    EXPECT_EQ(t->detail_slot_stamps[1], first);
    EXPECT_EQ(terrain_rebuild_backlog(t), 5);
    t->texture_frame += 3;
    EXPECT_EQ(terrain_rebuild_backlog(t), 8);
    fake_gl.calls.clear();
    draw_terrain(t);
    EXPECT_EQ(t->detail_slot_stamps[1], 0);
    EXPECT_EQ(renders_of(t->slot_colour[1]), 1);
    EXPECT_EQ(terrain_rebuild_backlog(t), 0);
}

TEST_F(GroundTest, TheOldestPendingSetIsRenderedFirstOneAFrame)
{
    terrain* t = make_ground(8, 1.0f, bumpy_height);
    look(t, 100, 20, 100, 0, -1, 0);
    for (int f = 0; f < 20; ++f)
        frame(t);
    t->detail_slot_stamps[5] = t->texture_frame - 2;
    t->ring_stamps[3][1][2] = t->texture_frame - 7;
    t->ring_stamps[4][0][0] = t->texture_frame - 7; // same age, found later
    fake_gl.calls.clear();
    draw_terrain(t);
    EXPECT_EQ(t->ring_stamps[3][1][2], 0);
    EXPECT_EQ(renders_of(t->ring_colour[3][1][2]), 1);
    EXPECT_NE(t->ring_stamps[4][0][0], 0);
    EXPECT_NE(t->detail_slot_stamps[5], 0);
    EXPECT_EQ(t->texture_renders, 3);
    draw_terrain(t);
    EXPECT_EQ(t->ring_stamps[4][0][0], 0);
    draw_terrain(t);
    EXPECT_EQ(t->detail_slot_stamps[5], 0);
    fake_gl.calls.clear();
    draw_terrain(t);
    EXPECT_EQ(t->texture_renders, 0);
    EXPECT_EQ(fake_gl_count("glReadPixels("), 0);
}

TEST_F(GroundTest, ARectangleTouchingATileBorderStampsThatTile)
{
    settings.ground_texture_reduction = 0;
    terrain* t = make_ground(8, 1.0f, bumpy_height);
    look(t, 100, 20, 100, 0, -1, 0);
    for (int f = 0; f < 20; ++f)
        frame(t);
    int ox, oz;
    terrain_ring_window(t, 3, t->ring_centre[0], t->ring_centre[1], &ox, &oz);
    int border = (ox + 2) * 16; // between window columns 1 and 2 of level 3
    int z = (oz + 1) * 16 + 4;  // inside window row 1
    terrain_stamp_rings(t, border, z, border, z);
    EXPECT_NE(t->ring_stamps[3][1][1], 0);
    EXPECT_NE(t->ring_stamps[3][1][2], 0);
    EXPECT_EQ(t->ring_stamps[3][1][0], 0);
    EXPECT_EQ(t->ring_stamps[3][1][3], 0);
    EXPECT_EQ(t->ring_stamps[3][0][1], 0);
    EXPECT_EQ(t->ring_ready[3][1][1], 1); // a stamp leaves the tile drawn from
}

TEST_F(GroundTest, WithoutRingsOnlySlotsAreStampedAndRendered)
{
    settings.ground_texture_reduction = 6;
    terrain* t = make_ground(7, 2.0f, bumpy_height);
    look(t, 100, 20, 100, 0, -1, 0);
    for (int f = 0; f < 3; ++f)
        frame(t);
    for (int u = 0; u < ring_levels; ++u)
        EXPECT_EQ(ready_count(t, u), 0);
    terrain_refresh_region(t, 0, 0, 255, 255);
    for (int u = 0; u < ring_levels; ++u)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(t->ring_stamps[u][r][c], 0);
    for (int s = 0; s < 4; ++s)
        EXPECT_GT(t->detail_slot_stamps[s], 0);
    fake_gl.calls.clear();
    draw_terrain(t);
    EXPECT_EQ(t->texture_renders, 3);
}

TEST_F(GroundTest, OnTheSmallestFieldTilesPastTheEdgeAreNeverRendered)
{
    settings.ground_texture_reduction = 0;
    terrain* t = make_ground(6, 2.0f, bumpy_height);
    look(t, 200, 20, 200, 0, -1, 0); // level 5's window starts two tiles before the field
    for (int f = 0; f < 17; ++f)
        frame(t);
    int ox, oz;
    terrain_ring_window(t, 5, t->ring_centre[0], t->ring_centre[1], &ox, &oz);
    ASSERT_EQ(ox, -2);
    EXPECT_EQ(renders_of(t->ring_colour[5][0][0]), 0);
    EXPECT_EQ(renders_of(t->ring_colour[5][2][2]), 1);
    terrain_refresh_region(t, 0, 0, 128, 128);
    EXPECT_EQ(t->ring_stamps[5][0][0], 0);
    EXPECT_NE(t->ring_stamps[5][3][3], 0);
}

TEST_F(GroundTest, AnIncompleteFramebufferIsReportedForEveryTexture)
{
    fake_gl_config config;
    config.framebuffer_status = GL_FRAMEBUFFER_UNSUPPORTED;
    start_gl(config);
    ground_hooks hooks;
    settings.ground_texture_reduction = 6;
    terrain* t = make_ground(6, 2.0f, bumpy_height);
    look(t, 64, 20, 64, 0, -1, 0);
    draw_terrain(t);
    ASSERT_EQ(hooks.messages.size(), 3u);
    EXPECT_EQ(hooks.messages[0], "Framebuffer error 8cdd");
    // The pass drew into the default framebuffer; the textures keep their
    // placeholders.
    EXPECT_EQ(fake_gl_count("glBindFramebuffer(0x8d40, 0)"), 6);
}

TEST_F(GroundTest, TheDriverWorkAroundFollowsTheRendererText)
{
    terrain* t = make_ground(6, 2.0f, bumpy_height);
    draw_terrain(t);
    EXPECT_EQ(ground_driver_workaround, 0);
    ground.reset();
    fake_gl_config config;
    config.renderer = "ATI Radeon X1270 (fake)";
    start_gl(config);
    ground_driver_workaround = -1;
    t = make_ground(6, 2.0f, bumpy_height);
    draw_terrain(t);
    EXPECT_EQ(ground_driver_workaround, 1);
}

TEST_F(GroundTest, ADirtyBlockIsRebuiltAtItsOwnSizeOneACall)
{
    terrain* t = make_ground(8, 1.0f, bumpy_height); // 2 x 2 blocks, the last of 256 texels
    ASSERT_EQ(t->low_detail_count, 2);
    look(t, 100, 20, 100, 0, -1, 0);
    for (int f = 0; f < 20; ++f)
        frame(t);
    fake_gl.calls.clear();
    terrain_refresh_blocks(t);
    EXPECT_EQ(fake_gl_count("glTexSubImage2D("), 0);

    terrain_mark_blocks_dirty(t, 400, 400, 400, 400); // block (1, 1)
    terrain_mark_blocks_dirty(t, 10, 10, 10, 10);     // block (0, 0)
    fake_gl.calls.clear();
    terrain_refresh_blocks(t);
    EXPECT_EQ(terrain_dirty_block_count(t), 1);
    EXPECT_EQ(fake_gl_count("glTexSubImage2D(0xde1, 0, 0, 0, 512, 512, 0x1907, 0x1401)"), 1);
    EXPECT_EQ(fake_gl_count("glTexSubImage2D("), 1);
    // Its slots: cells 0..384 reach slot columns and rows 0..3.
    EXPECT_EQ(t->detail_slot_stamps[0], t->texture_frame);
    fake_gl.calls.clear();
    terrain_refresh_blocks(t);
    EXPECT_EQ(terrain_dirty_block_count(t), 0);
    EXPECT_EQ(fake_gl_count("glTexSubImage2D(0xde1, 0, 0, 0, 256, 256, 0x1907, 0x1401)"), 1);
    EXPECT_EQ(t->detail_slot_stamps[15], t->texture_frame);
    // The upkeep calls it through its default hook.
    terrain_mark_blocks_dirty(t, 400, 10, 400, 10);
    fake_gl.calls.clear();
    reshade_period = 0;
    terrain_update(t);
    EXPECT_EQ(terrain_dirty_block_count(t), 0);
    EXPECT_EQ(fake_gl_count("glTexSubImage2D("), 1);
}

TEST_F(GroundTest, BlockPixelsRecomputeStaleNormals)
{
    terrain* t = make_ground(6, 2.0f, [](int, int) { return 0.0f; });
    t->shadows[10 + 20 * t->size] = 55;
    terrain_set_height(t, 10, 20, 6.0f);
    uint8_t out[5 * 5 * 3];
    terrain_block_pixels(t, out, 8, 18, 5, 5);
    float n[3];
    terrain_vertex_normal(t, 11, 20, n);
    const uint8_t* p = out + 3 * (3 + 2 * 5); // sample (11, 20)
    EXPECT_EQ(p[0], (uint8_t)((int)(n[0] * 127.0f) + 128));
    EXPECT_EQ(p[2], (uint8_t)((int)(n[2] * 127.0f) + 128));
    EXPECT_NE(p[0], 128);
    EXPECT_EQ(out[3 * (2 + 2 * 5) + 1], 200); // the light of (10, 20)
    // Off the field the border samples repeat.
    uint8_t edge[2 * 3];
    terrain_block_pixels(t, edge, -1, 0, 2, 1);
    EXPECT_EQ(memcmp(edge, edge + 3, 3), 0);
}

TEST_F(GroundTest, PlaceholdersAreChequered)
{
    terrain* t = make_ground(6, 2.0f, bumpy_height);
    int id = terrain_placeholder_texture(t, 4, 200);
    ASSERT_NE(id, 0);
    const fake_gl_texture& tex = fake_gl.textures[(GLuint)id];
    ASSERT_EQ(tex.width, 32);
    auto texel = [&](int i, int j) { return tex.pixels[3 * ((size_t)i * 32 + (size_t)j)]; };
    EXPECT_EQ(texel(0, 0), 0);
    EXPECT_EQ(texel(0, 4), 200);
    EXPECT_EQ(texel(4, 0), 200);
    EXPECT_EQ(texel(5, 6), 0);
    EXPECT_EQ(tex.levels.size(), 6u); // 32 down to 1
    EXPECT_EQ(tex.parameters.at(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    settings.ground_mipmaps = 0;
    int flat = terrain_placeholder_texture(t, 16, 0);
    EXPECT_EQ(fake_gl.textures[(GLuint)flat].parameters.at(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(fake_gl.textures[(GLuint)flat].pixels[3 * 20], 0);
}

TEST(GroundTextureSize, HeldToAPowerOfTwoAndToTheSlotBudget)
{
    struct size_case {
        int order, requested, size;
    };
    const size_case cases[] = {
        {9, 128, 128}, {6, 1024, 1024}, {8, 1024, 1024}, {9, 1024, 512}, {10, 1024, 256},
        {11, 1024, 128}, {10, 128, 128}, {7, 100, 64},   {7, 5000, 1024}, {7, 0, 32},
    };
    for (const size_case& c : cases)
        EXPECT_EQ(terrain_ground_texture_size(c.order, c.requested), c.size) << c.order << " " << c.requested;
    log_capture log;
    terrain_ground_texture_size(10, 1024);
    EXPECT_NE(log.text().find("Ground textures 256x256 instead of 1024x1024: 256 detail slots of a field of order 10"),
              std::string::npos)
        << log.text();
}

TEST_F(GroundTest, ALoadMakesEveryGroundTextureAndAFreeDeletesThem)
{
    ground_hooks hooks;
    track_folder folder;
    small_track track;
    track.write(folder);
    size_t before = fake_gl.textures.size();
    ground = empty_terrain();
    terrain* t = ground.get();
    ASSERT_EQ(load_terrain(t, folder.path()), 1);
    EXPECT_TRUE(hooks.messages.empty()) << hooks.messages.front();
    EXPECT_EQ(t->detail_texture_size, 32);
    // Two tile textures and the roost picture, one block, 6 x 16 x 3 ring
    // textures, 3 for the slot and the render atlas.
    EXPECT_EQ(fake_gl.textures.size() - before, 3u + 1u + 288u + 3u + 1u);
    EXPECT_NE(t->render_atlas, 0);
    EXPECT_EQ(fake_gl.textures[(GLuint)t->low_detail_textures[0]].width, 256);
    EXPECT_EQ(t->detail_slot_stamps[0], -1);
    EXPECT_NE(t->ring_colour[5][3][3], 0);
    EXPECT_NE(t->slot_specular[0], 0);
    EXPECT_EQ(t->decals, nullptr); // the track has no "decals"
    free_terrain(t);
    EXPECT_EQ(fake_gl.textures.size() - before, 3u); // those belong to the cache
    EXPECT_EQ(t->render_atlas, 0);
    EXPECT_EQ(t->atlas_pixels, nullptr);
    EXPECT_EQ(t->slot_colour, nullptr);
    EXPECT_EQ(t->ring_colour[0][0][0], 0);
}

} // namespace

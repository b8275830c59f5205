// The render atlas of the ground textures on the recording fake GL: its
// size for each texture size, the cell each render draws into, one
// read-back a frame (more only when the atlas fills), the uploads with and
// without mip chains, and the straight renders when there is no atlas.
#include "ground_fixture.h"

#include <cstdio>
#include <string>

namespace {

int count_exact(const std::string& text)
{
    int n = 0;
    for (const std::string& c : fake_gl.calls)
        n += c == text;
    return n;
}

std::string text_of(const char* format, int a, int b, int c, int d)
{
    char text[96];
    snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

struct atlas_case {
    int texture_size, columns, rows;
};

TEST_F(GroundTest, TheAtlasHoldsUpToEightByEightCellsWithinTwoThousandTexels)
{
    const atlas_case cases[] = {{32, 8, 8}, {128, 8, 8}, {256, 8, 8}, {512, 4, 4}, {1024, 2, 2}};
    for (const atlas_case& c : cases) {
        settings.ground_texture_size = c.texture_size;
        terrain* t = make_ground(7, 2.0f, bumpy_height);
        ASSERT_EQ(t->detail_texture_size, c.texture_size);
        EXPECT_NE(t->render_atlas, 0) << c.texture_size;
        EXPECT_EQ(t->atlas_columns, c.columns) << c.texture_size;
        EXPECT_EQ(t->atlas_rows, c.rows) << c.texture_size;
        ground.reset();
    }
}

TEST_F(GroundTest, EachRenderDrawsIntoItsOwnCellHeldThereByTheScissor)
{
    terrain* t = make_ground(7, 2.0f, bumpy_height); // 4 slots: 12 renders, then the rings
    look(t, 100, 20, 100, 0, -1, 0);
    draw_terrain(t);
    const int d = t->detail_texture_size;
    for (int cell = 0; cell < 12; ++cell) {
        int x = (cell % 8) * d, y = (cell / 8) * d;
        EXPECT_EQ(count_exact(text_of("glViewport(%d, %d, %d, %d)", x, y, d, d)), 1) << cell;
        EXPECT_EQ(count_exact(text_of("glScissor(%d, %d, %d, %d)", x, y, d, d)), 1) << cell;
    }
    EXPECT_EQ(fake_gl_count("glEnable(0xc11)"), t->texture_renders);
    EXPECT_EQ(fake_gl_count("glDisable(0xc11)"), t->texture_renders);
    // One read-back of the rows of cells in use.
    const int rows = (t->texture_renders + 7) / 8;
    EXPECT_EQ(count_exact(text_of("glReadPixels(%d, %d, %d, %d, 0x1908, 0x1401)", 0, 0, 8 * d, rows * d)), 1);
}

TEST_F(GroundTest, AFullAtlasIsUploadedBeforeTheNextRender)
{
    terrain* t = make_ground(9, 1.0f, bumpy_height); // 64 slots: 192 renders, and 15 ring renders
    look(t, 300, 20, 300, 0, -1, 0);
    draw_terrain(t);
    EXPECT_EQ(t->texture_renders, 3 * 64 + 3 * 5);
    EXPECT_EQ(fake_gl_count("glReadPixels("), 4); // 64 + 64 + 64 + 15
    EXPECT_EQ(t->atlas_used, 0);
    for (int s = 0; s < 64; ++s) {
        char bind[64];
        snprintf(bind, sizeof bind, "glBindTexture(0xde1, %d)", t->slot_normal[s]);
        EXPECT_EQ(count_exact(bind), 1) << s;
    }
}

TEST_F(GroundTest, WithoutGroundMipmapsOnlyLevelZeroIsUploaded)
{
    settings.ground_mipmaps = 0;
    terrain* t = make_ground(7, 2.0f, bumpy_height);
    look(t, 100, 20, 100, 0, -1, 0);
    draw_terrain(t);
    const int d = t->detail_texture_size;
    EXPECT_EQ(count_exact(text_of("glTexSubImage2D(0xde1, 0, 0, 0, %d, %d, 0x1907, 0x1401)", d, d, 0, 0)),
              t->texture_renders);
    EXPECT_EQ(fake_gl_count("glTexSubImage2D(0xde1, 1,"), 0);
    EXPECT_EQ(fake_gl_count("glGenerateMipmap("), 0);
}

TEST_F(GroundTest, AFrameWithNothingToRenderReadsNothingBack)
{
    terrain* t = make_ground(7, 2.0f, bumpy_height);
    look(t, 100, 20, 100, 0, -1, 0);
    for (int f = 0; f < 20; ++f)
        frame(t);
    fake_gl.calls.clear();
    frame(t);
    EXPECT_EQ(t->texture_renders, 0);
    EXPECT_EQ(fake_gl_count("glReadPixels("), 0);
    EXPECT_EQ(fake_gl_count("glTexSubImage2D("), 0);
}

TEST_F(GroundTest, WithoutTheAtlasEachRenderGoesStraightIntoItsTexture)
{
    terrain* t = make_ground(7, 2.0f, bumpy_height);
    terrain_release_render_atlas(t);
    EXPECT_EQ(t->render_atlas, 0);
    EXPECT_EQ(t->atlas_pixels, nullptr);
    look(t, 100, 20, 100, 0, -1, 0);
    draw_terrain(t);
    const int renders = t->texture_renders;
    EXPECT_EQ(renders, 3 * 4 + 3 * 5);
    EXPECT_EQ(fake_gl_count("glFramebufferTexture2D("), renders);
    EXPECT_EQ(fake_gl_count("glGenerateMipmap("), renders);
    EXPECT_EQ(fake_gl_count("glReadPixels("), 0);
    EXPECT_EQ(fake_gl_count("glScissor("), 0);
}

TEST_F(GroundTest, AFramebufferTheDriverRefusesLeavesNoAtlas)
{
    fake_gl_config config;
    config.framebuffer_status = GL_FRAMEBUFFER_UNSUPPORTED;
    start_gl(config);
    ground_hooks hooks;
    terrain* t = make_ground(6, 2.0f, bumpy_height);
    EXPECT_EQ(t->render_atlas, 0);
    EXPECT_EQ(t->atlas_pixels, nullptr);
    // Refusing the atlas is not an error the player is told of; the renders
    // report it themselves.
    EXPECT_TRUE(hooks.messages.empty());
}

} // namespace

// The frame's batch of ground texture renders. On a software GL each change
// of render target, and each level of a glGenerateMipmap, is a pass of its
// own through the rasteriser's threads, and a frame that renders a few ring
// tiles (three textures each, seven or more levels a texture) pays for
// dozens of them; the ground drawn next waits on them too. Instead every
// render of a frame goes into a cell of one atlas texture that stays
// attached to the terrain's framebuffer; at the end of the frame's texture
// update the atlas is read back once, and each texture gets its cell as
// level 0 with the smaller levels built by the 2 x 2 box filter.
//
// Cells are detail_texture_size squared, at whole-texel offsets, and each
// render is held to its cell by the viewport and the scissor, so level 0 is
// what a render straight into the texture gives.
#include "terrain/ground.h"
#include "terrain/terrain_hooks.h"

#include "core/alloc.h"
#include "core/gl.h"
#include "core/mips.h"
#include "core/settings.h"
#include "platform/log.h"

#include <cstring>

namespace {

// The atlas's side stays within what every GL 3 driver takes.
constexpr int atlas_side_limit = 2048;
constexpr int atlas_cells_a_side = 8; // 8 x 8 = ground_atlas_max_cells

int cells_a_side(int texture_size)
{
    int n = atlas_side_limit / (texture_size > 0 ? texture_size : 1);
    return n < 1 ? 0 : (n > atlas_cells_a_side ? atlas_cells_a_side : n);
}

void cell_origin(const terrain* t, int cell, int* x, int* y)
{
    *x = (cell % t->atlas_columns) * t->detail_texture_size;
    *y = (cell / t->atlas_columns) * t->detail_texture_size;
}

// Pixel store alignment 1 for the read-back and the uploads (levels of one
// or two texels have rows of 3 or 6 bytes); the old value comes back after.
struct byte_alignment {
    GLint pack = 4, unpack = 4;
    byte_alignment()
    {
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~byte_alignment()
    {
        glPixelStorei(GL_PACK_ALIGNMENT, valid(pack) ? pack : 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, valid(unpack) ? unpack : 4);
    }
    static bool valid(GLint a) { return a == 1 || a == 2 || a == 4 || a == 8; }
};

} // namespace

int terrain_create_render_atlas(terrain* t)
{
    terrain_release_render_atlas(t);
    const int d = t->detail_texture_size;
    const int cells = cells_a_side(d);
    if (!t->render_framebuffer || cells < 2)
        return 0; // an atlas of one cell saves nothing
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    int columns = cells, rows = cells;
    while (max_side > 0 && columns * d > max_side && columns > 1)
        --columns;
    while (max_side > 0 && rows * d > max_side && rows > 1)
        --rows;
    if (columns * rows < 2)
        return 0;
    const size_t read_bytes = (size_t)columns * (size_t)rows * (size_t)d * (size_t)d * 4;
    const size_t chain_bytes = image_chain_bytes(d, d, 3);
    if (!chain_bytes)
        return 0;
    t->atlas_pixels = static_cast<uint8_t*>(checked_malloc(read_bytes + chain_bytes));
    if (!t->atlas_pixels)
        return 0;

    GLuint atlas = 0;
    glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, columns * d, rows * d, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)t->render_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, atlas, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    t->render_atlas = (int)atlas;
    if (!atlas || status != GL_FRAMEBUFFER_COMPLETE) {
        // The renders then go straight into their textures, which report a
        // framebuffer the driver refuses as they always did.
        terrain_release_render_atlas(t);
        return 0;
    }
    t->atlas_columns = columns;
    t->atlas_rows = rows;
    t->atlas_used = 0;
    if (settings.debug_level >= 1)
        log_printf("Ground textures render through a %dx%d atlas\n", columns * d, rows * d);
    return 1;
}

void terrain_release_render_atlas(terrain* t)
{
    if (t->render_atlas) {
        GLuint atlas = (GLuint)t->render_atlas;
        glDeleteTextures(1, &atlas);
    }
    t->render_atlas = 0;
    checked_free(t->atlas_pixels);
    t->atlas_pixels = nullptr;
    t->atlas_columns = t->atlas_rows = t->atlas_used = 0;
}

void terrain_begin_texture_render(terrain* t, int texture)
{
    ++t->texture_renders;
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    if (t->render_atlas) {
        if (t->atlas_used >= t->atlas_columns * t->atlas_rows)
            terrain_finish_texture_renders(t);
        int cell = t->atlas_used++;
        t->atlas_targets[cell] = texture;
        int x, y;
        cell_origin(t, cell, &x, &y);
        const int d = t->detail_texture_size;
        glViewport(x, y, d, d);
        glScissor(x, y, d, d);
        glEnable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)t->render_framebuffer);
    } else {
        glViewport(0, 0, t->detail_texture_size, t->detail_texture_size);
        glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)t->render_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, (GLuint)texture, 0);
        GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            terrain_message("Framebuffer error %x", (unsigned)status);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return;
        }
    }
    tqglMatrixMode(GL_PROJECTION);
    tqglLoadIdentity();
}

void terrain_end_texture_render(terrain* t, int texture)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (t->render_atlas) {
        glDisable(GL_SCISSOR_TEST);
    } else {
        glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
        if (settings.ground_mipmaps)
            glGenerateMipmap(GL_TEXTURE_2D);
    }
    glDepthMask(GL_TRUE);
}

void terrain_finish_texture_renders(terrain* t)
{
    if (!t->render_atlas || t->atlas_used <= 0)
        return;
    const int d = t->detail_texture_size;
    const int used = t->atlas_used;
    t->atlas_used = 0;
    const int width = t->atlas_columns * d;
    const int rows = (used + t->atlas_columns - 1) / t->atlas_columns;
    byte_alignment alignment;
    // RGBA: the read-back every GL (OpenGL ES too) must give.
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)t->render_framebuffer);
    glReadPixels(0, 0, width, rows * d, GL_RGBA, GL_UNSIGNED_BYTE, t->atlas_pixels);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    uint8_t* chain = t->atlas_pixels + (size_t)t->atlas_columns * (size_t)t->atlas_rows * (size_t)d * (size_t)d * 4;
    const bool mipmaps = settings.ground_mipmaps != 0;
    for (int cell = 0; cell < used; ++cell) {
        int x, y;
        cell_origin(t, cell, &x, &y);
        // Row j of the cell is row j of the texture: both count from the
        // bottom, as the render target and the uploads do.
        for (int j = 0; j < d; ++j) {
            const uint8_t* from = t->atlas_pixels + 4 * ((size_t)(y + j) * (size_t)width + (size_t)x);
            uint8_t* to = chain + 3 * (size_t)j * (size_t)d;
            for (int i = 0; i < d; ++i) {
                to[3 * i] = from[4 * i];
                to[3 * i + 1] = from[4 * i + 1];
                to[3 * i + 2] = from[4 * i + 2];
            }
        }
        if (mipmaps)
            build_rgb_mips(chain, d, d);
        glBindTexture(GL_TEXTURE_2D, (GLuint)t->atlas_targets[cell]);
        const int levels = mipmaps ? image_chain_levels(d, d) : 1;
        const uint8_t* level = chain;
        for (int k = 0, side = d; k < levels; ++k, side = next_side(side)) {
            glTexSubImage2D(GL_TEXTURE_2D, k, 0, 0, side, side, GL_RGB, GL_UNSIGNED_BYTE, level);
            level += 3 * (size_t)side * (size_t)side;
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

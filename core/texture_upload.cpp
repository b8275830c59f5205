// Texture upload: resampling to powers of two, the detail and redundancy
// reductions, and the GL upload with its wrap, filter, border, compression
// and memory accounting.
#include "core/texture_upload.h"

#include "core/alloc.h"
#include "core/gl.h"
#include "core/hooks.h"
#include "core/mips.h"
#include "platform/log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Turns an image chain, its levels stored largest first and one right behind the other, into an
// OpenGL texture. prepare_texture_upload handles sides that are not powers of two by calling
// itself on a resampled copy; otherwise it only moves a pointer past the levels it drops, asking
// level_is_redundant about the later ones, and hands the rest to upload_texture. That function
// binds a new name, sets its wrap, filters and border while it is bound, then stores the levels
// and adds their sizes to the running total, which nothing here lowers.
int texture_memory_total = 0;

namespace {

// GL_CLAMP is the compatibility profile's; a core or ES context refuses it
// with an error that the upload reads and then falls back on.
constexpr GLenum kGlClamp = 0x2900;

// A lost context can report an error on every call; reading them one by
// one must end anyway.
constexpr int kMaxErrorsDrained = 64;

void drain_gl_errors()
{
    for (int i = 0; i < kMaxErrorsDrained && glGetError() != GL_NO_ERROR; ++i) {
    }
}

bool is_pow2(int side)
{
    // Clearing the lowest set bit leaves 0 only for a power of two: 64 & 63 is 0, 100 & 99 is 96.
    // The first test keeps 0 and negative sides out.
    return side > 0 && (side & (side - 1)) == 0;
}

// The largest power of two strictly below the side, counting up from 1.
int pow2_below(int side)
{
    // A side of 100 gives 64, but 64 gives 32, since the loop stops before reaching the side
    // itself. Sides of 1 and 2 both give 1.
    int p = 1;
    while (p * 2 < side)
        p *= 2;
    return p;
}

} // namespace

int level_is_redundant(const uint8_t* fine, int width, int height, int channels)
{
    const int cw = next_side(width), ch = next_side(height);
    const size_t c = size_t(channels);
    // The coarse level is read straight after the fine one, so the caller must pass a level that
    // has a successor in memory.
    const uint8_t* coarse = fine + size_t(width) * size_t(height) * c;
    const int compared = std::min(channels, 4);
    for (int y = 0; y < height; ++y) {
        const int y2 = (y + 1) / 2;
        // The two coarse rows around this one, held inside the level at its borders. With 4 fine
        // rows over 2 coarse ones, y = 1 and y = 2 both use rows 0 and 1, while y = 0 uses row 0
        // twice and y = 3 row 1 twice.
        const int ra = std::max(y2 - 1, 0), rb = std::min(y2, ch - 1);
        const uint8_t* row_a = coarse + size_t(ra) * size_t(cw) * c;
        const uint8_t* row_b = coarse + size_t(rb) * size_t(cw) * c;
        const uint8_t* out = fine + size_t(y) * size_t(width) * c;
        for (int x = 0; x < width; ++x, out += c) {
            const int x2 = (x + 1) / 2;
            const size_t ca = size_t(std::max(x2 - 1, 0)) * c, cb = size_t(std::min(x2, cw - 1)) * c;
            for (int k = 0; k < compared; ++k) {
                // 3/4 of the nearer and 1/4 of the farther coarse pixel along
                // each axis, cut after each axis.
                int a = (x & 1) ? (3 * row_a[ca + k] + row_a[cb + k]) >> 2 : (3 * row_a[cb + k] + row_a[ca + k]) >> 2;
                int b = (x & 1) ? (3 * row_b[ca + k] + row_b[cb + k]) >> 2 : (3 * row_b[cb + k] + row_b[ca + k]) >> 2;
                int v = (y & 1) ? (3 * a + b) >> 2 : (3 * b + a) >> 2;
                // Coarse neighbours 100 and 120 predict (3 * 100 + 120) >> 2 = 105 next to the
                // first, so a fine value of 109 passes and 110 ends the test for the whole level.
                if (abs(v - out[k]) > 4)
                    return 0;
            }
        }
    }
    return 1;
}

int prepare_texture_upload(const uint8_t* pixels, int width, int height, int channels, int detail, int flags,
                           const char* name)
{
    // One unsuitable side is enough to resample both, so 64 x 100 becomes 32 x 64. The call below
    // gets powers of two and therefore doesn't recurse again.
    if (!is_pow2(width) || !is_pow2(height)) {
        uint8_t* fitted =
            resample_image_chain(pixels, width, height, channels, pow2_below(width), pow2_below(height));
        if (!fitted)
            return 0;
        int tid = prepare_texture_upload(fitted, pow2_below(width), pow2_below(height), channels, detail, flags,
                                         name);
        // The copy can go at once because glTexImage2D has taken the pixels by the time the call
        // returns; this also runs when the upload gave 0.
        checked_free(fitted);
        return tid;
    }

    const uint8_t* top = pixels;
    int w = width, h = height;
    const size_t c = size_t(channels);
    int detail_dropped = 0;
    // Both sides must be above 128, so 1024 x 256 with a detail of 3 loses one level and stops at
    // 512 x 128.
    while (detail_dropped < detail && w > 128 && h > 128) {
        // The skip uses the size of the level being dropped, so it must come before w and h
        // change.
        top += size_t(w) * size_t(h) * c;
        w = next_side(w);
        h = next_side(h);
        ++detail_dropped;
    }

    if (detail_dropped > 0 || w > 16 || h > 16) {
        int dropped = 0;
        while ((w > 1 || h > 1) && level_is_redundant(top, w, h, channels)) {
            top += size_t(w) * size_t(h) * c;
            // Decided from the sides before they shrink: a plain 256 x 256 image passes 128, 64
            // and 32, and the drop made at 32 is the last, leaving 16 x 16.
            const bool go_on = w > 33 || h > 33;
            w = next_side(w);
            h = next_side(h);
            ++dropped;
            if (!go_on)
                break;
        }
        if (dropped > 0 && name) {
            char message[160];
            snprintf(message, sizeof message, "%.64s reduced to %dx%d (originally %dx%d)", name, w, h, width,
                     height);
            core_show_message(message);
        }
    }
    return upload_texture(top, w, h, channels, flags);
}

void set_border_colour(const uint8_t* pixels, int width, int height, int channels)
{
    if (gl_info.is_es)
        return;
    GLfloat colour[4] = {0, 0, 0, 0};
    if (channels == 3 && width > 0 && height > 0) {
        // 8 x 8 x 8 cells, indexed [blue][green][red] by value * 7 / 255.
        int cells[8][8][8] = {};
        auto count = [&](int x, int y) {
            const uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 3;
            // Only 255 reaches index 7 (254 * 7 / 255 is 6), so the index stays within the 8
            // cells.
            ++cells[p[2] * 7 / 255][p[1] * 7 / 255][p[0] * 7 / 255];
        };
        // Top and bottom rows, then left and right columns; the corner pixels belong to both
        // passes and count twice.
        for (int x = 0; x < width; ++x) {
            count(x, 0);
            count(x, height - 1);
        }
        for (int y = 0; y < height; ++y) {
            count(0, y);
            count(width - 1, y);
        }
        int best = -1, best_r = 0, best_b = 0;
        for (int b = 0; b < 8; ++b)
            for (int r = 0; r < 8; ++r)
                if (cells[b][0][r] > best) {
                    best = cells[b][0][r];
                    best_r = r;
                    best_b = b;
                }
        colour[0] = GLfloat(best_r) / 7;
        colour[2] = GLfloat(best_b) / 7;
    }
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, colour);
}

int upload_texture(const uint8_t* pixels, int width, int height, int channels, int flags)
{
    if (channels != 3 && channels != 4) {
        log_printf("Texture of %d channels refused\n", channels);
        return 0;
    }
    const GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
    // OpenGL ES has no generic compressed formats.
    const bool compressed = (flags & upload_compress) && gl_info.major > 1 && !gl_info.is_es;
    const GLint internal_format = compressed ? (channels == 4 ? GL_COMPRESSED_RGBA : GL_COMPRESSED_RGB) : GLint(format);

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLfloat((flags & upload_repeat_s) ? GL_REPEAT : kGlClamp));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLfloat((flags & upload_repeat_t) ? GL_REPEAT : kGlClamp));
    // Empties the error queue so that the check after the clamp-to-edge calls sees only their
    // errors, not a refusal of GL_CLAMP. Where clamp-to-edge is refused, the earlier wrap setting
    // stays in force.
    drain_gl_errors();
    if (!(flags & upload_repeat_s))
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLfloat(GL_CLAMP_TO_EDGE));
    if (!(flags & upload_repeat_t))
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLfloat(GL_CLAMP_TO_EDGE));

    // Still an error: a GL without clamp-to-edge, which gets nearest filters.
    const bool old_gl = glGetError() != GL_NO_ERROR;
    GLenum min_filter;
    // A mipmap filter needs the full set of levels, and a texture with level 0 alone would be
    // incomplete under it, so this flag must select a filter without mipmaps.
    if (flags & upload_level0_linear)
        min_filter = old_gl ? GL_NEAREST : GL_LINEAR;
    else
        min_filter = old_gl ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLfloat(min_filter));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLfloat(GL_LINEAR));
    set_border_colour(pixels, width, height, channels);

    if (width > 0 || height > 0) {
        // A zero side counts as 1 here. With both sides zero no level is stored, yet the new name
        // is still returned.
        int w = std::max(1, width), h = std::max(1, height);
        const int levels = (flags & upload_level0_linear) ? 1 : image_chain_levels(w, h);
        const uint8_t* level = pixels;
        for (int i = 0; i < levels; ++i) {
            glTexImage2D(GL_TEXTURE_2D, i, internal_format, w, h, 0, format, GL_UNSIGNED_BYTE, level);
            // A driver may keep a generic compressed format uncompressed;
            // its size query would then fail and charge nothing.
            GLint is_compressed = 0;
            if (compressed)
                glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_COMPRESSED, &is_compressed);
            if (is_compressed) {
                GLint bytes = 0;
                glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &bytes);
                texture_memory_total += bytes;
            } else {
                // A 64 x 64 level of 3 channels charges 12288 bytes.
                texture_memory_total += w * h * channels;
            }
            // The source is uncompressed whatever format the GL chose, so the step to the next
            // level never uses the compressed size.
            level += size_t(w) * size_t(h) * size_t(channels);
            w = next_side(w);
            h = next_side(h);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return int(name);
}

int upload_texture_prebuilt_mips(const uint8_t* pixels, int width, int height, int channels)
{
    return upload_texture(pixels, width, height, channels, 0);
}

// Only level 0 is read with this flag, so the buffer needs no smaller levels behind it.
int upload_texture_linear(const uint8_t* pixels, int width, int height, int channels)
{
    return upload_texture(pixels, width, height, channels, upload_level0_linear);
}

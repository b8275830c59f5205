// Font records: cutting a font out of its marker grid, loading and freeing
// the three fonts, and blitting number text into plate images.
#include "core/fonts.h"

#include "core/alloc.h"
#include "core/hooks.h"
#include "core/images.h"
#include "core/mips.h"
#include "core/texture_upload.h"

#include "platform/log.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>
#include <vector>

#include "core/gl_api.h"

// Turns marker-grid images into one texture rectangle per character, then uses those rectangles to
// measure number text and blend it into RGBA images on the CPU. load_fonts runs load_font on the
// three records below. The main font's pixels move into a GL texture and are freed, while the
// number fonts keep theirs because draw_number_into_image reads them directly. Measuring and
// blitting both walk the text through for_each_glyph, so they agree on the rectangles. Reloading
// or freeing a font that has a texture calls GL, so the entry points must be loaded and the
// context current.
font text_font;
font number_font;
font condensed_number_font;

// load_font pairs the i-th character here with the i-th cell of the image, so this order must
// match the picture; moving one character shifts the glyphs of its neighbours.
const char* const kTextFontGlyphs = "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                    "abcdefghijklmnopqrstuvwxyz{|}~";
const char* const kNumberFontGlyphs = "0123456789";

namespace {

constexpr float kNoCellAdvance = 2.0f / 3.0f;
constexpr uint8_t kTransparentWhite[4] = {255, 255, 255, 0};

void reset_font(font* f)
{
    if (f->texture) {
        GLuint name = GLuint(f->texture);
        glDeleteTextures(1, &name);
    }
    checked_free(f->pixels);
    f->texture = 0;
    f->pixels = nullptr;
    f->width = 0;
    f->height = 0;
    memset(f->glyphs, 0, sizeof f->glyphs);
    for (float& advance : f->advances)
        advance = kNoCellAdvance;
}

uint32_t pixel_at(const uint8_t* pixels, int width, int x, int y)
{
    uint32_t value;
    // Copying the bytes avoids an unaligned or aliased read. The value depends on the machine's
    // byte order, which is harmless because it is compared just for equality with another pixel
    // read the same way.
    memcpy(&value, pixels + (size_t(y) * size_t(width) + size_t(x)) * 4, 4);
    return value;
}

// Scales the stored fractions back to pixels of level 0. A character without a cell has four
// zeros, so its rectangle is empty: it adds no width and draws nothing.
void glyph_pixels(const font* f, unsigned char c, int* x0, int* y0, int* x1, int* y1)
{
    const float* g = f->glyphs[c];
    *x0 = int(g[0] * float(f->width));
    *y0 = int(g[1] * float(f->height));
    *x1 = int(g[2] * float(f->width));
    *y1 = int(g[3] * float(f->height));
}

uint8_t to_byte(float value)
{
    // Written as a negated test so that NaN also ends here; converting NaN or an out-of-range
    // float to uint8_t would be undefined.
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return uint8_t(value);
}

} // namespace

int text_escape_length(const char* text)
{
    const char* p = text + 1;
    // '[' itself lies between '@' and '~', so without this step the loop would take it for the
    // final byte.
    if (*p == '[')
        ++p;
    while (*p && !(*p >= '@' && *p <= '~'))
        ++p;
    // The final byte counts, the terminating zero does not: ESC "[31m" gives 4 + 1 = 5, while a
    // text cut off after ESC "[3" gives 3.
    return int(p - text) + (*p ? 1 : 0);
}

namespace {

// The rectangle in f's picture of every character of text, in order, with
// escape sequences passed over.
template <typename Visit>
void for_each_glyph(const font* f, const char* text, Visit visit)
{
    for (const char* p = text; *p; ++p) {
        if (*p == 27) {
            // The sequence may end the text, leaving p on the terminating zero; without the check
            // that follows, the loop's ++p would step past it.
            p += text_escape_length(p);
            if (!*p)
                break;
        }
        int x0, y0, x1, y1;
        glyph_pixels(f, (unsigned char)*p, &x0, &y0, &x1, &y1);
        visit(x0, y0, x1, y1);
    }
}

} // namespace

void load_font(font* f, const char* image_name, const char* glyphs)
{
    reset_font(f);
    uint8_t* pixels;
    int width, height;
    if (!read_image_rgba(image_name, &pixels, &width, &height)) {
        char text[600];
        snprintf(text, sizeof text, "Can't open font '%.512s'", image_name);
        core_show_message(text);
        return;
    }
    // A three-channel image comes back as level 0 alone; the smaller levels
    // are rebuilt below, so the buffer must hold the whole chain.
    auto* chain = static_cast<uint8_t*>(checked_realloc(pixels, image_chain_bytes(width, height, 4)));
    // The old block still belongs to this function when the resize fails, so it is freed here, and
    // the font stays as reset_font left it.
    if (!chain) {
        checked_free(pixels);
        log_printf("Out of memory for font '%.512s'\n", image_name);
        return;
    }
    pixels = chain;

    const uint32_t marker = pixel_at(pixels, width, 0, 0);
    // Row 0 starts at the marker pixel itself, so it needs no test. This also guarantees at least
    // one cell, which keeps the modulo by cells.size() below from dividing by zero.
    std::vector<int> row_tops{0};
    for (int y = 1; y < height; ++y)
        if (pixel_at(pixels, width, 0, y) == marker)
            row_tops.push_back(y);
    struct cell {
        int left, top, right, bottom;
    };
    std::vector<cell> cells;
    for (size_t r = 0; r < row_tops.size(); ++r) {
        const int top = row_tops[r];
        const int bottom = r + 1 < row_tops.size() ? row_tops[r + 1] : height;
        std::vector<int> lefts{0};
        for (int x = 1; x < width; ++x)
            if (pixel_at(pixels, width, x, top) == marker)
                lefts.push_back(x);
        // Each cell runs to the next marker, the last one to the image edge: markers at x = 0, 10
        // and 20 in a 32-pixel row give widths 10, 10 and 12.
        for (size_t c = 0; c < lefts.size(); ++c)
            cells.push_back({lefts[c], top, c + 1 < lefts.size() ? lefts[c + 1] : width, bottom});
    }

    // Characters take the cells in reading order, starting over when they
    // run out.
    for (size_t i = 0; glyphs[i]; ++i) {
        const cell& k = cells[i % cells.size()];
        const auto c = (unsigned char)glyphs[i];
        f->glyphs[c][0] = float(k.left) / float(width);
        f->glyphs[c][1] = float(k.top) / float(height);
        f->glyphs[c][2] = float(k.right) / float(width);
        f->glyphs[c][3] = float(k.bottom) / float(height);
        f->advances[c] = float(k.right - k.left) / float(k.bottom - k.top);
    }
    f->advances[(unsigned char)' '] = strchr(glyphs, '-') ? f->advances[(unsigned char)'-'] : kNoCellAdvance;

    // The markers must not show: each row top's marker pixels become
    // transparent white.
    for (int top : row_tops) {
        uint8_t* row = pixels + size_t(top) * size_t(width) * 4;
        for (int x = 1; x < width; ++x)
            if (pixel_at(pixels, width, x, top) == marker)
                memcpy(row + size_t(x) * 4, kTransparentWhite, 4);
        memcpy(row, kTransparentWhite, 4);
    }
    // Must follow the clearing above, or marker colour would be averaged into the smaller levels.
    build_rgba_mips(pixels, width, height, 0);
    // Set on success alone, so a non-null pixels pointer is the sign of a loaded font that
    // load_fonts and draw_number_into_image test.
    f->pixels = pixels;
    f->width = width;
    f->height = height;
}

void load_fonts()
{
    load_font(&text_font, "@font.png", kTextFontGlyphs);
    if (text_font.pixels) {
        text_font.texture = upload_texture_prebuilt_mips(text_font.pixels, text_font.width, text_font.height, 4);
        checked_free(text_font.pixels);
        text_font.pixels = nullptr;
    }
    load_font(&number_font, "@numbers.png", kNumberFontGlyphs);
    load_font(&condensed_number_font, "@numbers-condensed.png", kNumberFontGlyphs);
}

void free_fonts()
{
    for (font* f : {&text_font, &number_font, &condensed_number_font})
        reset_font(f);
}

void font_text_extent(const font* f, const char* text, int* width, int* height)
{
    int w = 0, h = 0;
    for_each_glyph(f, text, [&](int x0, int y0, int x1, int y1) {
        w += x1 - x0;
        if (y1 - y0 > h)
            h = y1 - y0;
    });
    *width = w;
    *height = h;
}

void draw_number_into_image(uint8_t* image, int width, int height, float red, float green, float blue, float alpha,
                            const char* text)
{
    const font* f = &number_font;
    if (!f->pixels)
        return;
    int text_w, text_h;
    font_text_extent(f, text, &text_w, &text_h);
    // For a 128-pixel image the limit is 144: text 144 wide keeps the normal font, 145 switches.
    // Without the condensed font the wide text stays and is clipped.
    if (text_w > width * 9 / 8 && condensed_number_font.pixels) {
        f = &condensed_number_font;
        font_text_extent(f, text, &text_w, &text_h);
    }
    // Goes negative when the text is wider than the image: 128 and 144 give 64 - 72 = -8, and the
    // bounds tests below drop the first 8 columns.
    int x = width / 2 - text_w / 2;
    const int y = height / 2 - text_h / 2;
    const float factors[3] = {red, green, blue};
    for_each_glyph(f, text, [&](int x0, int y0, int x1, int y1) {
        for (int gy = y0; gy < y1; ++gy) {
            const int iy = y + gy - y0;
            if (iy < 0 || iy >= height || gy < 0 || gy >= f->height)
                continue;
            for (int gx = x0; gx < x1; ++gx) {
                const int ix = x + gx - x0;
                if (ix < 0 || ix >= width || gx < 0 || gx >= f->width)
                    continue;
                const uint8_t* g = f->pixels + (size_t(gy) * size_t(f->width) + size_t(gx)) * 4;
                uint8_t* d = image + (size_t(iy) * size_t(width) + size_t(ix)) * 4;
                const float e = float(g[3]) / 255.0f * alpha;
                for (int c = 0; c < 3; ++c)
                    d[c] = to_byte((float(g[c]) / 255.0f * factors[c] * e + float(d[c]) / 255.0f * (1.0f - e)) *
                                   255.0f);
                // Alpha is weighted by e like the colours, so a half-covered pixel over an opaque
                // one gives 0.5 + 0.25 = 0.75, stored as 191.
                d[3] = to_byte((float(d[3]) / 255.0f * (1.0f - e) + e * e) * 255.0f);
            }
        }
        // x is captured by reference and moves on for clipped glyphs too, so the later ones keep
        // their places.
        x += x1 - x0;
    });
}

// Image chains: sizes, the 2x2 reduction filters, chain building, images with
// their own levels and power-of-two fitting. All integer arithmetic on bytes.
#include "core/mips.h"

#include "core/alloc.h"
#include "core/hooks.h"
#include "core/limits.h"
#include "platform/log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Four pixels a, b, c, d into out, alpha-weighted.
inline void reduce4_rgba(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, uint8_t* out,
                         int flags)
{
    // Alphas are summed before any division. The sum serves as the mean's numerator, as the
    // divisor of the weighted colours and as the test for the two uniform cases.
    unsigned sum = unsigned(a[3]) + b[3] + c[3] + d[3];
    // Alphas 255, 0, 0, 0 give 255 with mip_max_alpha but 63 (255 >> 2) without it. The flag
    // changes only this byte: the colours below are weighted by the source alphas either way.
    out[3] = uint8_t((flags & mip_max_alpha) ? std::max(std::max(a[3], b[3]), std::max(c[3], d[3])) : sum >> 2);
    // A sum of 0 has to leave here, since the weighted path divides by it. At 4 * 255 all weights
    // are equal, so the plain mean gives the same result without multiplying.
    if (sum == 0 || sum == 4 * 255) {
        for (int k = 0; k < 3; ++k)
            out[k] = uint8_t((unsigned(a[k]) + b[k] + c[k] + d[k]) >> 2);
        return;
    }
    // Weighting keeps the colour of transparent pixels from bleeding in: a red of 200 at alpha 255
    // beside three black pixels at alpha 0 stays 200, where a plain mean would give 50.
    for (int k = 0; k < 3; ++k)
        out[k] = uint8_t((unsigned(a[k]) * a[3] + unsigned(b[k]) * b[3] + unsigned(c[k]) * c[3] +
                          unsigned(d[k]) * d[3]) /
                         sum);
}

inline void reduce2_rgba(const uint8_t* a, const uint8_t* b, uint8_t* out, int flags)
{
    unsigned sum = unsigned(a[3]) + b[3];
    out[3] = uint8_t((flags & mip_max_alpha) ? std::max(a[3], b[3]) : sum >> 1);
    // The same two cases as for four pixels: 0 would divide by zero, and 2 * 255 needs no weights.
    if (sum == 0 || sum == 2 * 255) {
        for (int k = 0; k < 3; ++k)
            out[k] = uint8_t((unsigned(a[k]) + b[k]) >> 1);
        return;
    }
    for (int k = 0; k < 3; ++k)
        out[k] = uint8_t((unsigned(a[k]) * a[3] + unsigned(b[k]) * b[3]) / sum);
}

// Box filter for any channel count: 2x2 blocks, or pairs along a side of 1.
void reduce_box(uint8_t* level, int width, int height, int channels)
{
    const size_t c = size_t(channels);
    // The next level starts at the byte after this one, so the buffer must already have room for
    // it.
    uint8_t* out = level + size_t(width) * size_t(height) * c;
    // Rows are packed, so a single row and a single column are both just n neighbouring pixels and
    // one loop serves both. A 1 x 1 level has no pair and writes nothing.
    if (width == 1 || height == 1) {
        size_t n = size_t(width) * size_t(height);
        for (size_t i = 0; i + 1 < n; i += 2, out += c) {
            const uint8_t* p = level + i * c;
            for (size_t k = 0; k < c; ++k)
                out[k] = uint8_t((unsigned(p[k]) + p[c + k]) >> 1);
        }
        return;
    }
    const size_t row = size_t(width) * c;
    // The bound y + 1 < height (and likewise for x) skips an odd last row or column, so a 5 x 3
    // level writes 2 x 1 pixels, just what next_side gives for its sides.
    for (int y = 0; y + 1 < height; y += 2) {
        const uint8_t* r0 = level + size_t(y) * row;
        const uint8_t* r1 = r0 + row;
        for (int x = 0; x + 1 < width; x += 2, out += c) {
            const uint8_t* p = r0 + size_t(x) * c;
            const uint8_t* q = r1 + size_t(x) * c;
            for (size_t k = 0; k < c; ++k)
                out[k] = uint8_t((unsigned(p[k]) + p[c + k] + q[k] + q[c + k]) >> 2);
        }
    }
}

} // namespace

// A 4 x 2 image counts 8 + 2 + 1 = 11 pixels. The sides are not checked here; image_chain_bytes
// does that before it calls this.
size_t image_chain_pixels(int width, int height)
{
    size_t total = 0;
    for (;;) {
        total += size_t(width) * size_t(height);
        if (width <= 1 && height <= 1)
            return total;
        width = next_side(width);
        height = next_side(height);
    }
}

size_t image_chain_bytes(int width, int height, int channels)
{
    if (!image_side_ok(width) || !image_side_ok(height) || channels < 1 || channels > 4)
        return 0;
    return image_chain_pixels(width, height) * size_t(channels);
}

uint8_t* alloc_image_chain(int width, int height, int channels)
{
    size_t bytes = image_chain_bytes(width, height, channels);
    // A valid chain holds at least one byte, so 0 can only mean a refused size.
    if (bytes == 0) {
        log_printf("Image size %dx%d with %d channels refused\n", width, height, channels);
        return nullptr;
    }
    auto* pixels = static_cast<uint8_t*>(checked_malloc(bytes));
    if (!pixels)
        log_printf("Out of memory for a %dx%d image\n", width, height);
    return pixels;
}

int image_chain_levels(int width, int height)
{
    // The longer side sets the count: 5 x 2 goes to 2 x 1 and then 1 x 1, three levels.
    int levels = 1;
    while (width > 1 || height > 1) {
        width = next_side(width);
        height = next_side(height);
        ++levels;
    }
    return levels;
}

void mip_reduce_rgba_line(uint8_t* level, int width, int height, int flags)
{
    size_t n = size_t(width) * size_t(height);
    uint8_t* out = level + n * 4;
    for (size_t i = 0; i + 1 < n; i += 2, out += 4)
        reduce2_rgba(level + i * 4, level + i * 4 + 4, out, flags);
}

void mip_reduce_rgba(uint8_t* level, int width, int height, int flags)
{
    // The block loop below needs two rows and two columns; with a side of 1 it would write nothing
    // and leave the next level unfilled.
    if (width == 1 || height == 1) {
        mip_reduce_rgba_line(level, width, height, flags);
        return;
    }
    const size_t row = size_t(width) * 4;
    uint8_t* out = level + row * size_t(height);
    for (int y = 0; y + 1 < height; y += 2) {
        const uint8_t* r0 = level + size_t(y) * row;
        const uint8_t* r1 = r0 + row;
        for (int x = 0; x + 1 < width; x += 2, out += 4) {
            const uint8_t* p = r0 + size_t(x) * 4;
            const uint8_t* q = r1 + size_t(x) * 4;
            reduce4_rgba(p, p + 4, q, q + 4, out, flags);
        }
    }
}

void mip_reduce_rgb(uint8_t* level, int width, int height)
{
    reduce_box(level, width, height, 3);
}

void build_rgba_mips(uint8_t* pixels, int width, int height, int flags)
{
    while (width > 1 || height > 1) {
        mip_reduce_rgba(pixels, width, height, flags);
        // Step past the level just read while width and height still describe it, and only then
        // halve them. Each pass thus reads what the last one wrote: a 4 x 4 image has its levels
        // at bytes 0, 64 and 80.
        pixels += size_t(width) * size_t(height) * 4;
        width = next_side(width);
        height = next_side(height);
    }
}

void build_rgb_mips(uint8_t* pixels, int width, int height)
{
    build_mip_chain(pixels, width, height, 3);
}

void build_mip_chain(uint8_t* pixels, int width, int height, int channels)
{
    if (channels == 4) {
        build_rgba_mips(pixels, width, height, 0);
        return;
    }
    while (width > 1 || height > 1) {
        reduce_box(pixels, width, height, channels);
        pixels += size_t(width) * size_t(height) * size_t(channels);
        width = next_side(width);
        height = next_side(height);
    }
}

namespace {

// The custom layout of a picture w x h whose first level is h0 high: each
// level's corner and size, the first first and the 1 x 1 level last. A
// level goes below the one before while that one does not reach the
// bottom, else beside it. Stops at the first level visit refuses; false
// then.
template <typename Visit>
bool for_each_custom_level(int w, int h, int h0, Visit visit)
{
    // For a 64 x 96 picture with h0 = 64, level 0 is at (0, 0), 32 x 32 at (0, 64), 16 x 16 beside
    // it at (32, 64), then 8 x 8 at (32, 80), 4 x 4 at (32, 88), 2 x 2 at (32, 92) and 1 x 1 at
    // (32, 94).
    int x = 0, y = 0, lw = w, lh = h0;
    for (;;) {
        if (!visit(x, y, lw, lh))
            return false;
        if (lw <= 1 && lh <= 1)
            return true;
        if (y + lh < h)
            y += lh;
        else
            x += lw;
        lw = next_side(lw);
        lh = next_side(lh);
    }
}

} // namespace

int unpack_custom_mips(const char* name, uint8_t** pixels, int* width, int* height, int channels)
{
    const int w = *width;
    const int h = *height;
    char message[1100];
    // The height must be a multiple of 3 for the two-thirds split to be exact: 96 gives an h0 of
    // 64.
    if ((2 * h) % 3 != 0 || h < 3) {
        snprintf(message, sizeof message, "Warning: Invalid height for custom MIP map in '%.950s'", name);
        core_show_message(message);
        return 0;
    }
    const int h0 = 2 * h / 3;
    const size_t c = size_t(channels);

    // Walk the layout first: a crafted image (one pixel wide, say) would put
    // a level outside the picture.
    auto fits = [&](int x, int y, int lw, int lh) { return x + lw <= w && y + lh <= h; };
    // A 1 x 6 picture fails here: 1 x 4 and 1 x 2 fill its only column, so the 1 x 1 level would
    // land at x = 1.
    if (!for_each_custom_level(w, h, h0, fits)) {
        snprintf(message, sizeof message, "Warning: Custom MIP levels do not fit in '%.950s'", name);
        core_show_message(message);
        return 0;
    }

    uint8_t* chain = alloc_image_chain(w, h0, channels);
    if (!chain)
        return 0;
    const uint8_t* image = *pixels;
    uint8_t* out = chain;
    // This walk visits the same levels as the check above, so every read stays inside the picture,
    // and the rows written end to end fill the chain exactly.
    for_each_custom_level(w, h, h0, [&](int x, int y, int lw, int lh) {
        for (int r = 0; r < lh; ++r) {
            memcpy(out, image + (size_t(y + r) * size_t(w) + size_t(x)) * c, size_t(lw) * c);
            out += size_t(lw) * c;
        }
        return true;
    });
    // The picture is freed only once every level has been copied. Its width is unchanged, so only
    // the pointer and height are handed back.
    checked_free(*pixels);
    *pixels = chain;
    *height = h0;
    return 1;
}

uint8_t* resample_image_chain(const uint8_t* pixels, int width, int height, int channels, int new_width,
                              int new_height)
{
    uint8_t* chain = alloc_image_chain(new_width, new_height, channels);
    if (!chain)
        return nullptr;
    const size_t c = size_t(channels);
    uint8_t* out = chain;
    for (int i = 0; i < new_height; ++i) {
        // Rounding down keeps the index below height: 6 rows taken to 4 read rows 0, 1, 3 and 4.
        const uint8_t* row = pixels + size_t(int64_t(i) * height / new_height) * size_t(width) * c;
        for (int j = 0; j < new_width; ++j, out += c)
            memcpy(out, row + size_t(int64_t(j) * width / new_width) * c, c);
    }
    // Smaller levels come from the new level 0, with mean alpha for four channels; the source's
    // own smaller levels are not carried over.
    build_mip_chain(chain, new_width, new_height, channels);
    return chain;
}

int fit_image_chain(uint8_t** pixels, int* width, int* height, int channels, int limit, int drop)
{
    auto floor_pow2 = [](int side) {
        int p = 1;
        // Comparing with side / 2 stops p from passing side: 300 gives 256, and a side of 1 gives
        // 1.
        while (p <= side / 2)
            p *= 2;
        return p;
    };
    int w = *width, h = *height;
    uint8_t* chain = *pixels;
    int nw = floor_pow2(w), nh = floor_pow2(h);
    // A chain whose sides are already powers of two skips resampling and so keeps its own smaller
    // levels.
    if (nw != w || nh != h) {
        uint8_t* fitted = resample_image_chain(chain, w, h, channels, nw, nh);
        if (!fitted)
            return 0;
        checked_free(chain);
        chain = fitted;
        *pixels = chain;
        *width = w = nw;
        *height = h = nh;
    }

    size_t skip = 0; // bytes of the dropped top levels
    int tw = w, th = h;
    for (;;) {
        size_t top = size_t(tw) * size_t(th);
        // With 1024 x 1024, drop 1 and limit 262144, the first pass drops level 0; 512 x 512 is
        // then exactly at the limit and stays. A drop count that has gone below 0 no longer asks
        // for anything.
        bool wanted = drop > 0 || (limit > 0 && top > size_t(limit));
        if (!wanted || top <= 16384)
            break;
        skip += top * size_t(channels);
        tw = next_side(tw);
        th = next_side(th);
        --drop;
    }
    if (skip == 0)
        return 1;
    uint8_t* kept = alloc_image_chain(tw, th, channels);
    if (!kept)
        return 0;
    // The tail of a chain is itself a complete chain, so one copy from the first kept level brings
    // all smaller ones along unchanged.
    memcpy(kept, chain + skip, image_chain_bytes(tw, th, channels));
    checked_free(chain);
    *pixels = kept;
    *width = tw;
    *height = th;
    return 1;
}

// PPM, PGM, V6 and V7 readers over file streams. Headers are decimal numbers,
// each after any white space and "#" comment lines, parsed by the stream
// layer's scanf so every text format follows the same rules.
#include "core/alloc.h"
#include "core/files.h"
#include "core/images.h"
#include "core/images_local.h"
#include "core/limits.h"
#include "core/mips.h"
#include "platform/log.h"

namespace {

// One decimal number after white space and comment lines. 0 when there is
// none (the value is then -1).
int read_number(file_stream* stream, int* value)
{
    char hash[2];
    while (file_scanf(stream, " %1[#]%*[^\n]", hash) == 1) {
    }
    *value = -1;
    return file_scanf(stream, "%d", value) == 1;
}

// Width, height and (when asked) maxval, checked; sides go up to max_side,
// the bound of the picture's use. Logs why a header fails.
int read_header(file_stream* stream, const char* format, int max_side, int* width, int* height, int* maxval)
{
    read_number(stream, width);
    read_number(stream, height);
    if (maxval && !read_number(stream, maxval)) {
        log_printf("%s image without a maxval\n", format);
        return 0;
    }
    if (*width < 1 || *width > max_side || *height < 1 || *height > max_side) {
        log_printf("%s image size %dx%d refused\n", format, *width, *height);
        return 0;
    }
    if (maxval && *maxval <= 0) {
        log_printf("%s image maxval %d refused\n", format, *maxval);
        return 0;
    }
    return 1;
}

// Exactly `bytes` bytes, or 0 with the reason logged.
int read_exact(file_stream* stream, const char* format, void* buffer, size_t bytes)
{
    if (file_read(stream, buffer, bytes) == bytes)
        return 1;
    log_printf("%s image data ends early\n", format);
    return 0;
}

// The separator byte after the header.
int skip_separator(file_stream* stream, const char* format)
{
    if (file_getc(stream) >= 0)
        return 1;
    log_printf("%s image data ends early\n", format);
    return 0;
}

// Samples of a PPM or PGM into `samples` (count of them), raw or as text.
int read_samples(file_stream* stream, const char* format, bool raw, int maxval, uint8_t* samples, size_t count)
{
    if (raw) {
        if (!skip_separator(stream, format) || !read_exact(stream, format, samples, count))
            return 0;
        scale_pnm_samples(samples, count, maxval);
        return 1;
    }
    for (size_t i = 0; i < count; ++i) {
        int value;
        if (!read_number(stream, &value)) {
            log_printf("%s image data ends early\n", format);
            return 0;
        }
        samples[i] = scale_pnm_sample(value, maxval);
    }
    return 1;
}

// Only the token's second character counts: '6' for a raw PPM, '5' for a
// raw PGM; anything else is decimal text.
bool is_raw(const char* token, char raw)
{
    return token[0] != '\0' && token[1] == raw;
}

int read_predictive(const char* token, file_stream* stream, int channels, uint8_t** pixels, int* width,
                    int* height)
{
    if (token[0] != 'V' || (token[1] != '6' && token[1] != '7'))
        return 0;
    const char* format = token[1] == '6' ? "V6" : "V7";
    const int file_bytes = token[1] == '6' ? 3 : 4;
    int w, h;
    if (!read_header(stream, format, kMaxTextureSide, &w, &h, nullptr) || !skip_separator(stream, format))
        return 0;
    uint8_t* chain = alloc_image_chain(w, h, channels);
    auto* diffs = static_cast<uint8_t*>(checked_malloc(size_t(w) * size_t(file_bytes)));
    if (!chain || !diffs) {
        checked_free(chain);
        checked_free(diffs);
        return 0;
    }
    const size_t row = size_t(w) * size_t(channels);
    for (int y = 0; y < h; ++y) {
        if (!read_exact(stream, format, diffs, size_t(w) * size_t(file_bytes))) {
            checked_free(chain);
            checked_free(diffs);
            return 0;
        }
        decode_predictive_row(diffs, file_bytes, chain + size_t(y) * row, y ? chain + size_t(y - 1) * row : nullptr,
                              w, channels);
    }
    checked_free(diffs);
    if (channels == 4)
        build_rgba_mips(chain, w, h);
    else
        build_rgb_mips(chain, w, h);
    *pixels = chain;
    *width = w;
    *height = h;
    return 1;
}

} // namespace

int read_ppm(const char* token, file_stream* stream, uint8_t** pixels, int* width, int* height)
{
    int w, h, maxval;
    if (!read_header(stream, "PPM", kMaxTextureSide, &w, &h, &maxval))
        return 0;
    uint8_t* chain = alloc_image_chain(w, h, 3);
    if (!chain)
        return 0;
    if (!read_samples(stream, "PPM", is_raw(token, '6'), maxval, chain, size_t(w) * size_t(h) * 3)) {
        checked_free(chain);
        return 0;
    }
    build_rgb_mips(chain, w, h);
    *pixels = chain;
    *width = w;
    *height = h;
    return 1;
}

int read_pgm(file_stream* stream, uint8_t** pixels, int* width, int* height)
{
    char token[16];
    if (file_scanf(stream, "%15s", token) != 1)
        return 0;
    int w, h, maxval;
    if (!read_header(stream, "PGM", kMaxTerrainImageSide, &w, &h, &maxval))
        return 0;
    const size_t count = size_t(w) * size_t(h);
    auto* samples = static_cast<uint8_t*>(checked_malloc(count));
    if (!samples) {
        log_printf("Out of memory for a %dx%d image\n", w, h);
        return 0;
    }
    if (!read_samples(stream, "PGM", is_raw(token, '5'), maxval, samples, count)) {
        checked_free(samples);
        return 0;
    }
    *pixels = samples;
    *width = w;
    *height = h;
    return 1;
}

int read_v6(const char* token, file_stream* stream, uint8_t** pixels, int* width, int* height)
{
    return read_predictive(token, stream, 3, pixels, width, height);
}

int read_v7(const char* token, file_stream* stream, uint8_t** pixels, int* width, int* height)
{
    return read_predictive(token, stream, 4, pixels, width, height);
}

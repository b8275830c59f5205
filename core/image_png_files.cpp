// PNG files on the program's streams: the libpng callbacks, the texture and
// height readers with the ".info" side file, and the two writers.
#include "core/alloc.h"
#include "core/files.h"
#include "core/images.h"
#include "core/images_local.h"
#include "platform/log.h"

#include <cstdio>
#include <cstring>

namespace {

// Appends the side file "<name>.info", when there is one, to the info text.
int append_side_file(const char* name, char** info)
{
    // A name too long for this buffer counts as having no side file: the result is still 1 and the
    // PNG's own text stands.
    char side_name[1024];
    if (snprintf(side_name, sizeof side_name, "%s.info", name) >= int(sizeof side_name))
        return 1;
    char* side = file_to_string(side_name);
    if (!side)
        return 1;
    // With no text from the PNG, the side file's buffer itself becomes the info text, so ownership
    // passes to the caller and nothing is copied.
    if (!*info) {
        *info = side;
        return 1;
    }
    size_t have = strlen(*info), add = strlen(side);
    auto* joined = static_cast<char*>(checked_realloc(*info, have + add + 1));
    // *info still points at the old text here, so the caller can free it along with the pixels.
    if (!joined) {
        log_printf("Out of memory for the info text of '%.900s'\n", name);
        checked_free(side);
        return 0;
    }
    // Copying add + 1 bytes brings the terminator along: with have 5 and add 3, the block is 9
    // bytes and 4 are copied to offset 5.
    memcpy(joined + have, side, add + 1);
    checked_free(side);
    *info = joined;
    return 1;
}

int close_written(file_stream* stream, int ok)
{
    // Closing comes first so that the stream is released even when encoding failed; a failing
    // close turns a good encode into 0.
    return file_close(stream) == 0 && ok;
}

} // namespace

void png_read_callback(png_structp png, png_bytep data, png_size_t length)
{
    auto* stream = static_cast<file_stream*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the decoder's error exit, so a short read never
    // reaches libpng as data.
    if (file_read(stream, data, length) != length)
        png_error(png, "Read Error");
}

void png_write_callback(png_structp png, png_bytep data, png_size_t length)
{
    auto* stream = static_cast<file_stream*>(png_get_io_ptr(png));
    if (file_write(stream, data, length) != length)
        png_error(png, "Write Error");
}

void png_flush_callback(png_structp png)
{
    file_flush(static_cast<file_stream*>(png_get_io_ptr(png)));
}

int read_png_stream(file_stream* stream, const char* name, png_texture* out)
{
    png_byte signature[8];
    // These 8 bytes stay consumed, which is what png_decode_texture expects. On a mismatch *out is
    // left unset, so callers must not use it after a 0.
    if (file_read(stream, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return 0;
    *out = {};
    return png_decode_texture(png_read_callback, stream, name, out);
}

int read_png(const char* name, uint8_t** pixels, int* width, int* height, int* channels, char** info)
{
    file_stream* stream = file_open(name, "rb");
    if (!stream)
        return 0;
    png_texture t;
    int ok = read_png_stream(stream, name, &t);
    file_close(stream);
    if (!ok)
        return 0;
    // The side file has to be joined before finish_png_texture, because flags such as
    // "[mip_custom]" may stand in it.
    if (!append_side_file(name, &t.info)) {
        checked_free(t.pixels);
        checked_free(t.info);
        return 0;
    }
    // This may change the pixels and size in the record, so the outputs are copied from it only
    // afterwards.
    finish_png_texture(name, &t);
    *pixels = t.pixels;
    *width = t.width;
    *height = t.height;
    *channels = t.channels;
    *info = t.info;
    return 1;
}

int read_image(const char* name, uint16_t** samples, int* width, int* height)
{
    file_stream* stream = file_open(name, "rb");
    if (!stream)
        return 0;
    int ok = read_image_stream(stream, name, samples, width, height);
    file_close(stream);
    return ok;
}

int read_image_rgba(const char* name, uint8_t** pixels, int* width, int* height)
{
    uint8_t* chain;
    int w, h, channels;
    char* info;
    if (read_png(name, &chain, &w, &h, &channels, &info)) {
        checked_free(info);
        if (channels == 3) {
            auto* wide = static_cast<uint8_t*>(checked_malloc(size_t(w) * size_t(h) * 4));
            if (!wide) {
                log_printf("Out of memory for a %dx%d image\n", w, h);
                checked_free(chain);
                return 0;
            }
            // Only level 0, at the front of the chain, is widened: pixel 2 moves from bytes 6-8 to
            // 8-10, and its alpha goes to byte 11.
            for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) {
                memcpy(wide + i * 4, chain + i * 3, 3);
                wide[i * 4 + 3] = 255;
            }
            checked_free(chain);
            chain = wide;
        }
        *pixels = chain;
        *width = w;
        *height = h;
        return 1;
    }
    // Any failure of read_png leads here, a damaged PNG included; the file is opened again to
    // start from its first byte.
    file_stream* stream = file_open(name, "rb");
    if (!stream)
        return 0;
    char token[16];
    // The width 15 leaves room for the terminator. read_v7 runs last, on the stream just past the
    // token.
    int ok = file_scanf(stream, "%15s", token) == 1 && token[0] == 'V' && (token[1] == '6' || token[1] == '7') &&
             read_v7(token, stream, pixels, width, height);
    file_close(stream);
    return ok;
}

int read_image_stream(file_stream* stream, const char* name, uint16_t** samples, int* width, int* height)
{
    png_byte signature[8];
    if (file_read(stream, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return 0;
    return png_decode_grey16(png_read_callback, stream, name, samples, width, height);
}

int write_png(const char* name, const uint16_t* samples, int width, int height)
{
    file_stream* stream = file_open(name, "wb");
    if (!stream)
        return 0;
    // The encoder runs as an argument, so it has finished before close_written closes the stream.
    return close_written(stream,
                         png_encode_grey16(png_write_callback, png_flush_callback, stream, name, samples, width, height));
}

int write_png_file(const char* name, const uint8_t* pixels, int width, int height)
{
    file_stream* stream = file_open(name, "wb");
    if (!stream)
        return 0;
    return close_written(stream, png_encode_rgb8_bottom_up(png_write_callback, png_flush_callback, stream, name,
                                                           pixels, width, height));
}

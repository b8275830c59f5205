// PNG decoding and encoding through libpng over read and write callbacks.
// libpng reports errors by a long jump back to the setjmp of the function that
// created its records, so everything here is plain C-style code: all state
// that must survive the jump sits in a plain record reached through a pointer,
// and nothing on these frames has a destructor.
#include "core/alloc.h"
#include "core/images_local.h"
#include "core/limits.h"
#include "core/mips.h"
#include "platform/log.h"

#include <bit>
#include <csetjmp>
#include <cstring>

namespace {

constexpr bool little_endian = std::endian::native == std::endian::little;

// Everything a read owns until it hands it out.
struct png_read_job {
    png_structp png;
    png_infop info;
    png_infop end_info;
    png_bytep* rows;
    uint8_t* pixels;
    char* text;
    size_t text_length;
};

struct png_write_job {
    png_structp png;
    png_infop info;
    png_bytep* rows;
};

void png_log_error(png_structp png, png_const_charp message)
{
    const char* name = static_cast<const char*>(png_get_error_ptr(png));
    log_printf("PNG error in '%.900s': %s\n", name ? name : "", message);
    png_longjmp(png, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

bool mentions(const char* text, const char* part)
{
    return strcasestr(text, part) != nullptr;
}

// libpng passes over a chunk past the chunk limits with a warning and reads
// on: "chunk data is too large" past kMaxPngChunkBytes, "truncated" for a
// text that would inflate beyond it, "no space in chunk cache" past
// kMaxPngStoredChunks, and the like when it has no memory for a chunk. Those
// files are refused like any other error; every other warning is ignored.
void png_refuse_past_limits(png_structp png, png_const_charp message)
{
    static const char* const refusals[] = {"too large", "truncated", "chunk cache", "memory", "limit"};
    for (const char* part : refusals)
        if (mentions(message, part))
            png_error(png, message);
}

void free_read_job(png_read_job* job)
{
    if (job->png)
        png_destroy_read_struct(&job->png, &job->info, &job->end_info);
    checked_free(job->rows);
    checked_free(job->pixels);
    checked_free(job->text);
    memset(job, 0, sizeof *job);
}

void free_write_job(png_write_job* job)
{
    if (job->png)
        png_destroy_write_struct(&job->png, &job->info);
    checked_free(job->rows);
    memset(job, 0, sizeof *job);
}

// Creates the reader and its two info records; 0 when libpng cannot.
int start_read(png_read_job* job, const char* name)
{
    job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(name), png_log_error,
                                      png_refuse_past_limits);
    if (!job->png)
        return 0;
    job->info = png_create_info_struct(job->png);
    job->end_info = png_create_info_struct(job->png);
    return job->info && job->end_info;
}

// Row pointers into a buffer of height rows of `stride` bytes.
png_bytep* make_rows(uint8_t* base, png_uint_32 height, size_t stride)
{
    auto* rows = static_cast<png_bytep*>(checked_malloc(size_t(height) * sizeof(png_bytep)));
    if (rows)
        for (png_uint_32 i = 0; i < height; ++i)
            rows[i] = base + size_t(i) * stride;
    return rows;
}

void append_png_text(png_read_job* job, png_infop info)
{
    png_textp text = nullptr;
    int count = png_get_text(job->png, info, &text, nullptr);
    for (int i = 0; i < count; ++i) {
        if (!text[i].text)
            continue;
        size_t n = strlen(text[i].text);
        if (n == 0)
            continue;
        auto* grown = static_cast<char*>(checked_realloc(job->text, job->text_length + n + 1));
        if (!grown)
            png_error(job->png, "out of memory for the text chunks");
        memcpy(grown + job->text_length, text[i].text, n + 1);
        job->text = grown;
        job->text_length += n;
    }
}

// Sets the limits, reads the header and hands out its IHDR fields. A side
// past the use's own bound or a chunk past the chunk limits is a libpng
// error, raised before anything of that size is allocated.
void read_header(png_read_job* job, png_rw_ptr read_fn, void* io, int max_width, int max_height, png_uint_32* width,
                 png_uint_32* height, int* depth, int* colour)
{
    png_set_user_limits(job->png, png_uint_32(max_width), png_uint_32(max_height));
    png_set_chunk_malloc_max(job->png, kMaxPngChunkBytes);
    // libpng counts the limit down by one a chunk and refuses the chunk that
    // brings it to 1, so it keeps two fewer than the number given.
    png_set_chunk_cache_max(job->png, kMaxPngStoredChunks + 2);
    png_set_read_fn(job->png, io, read_fn);
    png_set_sig_bytes(job->png, 8);
    png_read_info(job->png, job->info);
    png_get_IHDR(job->png, job->info, width, height, depth, colour, nullptr, nullptr, nullptr);
}

// Applies the transforms that are set and checks that the rows come out as
// wide as the buffer they go into.
void update_and_check_rows(png_read_job* job, size_t row_bytes)
{
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    if (png_get_rowbytes(job->png, job->info) != row_bytes)
        png_error(job->png, "unexpected row size after the transforms");
}

int decode_texture(png_read_job* job, png_rw_ptr read_fn, void* io, png_texture* out)
{
    png_uint_32 width, height;
    int depth, colour;
    read_header(job, read_fn, io, kMaxTextureSide, kMaxTexturePictureHeight, &width, &height, &depth, &colour);

    int channels = (colour & PNG_COLOR_MASK_ALPHA) ? 4 : 3;
    if (png_get_valid(job->png, job->info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(job->png);
        channels = 4;
    }
    job->pixels = alloc_image_chain(int(width), int(height), channels);
    if (!job->pixels)
        return 0;
    job->rows = make_rows(job->pixels, height, size_t(width) * size_t(channels));
    if (!job->rows)
        return 0;

    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(job->png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(job->png);
    if (depth == 16)
        png_set_strip_16(job->png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(job->png);
    update_and_check_rows(job, size_t(width) * size_t(channels));

    png_read_image(job->png, job->rows);
    png_read_end(job->png, job->end_info);
    append_png_text(job, job->info);
    append_png_text(job, job->end_info);

    out->pixels = job->pixels;
    out->width = int(width);
    out->height = int(height);
    out->channels = channels;
    out->info = job->text;
    job->pixels = nullptr;
    job->text = nullptr;
    return 1;
}

int decode_grey16(png_read_job* job, png_rw_ptr read_fn, void* io, uint16_t** samples, int* out_width,
                  int* out_height)
{
    png_uint_32 width, height;
    int depth, colour;
    read_header(job, read_fn, io, kMaxTerrainImageSide, kMaxTerrainImageSide, &width, &height, &depth, &colour);

    // Two bytes a sample whatever the depth, so narrow rows widen in place.
    const size_t stride = size_t(width) * 2;
    job->pixels = static_cast<uint8_t*>(checked_malloc(stride * size_t(height)));
    if (!job->pixels) {
        log_printf("Out of memory for a %ux%u height image\n", unsigned(width), unsigned(height));
        return 0;
    }
    job->rows = make_rows(job->pixels, height, stride);
    if (!job->rows)
        return 0;

    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(job->png);
    if (colour & PNG_COLOR_MASK_COLOR)
        png_set_rgb_to_gray_fixed(job->png, 1, -1, -1);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(job->png);
    if (depth == 16 && little_endian)
        png_set_swap(job->png);
    // A palette's transparency chunk becomes an alpha channel when the
    // palette is expanded, so it is stripped like a real one.
    if ((colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(job->png, job->info, PNG_INFO_tRNS))
        png_set_strip_alpha(job->png);
    update_and_check_rows(job, depth == 16 ? stride : size_t(width));

    png_read_image(job->png, job->rows);
    png_read_end(job->png, job->end_info);

    if (depth < 16) {
        // From the end backwards: sample x lands on bytes 2x and 2x + 1,
        // never on a byte still to be read.
        for (png_uint_32 i = 0; i < height; ++i) {
            uint8_t* row = job->rows[i];
            auto* out = reinterpret_cast<uint16_t*>(row);
            for (png_uint_32 x = width; x-- > 0;)
                out[x] = uint16_t(row[x] * 257);
        }
    }
    *samples = reinterpret_cast<uint16_t*>(job->pixels);
    *out_width = int(width);
    *out_height = int(height);
    job->pixels = nullptr;
    return 1;
}

int encode(png_write_job* job, png_rw_ptr write_fn, png_flush_ptr flush_fn, void* io, const uint8_t* base,
           int width, int height, int depth, int colour, size_t stride, bool bottom_up, int transforms)
{
    job->rows = static_cast<png_bytep*>(checked_malloc(size_t(height) * sizeof(png_bytep)));
    if (!job->rows)
        return 0;
    // libpng copies each row before it transforms it, so the caller's
    // buffer is only read.
    for (int i = 0; i < height; ++i)
        job->rows[i] = const_cast<uint8_t*>(base) + size_t(bottom_up ? height - 1 - i : i) * stride;
    png_set_write_fn(job->png, io, write_fn, flush_fn);
    png_set_IHDR(job->png, job->info, png_uint_32(width), png_uint_32(height), depth, colour, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(job->png, job->info, job->rows);
    png_write_png(job->png, job->info, transforms, nullptr);
    return 1;
}

int encode_png(png_rw_ptr write_fn, png_flush_ptr flush_fn, void* io, const char* name, const uint8_t* base,
               int width, int height, int depth, int colour, size_t stride, bool bottom_up, int transforms)
{
    if (width < 1 || height < 1)
        return 0;
    png_write_job job_storage = {};
    png_write_job* job = &job_storage;
    job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(name), png_log_error,
                                       png_ignore_warning);
    if (job->png)
        job->info = png_create_info_struct(job->png);
    if (!job->info) {
        free_write_job(job);
        return 0;
    }
    if (setjmp(png_jmpbuf(job->png))) {
        free_write_job(job);
        return 0;
    }
    int ok = encode(job, write_fn, flush_fn, io, base, width, height, depth, colour, stride, bottom_up, transforms);
    free_write_job(job);
    return ok;
}

// Runs decode on a fresh read job whose errors jump back to this frame; the
// job is freed either way. 0 on any failure. decode captures by reference
// only, so nothing on the way has a destructor.
template <typename Decode>
int with_read_job(const char* name, Decode decode)
{
    png_read_job job_storage = {};
    png_read_job* job = &job_storage;
    if (!start_read(job, name)) {
        free_read_job(job);
        return 0;
    }
    if (setjmp(png_jmpbuf(job->png))) {
        free_read_job(job);
        return 0;
    }
    int ok = decode(job);
    free_read_job(job);
    return ok;
}

} // namespace

int png_info_flags(const char* info)
{
    if (!info)
        return 0;
    int flags = 0;
    if (strstr(info, "[mip_custom]"))
        flags |= png_flag_mip_custom;
    if (strstr(info, "[mip_max_alpha]"))
        flags |= png_flag_mip_max_alpha;
    return flags;
}

int png_decode_texture(png_rw_ptr read_fn, void* io, const char* name, png_texture* out)
{
    return with_read_job(name, [&](png_read_job* job) { return decode_texture(job, read_fn, io, out); });
}

int png_decode_grey16(png_rw_ptr read_fn, void* io, const char* name, uint16_t** samples, int* width,
                      int* height)
{
    return with_read_job(name, [&](png_read_job* job) {
        return decode_grey16(job, read_fn, io, samples, width, height);
    });
}

int png_encode_grey16(png_rw_ptr write_fn, png_flush_ptr flush_fn, void* io, const char* name,
                      const uint16_t* samples, int width, int height)
{
    return encode_png(write_fn, flush_fn, io, name, reinterpret_cast<const uint8_t*>(samples), width, height, 16,
                      PNG_COLOR_TYPE_GRAY, size_t(width) * 2, false,
                      little_endian ? PNG_TRANSFORM_SWAP_ENDIAN : PNG_TRANSFORM_IDENTITY);
}

int png_encode_rgb8_bottom_up(png_rw_ptr write_fn, png_flush_ptr flush_fn, void* io, const char* name,
                              const uint8_t* pixels, int width, int height)
{
    return encode_png(write_fn, flush_fn, io, name, pixels, width, height, 8, PNG_COLOR_TYPE_RGB,
                      size_t(width) * 3, true, PNG_TRANSFORM_IDENTITY);
}

void finish_png_texture(const char* name, png_texture* t)
{
    int flags = png_info_flags(t->info);
    if ((flags & png_flag_mip_custom) &&
        unpack_custom_mips(name, &t->pixels, &t->width, &t->height, t->channels))
        return;
    if (t->channels == 4)
        build_rgba_mips(t->pixels, t->width, t->height, (flags & png_flag_mip_max_alpha) ? mip_max_alpha : 0);
    else
        build_rgb_mips(t->pixels, t->width, t->height);
}

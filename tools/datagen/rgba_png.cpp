// RGBA PNGs for the generator (the project's PNG writer makes RGB and grey
// only): libpng writing through the file layer's stream callbacks, and
// whole-file reads of the fonts the generator renders from.
#include "datagen.h"

#include "core/files.h"
#include "core/images.h"

#include <png.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace datagen {

namespace {

struct png_job {
    png_structp png = nullptr;
    png_infop info = nullptr;
};

void png_failed(png_structp png, png_const_charp message)
{
    generator_failure("PNG error: %s", message);
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

// Kept apart from the caller so that libpng's jump crosses no destructor.
int encode(png_job* job, file_stream* stream, png_bytep* rows, int width, int height, const char* text)
{
    if (setjmp(png_jmpbuf(job->png)))
        return 0;
    png_set_write_fn(job->png, stream, png_write_callback, png_flush_callback);
    png_set_IHDR(job->png, job->info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(job->png, 9);
    png_text chunk = {};
    if (text) {
        // The texture loader reads the texts of a PNG's text chunks as its
        // info text (plate colours and the like).
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = const_cast<png_charp>("Comment");
        chunk.text = const_cast<png_charp>(text);
        chunk.text_length = strlen(text);
        png_set_text(job->png, job->info, &chunk, 1);
    }
    png_write_info(job->png, job->info);
    png_write_image(job->png, rows);
    png_write_end(job->png, job->info);
    return 1;
}

} // namespace

bool generator_failure(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fputs("datagen: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    return false;
}

bool write_rgba_picture(const std::string& path, const uint8_t* rgba, int width, int height, const char* text)
{
    if (width < 1 || height < 1)
        return generator_failure("no image to write as %s", path.c_str());
    make_parent_dirs(path.c_str());
    file_stream* stream = file_open(path.c_str(), "wb");
    if (!stream)
        return generator_failure("cannot create %s", path.c_str());
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(rgba + size_t(y) * size_t(width) * 4);
    png_job job;
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    if (job.png)
        job.info = png_create_info_struct(job.png);
    int ok = job.info && encode(&job, stream, rows.data(), width, height, text);
    png_destroy_write_struct(&job.png, &job.info);
    if (file_close(stream) != 0 || !ok)
        return generator_failure("cannot write %s", path.c_str());
    return true;
}

bool read_whole_file(const std::string& path, std::string* bytes)
{
    file_stream* stream = file_open(path.c_str(), "rb");
    if (!stream)
        return false;
    bytes->clear();
    char buffer[65536];
    size_t n;
    while ((n = file_read(stream, buffer, sizeof buffer)) > 0)
        bytes->append(buffer, n);
    bool ok = !file_error(stream);
    file_close(stream);
    return ok;
}

} // namespace datagen

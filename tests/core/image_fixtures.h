// Fixtures of the image tests, made in the test: a V6/V7 encoder (the
// inverse of the reader's decoder) and PNG files written through libpng into
// memory, with palettes, transparency, interlacing and text chunks on demand.
#pragma once
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace image_fixtures {

// The inverse of the decoder: difference bytes of a whole image of
// `channels` bytes a pixel, file_bytes a pixel in the output.
inline std::vector<uint8_t> encode_predictive(const std::vector<uint8_t>& image, int width, int height, int channels,
                                       int file_bytes)
{
    // The bytes are appended in file order: rows from the top, pixels from the left, then the
    // bytes of a pixel.
    std::vector<uint8_t> out;
    // Returns int so that the sums and differences below can leave the range of a byte before they
    // are clamped or cut.
    auto at = [&](int x, int y, int k) { return int(image[(size_t(y) * width + x) * channels + k]); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < file_bytes; ++k) {
                // File bytes past the image's channels are written as 0 with a prediction of 0, so
                // a three-channel image can fill a four-byte file.
                int value = k < channels ? at(x, y, k) : 0;
                int predicted = 0;
                if (k < channels) {
                    // The corner is predicted as 0, the rest of the first row from the left and
                    // the rest of the first column from above. Other pixels use left + above -
                    // above-left, held to 0..255. The neighbours come from the source image, which
                    // equals what the decoder has rebuilt by then because nothing is lost.
                    if (y == 0)
                        predicted = x == 0 ? 0 : at(x - 1, 0, k);
                    else if (x == 0)
                        predicted = at(0, y - 1, k);
                    else
                        predicted = std::clamp(at(x - 1, y, k) + at(x, y - 1, k) - at(x - 1, y - 1, k), 0, 255);
                }
                // The difference wraps modulo 256. A value of 3 predicted as 10 is stored as 249,
                // and 10 + 249 = 259 brings back 3.
                out.push_back(uint8_t(value - predicted));
            }
    return out;
}

struct memory_sink {
    std::vector<uint8_t> bytes;
};

// libpng's write callback. It finds the sink through the io pointer, so a memory_sink must be what
// was registered with the callback.
inline void sink_write(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<memory_sink*>(png_get_io_ptr(png));
    sink->bytes.insert(sink->bytes.end(), data, data + length);
}
// Nothing to flush, as the bytes are in the vector already. It is still passed to libpng, which
// would otherwise use its own flush on a FILE.
inline void sink_flush(png_structp) {}

// A view of bytes owned by the caller, which must outlive the decoding. pos never passes size.
struct memory_source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

inline void source_read(png_structp png, png_bytep data, png_size_t length)
{
    auto* src = static_cast<memory_source*>(png_get_io_ptr(png));
    // Compares with what is left rather than adding length to pos, so a huge length can't
    // overflow. png_error doesn't return, so the copy below is not reached.
    if (length > src->size - src->pos)
        png_error(png, "Read Error");
    memcpy(data, src->data + src->pos, length);
    src->pos += length;
}

// What the fixture PNGs hold.
struct png_recipe {
    int width = 4;
    int height = 3;
    int depth = 8;
    int colour = PNG_COLOR_TYPE_RGB;
    bool interlace = false;
    std::vector<uint8_t> samples; // rows from the top, as libpng wants them
    // When empty, no palette chunk is written, and the same goes for trns.
    std::vector<png_color> palette;
    std::vector<uint8_t> trns;
    // Written ahead of the image data, while texts_after follows it.
    std::vector<std::string> texts_before;
    std::vector<std::string> texts_after;
};

inline std::vector<uint8_t> make_png(const png_recipe& recipe)
{
    memory_sink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any later error, which fails the running test and yields an empty
    // file. The jump has to be set up before the calls below can raise one.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "fixture PNG failed";
        return {};
    }
    png_set_write_fn(png, &sink, sink_write, sink_flush);
    png_set_IHDR(png, info, recipe.width, recipe.height, recipe.depth, recipe.colour,
                 recipe.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!recipe.palette.empty())
        png_set_PLTE(png, info, recipe.palette.data(), int(recipe.palette.size()));
    if (!recipe.trns.empty())
        png_set_tRNS(png, info, recipe.trns.data(), int(recipe.trns.size()), nullptr);
    // Even entries are stored plain and odd ones compressed, counted afresh for each call. libpng
    // copies the strings, so the local array can go when the lambda returns.
    auto set_texts = [&](const std::vector<std::string>& texts) {
        std::vector<png_text> chunks(texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            chunks[i] = {};
            chunks[i].compression = i % 2 ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
            chunks[i].key = const_cast<char*>("Comment");
            chunks[i].text = const_cast<char*>(texts[i].c_str());
        }
        if (!chunks.empty())
            png_set_text(png, info, chunks.data(), int(chunks.size()));
    };
    set_texts(recipe.texts_before);
    png_write_info(png, info);
    // 16-bit samples are given low byte first, while PNG stores the high byte first: 0x34, 0x12 is
    // written as 0x1234. The swap must be set before the rows are written.
    if (recipe.depth == 16)
        png_set_swap(png);
    // Rows of narrow samples are padded to whole bytes: three 2-bit pixels take one. samples must
    // hold height times this many bytes.
    size_t row_bytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(recipe.height);
    for (int i = 0; i < recipe.height; ++i)
        rows[i] = const_cast<uint8_t*>(recipe.samples.data()) + size_t(i) * row_bytes;
    png_write_image(png, rows.data());
    // Texts written with the header are marked as done by libpng, so png_write_end adds just
    // these.
    set_texts(recipe.texts_after);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return sink.bytes;
}

} // namespace image_fixtures

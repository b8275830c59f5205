// Image decoding and mip building: a 1024 x 1024 RGBA PNG, made in the
// set-up, decoded from memory through the stream layer and the libpng
// callbacks with its whole chain built, as a texture load does before upload;
// and the chain building alone.
#include "core/alloc.h"
#include "core/files.h"
#include "core/images_local.h"
#include "core/mips.h"

#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 1024;

// Smooth colour with some grain and a few transparent holes: compresses
// like a painted texture rather than like noise or a flat fill.
std::vector<uint8_t> make_rgba()
{
    std::vector<uint8_t> image(size_t(kSide) * kSide * 4);
    // The fixed seed gives the same grain, and so the same image, on every run; both benchmarks
    // start from it.
    std::mt19937 random(1);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &image[(size_t(y) * kSide + x) * 4];
            // The grain runs from -4 to 4 and is shared by the three colour channels. The clamps
            // matter at the edges: x = 0 with grain -4 would wrap to 252 as a byte, and x = 1023
            // with grain 4 gives 259.
            int grain = int(random() % 9) - 4;
            p[0] = uint8_t(std::clamp(x / 4 + grain, 0, 255));
            p[1] = uint8_t(std::clamp(y / 4 + grain, 0, 255));
            p[2] = uint8_t(std::clamp((x + y) / 8 + grain, 0, 255));
            // Alpha is 0 in 64-pixel tiles whose column and row add up to a multiple of 7, such as
            // tile (3, 4), which makes diagonal rows of holes.
            p[3] = ((x / 64 + y / 64) % 7 == 0) ? 0 : 255;
        }
    return image;
}

// libpng hands over the encoded file in pieces, so each one is added to the end of the vector
// registered as the io pointer.
void append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// With a null flush callback libpng may fall back to its stdio flush, which would treat the vector
// as a FILE.
void no_flush(png_structp) {}

std::vector<uint8_t> encode_rgba(const std::vector<uint8_t>& image)
{
    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Declared before setjmp, as file is, so that a libpng error jumping back there skips no
    // destructor.
    std::vector<png_bytep> rows(kSide);
    for (int i = 0; i < kSide; ++i)
        rows[i] = const_cast<uint8_t*>(&image[size_t(i) * kSide * 4]);
    // A libpng error returns here with a non-zero value; the else branch then drops the partial
    // output, and callers see an empty vector as failure.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &file, append, no_flush);
        png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_rows(png, info, rows.data());
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    } else {
        file.clear();
    }
    png_destroy_write_struct(&png, &info);
    return file;
}

void BM_DecodePngAndBuildMips(benchmark::State& state)
{
    const std::vector<uint8_t> file = encode_rgba(make_rgba());
    if (file.empty()) {
        state.SkipWithError("could not make the PNG");
        return;
    }
    for (auto _ : state) {
        file_stream* stream = file_open_bytes(file.data(), file.size(), 0);
        png_texture t;
        if (!read_png_stream(stream, "bench.png", &t)) {
            file_close(stream);
            state.SkipWithError("decoding failed");
            return;
        }
        file_close(stream);
        finish_png_texture("bench.png", &t);
        benchmark::DoNotOptimize(t.pixels);
        checked_free(t.pixels);
        checked_free(t.info);
    }
    // Throughput counts the decoded top level, 4,194,304 bytes a pass, not the PNG's size or the
    // smaller mips.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
    state.counters["png_bytes"] = double(file.size());
}
BENCHMARK(BM_DecodePngAndBuildMips)->Unit(benchmark::kMillisecond);

void BM_BuildRgbaMips(benchmark::State& state)
{
    const std::vector<uint8_t> image = make_rgba();
    uint8_t* chain = alloc_image_chain(kSide, kSide, 4);
    // Only the top level is filled, once and untimed; each pass rebuilds the chain in the same
    // buffer.
    memcpy(chain, image.data(), image.size());
    for (auto _ : state) {
        build_rgba_mips(chain, kSide, kSide);
        benchmark::ClobberMemory();
    }
    checked_free(chain);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_BuildRgbaMips)->Unit(benchmark::kMillisecond);

} // namespace

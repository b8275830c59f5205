// File streams: parsers read byte by byte, so a byte from a plain source or
// from the gzip window must be cheap, and the scanf engine must keep up with
// the text formats (vectors of floats, integer lists).
#include "core/files.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>

namespace {

// The fixed seed gives the same text on every run, cut at a line end at or just past n bytes. The
// first line is "[ 764.25 69 -3.5e1 ] 3270".
std::string sample_text(size_t n)
{
    std::string text;
    unsigned seed = 7;
    while (text.size() < n) {
        seed = seed * 1103515245u + 12345u;
        text += "[ " + std::to_string(seed % 1000) + ".25 " + std::to_string((seed >> 10) % 100) + " -3.5e1 ] "
            + std::to_string(seed >> 20) + "\n";
    }
    return text;
}

std::string gzip_of(const std::string& text)
{
    // One deflate call must finish the whole stream, so the buffer holds the worst case; the extra
    // 32 bytes cover the gzip header and trailer, which are longer than zlib's.
    std::string out(compressBound(uLong(text.size())) + 32, '\0');
    z_stream z{};
    // Adding 16 to the 15 window bits makes deflate write a gzip wrapper instead of a zlib one.
    deflateInit2(&z, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void read_bytes(benchmark::State& state, int gzip)
{
    const std::string text = sample_text(1 << 20);
    const std::string bytes = gzip ? gzip_of(text) : text;
    for (auto _ : state) {
        // Opening and closing are timed too, spread over about a megabyte of text.
        file_stream* stream = file_open_bytes(bytes.data(), bytes.size(), gzip);
        unsigned sum = 0;
        for (int c; (c = file_getc(stream)) >= 0;)
            sum += unsigned(c);
        benchmark::DoNotOptimize(sum);
        file_close(stream);
    }
    // Both variants count uncompressed bytes, so their rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_getc_plain(benchmark::State& state) { read_bytes(state, 0); }
void BM_getc_gzip(benchmark::State& state) { read_bytes(state, 1); }

void BM_scanf_vector_lines(benchmark::State& state)
{
    const std::string text = sample_text(1 << 18);
    for (auto _ : state) {
        file_stream* stream = file_open_bytes(text.data(), text.size(), 0);
        float v[3];
        int n, lines = 0;
        // The leading space skips the previous line's newline; at the end of the text fewer than
        // four fields convert and the loop stops.
        while (file_scanf(stream, " [ %f %f %f ] %d", &v[0], &v[1], &v[2], &n) == 4)
            ++lines;
        benchmark::DoNotOptimize(lines);
        file_close(stream);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

} // namespace

BENCHMARK(BM_getc_plain);
BENCHMARK(BM_getc_gzip);
BENCHMARK(BM_scanf_vector_lines);

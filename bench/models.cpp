// Models and the texture cache on the fake GL: reading, completing and
// uploading a 50,000-vertex ".vm" model (a 250 x 200 grid, made in the
// set-up), and finding a texture by name among 500 cached entries, as every
// read_texture of a name already loaded does.
#include "core/fake_gl.h"
#include "core/files.h"
#include "core/gl.h"
#include "core/models.h"
#include "core/textures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <random>

namespace {

namespace fs = std::filesystem;

constexpr int kColumns = 250;
constexpr int kRows = 200; // 50,000 vertices
constexpr int kTextures = 500;

// The folders of one benchmark run: the home folder and the data folder.
struct bench_folders {
    fs::path root;
    bench_folders()
    {
        root = fs::temp_directory_path() / ("tq_bench_models_" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "data");
        setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
        setenv("TQ_HOME", (root / "data").c_str(), 1);
        file_index_reset();
        fake_gl_config config;
        config.record_calls = false;
        config.capture_draws = false;
        fake_gl_reset(config);
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
    }
    ~bench_folders()
    {
        delete_textures(1);
        delete_models(1);
        file_index_reset();
        fs::remove_all(root);
    }
    void write(const std::string& name, const std::string& text)
    {
        file_stream* stream = file_open((root / "data" / name).c_str(), "wb");
        file_write(stream, text.data(), text.size());
        file_close(stream);
    }
};

std::string grid_model()
{
    std::string text = "VM1\n32 1 1 1 1 " + std::to_string(kColumns * kRows) + " " +
                       std::to_string(2 * (kColumns - 1) * (kRows - 1)) + "\n";
    char line[160];
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) {
            snprintf(line, sizeof line, "%d %d %.3f 0 0 1 %.4f %.4f\n", x, y, 0.001 * ((x * 7 + y * 13) % 100),
                     double(x) / kColumns, double(y) / kRows);
            text += line;
        }
    for (int y = 0; y + 1 < kRows; ++y)
        for (int x = 0; x + 1 < kColumns; ++x) {
            const int a = y * kColumns + x, b = a + 1, c = a + kColumns, d = c + 1;
            snprintf(line, sizeof line, "%d %d %d\n%d %d %d\n", a, b, d, a, d, c);
            text += line;
        }
    return text;
}

void BM_LoadAndUploadModel(benchmark::State& state)
{
    bench_folders folders;
    folders.write("grid.vm", grid_model());
    for (auto _ : state) {
        model* m = load_model_file("@grid.vm");
        if (!m || m->vertex_count != kColumns * kRows) {
            state.SkipWithError("the grid model did not load");
            break;
        }
        free_model_levels(m);
    }
    state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_LoadAndUploadModel)->Unit(benchmark::kMillisecond);

void BM_CachedTextureLookup(benchmark::State& state)
{
    bench_folders folders;
    for (int i = 0; i < kTextures; ++i)
        folders.write("tex" + std::to_string(i) + ".ppm", "P3 1 1 255 " + std::to_string(i % 256) + " 0 0\n");
    for (int i = 0; i < kTextures; ++i)
        if (!read_texture(("@tex" + std::to_string(i) + ".ppm").c_str())) {
            state.SkipWithError("a texture did not load");
            return;
        }
    // The last entry loaded: the scan passes every other one first.
    const std::string name = "@tex" + std::to_string(state.range(0)) + ".ppm";
    for (auto _ : state)
        benchmark::DoNotOptimize(read_texture(name.c_str()));
}
BENCHMARK(BM_CachedTextureLookup)->Arg(0)->Arg(kTextures / 2)->Arg(kTextures - 1);

} // namespace

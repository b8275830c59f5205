// Terrain speed: height and normal queries, one frame's budgeted rebuild of
// the level-of-detail thresholds, the full rebuild a load runs (n = 9 and
// n = 10), and loading the default track.
#include "terrain/terrain.h"
#include "terrain/terrain_files.h"

#include "core/fake_gl.h"
#include "core/gl.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

// A rolling field with noise, built once per order.
terrain* field(int order)
{
    static terrain* made[terrain_max_order + 1] = {};
    if (!made[order]) {
        terrain* t = new terrain;
        terrain_allocate(t, order, 2.0f, -30.0f, 30.0f);
        uint32_t state = 12345;
        for (int j = 0; j < t->size; ++j)
            for (int i = 0; i < t->size; ++i) {
                state = state * 1664525u + 1013904223u;
                t->heights[i + j * t->size] = 20.0f * std::sin(i * 0.01f) * std::cos(j * 0.013f) +
                                              (float)(state >> 24) * (1.0f / 256.0f);
            }
        terrain_finish_heights(t);
        made[order] = t;
    }
    return made[order];
}

// Points spread over the field and a little beyond it.
struct query_points {
    float x[1024], z[1024];
    explicit query_points(const terrain* t)
    {
        uint32_t state = 99;
        for (int n = 0; n < 1024; ++n) {
            state = state * 1664525u + 1013904223u;
            x[n] = ((float)(state >> 8) / 16777216.0f * 1.1f - 0.05f) * t->extent;
            state = state * 1664525u + 1013904223u;
            z[n] = ((float)(state >> 8) / 16777216.0f * 1.1f - 0.05f) * t->extent;
        }
    }
};

void BM_HeightQuery(benchmark::State& state)
{
    const terrain* t = field(9);
    query_points p(t);
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(terrain_height_at(t, p.x[n], p.z[n]));
        n = (n + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeightQuery);

void BM_NormalQuery(benchmark::State& state)
{
    const terrain* t = field(9);
    query_points p(t);
    int n = 0;
    float out[3];
    for (auto _ : state) {
        terrain_normal_at(t, p.x[n], p.z[n], out);
        benchmark::DoNotOptimize(out);
        n = (n + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NormalQuery);

// One frame's share of a pass, kept running by bumping the change count
// whenever a pass ends.
void BM_RebuildFrameCall(benchmark::State& state)
{
    terrain* t = field((int)state.range(0));
    for (auto _ : state) {
        if (t->rebuild_state == t->change_count)
            ++t->change_count;
        terrain_rebuild_lod(t, rebuild_budget_frame);
    }
    while (t->rebuild_state < 0)
        terrain_rebuild_lod(t, rebuild_budget_unlimited);
}
BENCHMARK(BM_RebuildFrameCall)->Arg(9)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_RebuildFull(benchmark::State& state)
{
    terrain* t = field((int)state.range(0));
    for (auto _ : state) {
        ++t->change_count;
        terrain_rebuild_lod(t, rebuild_budget_unlimited);
    }
}
BENCHMARK(BM_RebuildFull)->Arg(9)->Arg(10)->Unit(benchmark::kMicrosecond);

// The whole load of the default track: files, checks, thresholds, normals
// and the GL objects (on the recording fake GL, which records nothing here).
void BM_LoadDefaultTrack(benchmark::State& state)
{
    fake_gl_config config;
    config.record_calls = false;
    config.capture_draws = false;
    fake_gl_reset(config);
    gl_set_loader(fake_gl_proc_address);
    tqglInit();
    terrain* t = new terrain;
    terrain_reset(t);
    for (auto _ : state) {
        if (!load_terrain(t, TQ_DEFAULT_DATA_DIR "/tracks/ridgeback")) {
            state.SkipWithError("the default track did not load");
            break;
        }
        free_terrain(t);
    }
    delete t;
    gl_set_loader(nullptr);
}
BENCHMARK(BM_LoadDefaultTrack)->Unit(benchmark::kMillisecond);

} // namespace

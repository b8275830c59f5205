// Erosion speed on a field the size of the default track (order 9, 1 ft
// spacing, the stock dirt values): the drain's entries per millisecond with a
// small backlog, the frame that drains a full queue (2180 entries, its
// worst frame), and one tic of rut sampling for 160 riders' 320 wheels.
// Each reports its rate as a counter beside the time, so runs on different
// machines compare by the figures, not by bare times.
#include "terrain/erosion.h"
#include "terrain/ruts.h"
#include "terrain/terrain.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_hooks.h"
#include "terrain/tileinfo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

terrain* field()
{
    static terrain* made = nullptr;
    if (!made) {
        made = new terrain;
        terrain_reset(made);
        terrain_allocate(made, 9, 1.0f, -30.0f, 30.0f);
        for (int j = 0; j < made->size; ++j)
            for (int i = 0; i < made->size; ++i)
                made->heights[i + j * made->size] = 20.0f * std::sin(i * 0.01f) * std::cos(j * 0.013f);
        terrain_finish_heights(made);
        read_tileinfo_text(made, "name dirt\nerode_limit 0 1 1\nerode_limit 1.5 0.5 0.25\naddtile\n");
    }
    return made;
}

uint32_t next(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state;
}

float uniform(uint32_t* state, float lo, float hi)
{
    return lo + (hi - lo) * (float)(next(state) >> 8) * (1.0f / 16777216.0f);
}

// Entries spread over the field with pushes of every strength.
void fill(int count, uint32_t* state)
{
    const terrain* t = field();
    for (int n = 0; n < count; ++n) {
        erode_entry e = {uniform(state, 8.0f, t->extent - 8.0f), uniform(state, 8.0f, t->extent - 8.0f),
                         uniform(state, -1.0f, 1.0f), uniform(state, -1.0f, 1.0f), 1 + (int)(next(state) % 15)};
        erosion_push(&e);
    }
}

void quiet(const char*) {}

template <typename F> double timed_ms(F&& f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void swallow(const terrain*, const uint8_t*, int) {}

struct bench_hooks {
    bench_hooks()
    {
        terrain_hooks h = {};
        h.show_message = quiet;
        h.send_erosion_data = swallow;
        terrain_set_hooks(&h);
        erosion_reset();
    }
    ~bench_hooks()
    {
        erosion_reset();
        terrain_set_hooks(nullptr);
    }
};

// The drain with a backlog of 1000: five entries a frame.
void BM_DrainEntries(benchmark::State& state)
{
    bench_hooks hooks;
    terrain* t = field();
    uint32_t seed = 7;
    int64_t drained = 0;
    double total_ms = 0.0;
    int tic = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (erosion_queue.count < 1000)
            fill(1000 - erosion_queue.count, &seed);
        state.ResumeTiming();
        int before = erosion_queue.count;
        total_ms += timed_ms([&] { erosion_update(t, nullptr, 50.0f, tic += 2); });
        drained += before - erosion_queue.count;
    }
    state.SetItemsProcessed(drained);
    state.counters["entries_per_frame"] = (double)drained / (double)state.iterations();
    state.counters["entries_per_ms"] = total_ms > 0.0 ? (double)drained / total_ms : 0.0;
    memcpy(t->heights, t->loaded_heights, sizeof(float) * (size_t)t->size * (size_t)t->size);
}
BENCHMARK(BM_DrainEntries);

// A full queue: each frame drains 2180 entries; the slowest frame of the
// run is its worst case.
void BM_FullQueueFrame(benchmark::State& state)
{
    bench_hooks hooks;
    terrain* t = field();
    uint32_t seed = 11;
    fill(erode_queue_capacity, &seed);
    double worst_ms = 0.0, total_ms = 0.0;
    int64_t drained = 0;
    int tic = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fill(erode_queue_capacity - erosion_queue.count, &seed);
        state.ResumeTiming();
        double ms = timed_ms([&] { erosion_update(t, nullptr, 50.0f, tic += 2); });
        worst_ms = ms > worst_ms ? ms : worst_ms;
        total_ms += ms;
        drained += erode_queue_capacity - erosion_queue.count;
    }
    state.SetItemsProcessed(drained);
    state.counters["entries_per_frame"] = (double)drained / (double)state.iterations();
    state.counters["worst_frame_ms"] = worst_ms;
    state.counters["entries_per_ms"] = total_ms > 0.0 ? (double)drained / total_ms : 0.0;
    memcpy(t->heights, t->loaded_heights, sizeof(float) * (size_t)t->size * (size_t)t->size);
}
BENCHMARK(BM_FullQueueFrame)->Unit(benchmark::kMillisecond);

// One tic of 160 riders: every wheel driving on the ground, pushing hard
// enough to leave ruts, its trails sent as they fill.
void BM_RutSampling320Wheels(benchmark::State& state)
{
    bench_hooks hooks;
    const terrain* t = field();
    constexpr int wheels = 320;
    static rut_trail trails[wheels];
    wheel_sample samples[wheels];
    uint32_t seed = 3;
    for (int w = 0; w < wheels; ++w) {
        rut_trail_clear(&trails[w]);
        wheel_sample& s = samples[w];
        s = wheel_sample{};
        s.point[0] = uniform(&seed, 50.0f, t->extent - 50.0f);
        s.point[2] = uniform(&seed, 50.0f, t->extent - 50.0f);
        float a = uniform(&seed, 0.0f, 6.2831853f);
        s.velocity[0] = 40.0f * std::cos(a);
        s.velocity[2] = 40.0f * std::sin(a);
        s.slip[0] = uniform(&seed, -6.0f, 6.0f);
        s.force[0] = 150.0f * std::cos(a) - 60.0f * std::sin(a);
        s.force[1] = 200.0f;
        s.force[2] = 150.0f * std::sin(a) + 60.0f * std::cos(a);
        s.depth = 0.05f;
    }
    int tic = 0;
    double total_ms = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int w = 0; w < wheels; ++w) {
            wheel_sample& s = samples[w];
            // A third of a foot a tic, as at 40 ft/s.
            s.point[0] += s.velocity[0] / 128.0f;
            s.point[2] += s.velocity[2] / 128.0f;
            if (s.point[0] < 20.0f || s.point[0] > t->extent - 20.0f || s.point[2] < 20.0f ||
                s.point[2] > t->extent - 20.0f) {
                s.velocity[0] = -s.velocity[0];
                s.velocity[2] = -s.velocity[2];
                s.force[0] = -s.force[0];
                s.force[2] = -s.force[2];
            }
            rut_sample_wheel(t, &trails[w], &s, w & 1, tic);
        }
        total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++tic;
    }
    state.SetItemsProcessed(state.iterations() * wheels);
    double ms_per_tic = total_ms / (double)state.iterations();
    state.counters["wheels_per_ms"] = ms_per_tic > 0.0 ? wheels / ms_per_tic : 0.0;
    // The part of a tic's 1/128 s (7.8125 ms) that the sampling takes.
    state.counters["share_of_tic"] = ms_per_tic / 7.8125;
}
BENCHMARK(BM_RutSampling320Wheels)->Unit(benchmark::kMicrosecond);

} // namespace

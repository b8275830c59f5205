// Demo speed with 40 riders: a race of 40 computer riders on the generated
// default track recorded for 25 simulated seconds (once), then
//  - chunk reads: the whole file read into the state histories, as chunks
//    and as states per wall second;
//  - a 10 s rewind (the backward walk of the chunk chain, the re-read from
//    the chunk found, and the one race tic it ends with, each timed) and a
//    10 s skip (1280 race tics of 40 replayed riders) from the same tic,
//    with the rewind's share of the skip. Goal: a 10 s rewind in under
//    100 ms.
#include "headless_race.h"

#include "replay/demo_play.h"
#include "replay/demo_record.h"
#include "replay/replay_services.h"
#include "replay/state_history.h"

#include "race/race_tic.h"
#include "race/session.h"
#include "race/track_load.h"

#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/sphere_set.h"
#include "terrain/terrain_hooks.h"
#include "terrain/track_catalogue.h"

#include "core/file_index.h"
#include "core/hooks.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRiders = 40;
constexpr int kRecordedTics = 25 * 128;

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The default data, a home folder of the benchmark's own, and the recorded
// race in it ("@demos/default.tqdemo").
bool prepare()
{
    static int ready = -1;
    if (ready >= 0)
        return ready == 1;
    ready = 0;
    terrain_hooks h;
    if (!bench_race::prepare_headless_race("tq_bench_demos_", 1, &h))
        return false;
    install_replay_services();
    track_state.selected_track = find_track_folder("tracks/ridgeback");
    if (track_state.selected_track < 0)
        return false;
    std::vector<int> lineup(kLineupSlots + 1, 0);
    for (int k = 0; k < kRiders; ++k)
        lineup[k] = 2;
    load_track(lineup.data(), 0, 1, 0, 3, 1);
    if (!demo_recording())
        return false;
    while (current_tic < kRecordedTics)
        simulate_tick();
    finish_demo();
    ready = 1;
    return true;
}

// The recorded race opened for playing with its riders in their slots.
bool play_recorded()
{
    std::vector<int> empty(kLineupSlots + 1, 0);
    demo_path = "@demos/default.tqdemo";
    load_track(empty.data(), 1, 0, 0, 3, 1);
    demo_path = nullptr;
    return demo_playing() && demo_rider_count() == kRiders;
}

void BM_DemoChunkReads(benchmark::State& state)
{
    if (!prepare() || !play_recorded()) {
        state.SkipWithError("no recorded race");
        return;
    }
    int64_t chunks = 0, bytes = 0;
    double wall = 0;
    for (auto _ : state) {
        // Every chunk of the file from the first: rewound to tic 0, then
        // read with the race clock moved past the end.
        seek_demo_to_tic(0);
        reset_state_history();
        demo_reader_position start = demo_reader_state();
        auto t0 = std::chrono::steady_clock::now();
        for (current_tic = 0; current_tic <= kRecordedTics + 64; current_tic += 16)
            read_demo_chunks();
        wall += seconds_since(t0);
        bytes += demo_reader_state().read_position - start.read_position;
        chunks += kRecordedTics / 16 + 1;
    }
    state.counters["chunks_per_s"] = double(chunks) / wall;
    state.counters["states_per_s"] = double(bytes) / 44.0 / wall;
    state.counters["MB_per_s"] = double(bytes) / wall / 1e6;
}
BENCHMARK(BM_DemoChunkReads)->Unit(benchmark::kMillisecond);

void BM_DemoRewindAndSkip10s(benchmark::State& state)
{
    if (!prepare() || !play_recorded()) {
        state.SkipWithError("no recorded race");
        return;
    }
    const int from = 20 * 128;
    double rewind = 0, walk = 0, skip = 0;
    int runs = 0;
    for (auto _ : state) {
        while (current_tic < from)
            simulate_tick();
        // The walk alone, from the same place, then put back.
        auto t0 = std::chrono::steady_clock::now();
        seek_demo_to_tic(from - 1 - 1280);
        walk += seconds_since(t0);
        // Back to where the race was, then the whole rewind.
        advance_to_time(0.0f);
        while (current_tic < from)
            simulate_tick();
        t0 = std::chrono::steady_clock::now();
        advance_to_time(-10.0f);
        rewind += seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        advance_to_time(10.0f);
        skip += seconds_since(t0);
        ++runs;
    }
    state.counters["rewind_10s_ms"] = 1e3 * rewind / runs;
    state.counters["walk_ms"] = 1e3 * walk / runs;
    state.counters["skip_10s_ms"] = 1e3 * skip / runs;
    state.counters["skip_us_per_tic"] = 1e6 * skip / runs / 1280.0;
    state.counters["rewind_share_of_skip"] = rewind / skip;
    state.counters["rewind_under_100ms"] = rewind / runs < 0.1 ? 1 : 0;
}
BENCHMARK(BM_DemoRewindAndSkip10s)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

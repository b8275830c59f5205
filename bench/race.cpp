// Track loading speed: each default track (the motocross park and the
// stadium) through the real track loading, every file read again each
// time, with the log's "Max loading delay" step measured in the same run.
// The race tic's own benchmark is bench/race_tic.cpp.
#include "headless_race.h"

#include "race/racing_line_files.h"
#include "race/session.h"
#include "race/track_load.h"

#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/sphere_set.h"
#include "terrain/loading_status.h"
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

// The default data as the second search directory, a home folder of the
// benchmark's own, the catalogue, the physics world and headless riders.
bool prepare()
{
    static bool ready = false;
    if (ready)
        return true;
    if (bench_race::start_headless_race("race").empty())
        return false;
    terrain_hooks h = {};
    h.show_message = bench_race::quiet;
    sphere_set_terrain_hooks(&h);
    // From here a status line that "draws" (the busy indicator of the
    // catalogue scan above would draw with GL), so every loading step is
    // timed.
    h.begin_status_frame = [](float* w, float* hh) {
        *w = *hh = 1.0f;
        return 1;
    };
    h.end_status_frame = [] {};
    h.draw_loading_screen = [](const char*) {};
    terrain_set_hooks(&h);
    track_state.selected_track = find_track_folder("tracks/ridgeback");
    ready = track_state.selected_track >= 0;
    return ready;
}

std::vector<int> robots(int n)
{
    std::vector<int> lineup(kLineupSlots + 1, 0);
    for (int k = 0; k < n; ++k)
        lineup[k] = 2;
    return lineup;
}

const char* const default_tracks[] = {"tracks/ridgeback", "tracks/foundry"};

void BM_LoadTrack(benchmark::State& state)
{
    if (!prepare()) {
        state.SkipWithError("default track not found");
        return;
    }
    const char* folder = default_tracks[state.range(0)];
    track_state.selected_track = find_track_folder(folder);
    if (track_state.selected_track < 0) {
        state.SkipWithError("default track not found");
        return;
    }
    std::vector<int> lineup = robots(1);
    double slowest = 0.0;
    std::string slowest_text;
    for (auto _ : state) {
        track_state.force_reload = 1;
        load_track(lineup.data(), 0, 0, 0, 3, 1);
        if (!track_state.loaded) {
            state.SkipWithError("load failed");
            return;
        }
        slowest = loading_status.slowest_seconds;
        slowest_text = loading_status.slowest_text;
    }
    state.counters["max_loading_delay_s"] = slowest;
    state.SetLabel(std::string(folder) + ", slowest step: " + slowest_text);
}
BENCHMARK(BM_LoadTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// The track script's share of the race tic on the default track with 160
// computer riders: a tic handler that does nothing, and one that reads all
// 160 riders' positions every tic. Reported from one run: the race tic
// without the handler, the handler alone, and the handler as a percentage
// of the tic (the goal is under 5 %).
#include "headless_race.h"

#include "race/race_tic.h"
#include "race/session.h"
#include "race/track_load.h"
#include "script/script_sounds.h"
#include "script/track_script.h"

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
#include <fstream>
#include <string>
#include <vector>

namespace {


// Picked by the benchmark's argument, in the same order as kLabels. The second script reuses one
// array for every read and adds up two coordinates, so each position is fetched and used.
const char* const kScripts[] = {
    "tq.tic_handler = function (seconds) {};",
    "var p = [0, 0, 0], sum = 0;\n"
    "tq.tic_handler = function (seconds) {\n"
    "  for (var s = 0; s < 160; s++) if (tq.get_position_(s, p)) sum += p[0] + p[2];\n"
    "};",
};
const char* const kLabels[] = {"empty handler", "160 positions a tic"};

std::filesystem::path home_track;

bool prepare()
{
    // Setup that succeeds is kept for the later cases; after a failure this stays false and the
    // next case tries again.
    static bool ready = false;
    if (ready)
        return true;
    std::filesystem::path home = bench_race::start_headless_race("script");
    if (home.empty())
        return false;
    home_track = home / "Tarnhill" / "tracks" / "ridgeback";
    // Must exist before a case writes its script, since opening an ofstream creates no folders.
    std::filesystem::create_directories(home_track);
    install_track_script_host();
    track_state.selected_track = find_track_folder("tracks/ridgeback");
    ready = track_state.selected_track >= 0;
    return ready;
}

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ScriptTic(benchmark::State& state)
{
    if (!prepare()) {
        state.SkipWithError("default track not found");
        return;
    }
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before load_track runs.
    std::ofstream(home_track / "frills.js") << kScripts[state.range(0)];
    file_index_reset();
    std::vector<int> lineup(kLineupSlots + 1, 0);
    for (int k = 0; k < 160; ++k)
        lineup[k] = 2;
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    if (!track_state.loaded || !track_script) {
        state.SkipWithError("track or script not loaded");
        return;
    }
    // Runs until one second (128 tics) past the gate drop, so the timing covers riders under way
    // and not the wait at the gate.
    while (current_tic <= gate_drop_tic + 128)
        simulate_tick();
    double tic_wall = 0, handler_wall = 0;
    int64_t tics = 0;
    script_context* script = track_script;
    for (auto _ : state) {
        // With the pointer null the race tic runs without the handler; it is put back so the
        // handler can be timed by itself, on the positions that tic has just produced.
        track_script = nullptr;
        auto t0 = std::chrono::steady_clock::now();
        simulate_tick();
        tic_wall += since(t0);
        track_script = script;
        t0 = std::chrono::steady_clock::now();
        call_tic_handler(current_tic);
        handler_wall += since(t0);
        ++tics;
    }
    state.counters["tic_us"] = tics ? 1e6 * tic_wall / double(tics) : 0.0;
    state.counters["handler_us"] = tics ? 1e6 * handler_wall / double(tics) : 0.0;
    // Measured against the tic without the handler, not the sum: 5 us beside a 100 us tic gives 5
    // %, not 4.8 %.
    state.counters["handler_pct_of_tic"] = tic_wall > 0 ? 100.0 * handler_wall / tic_wall : 0.0;
    state.SetLabel(kLabels[state.range(0)]);
    unload_track_script();
}
// The fixed count gives both scripts the same stretch of race, 2000 / 128 or about 15.6 simulated
// seconds.
BENCHMARK(BM_ScriptTic)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace

// Track loading with the GL steps included: the default tracks (the
// motocross park and the stadium) loaded again and again in a real window
// and context (software GL under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1), so
// that the ground's low-detail and level-of-detail textures, the models and
// the shaders' uploads are timed along with the files and the physics. The
// headless load in bench_race leaves those steps out. Reports the wall time
// of one load and the slowest loading step with its text. The goal is a
// load under 2 s.
#include "tests/view/race_scene.h"
#include "terrain/loading_status.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

const char* const kTracks[] = {"tracks/ridgeback", "tracks/foundry"};

void BM_LoadTrackWithGL(benchmark::State& state)
{
    if (!getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    if (!race_scene::open(TQ_DEFAULT_DATA_DIR, 1280, 720, 1)) {
        state.SkipWithError("the default track did not load");
        race_scene::close();
        return;
    }
    const char* folder = kTracks[state.range(0)];
    track_state.selected_track = find_track_folder(folder);
    if (track_state.selected_track < 0) {
        state.SkipWithError("default track not found");
        race_scene::close();
        return;
    }
    double slowest = 0.0;
    std::string slowest_text;
    for (auto _ : state) {
        track_state.force_reload = 1;
        load_track(game.lineup, 0, 0, 0, 3, 1);
        glFinish();
        if (!track_state.loaded) {
            state.SkipWithError("load failed");
            break;
        }
        slowest = loading_status.slowest_seconds;
        slowest_text = loading_status.slowest_text;
    }
    state.counters["max_loading_delay_s"] = slowest;
    state.SetLabel(std::string(folder) + ", slowest step: " + slowest_text);
    race_scene::close();
}
BENCHMARK(BM_LoadTrackWithGL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

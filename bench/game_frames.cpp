// Frames of the built game as a player meets them: the program's own
// start-up (window, menus, data from the generated set), a race of 40
// computer riders on the default track started as the New Race screen
// starts it, and the program's own frame passes, so drawing, sound, the
// race tic and the upkeep all take their share. After the gate drop it
// counts the frames of 10 s of wall clock in first person (the watched
// computer rider's eyes) and 10 s in the orbit camera behind it, and prints
// frames per second for both with the mean frame's render counters. Needs
// a display (xvfb-run, LIBGL_ALWAYS_SOFTWARE=1 for the software GL). The
// goal is 30 frames a second at 1280 x 720.
#include "game/frame_loop.h"
#include "game/game.h"
#include "game/program.h"
#include "game/race_start.h"
#include "game/setting_widgets.h"
#include "race/session.h"
#include "race/track_load.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "terrain/track_catalogue.h"
#include "view/frame.h"
#include "view/menus.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRiders = 40;
constexpr double kMeasureSeconds = 10.0;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct view_figures {
    int frames = 0;
    double seconds = 0.0;
    long long triangles = 0;
};

// Frame passes for the wall-clock time; false when the loop ended.
bool measure(view_figures* out)
{
    auto start = std::chrono::steady_clock::now();
    while (seconds_since(start) < kMeasureSeconds) {
        if (!run_frame_pass(&loop_state))
            return false;
        ++out->frames;
        out->triangles += last_frame_stats.triangles;
    }
    out->seconds = seconds_since(start);
    return true;
}

void print(const char* view, const view_figures& f)
{
    printf("%-13s %6d frames in %5.2f s: %6.1f fps, %8.0f triangles a frame\n", view, f.frames, f.seconds,
           f.frames / f.seconds, f.frames ? double(f.triangles) / f.frames : 0.0);
}

void BM_GameFramesAfterTheDrop(benchmark::State& state)
{
    if (!getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("tq_bench_game_frames_" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
    const char* argv[] = {"tarnhill", "--nosound", nullptr};
    for (auto _ : state) {
        if (program_startup(2, argv) != startup_runs_frame_loop) {
            state.SkipWithError("the program did not start");
            break;
        }
        frame_loop_begin(&loop_state);
        const int track = find_track_folder("tracks/ridgeback");
        if (track >= 0)
            game.track_choice = track;
        for (int i = 0; i < kLineupSlots; ++i)
            game.lineup[i] = i < kRiders ? int(gate_robot) : 0;
        current_menu = menu_none;
        start_race_from_menu(game.lineup, 0, 0, 0, 5, robot_skill_choice.current);
        bool running = track_state.loaded != 0;
        // To a second after the drop: the field is on its way.
        auto start = std::chrono::steady_clock::now();
        while (running && current_tic < gate_drop_tic + 128 && seconds_since(start) < 300.0)
            running = run_frame_pass(&loop_state) != 0;
        view_figures first, orbit;
        if (running)
            running = measure(&first);
        loop_state.view_state = view_chase;
        if (running)
            running = measure(&orbit);
        printf("%d computer riders at %dx%d, from tic %d (gate drop %d):\n", kRiders, game.window_width,
               game.window_height, current_tic, gate_drop_tic);
        print("first person", first);
        print("orbit", orbit);
        state.counters["fps_first_person"] = first.seconds > 0.0 ? first.frames / first.seconds : 0.0;
        state.counters["fps_orbit"] = orbit.seconds > 0.0 ? orbit.frames / orbit.seconds : 0.0;
        if (!running)
            state.SkipWithError("the race did not run to the measurement's end");
        program_shutdown(0);
    }
    std::filesystem::remove_all(home);
}

} // namespace

BENCHMARK(BM_GameFramesAfterTheDrop)->Iterations(1)->Unit(benchmark::kSecond);

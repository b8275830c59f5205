// Frames of the built game as a player meets them: the program's own
// start-up (window, menus, data from the generated set), a race of 40
// computer riders on the default track started as the New Race screen
// starts it, and the program's own frame passes, so drawing, sound, the
// race tic and the upkeep all take their share. After the gate drop it
// counts the frames of 10 s of wall clock in first person (the watched
// computer rider's eyes) and 10 s in the orbit camera behind it, and prints
// frames per second for both (and the fewest frames in any whole second) with the mean frame's render counters and the
// frame pass's stretches (drawing, the tics, the buffer swap ...) in
// milliseconds a frame, and the CPU time a frame of the main thread and of
// the whole process, measured in the same frames. The race is seeded, so
// every run races the same riders (TQ_BENCH_SEED chooses another race). Needs a display (xvfb-run,
// LIBGL_ALWAYS_SOFTWARE=1 for the software GL). The goal is 30 frames a
// second at 1280 x 720.
//
// With TQ_BENCH_SHOTS naming a folder, the frames are paced at 32 a second
// (four tics each) and each view lasts 320 frames, so that the same frame
// shows the same moment of the race in every run, and the first frame of
// each view and the one 3 s later are written there as PNGs
// ("first_person.png", "first_person_3s.png", "orbit.png", "orbit_3s.png")
// for a look before and after a change; the figures of such a run are not
// the game's speed. The data come from
// the build's generated set unless TQ_HOME names another (an older set, to
// compare).
#include "core/gl.h"
#include "core/images.h"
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
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRiders = 40;
constexpr double kMeasureSeconds = 10.0;
constexpr int kRaceSeed = 2; // a start with the watched rider in the pack

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds: of the whole process (every thread: the race's pool, the
// GL's rasteriser) and of the calling thread alone. On a machine shared
// with other work they vary less than the wall clock.
double process_cpu_seconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

double thread_cpu_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct view_figures {
    int frames = 0;
    double seconds = 0.0;
    double process_cpu = 0.0, main_cpu = 0.0;
    long long triangles = 0;
    int slowest_second = 0; // the fewest frames in any whole second of the run
    frame_phase_record phases = {};
};

// The frame last shown, read back from the window, as a PNG in the folder.
void write_shot(const char* folder, const char* leaf)
{
    const int w = game.window_width, h = game.window_height;
    std::vector<uint8_t> rows(size_t(w) * size_t(h) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    const std::string path = std::string(folder) + "/" + leaf;
    if (!write_png_file(path.c_str(), rows.data(), w, h))
        fprintf(stderr, "could not write %s\n", path.c_str());
}

constexpr int kShotFps = 32;

// Frame passes for the wall-clock time, or with shots for as many frames as
// that time holds at the shots' pace; false when the loop ended. The first
// frame and the one 3 s later go to the shots folder when there is one.
bool measure(view_figures* out, const char* shots, const char* view)
{
    frame_phases = frame_phase_record{};
    const double process_start = process_cpu_seconds(), main_start = thread_cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    const int shot_frames = int(kMeasureSeconds * kShotFps);
    int second = 0, in_second = 0;
    out->slowest_second = -1;
    while (shots ? out->frames < shot_frames : seconds_since(start) < kMeasureSeconds) {
        if (!run_frame_pass(&loop_state))
            return false;
        if (shots && (out->frames == 0 || out->frames == 3 * kShotFps))
            write_shot(shots, (std::string(view) + (out->frames ? "_3s.png" : ".png")).c_str());
        ++out->frames;
        out->triangles += last_frame_stats.triangles;
        // Frames are counted in the second they end in; a second is closed
        // when a frame ends in a later one.
        const int now = int(seconds_since(start));
        if (now != second) {
            if (out->slowest_second < 0 || in_second < out->slowest_second)
                out->slowest_second = in_second;
            second = now;
            in_second = 0;
        }
        ++in_second;
    }
    if (out->slowest_second < 0)
        out->slowest_second = in_second;
    out->seconds = seconds_since(start);
    out->process_cpu = process_cpu_seconds() - process_start;
    out->main_cpu = thread_cpu_seconds() - main_start;
    out->phases = frame_phases;
    return true;
}

void print(const char* view, const view_figures& f)
{
    printf("%-13s %6d frames in %5.2f s: %6.1f fps (slowest second %d), %8.0f triangles a frame\n", view, f.frames,
           f.seconds, f.frames / f.seconds, f.slowest_second, f.frames ? double(f.triangles) / f.frames : 0.0);
    const frame_phase_record& p = f.phases;
    const double ms = p.frames ? 1000.0 / p.frames : 0.0;
    printf("%-13s ms a frame: draw %5.1f, sound %4.1f, tics %5.1f, upkeep %4.1f, swap %5.1f\n", "", p.draw * ms,
           p.sound * ms, p.tics * ms, p.upkeep * ms, p.swap * ms);
    const double per_frame = f.frames ? 1000.0 / f.frames : 0.0;
    printf("%-13s CPU ms a frame: main thread %5.1f, whole process %6.1f\n", "", f.main_cpu * per_frame,
           f.process_cpu * per_frame);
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
    setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 0); // a TQ_HOME of the caller's is kept
    const char* shots = getenv("TQ_BENCH_SHOTS");
    if (shots)
        std::filesystem::create_directories(shots);
    // TQ_BENCH_ARGS: more of the program's options, split at spaces (to
    // try --race-threads or --lod-scale, say).
    std::vector<std::string> words = {"tarnhill", "--nosound"};
    if (shots)
        words.insert(words.end(), {"--lock-fps", std::to_string(kShotFps)});
    if (const char* more = getenv("TQ_BENCH_ARGS")) {
        std::string all = more;
        for (size_t at = 0, end; at < all.size(); at = end + 1) {
            end = all.find(' ', at);
            if (end == std::string::npos)
                end = all.size();
            if (end > at)
                words.push_back(all.substr(at, end - at));
        }
    }
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    const int argc = int(words.size());
    const char* seed = getenv("TQ_BENCH_SEED"); // another race than the usual
    set_track_load_seed(seed ? atoll(seed) : kRaceSeed);
    for (auto _ : state) {
        if (program_startup(argc, argv.data()) != startup_runs_frame_loop) {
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
            running = measure(&first, shots, "first_person");
        loop_state.view_state = view_chase;
        if (running)
            running = measure(&orbit, shots, "orbit");
        printf("%d computer riders at %dx%d, from tic %d (gate drop %d):\n", kRiders, game.window_width,
               game.window_height, current_tic, gate_drop_tic);
        print("first person", first);
        print("orbit", orbit);
        state.counters["fps_first_person"] = first.seconds > 0.0 ? first.frames / first.seconds : 0.0;
        state.counters["fps_orbit"] = orbit.seconds > 0.0 ? orbit.frames / orbit.seconds : 0.0;
        state.counters["slowest_second_first_person"] = first.slowest_second;
        state.counters["slowest_second_orbit"] = orbit.slowest_second;
        if (!running)
            state.SkipWithError("the race did not run to the measurement's end");
        program_shutdown(0);
    }
    std::filesystem::remove_all(home);
}

} // namespace

BENCHMARK(BM_GameFramesAfterTheDrop)->Iterations(1)->Unit(benchmark::kSecond);

// Frames of the game view on the machine's GL (software GL under xvfb-run
// with LIBGL_ALWAYS_SOFTWARE=1): the default track with 1, 8 and 40 computer
// riders at the gates, drawn from the chase camera behind the first rider
// (which sees the few nearest) and, with 40, also from beside the line of
// riders with every one of them in view ("line"), at 640x360 and 1280x720. One run measures every case and reports frames per
// second as ratios to the 1-rider 640x360 figure, the same frames drawn
// without the riders (so the riders' share of a frame shows apart from the
// ground, sky and statues), and the render counters of the frame (ground
// polygons, triangles, texture binds, shader switches, billboards drawn).
// Each figure is the median of the frames' own times, so a machine shared
// with other work gives steady figures. The goal is 40 riders at 30 frames
// a second at 1280x720.
#include "tests/view/race_scene.h"
#include "view/camera_control.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

struct frame_case {
    int width, height, riders;
    bool line; // the whole line in view, not the chase camera's
};

constexpr frame_case kCases[] = {{640, 360, 1, false},   {640, 360, 8, false},   {640, 360, 40, false},
                                 {640, 360, 40, true},   {1280, 720, 1, false},  {1280, 720, 8, false},
                                 {1280, 720, 40, false}, {1280, 720, 40, true}};
constexpr int kWarmFrames = 40; // the ground textures settle
constexpr int kTimedFrames = 60;

void draw_no_rider(rider*, int, const float*) {}

// The median time of kTimedFrames frames from the pose, in seconds; each
// frame is finished before the next begins.
double median_frame_seconds(const float eye[3], const float m[9])
{
    std::vector<double> times;
    for (int i = 0; i < kTimedFrames; ++i) {
        auto start = std::chrono::steady_clock::now();
        race_scene::draw(eye, m, 90.0f, nullptr);
        glFinish();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_FrameRates(benchmark::State& state)
{
    if (!getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    for (auto _ : state) {
        double base = 0.0;
        printf("%-10s %6s %8s %7s %9s %9s %9s %7s %9s %6s %8s %10s\n", "size", "riders", "fps", "ratio", "ms",
               "bare ms", "riders ms", "ground", "triangles", "binds", "shaders", "billboards");
        for (const frame_case& c : kCases) {
            if (!race_scene::open(TQ_DEFAULT_DATA_DIR, c.width, c.height, c.riders)) {
                state.SkipWithError("the default track did not load");
                race_scene::close();
                return;
            }
            float eye[3], m[9];
            if (c.line)
                race_scene::line_pose(c.riders, eye, m);
            else
                third_person_pose(rider_slots[0], 1, eye, m);
            for (int i = 0; i < kWarmFrames; ++i)
                race_scene::draw(eye, m, 90.0f, nullptr);
            glFinish();
            double seconds = median_frame_seconds(eye, m);
            const render_stats_record s = last_frame_stats;
            frame_draw_rider = draw_no_rider;
            double bare = median_frame_seconds(eye, m);
            frame_draw_rider = draw_rider_posed;
            double fps = 1.0 / seconds;
            if (base == 0.0)
                base = fps;
            printf("%4dx%-5d %4d%-2s %8.1f %7.3f %9.2f %9.2f %9.2f %7d %9d %6d %8d %10d\n", c.width, c.height, c.riders, c.line ? "L" : "", fps,
                   fps / base, 1000.0 * seconds, 1000.0 * bare, 1000.0 * (seconds - bare), s.ground_polygons, s.triangles,
                   s.texture_binds, s.shader_switches, s.billboards_drawn);
            char name[64];
            const char* view = c.line ? "_line" : "";
            snprintf(name, sizeof name, "ratio_%dx%d_%d%s", c.width, c.height, c.riders, view);
            state.counters[name] = fps / base;
            snprintf(name, sizeof name, "fps_%dx%d_%d%s", c.width, c.height, c.riders, view);
            state.counters[name] = fps;
            race_scene::close();
        }
    }
}

} // namespace

BENCHMARK(BM_FrameRates)->Iterations(1)->Unit(benchmark::kSecond);

// The ground's share of a frame on the machine's GL (software GL under
// xvfb-run with LIBGL_ALWAYS_SOFTWARE=1): the default track at 1280x720
// with the riders left out, the camera 6 ft above the ground going straight
// ahead from the first gate at 45 ft/s in frames of 1/30 s, so the rings
// move and render new tiles as they do in a race. Runs over the same path
// with the ground textures rendered through the render atlas, with each
// render straight into its texture (the atlas released), and through the
// atlas again, print per frame the finished frame's time, the textures
// rendered and the ground's draw calls and polygons, and the ratio of the
// frame times measured side by side (the machine may be shared).
#include "tests/view/race_scene.h"
#include "terrain/ground.h"
#include "terrain/terrain.h"
#include "view/camera_control.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWarmFrames = 40;
constexpr int kFrames = 150;
constexpr float kStep = 1.5f; // ft a frame: 45 ft/s at 30 frames a second

void draw_no_rider(rider*, int, const float*) {}

double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct path_figures {
    double frame_ms = 0.0;
    double renders = 0.0, draws = 0.0, polygons = 0.0;
};

// The frames along the path from the first gate; each finished before the
// next (glFinish) so that each figure is the frame's whole cost.
path_figures run_path(bool atlas)
{
    path_figures f;
    if (!atlas)
        terrain_release_render_atlas(&race_terrain);
    else if (!race_terrain.render_atlas)
        terrain_create_render_atlas(&race_terrain);
    float eye[3], m[9];
    third_person_pose(rider_slots[0], 1, eye, m);
    float ahead[2] = {-m[2], -m[8]};
    float length = std::sqrt(ahead[0] * ahead[0] + ahead[1] * ahead[1]);
    ahead[0] /= length, ahead[1] /= length;
    // The rings start afresh on each run.
    race_terrain.ring_centre[0] = race_terrain.ring_centre[1] = ring_centre_unplaced;
    for (int i = 0; i < kWarmFrames + kFrames; ++i) {
        eye[0] += ahead[0] * kStep, eye[2] += ahead[1] * kStep;
        eye[1] = terrain_height_at(&race_terrain, eye[0], eye[2]) + 6.0f;
        double start = now_seconds();
        race_scene::draw(eye, m, 90.0f, nullptr);
        glFinish();
        double frame = now_seconds() - start;
        if (i < kWarmFrames)
            continue;
        f.frame_ms += 1000.0 * frame;
        f.renders += race_terrain.texture_renders;
        f.draws += race_terrain.ground_draws;
        f.polygons += race_terrain.ground_polygons;
    }
    f.frame_ms /= kFrames;
    f.renders /= kFrames;
    f.draws /= kFrames;
    f.polygons /= kFrames;
    return f;
}

void BM_GroundFrames(benchmark::State& state)
{
    if (!getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    for (auto _ : state) {
        if (!race_scene::open(TQ_DEFAULT_DATA_DIR, 1280, 720, 1)) {
            state.SkipWithError("the default track did not load");
            race_scene::close();
            return;
        }
        frame_draw_rider = draw_no_rider;
        path_figures with = run_path(true);
        path_figures without = run_path(false);
        path_figures again = run_path(true);
        frame_draw_rider = draw_rider_posed;
        printf("%-22s %9s %9s %8s %8s\n", "ground textures", "frame ms", "textures", "draws", "polygons");
        auto line = [](const char* name, const path_figures& f) {
            printf("%-22s %9.2f %9.2f %8.1f %8.0f\n", name, f.frame_ms, f.renders, f.draws, f.polygons);
        };
        line("through the atlas", with);
        line("straight to textures", without);
        line("through the atlas", again);
        double atlas_ms = 0.5 * (with.frame_ms + again.frame_ms);
        printf("frame time straight / through the atlas: %.2f\n", without.frame_ms / atlas_ms);
        state.counters["atlas_ms"] = atlas_ms;
        state.counters["straight_ms"] = without.frame_ms;
        state.counters["ratio"] = without.frame_ms / atlas_ms;
        race_scene::close();
    }
}

} // namespace

BENCHMARK(BM_GroundFrames)->Iterations(1)->Unit(benchmark::kSecond);

// Frames of the track editor's view on the machine's GL (software GL under
// xvfb-run with LIBGL_ALWAYS_SOFTWARE=1): the default track loaded with the
// editor, drawn from above at 1280x720 as editor_draw draws it (eight ground
// texture passes around the cursor, the near ground, the statues, the brush
// outline and the panel), with the cursor still and then moving across the
// field (the texture passes then have new ground to render). One run also
// measures the eight ground passes alone and the race view of the same
// track, and reports each as a share of the editor frame. Each figure is
// the median of the frames' own times. The goal is 30 editor frames a
// second at 1280x720.
#include "core/settings.h"
#include "editor/editor.h"
#include "game/projection.h"
#include "tests/view/race_scene.h"
#include "terrain/ground.h"
#include "view/camera_control.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kWarmFrames = 40;
constexpr int kTimedFrames = 60;

// The median time of kTimedFrames frames, in seconds; each frame is
// finished before the next begins. step(k) runs before frame k.
double median_seconds(const std::function<void(int)>& step, const std::function<void()>& draw)
{
    window* w = race_scene::state().w;
    std::vector<double> times;
    for (int i = 0; i < kTimedFrames; ++i) {
        step(i);
        auto start = std::chrono::steady_clock::now();
        frame_info* f = window_begin_frame(w);
        if (!f)
            continue;
        game.window_width = f->width, game.window_height = f->height;
        draw();
        glFinish();
        window_end_frame(w);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times.empty() ? 0.0 : times[times.size() / 2];
}

void warm(const std::function<void()>& draw, int frames)
{
    window* w = race_scene::state().w;
    for (int i = 0; i < frames; ++i) {
        frame_info* f = window_begin_frame(w);
        if (!f)
            continue;
        game.window_width = f->width, game.window_height = f->height;
        draw();
        window_end_frame(w);
    }
    glFinish();
}

void draw_editor()
{
    set_projection(game.window_width, game.window_height, 90.0f);
    editor_draw();
}

// The eight texture passes as the editor runs them: around the cursor,
// from the detail slots.
void ground_passes()
{
    float x, z;
    editor_cursor_world(&x, &z);
    const float view[6] = {x, 0.0f, z, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 6; ++k)
        race_terrain.terrain_view[k] = view[k];
    int detail = settings.ground_texture_reduction;
    settings.ground_texture_reduction = 6;
    for (int k = 0; k < 8; ++k) {
        tqglMatrixMode(GL_MODELVIEW);
        tqglLoadIdentity();
        draw_terrain(&race_terrain);
    }
    settings.ground_texture_reduction = detail;
}

void BM_EditorFrame(benchmark::State& state)
{
    if (!getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    for (auto _ : state) {
        settings.editor_mode = 1;
        if (!race_scene::open(TQ_DEFAULT_DATA_DIR, kWidth, kHeight, 1) || !editor.ground) {
            state.SkipWithError("the default track did not load with the editor");
            race_scene::close();
            settings.editor_mode = 0;
            return;
        }
        auto still = [](int) {
            program.cursor_x = kWidth * 0.6f;
            program.cursor_y = kHeight * 0.5f;
        };
        // Across the window in 60 frames: about 10 px a frame.
        auto moving = [](int k) {
            program.cursor_x = 260.0f + 16.0f * float(k);
            program.cursor_y = 100.0f + 9.0f * float(k);
        };
        // The first frames render every detail slot once.
        still(0);
        warm(draw_editor, kWarmFrames);
        double editor_still = median_seconds(still, draw_editor);
        double editor_moving = median_seconds(moving, draw_editor);
        double passes = median_seconds(moving, ground_passes);
        float eye[3], m[9];
        third_person_pose(rider_slots[0], 1, eye, m);
        auto race_view = [&] {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            render_frame(eye, m, 90.0f, -1);
        };
        warm(race_view, kWarmFrames);
        double race = median_seconds(still, race_view);
        printf("%-28s %8s %9s %9s\n", "1280x720", "fps", "ms", "share");
        printf("%-28s %8.1f %9.2f %9.3f\n", "editor frame, cursor still", 1.0 / editor_still, 1000.0 * editor_still, 1.0);
        printf("%-28s %8.1f %9.2f %9.3f\n", "editor frame, cursor moving", 1.0 / editor_moving,
               1000.0 * editor_moving, editor_moving / editor_still);
        printf("%-28s %8s %9.2f %9.3f\n", "eight ground passes, moving", "", 1000.0 * passes, passes / editor_moving);
        printf("%-28s %8.1f %9.2f %9.3f\n", "race view (chase camera)", 1.0 / race, 1000.0 * race, race / editor_still);
        state.counters["fps_editor_still"] = 1.0 / editor_still;
        state.counters["fps_editor_moving"] = 1.0 / editor_moving;
        state.counters["passes_share_moving"] = passes / editor_moving;
        state.counters["race_over_editor"] = race / editor_still;
        race_scene::close();
        settings.editor_mode = 0;
    }
}

} // namespace

BENCHMARK(BM_EditorFrame)->Iterations(1)->Unit(benchmark::kSecond);

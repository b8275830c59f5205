// Ground rendering speed on the recording fake GL (recording and draw capture
// off, so the figures are the renderer's own work): the node selection of
// draw_terrain_near for a camera going round the field at orders 9 and 10,
// the first frame's render of every slot and of the first ring tiles, and
// steady frames along the path with their polygon, draw and bind counts.
#include "terrain/ground.h"
#include "terrain/terrain.h"
#include "terrain/terrain_files.h"

#include "core/fake_gl.h"
#include "core/gl.h"
#include "core/settings.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Rolling ground with ridges and noise, 1 ft spacing, built once per order.
terrain* field(int order)
{
    static terrain* made[terrain_max_order + 1] = {};
    if (!made[order]) {
        terrain* t = new terrain;
        terrain_reset(t);
        terrain_allocate(t, order, 1.0f, -40.0f, 40.0f);
        uint32_t state = 12345;
        for (int j = 0; j < t->size; ++j)
            for (int i = 0; i < t->size; ++i) {
                state = state * 1664525u + 1013904223u;
                t->heights[i + j * t->size] = 20.0f * std::sin(i * 0.01f) * std::cos(j * 0.013f) +
                                              6.0f * std::sin(i * 0.07f + j * 0.05f) +
                                              (float)(state >> 24) * (1.0f / 256.0f);
            }
        terrain_finish_heights(t);
        terrain_build_packed_normals(t);
        made[order] = t;
    }
    return made[order];
}

// A lap round the field at 6 ft above the ground, looking ahead and a
// little down; step k of `steps`.
void place_camera(terrain* t, int k, int steps)
{
    float a = 6.2831853f * (float)k / (float)steps;
    float r = t->extent * 0.35f, c = t->extent * 0.5f;
    float x = c + r * std::cos(a), z = c + r * std::sin(a);
    float view[6] = {x, terrain_height_at(t, x, z) + 6.0f, z, -std::sin(a), -0.15f, std::cos(a)};
    memcpy(t->terrain_view, view, sizeof view);
}

void start_fake_gl(bool record)
{
    fake_gl_config config;
    config.record_calls = record;
    config.capture_draws = false;
    fake_gl_reset(config);
    gl_set_loader(fake_gl_proc_address);
    tqglInit();
    create_shaders();
}

// The field with its GL objects and ground textures on the fake GL: two
// tiles in bands, ground textures of 32 texels (the fake renders nothing,
// so the size only costs memory), rings from level 1.
terrain* drawn_field(int order)
{
    static terrain* made[terrain_max_order + 1] = {};
    if (!made[order]) {
        settings.ground_texture_size = 32;
        settings.ground_texture_reduction = 1;
        static bool gl_started = false; // once: a reset would forget the other order's objects
        if (!gl_started)
            start_fake_gl(false);
        gl_started = true;
        terrain* t = field(order);
        t->tile_count = 2;
        for (int k = 0; k < 2; ++k) {
            GLuint id = 0;
            glGenTextures(1, &id);
            t->tile_textures[k] = (int)id;
        }
        size_t cells = (size_t)1 << (2 * order);
        for (size_t c = 0; c < cells; ++c)
            t->tile_map[c] = (uint8_t)(((c & ((1u << order) - 1)) / 8 + (c >> order) / 8) & 1);
        terrain_create_gl(t);
        terrain_create_ground_textures(t);
        made[order] = t;
    }
    return made[order];
}

void BM_NodeSelection(benchmark::State& state)
{
    terrain* t = field((int)state.range(0));
    constexpr int steps = 512;
    int k = 0;
    long long active = 0;
    for (auto _ : state) {
        place_camera(t, k, steps);
        terrain_select_nodes(t);
        benchmark::DoNotOptimize(t->split_nodes[0]);
        if (++k == steps)
            k = 0;
    }
    // Active nodes at the last position, for scale.
    size_t words = ((size_t)terrain_node_count(t->order) + 31) / 32;
    for (size_t w = 0; w < words; ++w)
        active += __builtin_popcount(t->split_nodes[w]);
    state.counters["active_nodes"] = (double)active;
}
BENCHMARK(BM_NodeSelection)->Arg(9)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_FirstFrame(benchmark::State& state)
{
    terrain* t = drawn_field((int)state.range(0));
    int slots = 1 << (2 * (t->order - detail_slot_level));
    for (auto _ : state) {
        state.PauseTiming();
        for (int s = 0; s < slots; ++s)
            t->detail_slot_stamps[s] = -1;
        memset(t->ring_ready, 0, sizeof t->ring_ready);
        memset(t->ring_stamps, 0, sizeof t->ring_stamps);
        t->ring_centre[0] = t->ring_centre[1] = ring_centre_unplaced;
        place_camera(t, 0, 512);
        state.ResumeTiming();
        draw_terrain(t);
    }
    state.counters["slots"] = slots;
    state.counters["ring_tiles"] = ring_levels - settings.ground_texture_reduction;
}
BENCHMARK(BM_FirstFrame)->Arg(9)->Arg(10)->Unit(benchmark::kMillisecond);

// Frames along the lap, a foot or so a frame, once every ring is filled.
void BM_SteadyFrame(benchmark::State& state)
{
    terrain* t = drawn_field((int)state.range(0));
    constexpr int steps = 4096;
    int k = 0;
    for (int f = 0; f < 20; ++f) {
        place_camera(t, 0, steps);
        draw_terrain(t);
        draw_terrain_near(t);
    }
    long long polygons = 0, frames = 0;
    for (auto _ : state) {
        place_camera(t, k, steps);
        draw_terrain(t);
        draw_terrain_near(t);
        polygons += t->ground_polygons;
        ++frames;
        if (++k == steps)
            k = 0;
    }
    state.counters["polygons"] = frames ? (double)polygons / (double)frames : 0;

    // One more frame with the calls recorded, for the draw and bind counts.
    fake_gl.config.record_calls = true;
    fake_gl.calls.clear();
    place_camera(t, k, steps);
    draw_terrain(t);
    int render_binds = fake_gl_count("glBindTexture(");
    int render_draws = fake_gl_count("glDrawElements(") + fake_gl_count("glDrawRangeElements(");
    fake_gl.calls.clear();
    draw_terrain_near(t);
    state.counters["ground_draws"] = fake_gl_count("glDrawArrays(");
    state.counters["ground_binds"] = fake_gl_count("glBindTexture(");
    state.counters["texture_pass_draws"] = render_draws;
    state.counters["texture_pass_binds"] = render_binds;
    fake_gl.config.record_calls = false;
    fake_gl.calls.clear();
}
BENCHMARK(BM_SteadyFrame)->Arg(9)->Arg(10)->Unit(benchmark::kMicrosecond);

} // namespace

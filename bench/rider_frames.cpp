// State frames and rider drawing: frames packed and applied per second on a
// headless rider over a ground of its own, the three-frame kinematic pose of
// a replayed rider per second, and draw_rider for 1, 40 and 160 riders of the
// default bike on the recording fake GL (models and textures from the
// generated data), printed as riders drawn per second with the draw calls,
// texture binds and program switches per rider counted in the same run.
#include "riders/ground_contacts.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/rider_draw.h"
#include "riders/rider_frames.h"
#include "riders/rider_hooks.h"
#include "riders/rider_kinematic.h"
#include "riders/sphere_set.h"

#include "core/fake_gl.h"
#include "core/file_index.h"
#include "core/gl.h"
#include "core/models.h"
#include "core/textures.h"
#include "terrain/terrain.h"
#include "terrain/terrain_files.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// A 512 ft field of gentle waves, the world, and quiet hooks.
struct frame_world {
    terrain ground;
    fs::path home;
    frame_world()
    {
        home = fs::temp_directory_path() / ("tq_bench_frames_" + std::to_string(std::random_device{}()));
        fs::create_directories(home);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        rider_hooks quiet = {[](const char*) {}, nullptr, nullptr};
        rider_set_hooks(&quiet);
        terrain_reset(&ground);
        terrain_allocate(&ground, 7, 2.0f, -2.0f, 2.0f);
        for (int j = 0; j < ground.size; ++j)
            for (int i = 0; i < ground.size; ++i)
                ground.heights[i + j * ground.size] = std::sin(i * 0.1f) * std::cos(j * 0.13f);
        terrain_finish_heights(&ground);
        rider_ground = &ground;
        physics_create();
        rider_slots_clear();
    }
    ~frame_world()
    {
        for (int s = 0; s < rider_slot_count; ++s)
            if (rider_slots[s])
                rider_free(rider_slots[s]);
        rider_slots_clear();
        physics_destroy();
        rider_ground = nullptr;
        free_terrain(&ground);
        free_sphere_sets();
        rider_set_hooks(nullptr);
        file_index_reset();
        fs::remove_all(home);
    }
    rider* add(int slot, float x, float z)
    {
        rider* r = create_rider("cr125", slot, 0, "23", nullptr, nullptr, nullptr, nullptr);
        rider_slots[slot] = r;
        rider_translate(r, x, terrain_height_at(&ground, x, z) + 0.5f, z);
        rider_rotate(r, 0, 1, 0, 0.0f);
        rider_set_kinematic(r);
        return r;
    }
};

void BM_PackAndApplyFrame(benchmark::State& state)
{
    rider_set_headless(1);
    frame_world world;
    rider* source = world.add(0, 200, 200);
    rider* shown = world.add(1, 100, 100);
    uint8_t frame[state_frame_bytes];
    float x = 200;
    for (auto _ : state) {
        x += 0.01f;
        if (x > 300)
            x = 200;
        dBodySetPosition(source->bodies[body_frame], x, 3.0, 200.0);
        rider_pack_frame(source, frame);
        rider_apply_frame(shown, frame, 5);
        benchmark::DoNotOptimize(frame[0]);
    }
    state.counters["frames_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PackAndApplyFrame);

// What the race tic does for a replayed rider: the interpolated frame and
// the three-frame pose with velocities and the lift.
void BM_KinematicTic(benchmark::State& state)
{
    rider_set_headless(1);
    frame_world world;
    rider* source = world.add(0, 200, 200);
    rider* shown = world.add(1, 100, 100);
    uint8_t A[state_frame_bytes], B[state_frame_bytes], T[state_frame_bytes];
    rider_pack_frame(source, A);
    rider_translate(source, 0.5f, 0.0f, -1.0f);
    rider_pack_frame(source, B);
    float f = 0;
    for (auto _ : state) {
        f = f >= 1.0f ? 0.0f : f + 0.125f;
        interpolate_state_frame(T, A, B, f);
        rider_apply_frames(shown, T, A, B, 8, 5);
        benchmark::DoNotOptimize(shown->crank_speed);
    }
    state.counters["riders_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KinematicTic);

void BM_DrawRiders(benchmark::State& state)
{
    const int count = (int)state.range(0);
    fake_gl_config config;
    config.capture_draws = false;
    fake_gl_reset(config);
    gl_set_loader(fake_gl_proc_address);
    tqglInit();
    create_shaders();
    rider_set_headless(0);
    {
        frame_world world;
        for (int i = 0; i < count; ++i)
            world.add(i, 40.0f + 12.0f * (float)(i % 16), 40.0f + 12.0f * (float)(i / 16));
        const float camera[3] = {100, 8, 20};
        // One counted frame: what a rider costs the driver.
        fake_gl.calls.clear();
        int draws_before = fake_gl_count("glDraw");
        int switches_before = shader_programs.shader_switch_count;
        for (int i = 0; i < count; ++i)
            draw_rider(rider_slots[i], rider_draw_all, camera);
        const double draws = (double)(fake_gl_count("glDraw") - draws_before) / count;
        const double binds = (double)fake_gl_count("glBindTexture(") / count;
        const double switches = (double)(shader_programs.shader_switch_count - switches_before) / count;
        fake_gl.config.record_calls = false;
        for (auto _ : state)
            for (int i = 0; i < count; ++i)
                draw_rider(rider_slots[i], rider_draw_all, camera);
        state.counters["riders_per_s"] =
            benchmark::Counter((double)count, benchmark::Counter::kIsIterationInvariantRate);
        state.counters["draws_per_rider"] = draws;
        state.counters["binds_per_rider"] = binds;
        state.counters["program_switches_per_rider"] = switches;
    }
    delete_models(1);
    delete_textures(1);
    delete_shaders();
    gl_set_loader(nullptr);
}
BENCHMARK(BM_DrawRiders)->Arg(1)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);

} // namespace

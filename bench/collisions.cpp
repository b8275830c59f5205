// The rider-against-rider pass of one race tic for 160 riders standing in
// the default track's starting gates (rows of 40 behind each other, so
// neighbours touch): every pair once. Measured in one run, two ways: the
// pass as the race runs it (a bounding-sphere test of each pair before the
// exact test) and every pair through the exact test; printed as pairs per
// second of each and the speed-up of the first over the second, with the
// touching pairs found by both (they must be equal). Riders are built
// headless with the stock part shapes of the generated data.
#include "riders/ground_contacts.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/rider_collisions.h"

#include "core/file_index.h"
#include "default_track.h"
#include "terrain/terrain.h"
#include "terrain/track.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

using bench_track::default_ground;

// Rider i at a starting gate, 8 ft behind the row ahead of it (closer than
// a bike's length, so rows touch), lifted in quarter feet until its wheels
// and shapes are clear of the ground.
void place(rider* r, const terrain* t, int i)
{
    int gates = track.starting_gate_count;
    int gate = i % gates, row = i / gates;
    float heading = track.starting_gate_heading[gate];
    float back = 6.0f * (float)row;
    float x = track.starting_gate_x[gate] + std::sin(heading) * back;
    float z = track.starting_gate_z[gate] + std::cos(heading) * back;
    float lift = terrain_height_at(t, x, z);
    rider_ground = const_cast<terrain*>(t);
    for (int tries = 0; tries < 64; ++tries) {
        rider_place_at_start(r);
        rider_rotate(r, 0, 1, 0, heading);
        rider_translate(r, x, lift, z);
        int touched = rider_collide_terrain(r);
        physics_empty_contacts();
        if (!touched)
            break;
        lift += 0.25f;
    }
}

// Every pair through the exact test, as the pass would without its
// bounding spheres.
int every_pair(rider* const* riders, int count)
{
    int touched = 0;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            touched += rider_collide_rider(riders[i], riders[j], 0) != 0;
    return touched;
}

void BM_RiderPairs(benchmark::State& state)
{
    const int count = (int)state.range(0);
    setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
    file_index_reset();
    const terrain* t = default_ground();
    if (!t || track.starting_gate_count == 0) {
        state.SkipWithError("the default track did not load");
        return;
    }
    physics_create();
    rider_set_headless(1);
    rider_slots_clear();
    rider* riders[rider_slot_count];
    for (int i = 0; i < count; ++i) {
        riders[i] = create_rider("yz250f(2017)", i, 1, "1", nullptr, nullptr, nullptr, nullptr);
        rider_slots[i] = riders[i];
        place(riders[i], t, i);
    }
    if (!riders[0]->frame.shape) {
        state.SkipWithError("the stock shapes did not load");
        return;
    }

    using clock = std::chrono::steady_clock;
    double pass_seconds = 0, exact_seconds = 0;
    int pass_touched = 0, exact_touched = 0;
    for (auto _ : state) {
        // Each pass as the first rider contacts of its own tic.
        ++current_tic;
        auto start = clock::now();
        pass_touched = rider_collide_all(riders, count);
        auto passed = clock::now();
        physics_empty_contacts();
        ++current_tic;
        auto exact_start = clock::now();
        exact_touched = every_pair(riders, count);
        auto end = clock::now();
        physics_empty_contacts();
        for (int i = 0; i < count; ++i)
            for (dBodyID b : riders[i]->bodies) {
                dBodySetForce(b, 0, 0, 0);
                dBodySetTorque(b, 0, 0, 0);
            }
        pass_seconds += std::chrono::duration<double>(passed - start).count();
        exact_seconds += std::chrono::duration<double>(end - exact_start).count();
    }
    double pairs = (double)count * (count - 1) / 2 * (double)state.iterations();
    state.counters["pass_pairs_per_s"] = pass_seconds > 0 ? pairs / pass_seconds : 0;
    state.counters["exact_pairs_per_s"] = exact_seconds > 0 ? pairs / exact_seconds : 0;
    state.counters["speedup"] = pass_seconds > 0 ? exact_seconds / pass_seconds : 0;
    state.counters["pass_ms_per_tic"] = pass_seconds * 1000.0 / (double)state.iterations();
    state.counters["touching_pairs"] = pass_touched;
    state.counters["same_result"] = pass_touched == exact_touched ? 1 : 0;

    for (int i = 0; i < count; ++i)
        rider_free(riders[i]);
    rider_slots_clear();
    physics_destroy();
    rider_set_headless(0);
    rider_ground = nullptr;
}
BENCHMARK(BM_RiderPairs)->Arg(40)->Arg(160)->Unit(benchmark::kMillisecond);

} // namespace

// Rider speed: one race tic's ground contacts (both tyres and the part
// shapes of every rider) and the world step, for 1, 40 and 160 riders
// standing on the default track's starting gates (rows of 40 behind each
// other). Riders are built headless. Printed as rider-seconds simulated per
// wall-clock second, with the contacts' share of the tic measured in the
// same run.
#include "riders/ground_contacts.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_build.h"

#include "default_track.h"
#include "terrain/terrain.h"
#include "terrain/track.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

using bench_track::default_ground;

// The seat and suspension are the rider step's; here the torso is held on
// its seat by the hinge's motor so that the riders stand.
void hold_torso(rider* r)
{
    dJointSetHinge2Param(r->joints[joint_torso], dParamVel2, 0.0);
    dJointSetHinge2Param(r->joints[joint_torso], dParamFMax2, 1.0e6);
}

// Places rider i at a starting gate, rows of gates further back along the
// heading, lifted in quarter feet until nothing touches.
void place(rider* r, const terrain* t, int i)
{
    int gates = track.starting_gate_count;
    int gate = i % gates, row = i / gates;
    float heading = track.starting_gate_heading[gate];
    // The bike faces negative z of its own frame; a row is 10 ft behind.
    float back_x = std::sin(heading) * 10.0f * (float)row, back_z = std::cos(heading) * 10.0f * (float)row;
    float x = track.starting_gate_x[gate] + back_x, z = track.starting_gate_z[gate] + back_z;
    float lift = terrain_height_at(t, x, z);
    for (int tries = 0; tries < 64; ++tries) {
        rider_place_at_start(r);
        rider_rotate(r, 0, 1, 0, heading);
        rider_translate(r, x, lift, z);
        int touched = rider_ground_contacts(r, t, 1.0f);
        physics_empty_contacts();
        if (!touched)
            break;
        lift += 0.25f;
    }
    hold_torso(r);
}

void BM_RiderTic(benchmark::State& state)
{
    const int count = (int)state.range(0);
    const terrain* t = default_ground();
    if (!t || track.starting_gate_count == 0) {
        state.SkipWithError("the default track did not load");
        return;
    }
    physics_create();
    rider_set_headless(1);
    rider_slots_clear();
    for (int i = 0; i < count; ++i) {
        rider* r = create_rider("yz250f(2017)", i, 1, "1", nullptr, nullptr, nullptr, nullptr);
        rider_slots[i] = r;
        place(r, t, i);
    }
    // Half a second to land before the clock runs.
    for (int tic = 0; tic < 64; ++tic) {
        for (int i = 0; i < count; ++i)
            rider_ground_contacts(rider_slots[i], t, 1.0f);
        physics_step();
    }

    using clock = std::chrono::steady_clock;
    double contact_seconds = 0, step_seconds = 0;
    for (auto _ : state) {
        auto start = clock::now();
        for (int i = 0; i < count; ++i)
            rider_ground_contacts(rider_slots[i], t, 1.0f);
        auto stepped = clock::now();
        physics_step();
        auto end = clock::now();
        contact_seconds += std::chrono::duration<double>(stepped - start).count();
        step_seconds += std::chrono::duration<double>(end - stepped).count();
    }
    // One iteration simulates count riders for one tic of 1/128 s.
    state.counters["rider_s_per_wall_s"] =
        benchmark::Counter((double)count * seconds_per_tic, benchmark::Counter::kIsIterationInvariantRate);
    double total = contact_seconds + step_seconds;
    state.counters["contacts_share"] = total > 0 ? contact_seconds / total : 0;
    state.counters["step_share"] = total > 0 ? step_seconds / total : 0;
    state.SetItemsProcessed(state.iterations() * count);
    // How many still stand on their wheels at the end (frame's up axis
    // within about 25 degrees of vertical).
    int standing = 0;
    for (int i = 0; i < count; ++i)
        standing += dBodyGetRotation(rider_slots[i]->bodies[body_frame])[5] > 0.9 ? 1 : 0;
    state.counters["standing"] = (double)standing / count;

    for (int i = 0; i < count; ++i)
        rider_free(rider_slots[i]);
    rider_slots_clear();
    physics_destroy();
    rider_set_headless(0);
}
BENCHMARK(BM_RiderTic)->Arg(1)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);

} // namespace

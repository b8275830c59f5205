// The rider step's cost per rider-tic. A yz250f rides on flat ground made in
// memory at full throttle; BM_RiderStepAlone then times the step by itself
// on that riding state, and BM_RiderTic times a whole tic of one rider
// (ground contacts, world step, contact group emptied, rider step) and
// reports each phase's time and the step's share of the tic, measured in the
// same run.
#include "riders/ground_contacts.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/rider_setup.h"
#include "riders/rider_step.h"

#include "terrain/terrain.h"
#include "terrain/terrain_files.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr float pi = 3.14159265358979f;

// Flat ground of order 8 at 2 ft spacing with one tile gripping 1.0.
struct flat_ground {
    terrain t;
    flat_ground()
    {
        terrain_reset(&t);
        terrain_allocate(&t, 8, 2.0f, 0.0f, 0.0f);
        for (int i = 0; i < t.size * t.size; ++i)
            t.heights[i] = 0.0f;
        terrain_finish_heights(&t);
        for (int k = 0; k < 8; ++k) {
            t.friction_key[0][k] = 1048576.0f;
            t.roll_resist_key[0][k] = 0.0f;
        }
        t.friction_key[0][0] = 0.0f;
        t.friction_value[0][0] = 1.0f;
        t.slip_function[0] = 1;
    }
    ~flat_ground() { free_terrain(&t); }
};

void tic(rider* r)
{
    rider_ground_contacts(r, rider_ground, 1.0f);
    dWorldStep(physics.world, seconds_per_tic);
    physics_empty_contacts();
    rider_step(r);
    ++current_tic;
}

// A rider two seconds into a full-throttle run, with the auto shift on.
rider* riding(flat_ground& g)
{
    physics_create();
    rider_set_headless(1);
    rider_slots_clear();
    current_tic = 0;
    rider_ground = &g.t;
    rider* r = create_rider("yz250f(2017)", 0, 1, "7", nullptr, nullptr, nullptr, nullptr);
    rider_rotate(r, 0, 1, 0, -pi / 2);
    rider_translate(r, 100, 0.1f, 512);
    // Until the seat springs exist the torso rides locked to the frame.
    dJointSetHinge2Param(r->joints[joint_torso], dParamLoStop2, 0.0);
    dJointSetHinge2Param(r->joints[joint_torso], dParamHiStop2, 0.0);
    rider_set_auto_shift(r, 1);
    r->clutch = 1;
    for (int i = 0; i < 256; ++i) {
        r->throttle = 1;
        tic(r);
    }
    return r;
}

// Frees the rider and the physics world with it, so that every case (and
// every restart within one) begins from a new world: a world that has run
// another case keeps that case's leftovers and slows the next one's steps.
void done(rider* r)
{
    physics_empty_contacts();
    rider_free(r);
    rider_slots_clear();
    rider_ground = nullptr;
    physics_destroy();
}

void BM_RiderStepAlone(benchmark::State& state)
{
    flat_ground g;
    rider* r = riding(g);
    int n = 0;
    for (auto _ : state) {
        rider_step(r);
        // The step only adds forces; clear them now and then so they stay
        // at their size (no world step takes them).
        if ((++n & 127) == 0)
            for (dBodyID b : r->bodies) {
                dBodySetForce(b, 0, 0, 0);
                dBodySetTorque(b, 0, 0, 0);
            }
    }
    state.SetItemsProcessed(state.iterations());
    done(r);
}
BENCHMARK(BM_RiderStepAlone);

void BM_RiderTic(benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    flat_ground g;
    rider* r = riding(g);
    double contacts = 0, world = 0, step = 0;
    for (auto _ : state) {
        // Keep riding at a steady pace around the middle of the field.
        r->throttle = 0.5f;
        auto t0 = clock::now();
        rider_ground_contacts(r, rider_ground, 1.0f);
        auto t1 = clock::now();
        dWorldStep(physics.world, seconds_per_tic);
        physics_empty_contacts();
        auto t2 = clock::now();
        rider_step(r);
        auto t3 = clock::now();
        ++current_tic;
        contacts += std::chrono::duration<double, std::nano>(t1 - t0).count();
        world += std::chrono::duration<double, std::nano>(t2 - t1).count();
        step += std::chrono::duration<double, std::nano>(t3 - t2).count();
        if (dBodyGetPosition(r->bodies[body_frame])[0] > 900) {
            state.PauseTiming();
            done(r);
            r = riding(g);
            state.ResumeTiming();
        }
    }
    double n = (double)state.iterations();
    state.counters["contacts_ns"] = contacts / n;
    state.counters["world_step_ns"] = world / n;
    state.counters["rider_step_ns"] = step / n;
    state.counters["rider_step_share"] = step / (contacts + world + step);
    state.SetItemsProcessed(state.iterations());
    done(r);
}
BENCHMARK(BM_RiderTic);

}  // namespace

// A small race tic for the auto pilot's tests and benchmark, until the race
// session drives the real one: the default track's ground, timing gates and
// one skill's racing lines loaded through the real readers, computer riders
// placed at the starting gates (rows behind them when there are more riders
// than gates), and a tic in the race's order: ground contacts (the rider
// served first moving on by one each tic), the world step and the emptied
// contact group, then per slot the auto pilot, the rider step and gate
// crossing with learning; the tic counter moves on.
//
// Until the seat springs exist, nothing holds the torso on the seat, so the
// harness holds each rider's torso with a fixed joint of its own, as the
// rider-step tests do.
#pragma once
#include "race/racing_line_files.h"

#include "riders/autopilot.h"
#include "riders/ground_contacts.h"
#include "riders/lap_timing.h"
#include "riders/line_analysis.h"
#include "riders/line_learning.h"
#include "riders/line_score_cache.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/rider_step.h"
#include "riders/rider_steering.h"

#include "terrain/terrain.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_hooks.h"
#include "terrain/timing_gates.h"
#include "terrain/track.h"

#include "core/alloc.h"
#include "core/file_index.h"
#include "core/hooks.h"
#include "core/random.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace race_harness {

// The dab push of the rider step, until the seat, crash and dab code
// provides it: a foot down below 15 ft/s pushes a leaning bike back toward
// upright at up to pi/8 rad/s (a bike lying over is lifted). Without it a
// rider standing at the gate falls over before the drop.
inline void dab_stand_in(rider* r)
{
    if (r->crash_timer > 0 || !(r->sit_dab > 0.0f))
        return;
    dBodyID frame = r->bodies[body_frame];
    const dReal* v = dBodyGetLinearVel(frame);
    float speed = (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (speed > 15.0f)
        return;
    float lean = body_lean_angle(frame);
    const dReal* w = dBodyGetAngularVel(frame);
    const dReal* m = dBodyGetRotation(frame);
    float omega = (float)(w[0] * m[2] + w[1] * m[6] + w[2] * m[10]);
    const float pi = 3.14159265358979f;
    float alpha = std::fabs(lean);
    float q = lean < 0.0f ? pi / 8.0f : -pi / 8.0f;
    if (alpha < pi / 16.0f)
        q *= alpha * 16.0f / pi;
    float d = (q > 0.0f && omega < q) ? -400.0f : ((q < 0.0f && omega > q) ? 400.0f : 0.0f);
    if (alpha < pi / 32.0f)
        d *= alpha * 32.0f / pi;
    if (d == 0.0f)
        return;
    if (m[5] >= 0.707) {
        dBodyAddForceAtRelPos(frame, 0, std::fabs(d) / 8.0f, 0, 0, 4, 0);
        dBodyAddRelForceAtRelPos(frame, d, 0, 0, 0, 4, 0);
    } else {
        dBodyAddForceAtRelPos(frame, 0, std::fabs(d), 0, 0, 4, 0);
    }
}

// Wall time of each share of the tic, seconds, summed over tics.
struct phase_times {
    double contacts = 0, world = 0, autopilot = 0, step = 0, learn = 0;
    long long contact_joints = 0; // parts touching the ground, summed over tics
};

struct harness_state {
    terrain ground;
    bool ground_loaded = false;
    std::string home;
    dJointID torso_holds[rider_slot_count] = {};
    int riders = 0;
};

inline harness_state& state()
{
    static harness_state s;
    return s;
}

inline char model_token;

// Loads the default track (ground, timing gates, the skill's lines: 0
// novice, 1 amateur, 2 expert) from the generated data in data_dir and
// analyses the lines. False when any of it fails.
inline bool load_default_track(const char* data_dir, int skill)
{
    harness_state& s = state();
    if (physics_create() != 1)
        return false;
    char tmpl[] = "/tmp/tq_race_harness_XXXXXX";
    if (!mkdtemp(tmpl))
        return false;
    s.home = tmpl;
    setenv("XDG_DATA_HOME", s.home.c_str(), 1);
    setenv("TQ_HOME", data_dir, 1);
    file_index_reset();
    terrain_hooks h = {};
    h.load_model = [](const char*) { return reinterpret_cast<model*>(&model_token); };
    h.load_shape = [](const char*) { return static_cast<sphere_set*>(checked_malloc(8)); };
    h.free_shape = [](sphere_set* p) { checked_free(p); };
    h.read_texture = [](const char*) { return 1; };
    terrain_set_hooks(&h);
    terrain_reset(&s.ground);
    s.ground_loaded = load_terrain_files(&s.ground, "@tracks/ridgeback") == 1;
    if (!s.ground_loaded)
        return false;
    snprintf(track.folder, sizeof track.folder, "tracks/ridgeback");
    track_objects_create();
    read_timing_gates("@tracks/ridgeback/timing_gates");
    if (line_table_sections() == 0 || read_ai_lines(skill) <= 0)
        return false;
    autopilot_analyze_lines();
    line_score_cache_clear();
    rider_ground = &s.ground;
    return true;
}

inline void end_race();

inline void unload_track()
{
    harness_state& s = state();
    end_race();
    rider_ground = nullptr;
    free_ai_lines();
    track_objects_free();
    track.folder[0] = 0;
    current_lines_skill = -1;
    if (s.ground_loaded)
        free_terrain(&s.ground);
    s.ground_loaded = false;
    terrain_set_hooks(nullptr);
    file_index_reset();
    unsetenv("XDG_DATA_HOME");
    unsetenv("TQ_HOME");
    if (!s.home.empty())
        std::filesystem::remove_all(s.home);
    s.home.clear();
}

// The personalities the riders of a race take in turn.
constexpr const char* race_personalities[] = {"kite", "falcon", "heron"};

// Places n computer riders (1 to 160) of the bike at the starting gates,
// gate k % gates in row k / gates, rows 8 ft apart behind the gates, with
// personalities in turn (or the one named), and seeds the simulation: the
// gate drop falls between 13 and 15 s. Returns the riders placed.
inline int start_race(int n, uint32_t seed, const char* bike = "crf250(2007)", const char* personality = nullptr,
                      int laps = 3)
{
    harness_state& s = state();
    end_race();
    rider_slots_clear();
    for (int& k : slot_status)
        k = slot_from_history;
    seed_random(seed);
    current_tic = 0;
    gate_drop_tic = 13 * 128 + (int)(random_u32() % 257u);
    race_laps = laps;
    running_count = 0;
    rider_set_headless(1);
    const int gates = track.starting_gate_count;
    if (gates <= 0)
        return 0;
    n = n < rider_slot_count ? n : rider_slot_count;
    for (int k = 0; k < n; ++k) {
        char number[8];
        snprintf(number, sizeof number, "%d", k + 1);
        rider* r = create_rider(bike, k, 1, number, nullptr, nullptr, nullptr, nullptr);
        if (!r)
            break;
        // Gates from the middle outward, so a small field starts together.
        int g = gates / 2 + ((k % gates) % 2 ? -((k % gates) + 1) / 2 : (k % gates) / 2);
        g = ((g % gates) + gates) % gates;
        float heading = track.starting_gate_heading[g];
        float back = 8.0f * (float)(k / gates);
        float x = track.starting_gate_x[g] + back * std::sin(heading);
        float z = track.starting_gate_z[g] + back * std::cos(heading);
        rider_rotate(r, 0, 1, 0, heading);
        float ground = -1e9f;
        for (dBodyID b : {r->bodies[body_front_wheel], r->bodies[body_rear_wheel]}) {
            const dReal* p = dBodyGetPosition(b);
            float h = terrain_height_at(&s.ground, x + (float)p[0], z + (float)p[2]);
            ground = h > ground ? h : ground;
        }
        rider_translate(r, x, ground + 0.1f, z);
        dJointID j = dJointCreateFixed(physics.world, nullptr);
        dJointAttach(j, r->bodies[body_torso], r->bodies[body_frame]);
        dJointSetFixed(j);
        s.torso_holds[k] = j;
        autopilot_set_personality(r, personality ? personality : race_personalities[k % 3]);
        rider_slots[k] = r;
        slot_status[k] = slot_autopilot;
        s.riders = k + 1;
    }
    return s.riders;
}

inline double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One tic of the race.
inline void tic(phase_times* times = nullptr)
{
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    int occupied[rider_slot_count];
    int n = 0;
    for (int k = 0; k < rider_slot_count; ++k)
        if (rider_slots[k])
            occupied[n++] = k;
    long long touching = 0;
    for (int i = 0; i < n; ++i)
        touching += __builtin_popcount(
            (unsigned)rider_ground_contacts(rider_slots[occupied[(current_tic + i) % n]], rider_ground, 1.0f));
    if (times) {
        times->contacts += seconds_since(t0);
        times->contact_joints += touching;
        t0 = clock::now();
    }
    physics_step();
    if (times) {
        times->world += seconds_since(t0);
        t0 = clock::now();
    }
    for (int k = 0; k < rider_slot_count; ++k) {
        rider* r = rider_slots[k];
        if (!r)
            continue;
        auto a = clock::now();
        if (slot_status[k] == slot_autopilot)
            autopilot_drive(r);
        auto b = clock::now();
        rider_step(r);
        dab_stand_in(r);
        auto c = clock::now();
        autopilot_learn(r);
        if (times) {
            times->autopilot += std::chrono::duration<double>(b - a).count();
            times->step += std::chrono::duration<double>(c - b).count();
            times->learn += seconds_since(c);
        }
    }
    ++current_tic;
}

// Frees the riders and their holds.
inline void end_race()
{
    harness_state& s = state();
    physics_empty_contacts();
    for (int k = 0; k < rider_slot_count; ++k) {
        if (s.torso_holds[k]) {
            dJointDestroy(s.torso_holds[k]);
            s.torso_holds[k] = nullptr;
        }
        if (rider_slots[k])
            rider_free(rider_slots[k]);
    }
    rider_slots_clear();
    for (int& k : slot_status)
        k = slot_from_history;
    s.riders = 0;
}

// A digest of every rider's frame pose and velocity and its timing, bit
// for bit.
inline uint64_t race_digest()
{
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    };
    for (int k = 0; k < rider_slot_count; ++k) {
        const rider* r = rider_slots[k];
        if (!r)
            continue;
        for (dBodyID b : r->bodies) {
            mix(dBodyGetPosition(b), 3 * sizeof(dReal));
            mix(dBodyGetLinearVel(b), 3 * sizeof(dReal));
            mix(dBodyGetQuaternion(b), 4 * sizeof(dReal));
        }
        mix(&r->gates_passed, sizeof r->gates_passed);
        mix(&r->path_index, sizeof r->path_index);
        mix(&r->next_section, sizeof r->next_section);
    }
    return h;
}

} // namespace race_harness

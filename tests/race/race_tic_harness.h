// A small race tic for the auto pilot's tests and benchmark, until the race
// session drives the real one: the default track's ground, timing gates and
// one skill's racing lines loaded through the real readers, computer riders
// placed at the starting gates (rows behind them when there are more riders
// than gates), and a tic in the race's order: each rider against the ground,
// the rider pairs, the wheel probes and roost (the rider served first moving
// on by one each tic), the world step and the emptied contact group, then
// the computer riders' auto pilot worked out ahead on the job pool
// (riders/autopilot_pass.h) and per slot the auto pilot's result, the rider
// step and gate crossing with learning (the computer riders' steps then
// finished on the pool, riders/rider_step.h); the tic counter moves on.
//
#pragma once
#include "race/racing_line_files.h"

#include "riders/autopilot.h"
#include "riders/autopilot_pass.h"
#include "riders/ground_contacts.h"
#include "riders/lap_timing.h"
#include "riders/line_analysis.h"
#include "riders/line_learning.h"
#include "riders/line_score_cache.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/rider_collisions.h"
#include "riders/rider_roost.h"
#include "riders/rider_step.h"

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

// Wall time of each share of the tic, seconds, summed over tics.
struct phase_times {
    double contacts = 0, world = 0, autopilot = 0, step = 0, learn = 0;
    double autopilot_ahead = 0; // the share of autopilot run ahead on the pool
    long long contact_joints = 0; // riders touching the ground, summed over tics
};

struct harness_state {
    terrain ground;
    bool ground_loaded = false;
    std::string home;
    int riders = 0;
};

inline harness_state& state()
{
    static harness_state s;
    return s;
}

inline char model_token;

// Reads a skill's lines afresh (a race's runs change their statistics and
// pick stamps) with ids from 1 again, and analyses them.
inline bool reload_lines(int skill)
{
    if (line_table_sections() == 0)
        return false;
    track.line_id_counter = 0;
    if (read_ai_lines(skill) <= 0)
        return false;
    autopilot_analyze_lines();
    line_score_cache_clear();
    return true;
}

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
    rider_ground = &s.ground;
    return reload_lines(skill);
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
        // Lifted a quarter foot at a time until nothing touches the ground.
        float lift = terrain_height_at(&s.ground, x, z);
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
    rider* list[rider_slot_count];
    long long touching = 0;
    for (int i = 0; i < n; ++i)
        list[i] = rider_slots[occupied[i]];
    rider_prepare_ground_contacts(list, n);
    for (int i = 0; i < n; ++i)
        touching += rider_collide_terrain(list[i]);
    rider_collide_all(list, n);
    for (int i = 0; i < n; ++i)
        rider_update_wheel_contacts(rider_slots[occupied[(current_tic + i) % n]]);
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
    const bool ahead = autopilot_pass_begin();
    if (times) {
        const double s = seconds_since(t0);
        times->autopilot += s;
        times->autopilot_ahead += s;
        t0 = clock::now();
    }
    for (int k = 0; k < rider_slot_count; ++k) {
        rider* r = rider_slots[k];
        if (!r)
            continue;
        auto a = clock::now();
        if (slot_status[k] == slot_autopilot)
            autopilot_pass_drive(r);
        auto b = clock::now();
        if (ahead && slot_status[k] == slot_autopilot)
            rider_step_put_off(r);
        else
            rider_step(r);
        auto c = clock::now();
        autopilot_learn(r);
        if (ahead)
            autopilot_pass_done(k);
        if (times) {
            times->autopilot += std::chrono::duration<double>(b - a).count();
            times->step += std::chrono::duration<double>(c - b).count();
            times->learn += seconds_since(c);
        }
    }
    if (times)
        t0 = clock::now();
    rider_step_finish_put_off();
    if (times)
        times->step += seconds_since(t0);
    autopilot_pass_end();
    ++current_tic;
}

// Frees the riders.
inline void end_race()
{
    harness_state& s = state();
    physics_empty_contacts();
    for (int k = 0; k < rider_slot_count; ++k) {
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

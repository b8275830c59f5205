// A full field on every default track: 40 computer riders of each skill
// race two laps from the gate with a fixed seed through the real track
// loading and race tic. Printed per track and skill: falls per rider per
// lap, lap 2 against the time of the lines each rider picked for it, the
// longest stretch any rider spent stuck, and the riders that finished.
// The goals: at most 0.3 falls per rider per lap, lap 2 within 1.15 of the
// lines' time, no stretch stuck above 15 s, every rider home.
#include "../tests/race/field_race.h"

#include "headless_race.h"

#include "core/file_index.h"
#include "terrain/track_catalogue.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool prepare()
{
    static terrain_hooks hooks;
    static bool ready = [] {
        if (!bench_race::prepare_headless_race("tq_bench_field_", 20261219, &hooks))
            return false;
        // TQ_FIELD_DATA races on another generated data set (one made by
        // tq_datagen into a folder of its own) in place of the build's.
        if (const char* data = getenv("TQ_FIELD_DATA")) {
            setenv("TQ_HOME", data, 1);
            file_index_reset();
            return scan_tracks() != 0;
        }
        return true;
    }();
    return ready;
}

const char* const default_tracks[] = {"tracks/ridgeback", "tracks/foundry"};

void BM_FieldRace(benchmark::State& state)
{
    if (!prepare()) {
        state.SkipWithError("default data not found");
        return;
    }
    const char* folder = default_tracks[state.range(0)];
    const int skill = (int)state.range(1);
    // TQ_FIELD_RIDERS and TQ_FIELD_LAPS race a smaller field for a quick look.
    const char* riders_text = getenv("TQ_FIELD_RIDERS");
    const char* laps_text = getenv("TQ_FIELD_LAPS");
    const int riders = riders_text ? atoi(riders_text) : 40, laps = laps_text ? atoi(laps_text) : 2;
    // TQ_FIELD_SEED races another seed; TQ_FIELD_SEEDS ("11,7,20261219")
    // races each of several and prints their mean and worst. (The goals hold
    // for the fixed seed; a field's falls are chaotic, half a foot on one
    // rider's line moves a single seed's figure by half, so a change is
    // judged over several.)
    std::vector<int> seeds;
    if (const char* list = getenv("TQ_FIELD_SEEDS")) {
        for (const char* c = list; *c;) {
            char* end = nullptr;
            long v = strtol(c, &end, 10);
            if (end == c)
                break;
            seeds.push_back((int)v);
            c = *end == ',' ? end + 1 : end;
        }
    }
    if (seeds.empty()) {
        const char* seed_text = getenv("TQ_FIELD_SEED");
        seeds.push_back(seed_text ? atoi(seed_text) : 20261219);
    }
    field_race::field_result f;
    field_race::field_spread spread;
    for (auto _ : state) {
        for (int seed : seeds) {
            set_track_load_seed(seed);
            if (!field_race::race_field(folder, riders, laps, skill, &f)) {
                state.SkipWithError("track not loaded");
                return;
            }
            if (seeds.size() > 1) {
                printf("seed %d: ", seed);
                field_race::print_result(folder, skill, f);
            }
            spread.add(f);
        }
    }
    if (seeds.size() > 1)
        field_race::print_spread(folder, skill, spread);
    else
        field_race::print_result(folder, skill, f);
    state.counters["crashes_per_rider_lap"] = spread.mean_crashes();
    state.counters["lap2_per_lines"] = spread.mean_lap2();
    state.counters["longest_stuck_s"] = spread.worst_stuck;
    state.counters["finished"] = spread.fewest_finished;
    state.SetLabel(std::string(folder) + " " + field_race::skill_name(skill));
}
BENCHMARK(BM_FieldRace)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

// The race tic with computer riders on the generated default track: 1, 10,
// 40 and 160 riders (personalities in turn, rows behind the starting gate
// past 40) race one simulated minute from the gate drop through the
// harness tic (ground contacts, world step and emptied contact group, then
// per rider the auto pilot, the rider step and gate crossing with
// learning), on one thread. Reported from the same run: rider-seconds per
// wall second, the real-time factor, mean, p99 and max tic time, each
// phase's time per tic, ground-touching parts per tic, the share of window
// score lookups that ran the analysis, and whether a repeat run with the
// same seed ended bit-identical.
#include "../tests/race/race_tic_harness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace race_harness;

struct minute_result {
    std::vector<double> tic_seconds;
    phase_times phases;
    uint64_t digest = 0;
    double wall = 0;
};

// From a fresh line table, n riders seeded alike: the gate wait untimed,
// then one minute of tics timed one by one.
minute_result race_minute(int n)
{
    minute_result m;
    reload_lines(1);
    start_race(n, 20261219u);
    while (current_tic < gate_drop_tic)
        tic();
    const int tics = 60 * 128;
    m.tic_seconds.reserve(tics);
    auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < tics; ++t) {
        auto t0 = std::chrono::steady_clock::now();
        tic(&m.phases);
        m.tic_seconds.push_back(seconds_since(t0));
    }
    m.wall = seconds_since(start);
    m.digest = race_digest();
    end_race();
    return m;
}

void BM_RaceTic(benchmark::State& state)
{
    static bool loaded = load_default_track(TQ_DEFAULT_DATA_DIR, 1);
    if (!loaded) {
        state.SkipWithError("default track not loaded");
        return;
    }
    const int n = (int)state.range(0);
    for (auto _ : state) {
        line_score_cache_clear();
        minute_result a = race_minute(n);
        line_score_cache_stats cache = line_score_cache_counts();
        minute_result b = race_minute(n);
        std::vector<double> sorted = a.tic_seconds;
        std::sort(sorted.begin(), sorted.end());
        const double tics = (double)sorted.size();
        double sum = 0;
        for (double s : sorted)
            sum += s;
        state.SetIterationTime(a.wall);
        state.counters["rider_s_per_wall_s"] = n * 60.0 / a.wall;
        state.counters["realtime_x"] = 60.0 / a.wall;
        state.counters["tic_mean_us"] = 1e6 * sum / tics;
        state.counters["tic_p99_us"] = 1e6 * sorted[(size_t)(0.99 * (tics - 1))];
        state.counters["tic_max_us"] = 1e6 * sorted.back();
        state.counters["contacts_us"] = 1e6 * a.phases.contacts / tics;
        state.counters["world_us"] = 1e6 * a.phases.world / tics;
        state.counters["autopilot_us"] = 1e6 * a.phases.autopilot / tics;
        state.counters["step_us"] = 1e6 * a.phases.step / tics;
        state.counters["learn_us"] = 1e6 * a.phases.learn / tics;
        state.counters["touching_parts"] = (double)a.phases.contact_joints / tics;
        state.counters["score_misses_pct"] =
            cache.lookups ? 100.0 * (double)cache.misses / (double)cache.lookups : 0.0;
        state.counters["identical"] = a.digest == b.digest ? 1 : 0;
    }
}

BENCHMARK(BM_RaceTic)->Arg(1)->Arg(10)->Arg(40)->Arg(160)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

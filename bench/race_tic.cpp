// The race tic with computer riders on the generated default track: 1, 10,
// 40 and 160 riders (personalities in turn, rows behind the starting gate
// past 40) race one simulated minute from the gate drop through the
// harness tic (ground contacts, world step and emptied contact group, then
// the auto pilot run ahead and per rider its result, the rider step and
// gate crossing with learning), once on one thread, once with the job pool
// on every core and once on three threads. Reported from the same run, for
// one thread (_1t), every core (_all) and three threads (_3t, which a busy
// machine disturbs less): rider-seconds per wall second, the real-time
// factor, mean, p99 and max tic time and each phase's time per tic (with
// the auto pilot's share run ahead on the pool); and the
// speed-up, ground-touching parts per tic, the share of window score
// lookups that ran the analysis, how many computer riders a tic drove
// ahead on the pool and what share of them drove again in turn (for
// traffic a rider before them changed, for shared work), and whether the
// three runs ended bit-identical (the benchmark fails when they did not).
// TQ_RACE_TIC_SECONDS races that many simulated seconds instead of 60.
#include "../tests/race/race_tic_harness.h"

#include "core/job_pool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace race_harness;

struct minute_result {
    std::vector<double> tic_seconds;
    phase_times phases;
    autopilot_pass_counts pass = {};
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
    const char* seconds = getenv("TQ_RACE_TIC_SECONDS");
    const int tics = (seconds && atoi(seconds) > 0 ? atoi(seconds) : 60) * 128;
    m.tic_seconds.reserve(tics);
    autopilot_pass_counts_clear();
    auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < tics; ++t) {
        auto t0 = std::chrono::steady_clock::now();
        tic(&m.phases);
        m.tic_seconds.push_back(seconds_since(t0));
    }
    m.wall = seconds_since(start);
    m.pass = autopilot_pass_counts_read();
    m.digest = race_digest();
    end_race();
    return m;
}

double per_tic_us(double seconds, const minute_result& m)
{
    return 1e6 * seconds / (double)m.tic_seconds.size();
}

// The figures of one run under a suffix ("_1t" one thread, "_all" every
// core).
void report(benchmark::State& state, const minute_result& m, int n, const char* suffix)
{
    std::vector<double> sorted = m.tic_seconds;
    std::sort(sorted.begin(), sorted.end());
    const double tics = (double)sorted.size();
    double sum = 0;
    for (double s : sorted)
        sum += s;
    auto put = [&](const char* name, double v) { state.counters[std::string(name) + suffix] = v; };
    put("rider_s_per_wall_s", n * (tics / 128.0) / m.wall);
    put("realtime_x", (tics / 128.0) / m.wall);
    put("tic_mean_us", 1e6 * sum / tics);
    put("tic_p99_us", 1e6 * sorted[(size_t)(0.99 * (tics - 1))]);
    put("tic_max_us", 1e6 * sorted.back());
    put("contacts_us", per_tic_us(m.phases.contacts, m));
    put("world_us", per_tic_us(m.phases.world, m));
    put("autopilot_us", per_tic_us(m.phases.autopilot, m));
    put("autopilot_ahead_us", per_tic_us(m.phases.autopilot_ahead, m));
    put("step_us", per_tic_us(m.phases.step, m));
    put("learn_us", per_tic_us(m.phases.learn, m));
}

void BM_RaceTic(benchmark::State& state)
{
    static bool loaded = load_default_track(TQ_DEFAULT_DATA_DIR, 1);
    if (!loaded) {
        state.SkipWithError("default track not loaded");
        return;
    }
    const int n = (int)state.range(0);
    const int cores = job_pool_cores();
    for (auto _ : state) {
        // One thread (the path without the pool), then every core, then a
        // few threads: each from a fresh line table with the same seed, so
        // each must end on the same bits.
        job_pool_set_threads(1);
        line_score_cache_clear();
        minute_result one = race_minute(n);
        line_score_cache_stats cache = line_score_cache_counts();
        job_pool_set_threads(cores);
        minute_result all = race_minute(n);
        job_pool_set_threads(cores > 3 ? 3 : cores);
        minute_result few = race_minute(n);
        job_pool_set_threads(1);
        state.SetIterationTime(all.wall);
        report(state, one, n, "_1t");
        report(state, all, n, "_all");
        report(state, few, n, "_3t");
        state.counters["threads_all"] = cores;
        state.counters["speedup_all"] = one.wall / all.wall;
        state.counters["touching_parts"] = (double)one.phases.contact_joints / (double)one.tic_seconds.size();
        state.counters["score_misses_pct"] =
            cache.lookups ? 100.0 * (double)cache.misses / (double)cache.lookups : 0.0;
        // Of the riders driven ahead on the pool, the share driven again in
        // turn: for a rider before them that changed what they read, and
        // for a line pick or a random draw.
        const autopilot_pass_counts& pass = all.pass;
        const double ahead = pass.ahead > 0 ? (double)pass.ahead : 1.0;
        state.counters["ap_ahead_per_tic"] = (double)pass.ahead / (double)all.tic_seconds.size();
        state.counters["ap_redone_traffic_pct"] = 100.0 * (double)pass.redone_traffic / ahead;
        state.counters["ap_redone_shared_pct"] = 100.0 * (double)pass.redone_shared / ahead;
        state.counters["identical"] = one.digest == all.digest && one.digest == few.digest ? 1 : 0;
        if (one.digest != all.digest || one.digest != few.digest)
            state.SkipWithError("the race digests of 1, 3 and all threads differ");
    }
}

BENCHMARK(BM_RaceTic)->Arg(1)->Arg(10)->Arg(40)->Arg(160)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

// The auto pilot's line pick over a full table: 24 sections of 45 lines
// each, 20 points a line, laid in lanes half a foot apart so that most
// pairs may follow each other and the programme does all its work. One
// pick weighs a section's lines (window scores over 8 sections, the chain
// lift, the path match, recency); the figures give the pick's rate and the
// share of it spent in the window's dynamic programme, measured in the same
// run. The track-load analysis (three modes over the whole lap) is timed
// alongside with its cost per section step.
#include "riders/line_analysis.h"
#include "riders/line_pick.h"
#include "riders/racing_lines.h"

#include "terrain/track.h"

#include "core/alloc.h"
#include "core/random.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace {

constexpr int first_sections = 12, normal_sections = 12;
constexpr int points_per_line = 20;
constexpr float section_length = 200.0f;

// A full table, made once.
void full_table()
{
    if (track.racing_line_table)
        return;
    int sections = first_sections + normal_sections;
    track.racing_line_table =
        static_cast<racing_line*>(checked_calloc((size_t)sections * lines_per_section, sizeof(racing_line)));
    track.line_chain_table = static_cast<int*>(checked_calloc((size_t)3 * sections, sizeof(int)));
    track.first_lap_sections = first_sections;
    track.normal_lap_sections = normal_sections;
    mt19937_state rng;
    mt19937_seed(&rng, 77);
    line_point p[points_per_line];
    for (int s = 0; s < sections; ++s)
        for (int i = 0; i < lines_per_section; ++i) {
            racing_line* l = &track.racing_line_table[s * lines_per_section + i];
            racing_line_reset(l);
            float lane = 0.5f * (float)i;
            float speed = 30.0f + (float)(mt19937_next(&rng) % 20);
            for (int k = 0; k < points_per_line; ++k)
                p[k] = {s * section_length + 10.0f * (float)k, 0.0f, lane, speed, 0.0f};
            racing_line_store(l, p, points_per_line, 500, 1000);
            l->runs_completed = 5 + (int)(mt19937_next(&rng) % 20);
            l->runs_failed = (int)(mt19937_next(&rng) % 4);
            l->sum_section_tics = l->runs_completed * (400 + (int)(mt19937_next(&rng) % 200));
            l->sum_pair_tics = 2 * l->sum_section_tics;
            l->last_picked_tic = -1000000;
        }
    autopilot_analyze_lines();
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_LinePick(benchmark::State& state)
{
    full_table();
    const line_point path[3] = {{4 * section_length - 30, 0, 5, 40, 0},
                                {4 * section_length - 20, 0, 5, 40, 0},
                                {4 * section_length - 10, 0, 5, 40, 0}};
    line_pick_input in = {};
    in.mode = (int)state.range(0);
    in.current_tic = 128 * 70; // past the chain's take-over
    in.path = path;
    in.path_count = 3;
    line_pick_weights out;
    double pick_time = 0, window_time = 0;
    int64_t picks = 0;
    int winners = 0;
    for (auto _ : state) {
        in.section = 4 + (int)(picks % 16);
        auto t0 = std::chrono::steady_clock::now();
        line_pick_weigh(&in, &out);
        pick_time += seconds_since(t0);
        benchmark::DoNotOptimize(out.total);
        winners += out.winner;
        float scores[lines_per_section];
        auto t1 = std::chrono::steady_clock::now();
        line_window_scores(in.section, scores, in.mode);
        window_time += seconds_since(t1);
        benchmark::DoNotOptimize(scores);
        ++picks;
    }
    benchmark::DoNotOptimize(winners);
    state.counters["picks_per_second"] = pick_time > 0 ? (double)picks / pick_time : 0;
    state.counters["window_share"] = pick_time > 0 ? window_time / pick_time : 0;
    int allowed = 0;
    for (int a = 0; a < lines_per_section; ++a)
        for (int b = 0; b < lines_per_section; ++b)
            allowed += line_may_follow(&section_lines(4)[a], &section_lines(5)[b]);
    state.counters["allowed_pairs"] = allowed;
}
BENCHMARK(BM_LinePick)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_LapAnalysis(benchmark::State& state)
{
    full_table();
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        autopilot_analyze_lines();
        total += seconds_since(t0);
        benchmark::DoNotOptimize(track.line_chain_table[0]);
        ++runs;
    }
    // Three modes, each over both laps' sections.
    double steps = 3.0 * (first_sections + normal_sections);
    state.counters["microseconds_per_section_step"] = runs ? 1e6 * total / ((double)runs * steps) : 0;
}
BENCHMARK(BM_LapAnalysis)->Unit(benchmark::kMillisecond);

} // namespace

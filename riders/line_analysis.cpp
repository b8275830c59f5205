// The line analysis: transitions between consecutive sections, the dynamic
// programme over them, the back-trace of the best chain, the whole-lap
// analysis and the 8-section window scores.
#include "riders/line_analysis.h"
#include "riders/physics.h"

#include "core/fatal.h"
#include "core/alloc.h"
#include "core/settings.h"
#include "platform/log.h"

#include <cstring>

namespace {

// For each arrival line b, the lines a of the section before that it may
// follow, in ascending order, and the arrivals that any line may reach.
struct transitions {
    uint8_t from[lines_per_section][lines_per_section];
    int from_count[lines_per_section];
    int reached[lines_per_section];
    int reached_count;
};

// Only a line of 3 points or more may be left and only one of 2 or more
// arrived on, so the pairs tried are those of the lines a file holds.
void build_transitions(const racing_line* la, const racing_line* lb, transitions* t)
{
    memset(t->from_count, 0, sizeof t->from_count);
    int arrivals[lines_per_section];
    int arrival_count = 0;
    for (int b = 0; b < lines_per_section; ++b)
        if (lb[b].point_count >= 2)
            arrivals[arrival_count++] = b;
    for (int a = 0; a < lines_per_section; ++a) {
        if (la[a].point_count < 3)
            continue;
        for (int n = 0; n < arrival_count; ++n) {
            const int b = arrivals[n];
            if (line_may_follow(&la[a], &lb[b]))
                t->from[b][t->from_count[b]++] = (uint8_t)a;
        }
    }
    t->reached_count = 0;
    for (int n = 0; n < arrival_count; ++n)
        if (t->from_count[arrivals[n]] > 0)
            t->reached[t->reached_count++] = arrivals[n];
}

int line_id_if_tested(const racing_line* line)
{
    return line->runs_completed > 4 ? line->line_id : 0;
}

// Matrices and rows of no chains. They start from these by a copy: stored
// one entry at a time, the fills were most of what a sparse table's step
// costs.
struct no_chains {
    line_matrix cost;
    constexpr no_chains() : cost()
    {
        for (auto& row : cost)
            for (int& c : row)
                c = no_chain_cost;
    }
};
constexpr no_chains no_chain_matrix;

void clear_matrix(line_matrix d)
{
    memcpy(d, no_chain_matrix.cost, sizeof no_chain_matrix.cost);
}

// The programme of autopilot_line_dp; afterwards a row whose live flag is
// false is all no_chain_cost (a live one may be too). steps, when given,
// holds the transitions of step i (unfolded section i to i + 1) at steps[i];
// else each step builds its own.
void line_dp(uint8_t* back, line_matrix d, int first, int count, int mode, bool live[lines_per_section],
             const transitions* steps = nullptr)
{
    for (int i = first; i < first + count; ++i) {
        const racing_line* la = section_lines(table_section(i));
        const racing_line* lb = section_lines(table_section(i + 1));
        if (!la || !lb) { // no table: nothing chains
            clear_matrix(d);
            memset(live, 0, lines_per_section * sizeof *live);
            if (i > first)
                memset(back + (size_t)(i - first - 1) * line_matrix_size, no_line, line_matrix_size);
            continue;
        }
        transitions built;
        if (!steps)
            build_transitions(la, lb, &built);
        const transitions& t = steps ? steps[i] : built;
        // Costs of the lines that may be left (the others are never read),
        // and whether any is negative, as odd files can make them.
        int cost[lines_per_section];
        bool negative = false;
        for (int a = 0; a < lines_per_section; ++a) {
            cost[a] = la[a].point_count >= 3 ? line_cost(&la[a], mode) : 0;
            negative = negative || cost[a] < 0;
        }

        if (i == first) {
            clear_matrix(d);
            memset(live, 0, lines_per_section * sizeof *live);
            for (int n = 0; n < t.reached_count; ++n) {
                const int b = t.reached[n];
                for (int k = 0; k < t.from_count[b]; ++k) {
                    int r = t.from[b][k];
                    d[r][b] = cost[r];
                    live[r] = true;
                }
            }
            continue;
        }
        // A row of no chains stays one unless a cost is negative: its block
        // row is "no line" and it is passed over, so a step costs the rows
        // of lines that chain times their transitions, not 45 x 45 x 45.
        uint8_t* block = back + (size_t)(i - first - 1) * line_matrix_size;
        memset(block, no_line, line_matrix_size);
        for (int r = 0; r < lines_per_section; ++r) {
            if (!live[r] && !negative)
                continue;
            // Row r of the next matrix needs only row r of this one.
            int next[lines_per_section];
            memcpy(next, no_chain_matrix.cost[0], sizeof next);
            bool chained = false;
            for (int n = 0; n < t.reached_count; ++n) {
                const int b = t.reached[n];
                int64_t best = no_chain_cost;
                int chosen = no_line;
                for (int k = 0; k < t.from_count[b]; ++k) {
                    int a = t.from[b][k];
                    int64_t sum = (int64_t)d[r][a] + cost[a];
                    if (sum < best) {
                        best = sum;
                        chosen = a;
                    }
                }
                next[b] = best < INT32_MIN ? INT32_MIN : (int)best; // costs from odd files may be negative
                block[r * lines_per_section + b] = (uint8_t)chosen;
                chained = chained || chosen != no_line;
            }
            memcpy(d[r], next, sizeof next);
            live[r] = chained;
        }
    }
}

// What a lap analysis works in: back pointers of room for max(E, k)
// blocks, and the transitions of the E + k steps of a lap (the first lap's
// and the normal lap's, the last arriving on the normal lap's first
// section), which depend on the lines alone and serve every mode.
struct lap_work {
    uint8_t* back;
    transitions* steps;
};

// One lap analysis in work made by make_lap_work.
void lap_analysis(int* row, int mode, const lap_work& work)
{
    const int first = track.first_lap_sections, normal = track.normal_lap_sections;
    uint8_t* back = work.back;
    line_matrix d;
    bool live[lines_per_section];

    // The normal lap is a loop: it must arrive on the line it started with.
    // The cheapest loop, the first at equal costs.
    line_dp(back, d, first, normal, mode, live, work.steps);
    int loop = 0, normal_cost = d[0][0];
    for (int r = 1; r < lines_per_section; ++r)
        if (d[r][r] < normal_cost) {
            loop = r;
            normal_cost = d[r][r];
        }
    line_chain_backtrace(row + first, back, first, normal, loop, loop);

    // The first lap must arrive on the line the loop starts with.
    line_dp(back, d, 0, first, mode, live, work.steps);
    int start = 0, first_cost = d[0][loop];
    for (int j = 1; j < lines_per_section; ++j)
        if (d[j][loop] < first_cost) {
            start = j;
            first_cost = d[j][loop];
        }
    line_chain_backtrace(row, back, 0, first, start, loop);

    if (settings.debug_level != 0) {
        log_printf("First lap: %f\n", first_cost * seconds_per_tic);
        log_printf("Normal lap: %f\n", normal_cost * seconds_per_tic);
    }
}

// The work of a lap analysis in one block, its transitions built; false
// without a table to analyse. Freed with free_lap_work.
bool make_lap_work(lap_work* work)
{
    const int first = track.first_lap_sections, normal = track.normal_lap_sections;
    if (line_table_sections() == 0 || first < 1 || normal < 1)
        return false;
    const int blocks = first > normal ? first : normal, steps = first + normal;
    const size_t back_bytes = ((size_t)blocks * line_matrix_size + alignof(transitions) - 1) /
                              alignof(transitions) * alignof(transitions);
    auto* block = static_cast<uint8_t*>(alloc_or_die(back_bytes + (size_t)steps * sizeof(transitions)));
    work->back = block;
    work->steps = reinterpret_cast<transitions*>(block + back_bytes);
    for (int i = 0; i < steps; ++i)
        build_transitions(section_lines(table_section(i)), section_lines(table_section(i + 1)), &work->steps[i]);
    return true;
}

void free_lap_work(lap_work* work)
{
    checked_free(work->back);
}

} // namespace

void autopilot_line_dp(uint8_t* back, line_matrix d, int first, int count, int mode)
{
    bool live[lines_per_section];
    line_dp(back, d, first, count, mode, live);
}

void line_chain_backtrace(int* out, const uint8_t* back, int first, int count, int r, int b)
{
    for (int p = count - 1; p >= 1; --p) {
        int a = back[(size_t)(p - 1) * line_matrix_size + r * lines_per_section + b];
        if (a >= no_line) {
            for (int q = p; q >= 0; --q)
                out[q] = 0;
            return;
        }
        const racing_line* lines = section_lines(table_section(first + p));
        out[p] = lines ? line_id_if_tested(&lines[a]) : 0;
        b = a;
    }
    const racing_line* lines = section_lines(table_section(first));
    out[0] = lines ? line_id_if_tested(&lines[r]) : 0;
}

void autopilot_lap_analysis(int* row, int mode)
{
    lap_work work;
    if (make_lap_work(&work)) {
        lap_analysis(row, mode, work);
        free_lap_work(&work);
    }
}

void autopilot_analyze_lines()
{
    int sections = line_table_sections();
    if (sections == 0 || !track.line_chain_table)
        return;
    // One set of back pointers and transitions serves the three modes.
    lap_work work;
    if (make_lap_work(&work)) {
        for (int mode = 0; mode < 3; ++mode)
            lap_analysis(track.line_chain_table + (size_t)mode * sections, mode, work);
        free_lap_work(&work);
    }
}

void line_window_scores(int section, float scores[lines_per_section], int mode)
{
    uint8_t back[(line_window_sections - 1) * line_matrix_size];
    line_matrix d;
    bool live[lines_per_section];
    line_dp(back, d, section, line_window_sections, mode, live);
    int best_of[lines_per_section];
    int best = no_chain_cost;
    for (int i = 0; i < lines_per_section; ++i) {
        if (!live[i]) { // a row of no chains
            best_of[i] = no_chain_cost;
            continue;
        }
        int m = d[i][0];
        for (int j = 1; j < lines_per_section; ++j)
            m = d[i][j] < m ? d[i][j] : m;
        best_of[i] = m;
        best = m < best ? m : best;
    }
    for (int i = 0; i < lines_per_section; ++i)
        scores[i] = best_of[i] > 0 ? (float)best / (float)best_of[i] : 1.0f;
}

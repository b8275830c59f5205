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
// follow, in ascending order.
struct transitions {
    uint8_t from[lines_per_section][lines_per_section];
    int from_count[lines_per_section];
};

void build_transitions(const racing_line* la, const racing_line* lb, transitions* t)
{
    memset(t->from_count, 0, sizeof t->from_count);
    for (int a = 0; a < lines_per_section; ++a) {
        if (la[a].point_count < 3)
            continue;
        for (int b = 0; b < lines_per_section; ++b)
            if (line_may_follow(&la[a], &lb[b]))
                t->from[b][t->from_count[b]++] = (uint8_t)a;
    }
}

int line_id_if_tested(const racing_line* line)
{
    return line->runs_completed > 4 ? line->line_id : 0;
}

} // namespace

void autopilot_line_dp(uint8_t* back, line_matrix d, int first, int count, int mode)
{
    for (int i = first; i < first + count; ++i) {
        const racing_line* la = section_lines(table_section(i));
        const racing_line* lb = section_lines(table_section(i + 1));
        if (!la || !lb) { // no table: nothing chains
            for (int r = 0; r < lines_per_section; ++r)
                for (int b = 0; b < lines_per_section; ++b)
                    d[r][b] = no_chain_cost;
            if (i > first)
                memset(back + (size_t)(i - first - 1) * line_matrix_size, no_line, line_matrix_size);
            continue;
        }
        transitions t;
        build_transitions(la, lb, &t);
        int cost[lines_per_section];
        for (int a = 0; a < lines_per_section; ++a)
            cost[a] = line_cost(&la[a], mode);

        if (i == first) {
            for (int r = 0; r < lines_per_section; ++r)
                for (int b = 0; b < lines_per_section; ++b)
                    d[r][b] = no_chain_cost;
            for (int b = 0; b < lines_per_section; ++b)
                for (int k = 0; k < t.from_count[b]; ++k) {
                    int r = t.from[b][k];
                    d[r][b] = cost[r];
                }
            continue;
        }
        // Arrivals that no line may reach keep no chain: they are filled in
        // once per row, so a step costs its transitions more than its 45 x 45
        // pairs (a sparse table, as most are, has few).
        int reached[lines_per_section];
        int reached_count = 0;
        for (int b = 0; b < lines_per_section; ++b)
            if (t.from_count[b] > 0)
                reached[reached_count++] = b;
        uint8_t* block = back + (size_t)(i - first - 1) * line_matrix_size;
        for (int r = 0; r < lines_per_section; ++r) {
            // Row r of the next matrix needs only row r of this one.
            int next[lines_per_section];
            for (int b = 0; b < lines_per_section; ++b)
                next[b] = no_chain_cost;
            memset(block + r * lines_per_section, no_line, lines_per_section);
            for (int n = 0; n < reached_count; ++n) {
                const int b = reached[n];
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
            }
            memcpy(d[r], next, sizeof next);
        }
    }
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
    const int first = track.first_lap_sections, normal = track.normal_lap_sections;
    if (line_table_sections() == 0 || first < 1 || normal < 1)
        return;
    int blocks = first > normal ? first : normal;
    auto* back = static_cast<uint8_t*>(alloc_or_die((size_t)blocks * line_matrix_size));
    line_matrix d;

    // The normal lap is a loop: it must arrive on the line it started with.
    autopilot_line_dp(back, d, first, normal, mode);
    int loop = 0;
    for (int r = 1; r < lines_per_section; ++r)
        if (d[r][r] < d[loop][loop])
            loop = r;
    int normal_cost = d[loop][loop];
    line_chain_backtrace(row + first, back, first, normal, loop, loop);

    // The first lap must arrive on the line the loop starts with.
    autopilot_line_dp(back, d, 0, first, mode);
    int start = 0;
    for (int j = 1; j < lines_per_section; ++j)
        if (d[j][loop] < d[start][loop])
            start = j;
    int first_cost = d[start][loop];
    line_chain_backtrace(row, back, 0, first, start, loop);

    if (settings.debug_level != 0) {
        log_printf("First lap: %f\n", first_cost * seconds_per_tic);
        log_printf("Normal lap: %f\n", normal_cost * seconds_per_tic);
    }
    checked_free(back);
}

void autopilot_analyze_lines()
{
    int sections = line_table_sections();
    if (sections == 0 || !track.line_chain_table)
        return;
    for (int mode = 0; mode < 3; ++mode)
        autopilot_lap_analysis(track.line_chain_table + (size_t)mode * sections, mode);
}

void line_window_scores(int section, float scores[lines_per_section], int mode)
{
    uint8_t back[(line_window_sections - 1) * line_matrix_size];
    line_matrix d;
    autopilot_line_dp(back, d, section, line_window_sections, mode);
    int best_of[lines_per_section];
    int best = no_chain_cost;
    for (int i = 0; i < lines_per_section; ++i) {
        int m = d[i][0];
        for (int j = 1; j < lines_per_section; ++j)
            m = d[i][j] < m ? d[i][j] : m;
        best_of[i] = m;
        best = m < best ? m : best;
    }
    for (int i = 0; i < lines_per_section; ++i)
        scores[i] = best_of[i] > 0 ? (float)best / (float)best_of[i] : 1.0f;
}

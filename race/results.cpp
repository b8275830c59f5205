// The results table and "@results.txt".
#include "race/results.h"

#include "race/penalties.h"
#include "race/running_order.h"
#include "race/session.h"
#include "race/timing_local.h"

#include "riders/bike_table.h"
#include "riders/lap_timing.h"
#include "riders/physics.h"
#include "riders/rider.h"

#include "terrain/track.h"

#include "core/files.h"

#include <cstdint>
#include <ctime>

namespace {

// Best lap of each results row (0 below two laps), by slot.
int best_lap_of_slot[rider_slot_count];

// The fastest completed lap among laps 2..L (the earlier on equal times);
// lap 2 when nothing faster is known.
int best_lap(const rider* r, int laps)
{
    int best = 2;
    float best_time = 0.0f;
    for (int n = 2; n <= laps; ++n) {
        float t = rider_get_lap_time(r, n);
        if (t > 0.0f && (best_time == 0.0f || t < best_time)) {
            best_time = t;
            best = n;
        }
    }
    return best;
}

// Minutes, seconds and milliseconds of a time in milliseconds.
void print_time(file_stream* f, int ms)
{
    file_printf(f, "%3d:%02d.%03d", ms / 60000, ms / 1000 - 60 * (ms / 60000), ms % 1000);
}

} // namespace

void build_results()
{
    fill_running_entries(results_table, &results_count);
    int F = track.first_lap_length, N = track.normal_lap_length;
    for (int e = 0; e < results_count; ++e) {
        running_entry& entry = results_table[e];
        const rider* r = rider_slots[entry.slot];
        int p = track_cut_penalty(r);
        int laps = rider_get_laps_completed(r);
        best_lap_of_slot[entry.slot] = 0;
        if (laps > 1) {
            int b = best_lap(r, laps);
            best_lap_of_slot[entry.slot] = b;
            int t = rider_get_gate_time(r, int(lap_end_index(b))) - rider_get_gate_time(r, int(lap_end_index(b - 1)));
            // Whole laps go first, never below the first lap. A best lap
            // with an unknown end gives no lap to take.
            while (t > 0 && t < p && entry.gates_passed > F && N > 0) {
                entry.gates_passed -= N;
                p -= t;
            }
        }
        entry.tics += p;
    }
    sort_running_entries(results_table, results_count);
}

int write_results_file(const char* name)
{
    if (results_count < 1)
        return 0;
    rider* first = rider_slots[results_table[0].slot];
    if (!first || !rider_is_finished(first))
        return 0;
    file_stream* f = user_file_open(name, "wb");
    if (!f)
        return 0;
    // The date is a signed 32-bit count of seconds whatever the width of
    // time_t, as older readers of the file expect.
    int32_t date = (int32_t)(int64_t)time(nullptr);
    file_printf(f, "Time=%.2f|Laps=%d|Track=%s|Date=%d\r\n", session.finish_tics * seconds_per_tic,
                session.finish_laps, track.folder, (int)date);
    file_printf(f, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap",
                "Best Time");
    for (int e = 0; e < results_count; ++e) {
        const running_entry& entry = results_table[e];
        rider* r = rider_slots[entry.slot];
        if (!r || !rider_is_finished(r))
            continue;
        int laps = laps_at_position(entry.gates_passed);
        int total = (int)((float)((entry.tics - gate_drop_tic) * seconds_per_tic) * 1000.0);
        file_printf(f, "%4s | %12s | %4d | ", rider_get_number(r), rider_get_bike_model(r)->name, laps);
        print_time(f, total);
        int best = best_lap_of_slot[entry.slot];
        file_printf(f, " | %4d | ", best);
        print_time(f, (int)(rider_get_lap_time(r, best) * 1000.0));
        file_puts(f, "\r\n");
    }
    for (int e = 0; e < results_count; ++e) {
        rider* r = rider_slots[results_table[e].slot];
        if (!r || !rider_is_finished(r))
            continue;
        int position = rider_get_timing_position(r);
        file_printf(f, "\r\n%d\r\n", position);
        for (int i = 0; i < position; ++i) {
            int t = rider_get_gate_time(r, i);
            if (t == -1)
                file_printf(f, "%8d", -1);
            else
                file_printf(f, "%8.3f", (t - gate_drop_tic) * seconds_per_tic);
            bool same_line = i + 1 < position && laps_at_position(i + 1) == laps_at_position(i);
            file_puts(f, same_line ? " " : "\r\n");
        }
    }
    return user_file_close(f, name);
}

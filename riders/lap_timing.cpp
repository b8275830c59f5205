// Lap timing over a rider's timing position and gate times.
#include "riders/lap_timing.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_hooks.h"

#include "terrain/track.h"

#include "core/limits.h"

#include <cstdint>

namespace {

// Laps are worked out from two per-rider values: the timing position, which counts the indices
// passed, and the array of tics stamped at them. The three arithmetic functions turn a position
// into laps, lap ends and list entries using the loaded track's lengths, and the rider queries
// combine those results with stored tics. A stamp of -1 means no time, so lap times and the finish
// test check for it before using a tic.
bool has_timing()
{
    return track.timing_gate_count > 0;
}

int* gate_tic_data(const rider* r)
{
    return static_cast<int*>(r->gate_tics.data);
}

} // namespace

int laps_at_position(int64_t p)
{
    const int64_t first = track.first_lap_length, normal = track.normal_lap_length;
    if (normal == 0 || p < first)
        return 0;
    // With first 5 and normal 4, positions 5 to 8 give 1 and position 9 gives 2.
    return int((p - first) / normal + 1);
}

int64_t lap_end_index(int64_t k)
{
    if (k <= 0)
        return 0;
    // The -1 turns a count of indices into the last index: with lengths 5 and 4, lap 2 ends at 5 +
    // 4 - 1 = 8, so it is complete at position 9.
    return track.first_lap_length + int64_t(track.normal_lap_length) * (k - 1) - 1;
}

int lap_list_index(int p)
{
    const int first = track.first_lap_length, normal = track.normal_lap_length;
    if (p < 0)
        return -1;
    if (p < first)
        return p;
    if (normal <= 0)
        return -1;
    return first + (p - first) % normal;
}

int rider_get_gate_time(const rider* r, int i)
{
    if (i < 0 || i >= r->gate_tics.count)
        return -1;
    return gate_tic_data(r)[i];
}

int rider_get_timing_position(const rider* r)
{
    return r->gates_passed;
}

void rider_set_gate_time(rider* r, int i, int tic)
{
    if (i < 0)
        return;
    if (i > kMaxTimingIndex) {
        rider_message("Gate index %d refused (at most %d)\n", i, kMaxTimingIndex);
        return;
    }
    if (r->gate_tics.element_size != (int)sizeof(int)) // a record never placed
        r->gate_tics.element_size = (int)sizeof(int);
    const int none = -1;
    // Each append raises the count by one, so skipped indices read as -1. If an append fails the
    // loop stops, and the bound check below keeps the write inside the array.
    while (r->gate_tics.count <= i)
        if (!dyn_array_append(&r->gate_tics, &none))
            break;
    if (i < r->gate_tics.count)
        gate_tic_data(r)[i] = tic;
}

void rider_reset_timing(rider* r, int i)
{
    if (i > kMaxTimingIndex) {
        rider_message("Timing position %d refused (at most %d)\n", i, kMaxTimingIndex);
        return;
    }
    if (i < r->gates_passed)
        r->finished = 0;
    int keep = i < r->gate_tics.count ? i : r->gate_tics.count;
    // Only the count shrinks; entries beyond it read as -1 and are appended again when a later
    // gate is stamped.
    r->gate_tics.count = keep > 0 ? keep : 0;
    r->gates_passed = i;
    r->down = 0;
}

int rider_get_laps_completed(const rider* r)
{
    return has_timing() ? laps_at_position(r->gates_passed) : 0;
}

int rider_lap_gate_index(const rider* r)
{
    const int first = track.first_lap_length, normal = track.normal_lap_length;
    if (!has_timing())
        return 0;
    if (normal == 0 || r->gates_passed < first)
        return r->gates_passed;
    // Later laps run from 1 to normal, not from 0: with lengths 5 and 4, position 5 gives 1, 8
    // gives 4 and 9 gives 1 again.
    return (r->gates_passed - first) % normal + 1;
}

float rider_get_lap_time(const rider* r, int n)
{
    if (!has_timing())
        return 0.0f;
    int laps = laps_at_position(r->gates_passed);
    if (n < 0)
        n = laps;
    if (n <= 0 || n > laps)
        return 0.0f;
    int start = n == 1 ? gate_drop_tic : rider_get_gate_time(r, (int)lap_end_index(n - 1));
    int64_t end_index = lap_end_index(n);
    // Compared in 64 bits, before the index is narrowed to int.
    if (end_index >= r->gate_tics.count)
        return 0.0f;
    int end = rider_get_gate_time(r, (int)end_index);
    if (start == -1 || end == -1)
        return 0.0f;
    return (float)((double)(end - start) * seconds_per_tic);
}

int rider_is_finished(rider* r)
{
    if (!has_timing())
        return 0;
    // Once latched, the result no longer depends on the leader; a reset to an earlier position
    // clears it.
    if (r->finished)
        return 1;
    const rider* leader = running_leader();
    if (!leader)
        return 0;
    int64_t p = leader->gates_passed;
    int64_t last = lap_end_index(race_laps);
    // The position is one past the last index passed, so it must exceed last. The second test
    // keeps the cast below within int.
    if (p <= last || last > INT32_MAX)
        return 0;
    int leader_tic = rider_get_gate_time(leader, (int)last);
    if (leader_tic == -1)
        return 0;
    // The end of the last lap the rider completed (index 0 before any).
    int64_t lap_end = lap_end_index(laps_at_position(r->gates_passed));
    int tic = rider_get_gate_time(r, (int)lap_end);
    // Equal tics count as finished, which lets the leader pass when its own latest lap end is the
    // race's last index.
    if (tic == -1 || tic < leader_tic)
        return 0;
    r->finished = 1;
    return 1;
}

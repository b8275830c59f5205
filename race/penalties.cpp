// Track-cut penalties.
#include "race/penalties.h"

#include "race/session.h"

#include "riders/lap_timing.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"

#include "terrain/track.h"

namespace {

constexpr int allowance_tics = 128;      // a second's grace over every cut stretch
constexpr int unknown_stretch_tics = 7680; // 60 s when no rider rode the stretch

// The gate times at from and to, and every one between, are known; from
// may be negative (the start: tic 0).
bool stretch_known(const rider* r, int from, int to, int* tics)
{
    int t0 = from < 0 ? 0 : rider_get_gate_time(r, from);
    int t1 = rider_get_gate_time(r, to);
    if (t0 == -1 || t1 == -1)
        return false;
    for (int k = from + 1; k < to; ++k)
        if (rider_get_gate_time(r, k) == -1)
            return false;
    if (t1 - t0 < 0)
        return false;
    *tics = t1 - t0;
    return true;
}

// A rider's own time over the stretch from index o to j: in the first lap
// once, else the average over every normal lap it has ridden past.
bool own_stretch_time(const rider* r, int o, int j, int* tics)
{
    int F = track.first_lap_length, N = track.normal_lap_length;
    if (o < F)
        return stretch_known(r, o, j, tics);
    if (N <= 0)
        return false;
    int position = rider_get_timing_position(r);
    long long sum = 0;
    int taken = 0;
    for (int h = F + (o - F) % N; h + (j - o) < position; h += N) {
        int t;
        if (stretch_known(r, h, h + (j - o), &t)) {
            sum += t;
            ++taken;
        }
    }
    if (taken == 0)
        return false;
    *tics = (int)(sum / taken);
    return true;
}

int expected_stretch_tics(int o, int j)
{
    bool leave_out_humans = race_warmup();
    long long sum = 0;
    int riders = 0;
    for (int e = 0; e < running_count; ++e) {
        int slot = running_order[e].slot;
        const rider* r = slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : nullptr;
        if (!r || (leave_out_humans && slot_status[slot] == slot_local_human))
            continue;
        int t;
        if (own_stretch_time(r, o, j, &t)) {
            sum += t;
            ++riders;
        }
    }
    return (riders ? (int)(sum / riders) : unknown_stretch_tics) + allowance_tics;
}

} // namespace

int track_cut_penalty(const rider* r)
{
    if (track.timing_gate_count == 0)
        return 0;
    int position = rider_get_timing_position(r);
    int prev = 0, missed = 0;
    long long penalty = 0;
    for (int j = 0; j < position; ++j) {
        int t = rider_get_gate_time(r, j);
        if (t == -1) {
            ++missed;
            continue;
        }
        if (missed > 0) {
            int expected = expected_stretch_tics(j - missed - 1, j);
            if (expected > t - prev)
                penalty += expected - (t - prev);
            missed = 0;
        }
        prev = t;
    }
    return penalty > 1000000000 ? 1000000000 : (int)penalty;
}

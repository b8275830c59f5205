// The running order, the lap marks of a timed race, the end of the race,
// the off-course test and gate gaps.
#include "race/running_order.h"

#include "race/points_series.h"
#include "race/results.h"
#include "race/session.h"
#include "race/timing_local.h"

#include "riders/lap_timing.h"
#include "riders/physics.h"
#include "riders/rider.h"

#include "terrain/track.h"

#include <algorithm>

// Ranks the riders from their gate times, derives the halfway and final laps of a timed race from
// that order, and closes the race once no rider is left to wait for. The lap marks read the
// leader's entry, so filling and sorting come first; penalties go into results_table and leave
// running_order as ridden. The off-course test compares a rider with the order as last updated.
// reset_race_timing has to precede a new race, because results_final blocks the refresh hook.
running_entry results_table[rider_slot_count];
int results_count = 0;
float off_course_bias = 10.0f;
float off_course_scale = 1.5f;

namespace {

int no_history(int) { return -1; }
int heard_now(int) { return current_tic; }

constexpr running_order_hooks defaults = {no_history, heard_now};
running_order_hooks installed = defaults;

void set_final_lap(int lap)
{
    race_laps = lap;
    session.final_lap = lap;
}

// X ranks ahead of Y.
bool ranks_ahead(const running_entry& x, const running_entry& y)
{
    if (x.gates_passed != y.gates_passed)
        return x.gates_passed > y.gates_passed;
    if (x.tics != y.tics)
        return x.tics < y.tics;
    return x.slot < y.slot;
}

// The heap's root is the entry that ranks last.
void sift_down(running_entry* e, int root, int count)
{
    for (;;) {
        int child = 2 * root + 1;
        if (child >= count)
            return;
        if (child + 1 < count && ranks_ahead(e[child], e[child + 1]))
            ++child; // the child that ranks behind the other
        if (!ranks_ahead(e[root], e[child]))
            return;
        std::swap(e[root], e[child]);
        root = child;
    }
}

void keep_halfway_lap(const running_entry* leader)
{
    if (session.halfway_lap != lap_not_known || current_tic < gate_drop_tic + session.finish_tics / 2)
        return;
    // The lap the leader is on (1 before it completed one).
    session.halfway_lap = leader ? laps_at_position(leader->gates_passed) + 1 : 1;
}

// Once the time is up the race ends finish_laps laps after the lap during
// which it ran out: the first lap whose first finisher crossed its end
// after the time counts as that lap.
void keep_final_lap(const running_entry* leader)
{
    const int finish_tics = session.finish_tics, finish_laps = session.finish_laps;
    if (finish_tics == 0 || current_tic < gate_drop_tic + finish_tics)
        return;
    // From the lap before the one the leader last completed.
    int k = 1;
    if (leader) {
        int m = laps_at_position(leader->gates_passed) - 1;
        if (m > 0)
            k = std::min(m, race_laps);
    }
    // Example with finish_laps 2 and the time running out during lap 5: once the leader has ended
    // lap 5, k starts at 4. Lap 4 was first ended before the limit, so the loop goes on to lap 5,
    // whose first crossing is later, and candidate becomes 7. While nobody has ended lap k the
    // mark is left as it is.
    int candidate = 0;
    for (;;) {
        int g = int(lap_end_index(k));
        int earliest = -1;
        for (int i = 0; i < running_count; ++i)
            if (const rider* r = running_entry_rider(running_order[i])) {
                int t = rider_get_gate_time(r, g);
                if (t > 0 && (earliest < 0 || t < earliest))
                    earliest = t;
            }
        if (earliest < 0)
            return;
        candidate = finish_laps + k;
        if (earliest >= gate_drop_tic + finish_tics)
            break;
        // Lap k was ended in time, so the race cannot finish before finish_laps beyond the next
        // lap; a mark below that is raised.
        set_final_lap(std::max(race_laps, finish_laps + k + 1));
        ++k;
    }
    // The smaller value wins: when the leader has ended lap 7 the search starts at 6 and gives 8,
    // but a mark of 7 stays.
    set_final_lap(std::min(candidate, race_laps));
}

bool excused(int slot)
{
    if (!race_online()) {
        if (slot_status[slot] != slot_from_history)
            return false;
        int newest = installed.history_newest_tic(slot);
        // A hook result of -1, which is also the default, excuses the replayed rider at once.
        return newest < 0 || current_tic - newest > 1280; // recording over for 10 s
    }
    if (slot_status[slot] == slot_local_human && race_warmup())
        return true;
    if (slot == own_slot)
        return false;
    // A remote rider holds the race open until it has been silent for a full second, 128 tics. The
    // default hook answers current_tic, so the difference is 0 and nobody is excused here.
    return (float)(current_tic - installed.last_heard_tic(slot)) * (float)seconds_per_tic >= 1.0f;
}

bool race_is_over()
{
    for (int i = 0; i < running_count; ++i) {
        rider* r = running_entry_rider(running_order[i]);
        if (r && !rider_is_finished(r) && !excused(running_order[i].slot))
            return false;
    }
    return true;
}

} // namespace

rider* running_entry_rider(const running_entry& e)
{
    return e.slot >= 0 && e.slot < rider_slot_count ? rider_slots[e.slot] : nullptr;
}

void running_order_set_hooks(const running_order_hooks* hooks)
{
    // Null entries fall back to the defaults, not to what was installed before; start from
    // running_order_get_hooks to keep those.
    installed = defaults;
    if (!hooks)
        return;
    if (hooks->history_newest_tic)
        installed.history_newest_tic = hooks->history_newest_tic;
    if (hooks->last_heard_tic)
        installed.last_heard_tic = hooks->last_heard_tic;
}

running_order_hooks running_order_get_hooks()
{
    return installed;
}

void set_race_length(int time_limit_tics, int laps)
{
    session.finish_tics = time_limit_tics;
    session.finish_laps = laps;
    if (time_limit_tics == 0) {
        // Rounded up: 5 laps give 3, 4 laps give 2.
        session.halfway_lap = (laps + 1) / 2;
        set_final_lap(laps);
    } else {
        session.halfway_lap = lap_not_known;
        set_final_lap(lap_not_known);
    }
}

void reset_race_timing(int time_limit_tics, int laps)
{
    set_race_length(time_limit_tics, laps);
    session.results_final = 0;
    running_count = 0;
    results_count = 0;
}

void sort_running_entries(running_entry* e, int count)
{
    for (int i = count / 2 - 1; i >= 0; --i)
        sift_down(e, i, count);
    // The root ranks last of the entries still in the heap, so it goes to the back and the leader
    // ends up at index 0.
    for (int end = count - 1; end > 0; --end) {
        std::swap(e[0], e[end]);
        sift_down(e, 0, end);
    }
}

void fill_running_entries(running_entry* entries, int* count)
{
    int n = 0;
    for (int s = 0; s < rider_slot_count; ++s)
        if (const rider* r = rider_slots[s]) {
            int p = rider_get_timing_position(r);
            // With p gates passed the last one has index p - 1. Riders without a gate tie at 0
            // tics and are ranked by slot.
            entries[n++] = {s, p, p > 0 ? rider_get_gate_time(r, p - 1) : 0};
        }
    *count = n;
}

void update_running_order()
{
    fill_running_entries(running_order, &running_count);
    sort_running_entries(running_order, running_count);
    const running_entry* leader = running_count > 0 ? &running_order[0] : nullptr;
    keep_halfway_lap(leader);
    keep_final_lap(leader);
    if (!race_is_over())
        return;
    build_results();
    write_results_file("@results.txt");
    session.results_final = 1;
    update_series_standings();
}

void refresh_running_order_unless_final()
{
    if (!session.results_final)
        update_running_order();
}

int rider_off_course(const rider* r)
{
    int n = rider_get_timing_position(r);
    if (n <= 0)
        return 1;
    // Section i runs from gate i - 1 to gate i, and i == n is the one still being ridden: n = 7
    // checks sections 4 to 7.
    for (int i = std::max(n - 3, 1); i <= n; ++i) {
        // Unknown gate times widen the span: a falls back up to two gates further, then to the
        // gate drop, while b moves on to the next known gate, then to now.
        int a = gate_drop_tic;
        for (int k = i - 1; k >= std::max(i - 3, 0); --k)
            if (int t = rider_get_gate_time(r, k); t != -1) {
                a = t;
                break;
            }
        int b = current_tic;
        for (int k = i; k <= n - 1; ++k)
            if (int t = rider_get_gate_time(r, k); t != -1) {
                b = t;
                break;
            }
        // The best of the riders ahead over this section.
        int d = -1;
        for (int e = 0; e < running_count; ++e) {
            const rider* o = running_entry_rider(running_order[e]);
            if (!o)
                continue;
            // The order is sorted by gates, so nobody further down has passed gate i either. When
            // no rider supplies a time d stays -1 and the section is not judged, as with the
            // leader's current one.
            if (rider_get_timing_position(o) <= i)
                break;
            int t0 = rider_get_gate_time(o, i - 1), t1 = rider_get_gate_time(o, i);
            if (t0 != -1 && t1 != -1) {
                d = t1 - t0;
                break;
            }
        }
        if (d < 0)
            continue;
        // With the default bias and scale, a section time of 10 s allows 1.5 * 10 + 10 = 25 s.
        float allowed = (float)(off_course_scale * seconds_per_tic * d + off_course_bias);
        if (b * seconds_per_tic >= allowed + a * seconds_per_tic)
            return 1;
    }
    return 0;
}

int gate_time_gap(const running_entry* table, int row, int other)
{
    if (running_count <= 1)
        return 0;
    const running_entry& x = table[row];
    const running_entry& y = table[other];
    int c, d;
    // On equal gates the rows' own tics are compared, which in the results table include
    // penalties.
    if (x.gates_passed == y.gates_passed) {
        c = x.tics;
        d = y.tics;
    } else {
        // The last gate both have passed: 12 and 10 gates give index 9.
        int g = std::min(x.gates_passed, y.gates_passed) - 1;
        const rider* rx = running_entry_rider(x);
        const rider* ry = running_entry_rider(y);
        c = rx ? rider_get_gate_time(rx, g) : -1;
        d = ry ? rider_get_gate_time(ry, g) : -1;
    }
    return c > 0 && d > 0 ? d - c : 0;
}

// The running order: every rider ranked by timing gates passed (then by
// who passed the last of them first, then by slot), the lap on which a
// timed race is half run and the lap at whose end it finishes, the end of
// the race with its results, and what the overlay, the cameras and the
// network ask of the order (off course, gaps). The order itself
// (running_order, running_count) and the finishing lap (race_laps) live
// with the riders (riders/race_state.h), which read them; the race's
// length, its lap marks and results_final are the session's
// (race/session.h). The finishing lap is kept in race_laps and
// session.final_lap alike.
#pragma once
#include "riders/race_state.h"

// The lap marks of a timed race until they are known.
constexpr int lap_not_known = 1000000;

// The results table (penalties applied), results_count entries, leader first.
extern running_entry results_table[rider_slot_count];
extern int results_count;

// Off-course judgement (the server may change both): seconds of grace and
// the factor on the best section time.
extern float off_course_bias;
extern float off_course_scale;

// What the running order needs from modules still to come (state history,
// network client). Defaults: no history, every remote rider just heard.
struct running_order_hooks {
    // The tic of the newer state-history entry around current_tic of a
    // replayed rider; -1 when its history holds none.
    int (*history_newest_tic)(int slot);
    int (*last_heard_tic)(int slot); // online: tic a remote rider was last heard from
};
void running_order_set_hooks(const running_order_hooks* hooks); // null entries take the defaults
// The hooks in use, so one module can replace its own entry and keep the rest.
running_order_hooks running_order_get_hooks();

// The race's length: the session's time limit and laps, and both lap marks
// (halfway and final): known at once in a race of laps, lap_not_known in a
// timed race until its time runs out.
void set_race_length(int time_limit_tics, int laps);
// A race about to start: its length, results not final, the order empty.
void reset_race_timing(int time_limit_tics, int laps);

// Sorts entries into rank order (more gates first, then the earlier last
// gate, then the lower slot). The order is total, so any input order of
// the same entries gives the same result.
void sort_running_entries(running_entry* entries, int count);

// Ranks every rider, keeps the lap marks of a timed race, and when the race
// is over builds the results, writes "@results.txt", makes the results
// final and records the points-series event.
void update_running_order();
// update_running_order unless the results are final: the riders' hook.
void refresh_running_order_unless_final();

// 1 when the rider has passed no gate yet, or was so slow over one of its
// last four sections that it counts as off the course.
int rider_off_course(const rider* r);

// Tics by which the rider of row other is behind the rider of row row, both
// rows of table (the running order or the results); 0 when it cannot be
// told.
int gate_time_gap(const running_entry* table, int row, int other);

// The rider of a running-order entry; null for a slot out of range or empty.
rider* running_entry_rider(const running_entry& e);

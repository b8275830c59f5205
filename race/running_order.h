// The running order and the race's length: every rider ranked by timing
// gates passed (then by who passed the last of them first, then by slot),
// the lap on which a timed race is half run and the lap at whose end it
// finishes, the end of the race with its results, and what the overlay,
// the cameras and the network ask of the order (off course, gaps, the
// time-trial restart). The order itself (running_order, running_count) and
// the finishing lap (race_laps) live with the riders (riders/race_state.h),
// which read them; final_lap below is race_laps.
#pragma once
#include "riders/race_state.h"

// Race length, set by track loading through reset_race_timing.
extern int finish_tics; // time limit in tics; 0 for a race by laps
extern int finish_laps; // laps of a race by laps; laps after the time in a timed race
extern int halfway_lap; // 1000000 while not yet known (timed race)
// The lap at whose end riders finish: the riders' race_laps (1000000 in a
// timed race until its time has run out).
constexpr int lap_not_known = 1000000;

// 1 once the race is over and the results table is built.
extern int results_final;
// The results table (penalties applied), results_count entries, leader first.
extern running_entry results_table[rider_slot_count];
extern int results_count;

// Off-course judgement (the server may change both): seconds of grace and
// the factor on the best section time.
extern float off_course_bias;
extern float off_course_scale;
// How many timing indices before the end of the first normal lap a
// time-trial restart puts the player.
extern int restart_gates_back;
// The own rider's last time-trial lap, tics; 0 when incomplete.
extern int time_trial_last_tics;

// What the running order needs from the rest of the session (network,
// state history, demos). Defaults: offline, no history, no demo.
struct running_order_hooks {
    int (*online)();               // 1 while connected to a race server
    int (*warm_up)();              // 1 during an online warm-up
    int (*own_slot)();             // the slot this machine rides online; 160 none
    // The tic of the newer state-history entry around current_tic of a
    // replayed rider; -1 when its history holds none.
    int (*history_newest_tic)(int slot);
    int (*last_heard_tic)(int slot); // online: tic a remote rider was last heard from
    void (*stop_demo)();             // ends recording and frees the ghosts
};
void running_order_set_hooks(const running_order_hooks* hooks); // null entries take the defaults

// At track load: the race's length, both lap marks, results not final, the
// order empty.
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

// Time trial: stops the demo and puts the player back on the track a few
// gates before the lap line, its timing reset to the first normal lap.
void restart_rider();

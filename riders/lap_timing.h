// Lap timing: each rider's timing position (the timing indices of the
// race's gate sequence it has passed: the first-lap sequence once, then the
// normal-lap sequence again and again) and the tic it passed each one, and
// the arithmetic over them: laps completed, lap times, the finishing rule
// and the reset to a gate. Without usable timing on the track every query
// reports nothing (0 laps, lap time 0, not finished, gate times -1).
//
// With F timing indices in the first lap and N in each later one, lap 1
// ends at index F - 1 and lap n >= 2 at F + N (n - 1) - 1; lap 1 starts at
// the gate drop, every later lap where the one before it ends.
#pragma once

#include <cstdint>

struct rider;

// The arithmetic over a timing position p alone, with F and N of the loaded
// track; every reader of laps and lap ends goes through these three.
// Laps completed at p: 0 before index F or without a normal lap (N 0),
// else (p - F) div N + 1.
int laps_at_position(int64_t p);
// The timing index that ends lap k >= 1: F - 1 for lap 1, F + N (k - 1) - 1
// after it; 0 for k <= 0. In 64 bits: a race of many laps may end past the
// int range.
int64_t lap_end_index(int64_t k);
// The lap gate list index of timing position p: p in the first lap, then
// F + (p - F) mod N; -1 for p < 0 and past the first lap without a normal
// lap.
int lap_list_index(int p);

// The tic stamped at timing index i; -1 when none is stored.
int rider_get_gate_time(const rider* r, int i);
int rider_get_timing_position(const rider* r);

// Stores the tic at index i, first growing the array with -1 entries up to
// i. When the array cannot grow the tic is stored only within it. An index
// below 0, or above kMaxTimingIndex (indices also come from the race
// server), stores nothing; the latter with a message.
void rider_set_gate_time(rider* r, int i, int tic);

// Puts the rider back to timing position i: unfinished when i lies before
// its position, the gate times cut to i entries, not down. An i above
// kMaxTimingIndex is refused with a message.
void rider_reset_timing(rider* r, int i);

// Laps completed: 0 before index F, else (position - F) div N + 1.
int rider_get_laps_completed(const rider* r);
// The timing position within the current lap (the position itself during
// the first lap).
int rider_lap_gate_index(const rider* r);
// The time of completed lap n in seconds, n < 0 for the last completed
// lap; 0 when it cannot be told.
float rider_get_lap_time(const rider* r, int n);
// 1 once the rider has finished: the leader when it passes the race's last
// index, every other rider at the first lap end it passes after that.
// Latches the rider's finished flag.
int rider_is_finished(rider* r);

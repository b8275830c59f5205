// Gate crossing, run records and line learning: once a tic, after the
// rider step, every rider (offline; online the local human only) is looked
// at the gates around its timing position and stamped when it crosses one.
// At each counted gate a computer rider's run on the line it took is
// recorded, and the path that any other rider (the player, replayed riders)
// rode through the section before is offered to the line table. Riders
// that the auto pilot does not drive have their path sampled every 32 tics
// into two lap buffers, one per section parity.
//
// Timing positions: position n names gate entry fold(n) of the lap gate
// list, fold(n) = n in the first lap, else F + (n - F) mod N; an entry of
// 100000 or more is a flagged gate (timed, but no section ends there).
#pragma once

struct rider;

// Number of counted (unflagged) entries among positions 0 .. n - 1: the
// section a rider at timing position n rides in. 0 for n <= 0 or without
// timing.
int timing_section_index(int position);

// The lap gate list entry of a timing position; -1 without timing or for a
// negative position.
int timing_position_entry(int position);

// Whether passing position n completes a lap (n + 1 - F is a non-negative
// multiple of N).
bool timing_position_ends_lap(int position);

// Counts a failed run on the line the rider took in the section of the
// position, and forgets that pick.
void autopilot_count_failure(rider* r, int position);

// The per-tic step: sampling, the down state's failures, the gate search,
// and at a crossing the stamp, the run record or the offered path, the
// finish check and the running order. Nothing without timing gates or once
// the rider has finished.
void autopilot_learn(rider* r);

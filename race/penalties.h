// Penalties: the time added for cutting the track (skipping timing gates)
// and the online false start (leaving the gate before it drops).
#pragma once

struct rider;

// Tics added to a rider for its skipped timing gates: for each stretch of
// skipped gates, how much faster it rode the stretch than the running
// order's riders on average plus a second's allowance. 0 without gates.
int track_cut_penalty(const rider* r);

// Tics the local rider is still held after a false start; 0 none.
extern int false_start_hold_tics;
// Where the local rider's frame stood when it was placed at its gate.
extern float false_start_origin[3];

// At placement: remembers the rider's frame position as its gate and lifts
// any hold.
void arm_false_start(const rider* r);

// The online false-start rule for the own rider, once a tic before its
// rider step: holds it while a penalty runs; until the gate drops keeps it
// dabbed and gives "15 second false start penalty" once it is 3 ft or more
// from its gate, holding it until 15 s after the drop.
void apply_false_start_rule(rider* r);

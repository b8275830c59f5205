// The race tic: `simulate_tick` advances the whole race world by one tic of
// 1/128 s: the script's tic, riders posed from history, collisions, wheel
// contacts, the world step, ruts, every rider's auto pilot, false-start
// rule, step and gate crossing, roost, the starting-gate statues, the tic
// count, demos and time-trial laps. The frame loop calls it once per due
// tic; it needs a loaded track and allocates nothing.
#pragma once

constexpr int kSuspensionGraphLength = 1024;

struct suspension_graph_record {
    int on;                                   // "togglegraph"
    float rings[6][kSuspensionGraphLength];   // fork then shock: fraction, rate, force
    int write_index;                          // kSuspensionGraphLength: never sampled
};

extern suspension_graph_record suspension_graph;

// Time-trial lap times in tics (0 none yet / incomplete).
extern int time_trial_best_tics;
extern int time_trial_last_tics;

void simulate_tick();

// The order in which the wheel contacts of the occupied slots are served
// this tic: the rider served first moves on by one each tic. Writes n slots.
int wheel_contact_order(int tic, int* out);

// One tic of the starting-gate statues (until 10 s after the delayed drop).
void animate_gate_statues();

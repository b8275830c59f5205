// The race session's share of the game record that the riders read: the tic
// of the gate drop, the laps after which the race is over for the leader,
// and the running order (leader first). The race code owns and writes them;
// timing and learning read them, and ask the race code to recompute the
// running order through a hook (default: nothing, the order stays).
#pragma once
#include "riders/rider.h"

struct running_entry {
    int slot;
    int gates_passed; // the rider's timing position
    int tics;         // tic of its last gate
};

// Tic at which lap 1 of every rider starts.
extern int gate_drop_tic;
// Laps of a lap race; 1000000 in a timed race until its time runs out.
extern int race_laps;
extern running_entry running_order[rider_slot_count];
extern int running_count;

struct race_state_hooks {
    // Recomputes the running order from every rider's timing (unless the
    // results are final).
    void (*refresh_running_order)();
};

// Installs hooks; null entries (or a null table) take the defaults.
void race_state_set_hooks(const race_state_hooks* hooks);
void refresh_running_order();

// The leader's record, null when the running order is empty or names no
// rider.
rider* running_leader();

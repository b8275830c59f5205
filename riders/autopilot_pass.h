// The computer riders' auto pilot for a whole tic on the job pool, with the
// race exactly as when each rider drives in its turn.
//
// In the tic's per-slot loop a rider's auto pilot sees the riders before it
// after their auto pilot, rider step and learning of this tic, and the
// riders after it as the world step left them. What it sees of another
// rider is its traffic view: the frame's position and velocity, whether it
// is down (crash timer running) and whether it is recovering (stuck state
// above 0). Everything else it reads is its own rider, the ground and the
// bikes' rows, which nothing in the loop changes, and the points of the
// racing lines near a hazard, which a rider's learning replaces when it
// stores a line it rode. Shared work (a line pick, which reads and stamps
// the line table and reads the running order, and the start procedure's
// random draws) must happen in slot order.
//
// So `autopilot_pass_begin` takes every slot's traffic view and drives
// every computer rider at once against those views, each job keeping which
// riders' down and recovering flags it consulted (the positions only decide
// which riders it looks at) and whether it read lines' points. A job that
// comes to shared work stops there. In the loop, `autopilot_pass_drive`
// keeps a rider's result when none of the riders before it changed
// anything it read; else (and for a job that stopped) it puts the rider
// back as it was before the job and drives it now, against the views as
// the loop has left them. After each slot's turn `autopilot_pass_done`
// takes its view afresh and notes what changed. Without the pass (one
// thread, a small field) every call drives in turn as always.
#pragma once

struct rider;

// Fewer computer riders than this (64) drive in turn: 40 riders' auto
// pilot, about 100 us a tic on one thread, took longer on the pool, waking
// the workers and waiting for the last of them included; tests lower it.
extern int autopilot_pool_min_riders;

// Before the per-slot loop: with more than one pool thread and at least
// autopilot_pool_min_riders computer riders (slot_autopilot slots), drives
// them all on the pool as above and returns true; else false and nothing
// is done ahead.
bool autopilot_pass_begin();

// Whether autopilot_pass_begin would run ahead now (the world step then
// leaves the pool's workers looking for its batch).
bool autopilot_pass_coming();

// In the loop in place of autopilot_drive for a computer rider.
void autopilot_pass_drive(rider* r);

// In the loop after a slot's turn (every slot, computer or not, occupied or
// not).
void autopilot_pass_done(int slot);

// After the loop (and the rider steps' second shares): the pool's workers
// rest until the next tic.
void autopilot_pass_end();

// Since the counts were last cleared: riders driven ahead, and of those
// driven again in turn because a rider before them changed what they read
// (its traffic view, or a line it stored), or because they came to shared
// work.
struct autopilot_pass_counts {
    long long ahead;
    long long redone_traffic;
    long long redone_shared;
};
autopilot_pass_counts autopilot_pass_counts_read();
void autopilot_pass_counts_clear();

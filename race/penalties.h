// Penalties: the time added for cutting the track (skipping timing gates).
// The online false start is the race tic's own (race/race_tic.cpp).
#pragma once

struct rider;

// Tics added to a rider for its skipped timing gates: for each stretch of
// skipped gates, how much faster it rode the stretch than the running
// order's riders on average plus a second's allowance. 0 without gates.
int track_cut_penalty(const rider* r);

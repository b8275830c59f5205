// The race session's fields that the seat, crash and dab code reads: the tic
// of the gate drop and the extra lying-down time after each crash. The race
// code writes them at track load (and a server command sets the knock-out
// times online); they stay 0 until then.
#pragma once

constexpr int knockout_table_size = 16;

// Tic at which lap 1 of every rider starts.
extern int gate_drop_tic;
// Extra tics a rider lies down after its n-th crash (0 offline).
extern int knockout_tics[knockout_table_size];

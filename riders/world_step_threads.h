// The world step's islands on the job pool's threads. ODE steps each island
// (the bodies and joints that touch through joints: a rider, or two riders
// in contact) on its own and asks a threading interface to run the islands'
// calls; this file gives it one whose calls run on the threads of
// core/job_pool while the world step waits. An island's arithmetic does not
// depend on the thread that runs it, so every thread count gives the same
// bits.
#pragma once
#include <ode/ode.h>

// Makes the world step its islands on `threads` threads (the caller's
// included): more than 1 installs the job-pool interface and lets that many
// islands step at once; 1 or less restores ODE's own one-thread stepping.
// Nothing when that count is in force already. Call between steps.
void world_step_threads_use(dWorldID world, int threads);

// The island threads in force for the world last set (1 until set).
int world_step_threads();

// Drops the interface from the world (before the world is destroyed) and
// frees the records of the calls.
void world_step_threads_free(dWorldID world);

// Whether every island of the last step on more than one thread ran its
// stages in line on its thread (the library as built for this system), not
// as posted calls.
bool world_step_threads_islands_in_line();

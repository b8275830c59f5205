// The pool of worker threads the race tic spreads its per-rider shares
// over. A batch is `count` jobs of one function; every job writes only
// what belongs to its own index (a rider's buffer), so the outcome is the
// same whichever thread takes which job and on any number of threads. The
// calling thread takes jobs too and returns when all of the batch is done.
// The threads are made once, when the count is set; running a batch
// allocates nothing. Batches are run from one thread at a time (the race
// tic's); a job must not run a batch itself.
#pragma once

// The threads the pool uses, the caller's included: 1 runs every job on the
// calling thread in index order, as a program without the pool would; 0
// takes the machine's cores. Counts above kJobPoolMaxThreads are cut to it.
// Stops and joins the old workers first. Returns the count in force.
constexpr int kJobPoolMaxThreads = 64;
int job_pool_set_threads(int threads);

// The count in force (1 until set).
int job_pool_threads();

// The machine's cores (at least 1).
int job_pool_cores();

// Runs job(i, context) for every i in 0 .. count-1 and returns when all
// have returned. A count of 0 or less does nothing; at most 65535 jobs.
void job_pool_run(int count, void (*job)(int i, void* context), void* context);

// A worker that has finished a batch looks for the next one for a short
// while before it sleeps, as batches that come back to back are cheaper
// found than woken for. A caller with no batch coming soon (the race tic
// after its last batch of a tic) says so here: the workers sleep at once,
// leaving the cores to other threads (a software GL's rasteriser). The
// next job_pool_run wakes them as always.
void job_pool_rest();

// The workers looking for a batch now rather than sleeping or working.
int job_pool_looking();

// Stops and joins the workers (the count goes back to 1).
void job_pool_stop();

// A few worker threads for the engine sound synthesis: after a stalled frame
// every voice makes 0.2 s of samples, which one core cannot do within a
// frame for a full field. Voices share nothing while they synthesise (each
// writes its own ring and byte buffer), so the result is the same on any
// number of cores. Platform calls stay on the main thread.
#pragma once

// 0 runs every job on the calling thread (for comparing in the benchmark);
// 1, the default, uses the workers.
extern int engine_workers_enabled;

// Runs job(i, context) for every i in 0 .. count-1 on the workers and the
// calling thread, and returns when all are done. Main thread only.
void run_engine_jobs(int count, void (*job)(int i, void* context), void* context);

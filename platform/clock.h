// The millisecond clock that stamps input events and paces the main loop,
// and the sleep that goes with it.
#pragma once
#include <cstdint>

// Milliseconds of a monotonic clock counted from the first clock call of the
// process. 64-bit, so it never wraps or goes negative in a long run.
int64_t clock_ms();

// Reads the clock as whole seconds and microseconds (a multiple of 1000).
// Always returns 1.
int get_time(int* seconds, int* microseconds);

// Sleeps at least the given non-negative time, finishing by yielding until the
// deadline; 0 s 0 us yields once.
void sleep_time(int seconds, int microseconds);

// Tests stand a fake clock in for the real one; null restores the real one.
using clock_source_fn = int64_t (*)();
void clock_set_source(clock_source_fn source);

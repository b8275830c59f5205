// Monotonic millisecond clock and sleep, on CLOCK_MONOTONIC.
#include "platform/clock.h"

#include <sched.h>
#include <time.h>

namespace {

// Reads time through clock_ms, from g_source if set and CLOCK_MONOTONIC if not; sleep_time takes
// its deadline from that clock but sleeps in real time, so a substituted source must advance for a
// non-zero wait to end.
clock_source_fn g_source = nullptr;

int64_t monotonic_ms()
{
    static const int64_t start = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 - start;
}

void sleep_ms(int64_t ms)
{
    if (ms <= 0) {
        sched_yield();
        return;
    }
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // A signal cuts nanosleep short and leaves the remainder in ts, so the loop sleeps only what
    // is left.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

} // namespace

int64_t clock_ms()
{
    return g_source ? g_source() : monotonic_ms();
}

void clock_set_source(clock_source_fn source)
{
    g_source = source;
}

int get_time(int* seconds, int* microseconds)
{
    int64_t ms = clock_ms();
    *seconds = int(ms / 1000);
    *microseconds = int(ms % 1000) * 1000;
    return 1;
}

void sleep_time(int seconds, int microseconds)
{
    int now_s, now_us;
    get_time(&now_s, &now_us);
    int64_t end_s = int64_t(seconds) + now_s;
    int64_t end_us = int64_t(microseconds) + now_us;
    // A sum of exactly 1000000 needs no carry: the wait then ends when s passes end_s, the same
    // instant.
    if (end_us > 1000000) {
        end_us -= 1000000;
        end_s += 1;
    }
    int64_t d = microseconds / 1000 + int64_t(seconds) * 1000;
    // Wakes a millisecond early and yields through the rest: 20000 us gives d = 20 and a 19 ms
    // sleep.
    sleep_ms(d > 1 ? d - 1 : d);
    for (;;) {
        int s, us;
        get_time(&s, &us);
        if (s > end_s || (s == end_s && us >= end_us))
            break;
        sleep_ms(0);
    }
}

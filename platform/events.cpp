// The event ring and the getters. The ring is kept in time order at push
// time, so a take only ever looks at the head.
#include "platform/events.h"

#include "platform/clock.h"
#include "platform/devices.h"

#include <sched.h>

namespace {

// Pushes insert each event by its time stamp, and the getters take from the head under the event
// mutex. A getter first lets the window deliver its messages, then tries the ring, and polls the
// devices only if that take fails before trying once more. The plain ring functions take no lock
// themselves, so their callers must hold the mutex; the _locked forms and the getters do it for
// them.
constexpr uint32_t ring_mask = event_ring_capacity - 1;
// Masking replaces the modulo only for a power of two: with 256 entries, (255 + 1) & 255 is 0.
static_assert((event_ring_capacity & ring_mask) == 0, "ring size must be a power of two");

bool later(int32_t s1, int32_t us1, int32_t s2, int32_t us2)
{
    // Strict, so equal times are not later: a push stops behind them, and a take limited to that
    // very time still gets the event.
    return s1 > s2 || (s1 == s2 && us1 > us2);
}

// Codes that have no release: typed characters and the close request.
bool pressed_only(uint32_t code)
{
    return code < 0x100 || code == close_code;
}

void pump(window_input* w)
{
    // Yielding gives the window's own thread a chance to push what it has waiting.
    if (w->threaded)
        sched_yield();
    else if (w->pump_messages)
        w->pump_messages(w->pump_context);
}

} // namespace

void event_ring_push(event_ring* ring, uint32_t code, int pressed, int seconds, int microseconds)
{
    if (ring->count >= event_ring_capacity)
        return;
    // The stored bit comes from the pressed flag alone, and pressed_only needs the bare code to
    // compare.
    code &= ~released_bit;
    if (!pressed && pressed_only(code))
        return;
    // The first free slot behind the newest event: head 250 with 10 queued gives 260 & 255 = 4.
    uint32_t slot = (ring->head + ring->count) & ring_mask;
    ring->codes[slot] = pressed ? code : code | released_bit;
    ring->seconds[slot] = seconds;
    ring->microseconds[slot] = microseconds;
    ring->count++;
    // Walk the new event toward the head past every later one; an equal time
    // stops it, so equal times keep their arrival order.
    while (slot != ring->head) {
        // From slot 0 the unsigned subtraction wraps and the mask yields 255. Pushing time 15 onto
        // 10, 20, 20 swaps twice and stops at 10, leaving 10, 15, 20, 20.
        uint32_t before = (slot - 1) & ring_mask;
        if (!later(ring->seconds[before], ring->microseconds[before], ring->seconds[slot], ring->microseconds[slot]))
            break;
        uint32_t c = ring->codes[before];
        int32_t s = ring->seconds[before];
        int32_t us = ring->microseconds[before];
        ring->codes[before] = ring->codes[slot];
        ring->seconds[before] = ring->seconds[slot];
        ring->microseconds[before] = ring->microseconds[slot];
        ring->codes[slot] = c;
        ring->seconds[slot] = s;
        ring->microseconds[slot] = us;
        slot = before;
    }
}

void event_ring_push_now(event_ring* ring, uint32_t code, int pressed)
{
    int s, us;
    get_time(&s, &us);
    event_ring_push(ring, code, pressed, s, us);
}

void event_ring_push_locked(window_input* w, uint32_t code, int pressed, int seconds, int microseconds)
{
    std::lock_guard<std::recursive_mutex> lock(w->event_mutex);
    event_ring_push(&w->ring, code, pressed, seconds, microseconds);
}

void event_ring_push_now_locked(window_input* w, uint32_t code, int pressed)
{
    // Stamped inside the lock, so stamps follow the order of the pushes.
    std::lock_guard<std::recursive_mutex> lock(w->event_mutex);
    event_ring_push_now(&w->ring, code, pressed);
}

int event_ring_pop(event_ring* ring, uint32_t* code, int* pressed, int* seconds, int* microseconds)
{
    if (ring->count == 0)
        return 0;
    uint32_t slot = ring->head;
    uint32_t c = ring->codes[slot];
    if (code)
        *code = c & ~released_bit;
    if (pressed)
        *pressed = (c & released_bit) ? 0 : 1;
    if (seconds)
        *seconds = ring->seconds[slot];
    if (microseconds)
        *microseconds = ring->microseconds[slot];
    ring->head = (slot + 1) & ring_mask;
    ring->count--;
    return 1;
}

int event_ring_pop_before(event_ring* ring, int seconds, int microseconds, uint32_t* code, int* pressed)
{
    if (ring->count == 0)
        return 0;
    uint32_t slot = ring->head;
    // The head is the earliest event, so if it is too late, so are all behind it.
    if (later(ring->seconds[slot], ring->microseconds[slot], seconds, microseconds))
        return 0;
    return event_ring_pop(ring, code, pressed, nullptr, nullptr);
}

int get_event_timed(window_input* w, uint32_t* code, int* pressed, int* seconds, int* microseconds)
{
    pump(w);
    {
        // The lock ends with this block, before the devices are polled.
        std::lock_guard<std::recursive_mutex> lock(w->event_mutex);
        if (event_ring_pop(&w->ring, code, pressed, seconds, microseconds))
            return 1;
    }
    // Outside the mutex: each device push takes it itself.
    poll_devices(w->devices);
    std::lock_guard<std::recursive_mutex> lock(w->event_mutex);
    // Takes the oldest event the poll brought in; on 0 the out values are left untouched.
    return event_ring_pop(&w->ring, code, pressed, seconds, microseconds);
}

int get_event(window_input* w, uint32_t* code, int* pressed)
{
    return get_event_timed(w, code, pressed, nullptr, nullptr);
}

int get_event_before(window_input* w, int seconds, int microseconds, uint32_t* code, int* pressed)
{
    pump(w);
    {
        std::lock_guard<std::recursive_mutex> lock(w->event_mutex);
        if (event_ring_pop_before(&w->ring, seconds, microseconds, code, pressed))
            return 1;
    }
    // Reached also when the ring holds only later events: a device may add one with an earlier
    // stamp, which the push moves to the head for the second try.
    poll_devices(w->devices);
    std::lock_guard<std::recursive_mutex> lock(w->event_mutex);
    return event_ring_pop_before(&w->ring, seconds, microseconds, code, pressed);
}

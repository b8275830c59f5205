// The event ring: time order, drops when full, the release flag, the time
// limit of the getters, and the pump and poll steps of the getters.
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/events.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct popped {
    uint32_t code;
    int pressed;
    int seconds;
    int microseconds;
};

// Takes events until the ring reports that it is empty, so the ring is used up afterwards and the
// result shows the order in which events come out.
std::vector<popped> drain(event_ring* ring)
{
    std::vector<popped> out;
    popped e{};
    while (event_ring_pop(ring, &e.code, &e.pressed, &e.seconds, &e.microseconds))
        out.push_back(e);
    return out;
}

TEST(EventRing, FullRingDropsTheNewEventAndAcceptsAgainAfterATake)
{
    event_ring ring{};
    // The ring holds 256 events, so the last of these 257 pushes finds it full. The times rise by
    // 1 ms, so arrival order and time order agree.
    for (int i = 0; i < 257; i++)
        event_ring_push(&ring, 0x1000 + uint32_t(i), 1, 1, i * 1000);
    EXPECT_EQ(ring.count, 256u);
    uint32_t code = 0;
    int pressed = 0;
    // The time outputs may be null when the caller does not need them.
    ASSERT_EQ(event_ring_pop(&ring, &code, &pressed, nullptr, nullptr), 1);
    EXPECT_EQ(code, 0x1000u);
    event_ring_push(&ring, 0x1500, 1, 2, 0);
    std::vector<popped> rest = drain(&ring);
    ASSERT_EQ(rest.size(), 256u);
    for (int i = 0; i < 255; i++)
        EXPECT_EQ(rest[size_t(i)].code, 0x1001u + uint32_t(i)) << i;
    // The 257th (0x1100) was lost; the push after the take made it in.
    EXPECT_EQ(rest.back().code, 0x1500u);
}

TEST(EventRing, LaterPushOfAnEarlierEventComesOutFirstAcrossTheWrap)
{
    event_ring ring{};
    // Move the head near the end of the slots so the sort crosses the wrap.
    for (int i = 0; i < 250; i++)
        event_ring_push(&ring, 1, 1, 0, 0);
    drain(&ring);
    // Popping advances the head without resetting it when the ring empties. With the head at 250,
    // the 11 events that follow fill slots 250 to 255 and then 0 to 4.
    ASSERT_EQ(ring.head, 250u);

    event_ring_push(&ring, 0x20000, 1, 10, 600000); // device event 10.600
    event_ring_push(&ring, 0x20001, 1, 10, 600000);
    for (int i = 0; i < 8; i++)
        event_ring_push(&ring, 0x1100 + uint32_t(i), 1, 10, 700000 + i);
    // This arrives last but carries the earliest time, so it has to move ahead of all ten waiting
    // events, back across the end of the slots.
    event_ring_push(&ring, 0x101E, 1, 10, 500000);  // key event 10.500
    std::vector<popped> out = drain(&ring);
    ASSERT_EQ(out.size(), 11u);
    EXPECT_EQ(out[0].code, 0x101Eu);
    EXPECT_EQ(out[0].seconds, 10);
    EXPECT_EQ(out[0].microseconds, 500000);
    EXPECT_EQ(out[1].code, 0x20000u); // equal times keep arrival order
    EXPECT_EQ(out[2].code, 0x20001u);
    for (size_t i = 1; i < out.size(); i++) {
        bool ordered = out[i - 1].seconds < out[i].seconds ||
                       (out[i - 1].seconds == out[i].seconds && out[i - 1].microseconds <= out[i].microseconds);
        EXPECT_TRUE(ordered) << i;
    }
}

TEST(EventRing, SecondsCompareBeforeMicroseconds)
{
    event_ring ring{};
    event_ring_push(&ring, 0x1001, 1, 11, 0);
    // The microseconds are larger here, 999000 against 0, but the second is smaller, so this event
    // must come out first.
    event_ring_push(&ring, 0x1002, 1, 10, 999000);
    std::vector<popped> out = drain(&ring);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].code, 0x1002u);
    EXPECT_EQ(out[1].code, 0x1001u);
}

TEST(EventRing, ReleaseComesOutUnpressedWithoutBit31)
{
    event_ring ring{};
    event_ring_push(&ring, 0x101E, 0, 1, 0);
    // In the ring a release is the code with the flag bit added, 0x8000101E here. Popping strips
    // the bit again and reports it as pressed being 0.
    EXPECT_EQ(ring.codes[0], 0x101Eu | released_bit);
    std::vector<popped> out = drain(&ring);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].code, 0x101Eu);
    EXPECT_EQ(out[0].pressed, 0);
}

// A push with pressed 0 is discarded for character codes and for close_code, so a reader never
// sees a release for them.
TEST(EventRing, CharactersAndCloseHaveNoRelease)
{
    event_ring ring{};
    event_ring_push(&ring, 'a', 0, 1, 0);
    event_ring_push(&ring, close_code, 0, 1, 0);
    EXPECT_EQ(ring.count, 0u);
    event_ring_push(&ring, 'a', 1, 1, 0);
    event_ring_push(&ring, close_code, 1, 1, 0);
    std::vector<popped> out = drain(&ring);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].code, uint32_t('a'));
    EXPECT_EQ(out[0].pressed, 1);
    EXPECT_EQ(out[1].code, close_code);
}

// The limit is inclusive: an event at exactly 10 s is taken with a limit of 10 s. A later event
// stays in the ring untouched, and an empty ring gives 0 whatever the limit is.
TEST(EventRing, PopBeforeTakesEqualTimesAndLeavesLaterOnes)
{
    event_ring ring{};
    event_ring_push(&ring, 0x1001, 1, 10, 0);
    event_ring_push(&ring, 0x1002, 1, 10, 1000);
    uint32_t code = 0;
    int pressed = 0;
    ASSERT_EQ(event_ring_pop_before(&ring, 10, 0, &code, &pressed), 1);
    EXPECT_EQ(code, 0x1001u);
    EXPECT_EQ(event_ring_pop_before(&ring, 10, 0, &code, &pressed), 0);
    EXPECT_EQ(ring.count, 1u);
    EXPECT_EQ(event_ring_pop_before(&ring, 9, 999000, &code, &pressed), 0);
    ASSERT_EQ(event_ring_pop_before(&ring, 10, 1000, &code, &pressed), 1);
    EXPECT_EQ(code, 0x1002u);
    EXPECT_EQ(event_ring_pop_before(&ring, 99, 0, &code, &pressed), 0);
}

int64_t g_fake_ms = 0;
int64_t fake_clock() { return g_fake_ms; }

TEST(EventRing, PushNowStampsWithTheClock)
{
    clock_set_source(fake_clock);
    g_fake_ms = 12345;
    event_ring ring{};
    event_ring_push_now(&ring, 0x1001, 1);
    // The clock source is global, so the fake is removed before the assertions, one of which could
    // end the test early and leave it in place for others.
    clock_set_source(nullptr);
    std::vector<popped> out = drain(&ring);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].seconds, 12);
    // The clock counts milliseconds: 12345 splits into 12 seconds and 345 ms, which is 345000
    // microseconds.
    EXPECT_EQ(out[0].microseconds, 345000);
}

// A window whose pump queues one event per call, and a device whose poll
// queues one button event, to see the getters' order of work.
struct pump_log {
    window_input* w;
    int pumps = 0;
    uint32_t code = 0;
};

void test_pump(void* context)
{
    auto* log = static_cast<pump_log*>(context);
    log->pumps++;
    if (log->code)
        event_ring_push_locked(log->w, log->code, 1, 5, 0);
    // Clearing the code means each value set by a test is queued once, and later pumps add nothing
    // until it is set again.
    log->code = 0;
}

int g_polls = 0;
void test_poll(input_device* d)
{
    g_polls++;
    // The code is the device's identifier combined with button 3, stamped at 6 s so that it is
    // later than the pump's events at 5 s.
    event_ring_push_locked(d->window, d->id | 3, 1, 6, 0);
}

// Only the poll entry is filled in, so a getter that called any other operation on these devices
// would go through a null pointer.
const input_device_ops test_ops = {nullptr, nullptr, nullptr, nullptr, test_poll, nullptr};

TEST(Getters, PumpFirstThenPollWhenTheRingIsDry)
{
    window_input w;
    pump_log log{&w};
    w.pump_messages = test_pump;
    w.pump_context = &log;
    input_device polled{};
    polled.window = &w;
    polled.id = 0x30000;
    polled.polling = 1;
    polled.ops = &test_ops;
    // The copy is made before polled.next is set, so idle.next stays null and ends the list.
    input_device idle = polled;
    idle.id = 0x40000;
    idle.polling = 0;
    polled.next = &idle;
    w.devices = &polled;
    g_polls = 0;

    log.code = 0x1010;
    uint32_t code = 0;
    int pressed = 0, s = 0, us = 0;
    ASSERT_EQ(get_event_timed(&w, &code, &pressed, &s, &us), 1);
    EXPECT_EQ(code, 0x1010u);
    EXPECT_EQ(s, 5);
    EXPECT_EQ(g_polls, 0); // the pump's event was there: no poll

    ASSERT_EQ(get_event(&w, &code, &pressed), 1);
    // The pump has nothing more to queue, so the ring is still empty after it and the getter goes
    // on to poll. The result is 0x30000 | 3.
    EXPECT_EQ(code, 0x30003u);
    EXPECT_EQ(g_polls, 1);  // only the device with its polling flag set
    EXPECT_EQ(log.pumps, 2);

    // The polled event is stamped 6 s: too late for a 5 s limit.
    EXPECT_EQ(get_event_before(&w, 5, 0, &code, &pressed), 0);
    // The event refused by the 5 s limit is not lost; raising the limit to 6 s lets it out.
    ASSERT_EQ(get_event_before(&w, 6, 0, &code, &pressed), 1);
    EXPECT_EQ(code, 0x30003u);
}

// With the threaded flag set, the getter must leave the pump alone. It also returns 0 at once on
// an empty ring instead of waiting for an event.
TEST(Getters, ThreadedWindowIsNotPumped)
{
    window_input w;
    pump_log log{&w};
    w.threaded = 1;
    w.pump_messages = test_pump;
    w.pump_context = &log;
    uint32_t code = 0;
    int pressed = 0;
    EXPECT_EQ(get_event(&w, &code, &pressed), 0);
    EXPECT_EQ(log.pumps, 0);
}

} // namespace

namespace {

TEST(Getters, EventsPushedFromAnotherThreadAllArriveInOrder)
{
    window_input w;
    w.threaded = 1;
    std::thread producer([&w] {
        // The count of 200 stays below the ring's 256 slots, so nothing is dropped even if the
        // reader takes no event until the producer is done. The rising times keep the order fixed.
        for (int i = 0; i < 200; i++)
            event_ring_push_locked(&w, 0x1000 + uint32_t(i), 1, 1, i * 1000);
    });
    std::vector<uint32_t> got;
    uint32_t code = 0;
    int pressed = 0;
    // get_event does not block, so the loop keeps asking until all the events have arrived.
    while (got.size() < 200)
        if (get_event(&w, &code, &pressed))
            got.push_back(code);
    // The producer uses w by reference, so it must be finished before w goes out of scope.
    producer.join();
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], 0x1000u + uint32_t(i));
}

} // namespace

// The auto pilot run ahead on the job pool: a tic's loop on one thread
// (each rider driven in its turn) and on four (driven ahead, kept or driven
// again) leaves the riders the same, when a rider before the watching one
// falls or moves in its turn, when one after it does, when nothing
// changes, when a rider before it stores a line the watcher's passing rule
// reads, and when the start's random draws must come in slot order.
#include "line_table_fixture.h"
#include "ride_fixture.h"
#include "test_terrain.h"

#include "riders/autopilot.h"
#include "riders/autopilot_control.h"
#include "riders/autopilot_pass.h"
#include "riders/race_state.h"
#include "riders/rider_build.h"

#include "core/job_pool.h"
#include "core/random.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

using namespace ride_test;

// What a rider's turn does to the faller after its auto pilot (standing in
// for the crash share or a push in its rider step).
enum class turn_change { none, falls, moves };

struct pass_case {
    const char* name;
    int faller_slot, watcher_slot;
    turn_change change;
    bool watcher_brakes;    // for the fallen rider on its course
    int redone_for_traffic; // on four threads
};

void PrintTo(const pass_case& c, std::ostream* os)
{
    *os << c.name;
}

// What the auto pilot leaves of a rider.
struct driven {
    float throttle, clutch, front_brake, rear_brake, steer, sit_dab, throttle_level;
    int path_index, progress_tic, stuck_state, limit_tic;
    float start_timer;
};

driven driven_of(const rider* r)
{
    return {r->throttle,   r->clutch,       r->front_brake,  r->rear_brake, r->steer,
            r->sit_dab,    r->throttle_level, r->path_index, r->progress_tic, r->stuck_state,
            r->limit_tic,  r->start_timer};
}

void expect_same(const driven& a, const driven& b, const char* who)
{
    SCOPED_TRACE(who);
    EXPECT_EQ(a.throttle, b.throttle);
    EXPECT_EQ(a.clutch, b.clutch);
    EXPECT_EQ(a.front_brake, b.front_brake);
    EXPECT_EQ(a.rear_brake, b.rear_brake);
    EXPECT_EQ(a.steer, b.steer);
    EXPECT_EQ(a.sit_dab, b.sit_dab);
    EXPECT_EQ(a.throttle_level, b.throttle_level);
    EXPECT_EQ(a.path_index, b.path_index);
    EXPECT_EQ(a.progress_tic, b.progress_tic);
    EXPECT_EQ(a.stuck_state, b.stuck_state);
    EXPECT_EQ(a.limit_tic, b.limit_tic);
    EXPECT_EQ(a.start_timer, b.start_timer);
}

class AutopilotPass : public ::testing::Test {
protected:
    static terrain* ground() { return shared_order7_ground(); }
    void SetUp() override { autopilot_pool_min_riders = 2; }
    void TearDown() override
    {
        clear_riders();
        job_pool_set_threads(1);
        autopilot_pool_min_riders = 64;
        rider_ground = nullptr;
    }
    void clear_riders()
    {
        for (int k = 0; k < rider_slot_count; ++k) {
            if (rider_slots[k])
                rider_free(rider_slots[k]);
            slot_status[k] = slot_from_history;
        }
        rider_slots_clear();
    }
    // A computer rider facing -z at (x, z) with velocity -speed along z and
    // a straight path down x at 50 ft/s from 10 ft behind it, its target
    // the fourth point.
    rider* place(int slot, float x, float z, float speed)
    {
        rider* r = create_rider("crf250(2007)", slot, 1, "7", nullptr, nullptr, nullptr, nullptr);
        if (!r)
            return nullptr;
        float lift = -1e9f;
        for (dBodyID b : {r->bodies[body_front_wheel], r->bodies[body_rear_wheel]}) {
            const dReal* p = dBodyGetPosition(b);
            float h = terrain_height_at(rider_ground, x + (float)p[0], z + (float)p[2]);
            lift = h > lift ? h : lift;
        }
        rider_translate(r, x, lift + 0.1f, z);
        set_velocity(r, 0, 0, -speed);
        // On the ground, as the contacts of a tic would have found it.
        r->front_contact.depth = 0.05f;
        r->rear_contact.depth = 0.05f;
        for (int k = 0; k < 16; ++k) {
            line_point p = {x, lift, z + 10.0f - 10.0f * (float)k, 50.0f, 0.0f};
            dyn_array_append(&r->autopilot_path, &p);
        }
        r->path_index = 3;
        r->progress_tic = current_tic;
        autopilot_set_personality(r, "kite");
        rider_slots[slot] = r;
        slot_status[slot] = slot_autopilot;
        return r;
    }
    // The per-slot loop of a tic, the auto pilot alone, with the faller's
    // turn changing it as the case says, and then whatever else turn does
    // in it; true when it ran ahead.
    bool loop(int faller_slot, turn_change change, const std::function<void()>& turn = {})
    {
        const bool ahead = autopilot_pass_begin();
        for (int k = 0; k < rider_slot_count; ++k) {
            rider* r = rider_slots[k];
            if (!r)
                continue;
            if (slot_status[k] == slot_autopilot)
                autopilot_pass_drive(r);
            if (k == faller_slot && change == turn_change::falls)
                r->crash_timer = 200;
            if (k == faller_slot && change == turn_change::moves)
                dBodySetLinearVel(r->bodies[body_frame], 0.0, 0.0, -1.0);
            if (k == faller_slot && turn)
                turn();
            if (ahead)
                autopilot_pass_done(k);
        }
        autopilot_pass_end();
        return ahead;
    }
    void begin_world(int threads)
    {
        ASSERT_EQ(physics_create(), 1);
        rider_set_headless(1);
        rider_slots_clear();
        rider_ground = ground();
        ASSERT_EQ(job_pool_set_threads(threads), threads);
        autopilot_pass_counts_clear();
    }
};

class AutopilotPassTraffic : public AutopilotPass, public ::testing::WithParamInterface<pass_case> {
protected:
    // The watcher at 40 ft/s toward the faller, at rest 30 ft ahead and
    // 4.5 ft to the side: in its way only when down. Returns what the two
    // riders were left with.
    void race(int threads, driven* watcher, driven* faller, bool* ahead)
    {
        const pass_case& c = GetParam();
        begin_world(threads);
        gate_drop_tic = 13 * 128;
        current_tic = gate_drop_tic + 20 * 128;
        rider* w = place(c.watcher_slot, 100.0f, 100.0f, 40.0f);
        rider* f = place(c.faller_slot, 104.5f, 70.0f, 0.0f);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(f, nullptr);
        *ahead = loop(c.faller_slot, c.change);
        *watcher = driven_of(w);
        *faller = driven_of(f);
        clear_riders();
    }
};

TEST_P(AutopilotPassTraffic, FourThreadsLeaveTheRidersAsOneDoes)
{
    const pass_case& c = GetParam();
    driven w1{}, f1{}, w4{}, f4{};
    bool ahead1 = true, ahead4 = false;
    race(1, &w1, &f1, &ahead1);
    EXPECT_FALSE(ahead1);
    const autopilot_pass_counts one = autopilot_pass_counts_read();
    EXPECT_EQ(one.ahead, 0);
    race(4, &w4, &f4, &ahead4);
    EXPECT_TRUE(ahead4);
    const autopilot_pass_counts four = autopilot_pass_counts_read();
    expect_same(w1, w4, "watcher");
    expect_same(f1, f4, "faller");
    // The scene does what it is for: the fallen rider ahead stops the
    // watcher, a standing one beside its course does not.
    if (c.watcher_brakes) {
        EXPECT_EQ(w1.throttle, 0.0f);
        EXPECT_GT(w1.front_brake, 0.0f);
    } else {
        EXPECT_GT(w1.throttle, 0.0f);
        EXPECT_EQ(w1.front_brake, 0.0f);
    }
    EXPECT_EQ(four.ahead, 2);
    EXPECT_EQ(four.redone_traffic, c.redone_for_traffic);
    EXPECT_EQ(four.redone_shared, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutopilotPassTraffic,
    ::testing::Values(pass_case{"AFallBeforeTheWatcherIsSeenInItsTurn", 0, 1, turn_change::falls, true, 1},
                      pass_case{"AFallAfterTheWatcherIsNotSeenThisTic", 1, 0, turn_change::falls, false, 0},
                      pass_case{"ATurnThatChangesNothingKeepsTheResults", 0, 1, turn_change::none, false, 0},
                      pass_case{"AFrameMovedBeforeTheWatcherDrivesItAgain", 0, 1, turn_change::moves, false, 1},
                      pass_case{"AFallFarDownTheSlotsIsSeenToo", 0, 150, turn_change::falls, true, 1}),
    [](const ::testing::TestParamInfo<pass_case>& info) { return std::string(info.param.name); });

// A rider down 40 ft ahead on the watcher's path, lines either side of it:
// the watcher steps round it on the side the lines leave room for. When the
// rider before the watcher stores a line in its turn (as learning does)
// that takes the room on one side away, the watcher's result from before
// is not kept.
TEST_F(AutopilotPass, ALineStoredBeforeTheWatcherDrivesItAgain)
{
    float offset[2] = {0.0f, 0.0f};
    driven got[2];
    for (int run = 0; run < 2; ++run) {
        const int threads = run == 0 ? 1 : 4;
        begin_world(threads);
        line_table table(2, 2);
        auto lane_at = [&](int index, float x) {
            line_point pts[12];
            for (int k = 0; k < 12; ++k)
                pts[k] = {x, 0.0f, 110.0f - 10.0f * (float)k, 40.0f, 0.0f};
            table.put(0, index, pts, 12);
        };
        lane_at(0, 92.0f);
        lane_at(1, 96.0f);
        lane_at(2, 100.0f);
        lane_at(3, 108.0f);
        gate_drop_tic = 13 * 128;
        current_tic = gate_drop_tic + 20 * 128;
        rider* f = place(0, 100.0f, 60.0f, 0.0f);
        rider* w = place(1, 100.0f, 100.0f, 40.0f);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(w, nullptr);
        f->crash_timer = 200;
        w->gates_passed = 1; // past the first gate: the side step counts
        EXPECT_EQ(autopilot_passing_offset(w), 5.5f);
        EXPECT_EQ(loop(0, turn_change::none, [&] { lane_at(3, 88.0f); }), threads > 1);
        offset[run] = autopilot_passing_offset(w);
        got[run] = driven_of(w);
        if (threads > 1) {
            const autopilot_pass_counts c = autopilot_pass_counts_read();
            EXPECT_EQ(c.ahead, 2);
            EXPECT_EQ(c.redone_traffic, 1);
        }
        clear_riders();
    }
    EXPECT_EQ(offset[0], -5.5f);
    EXPECT_EQ(offset[1], -5.5f);
    expect_same(got[0], got[1], "watcher");
}

// At the gate every rider draws its blip times from the race's one random
// sequence: on four threads the riders still draw in slot order, each
// driven again in its turn.
TEST_F(AutopilotPass, TheStartsRandomDrawsComeInSlotOrder)
{
    driven got[2][3];
    uint32_t next[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        const int threads = run == 0 ? 1 : 4;
        begin_world(threads);
        gate_drop_tic = 13 * 128;
        current_tic = 0;
        seed_random(20261220u);
        rider* riders[3] = {place(0, 100.0f, 100.0f, 0.0f), place(1, 110.0f, 100.0f, 0.0f),
                            place(2, 120.0f, 100.0f, 0.0f)};
        for (rider* r : riders)
            ASSERT_NE(r, nullptr);
        EXPECT_EQ(loop(-1, turn_change::none), threads > 1);
        for (int i = 0; i < 3; ++i)
            got[run][i] = driven_of(riders[i]);
        next[run] = random_u32();
        if (threads > 1) {
            const autopilot_pass_counts c = autopilot_pass_counts_read();
            EXPECT_EQ(c.ahead, 3);
            EXPECT_EQ(c.redone_shared, 3);
        }
        clear_riders();
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(got[0][i].start_timer, 0.0f) << i;
        expect_same(got[0][i], got[1][i], ("rider " + std::to_string(i)).c_str());
    }
    EXPECT_EQ(next[0], next[1]);
}

} // namespace

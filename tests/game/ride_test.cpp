// The own rider ridden headless on the default track as a player rides it:
// the player's default bike set-up, key events of the default bindings
// through the real dispatcher and control sums, and the race tic between.
// Short taps of the steering keys at speed, stopping and turning round at
// walking pace, a bike stopped while leaning into a turn, and a keyboard
// player who steers for the racing line ahead and rides round the track.
#include "../race/race_fixture.h"

#include "game/bindings.h"
#include "game/control_hooks.h"
#include "game/frame_loop.h"
#include "game/input_dispatch.h"
#include "game/race_start.h"
#include "game/setups.h"

#include "riders/lap_timing.h"
#include "riders/rider_dab.h"
#include "riders/rider_hooks.h"
#include "riders/rider_steering.h"

#include <cmath>
#include <string>

namespace {

using race_test::RaceFixture;

constexpr float kDegrees = 57.29578f;
constexpr int kSecond = 128; // tics

// The frame's place, heading (radians, 0 along +z, a left turn adds to it),
// lean (`body_lean_angle`: positive to the left) and ground speed (ft/s).
struct pose {
    float x, z, heading, lean, speed;
};

pose pose_of(const rider* r)
{
    dBodyID b = rider_get_frame_body(r);
    dVector3 f;
    dBodyVectorToWorld(b, 0, 0, -1, f);
    const dReal* p = dBodyGetPosition(b);
    const dReal* v = dBodyGetLinearVel(b);
    return {float(p[0]), float(p[2]), std::atan2(float(f[0]), float(f[2])), body_lean_angle(b),
            std::sqrt(float(v[0] * v[0] + v[2] * v[2]))};
}

float wrapped(float a)
{
    while (a > 3.14159265f)
        a -= 6.2831853f;
    while (a < -3.14159265f)
        a += 6.2831853f;
    return a;
}

class Ride : public RaceFixture {
protected:
    frame_loop_state view{};
    rider* me = nullptr;
    float turned = 0.0f;   // heading change since the last mark, unwrapped, radians
    float most_lean = 0.0f; // largest |lean| since the last mark
    float last_heading = 0.0f;

    void SetUp() override
    {
        RaceFixture::SetUp();
        reset_bike_setup();
        reset_bindings();
        resolve_all_bindings();
        reset_input_dispatch();
        install_race_services();
        std::vector<int> lineup(kLineupSlots + 1, 0);
        lineup[0] = 1;
        load_track(lineup.data(), 0, 0, 0, 3, 1);
        ASSERT_EQ(track_state.loaded, 1);
        me = rider_slots[0];
        ASSERT_NE(me, nullptr);
        ASSERT_EQ(slot_status[0], slot_local_human);
        ASSERT_EQ(me->arcade, 1); // the default set-up rides arcade physics
        view.view_state = view_first_person;
        view.watched_slot = 0;
        view.watched_is_local = 1;
        // The gate is down and the bike stands at it.
        while (current_tic <= gate_drop_tic + kSecond / 2)
            tic();
        mark();
    }
    void TearDown() override
    {
        reset_control_hooks();
        rider_set_hooks(nullptr);
        RaceFixture::TearDown();
    }

    void key(int binding, int pressed)
    {
        dispatch_input_event(&view, control_bindings[binding].key_code, pressed);
    }
    // One tic as the frame loop runs it: the controls, then the race.
    void tic()
    {
        apply_tic_controls(&view);
        simulate_tick();
        pose p = pose_of(me);
        turned += wrapped(p.heading - last_heading);
        last_heading = p.heading;
        most_lean = std::fmax(most_lean, std::fabs(p.lean));
    }
    void tics(int n)
    {
        for (int i = 0; i < n; ++i)
            tic();
    }
    void mark()
    {
        pose p = pose_of(me);
        last_heading = p.heading;
        turned = 0.0f;
        most_lean = std::fabs(p.lean);
    }
    // Throttle held until the bike runs at the speed (8 s at most).
    void speed_up_to(float speed)
    {
        key(binding_throttle, 1);
        for (int t = 0; t < 8 * kSecond && pose_of(me).speed < speed; ++t)
            tic();
        key(binding_throttle, 0);
    }
    std::string where() const
    {
        pose p = pose_of(me);
        char text[160];
        snprintf(text, sizeof text, "tic %d after the drop: at (%.1f, %.1f) heading %.1f lean %.1f speed %.1f",
                 current_tic - gate_drop_tic, p.x, p.z, p.heading * kDegrees, p.lean * kDegrees, p.speed);
        return text;
    }
};

struct tap_case {
    const char* name;
    int binding;
    float sense; // +1 the heading grows (a left turn), -1 it shrinks
};

class SteeringTap : public Ride, public ::testing::WithParamInterface<tap_case> {};

// A 0.3 s tap at about 30 ft/s turns the bike the way pressed by a few
// degrees; the bike leans into it, stands up again by itself and stays on
// its wheels.
TEST_P(SteeringTap, TurnsTheWayPressedAndStandsUpAgain)
{
    speed_up_to(28.0f);
    ASSERT_GE(pose_of(me).speed, 28.0f) << where();
    mark();
    key(GetParam().binding, 1);
    tics(38);
    key(GetParam().binding, 0);
    tics(2 * kSecond);
    float degrees = turned * GetParam().sense * kDegrees;
    EXPECT_GT(degrees, 2.0f) << where();
    EXPECT_LT(degrees, 20.0f) << where();
    EXPECT_LT(most_lean * kDegrees, 30.0f) << where();
    EXPECT_LT(std::fabs(pose_of(me).lean) * kDegrees, 3.0f) << where();
    EXPECT_EQ(me->crash_timer, 0) << where();
    EXPECT_GT(pose_of(me).speed, 10.0f) << where();
}

INSTANTIATE_TEST_SUITE_P(Keys, SteeringTap,
                         ::testing::Values(tap_case{"Left", binding_left, 1.0f},
                                           tap_case{"Right", binding_right, -1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both brakes stop the bike from 30 ft/s upright within 2 s; from a stand,
// Left and the throttle turn it round on a few bike lengths, and letting go
// stands it up again.
TEST_F(Ride, StopsAndTurnsRoundAtWalkingPace)
{
    speed_up_to(28.0f);
    key(binding_front_brake, 1);
    key(binding_rear_brake, 1);
    tics(2 * kSecond);
    key(binding_front_brake, 0);
    key(binding_rear_brake, 0);
    EXPECT_LT(pose_of(me).speed, 1.0f) << where();
    EXPECT_LT(std::fabs(pose_of(me).lean) * kDegrees, 3.0f) << where();
    pose stop = pose_of(me);
    mark();
    key(binding_left, 1);
    // The throttle blipped to hold walking pace, about 8 ft/s.
    int throttle = 0;
    float farthest = 0.0f;
    for (int t = 0; t < 6 * kSecond && turned < 3.14159265f; ++t) {
        int want = pose_of(me).speed < 8.0f;
        if (want != throttle)
            key(binding_throttle, want);
        throttle = want;
        tic();
        pose p = pose_of(me);
        farthest = std::fmax(farthest, std::hypot(p.x - stop.x, p.z - stop.z));
    }
    key(binding_left, 0);
    key(binding_throttle, 0);
    EXPECT_GE(turned * kDegrees, 180.0f) << where();
    EXPECT_LT(farthest, 60.0f) << where();
    EXPECT_EQ(me->crash_timer, 0) << where();
    tics(kSecond);
    EXPECT_LT(std::fabs(pose_of(me).lean) * kDegrees, 3.0f) << where();
}

// Braked to a stop in a right-hand turn with Right still held, the bike
// leans into the turn as far as the steering asks; let go, it stands up
// within two seconds and rides off on the throttle.
TEST_F(Ride, StoppedInATurnStandsUpWhenTheSteeringIsLetGo)
{
    speed_up_to(28.0f);
    key(binding_right, 1);
    tics(kSecond);
    key(binding_front_brake, 1);
    key(binding_rear_brake, 1);
    tics(3 * kSecond);
    EXPECT_LT(pose_of(me).speed, 1.0f) << where();
    const float stopped_lean = pose_of(me).lean * kDegrees;
    EXPECT_LT(stopped_lean, -30.0f) << where();
    key(binding_front_brake, 0);
    key(binding_rear_brake, 0);
    key(binding_right, 0);
    // The bike rights itself at some 25 degrees a second, so how long it
    // takes follows the lean it stopped at (30 to 40 degrees, which the
    // ground's smallest unevenness moves): past half of it within a
    // second, upright within two.
    tics(kSecond);
    EXPECT_LT(std::fabs(pose_of(me).lean) * kDegrees, 0.5f * std::fabs(stopped_lean)) << where();
    tics(kSecond);
    EXPECT_LT(std::fabs(pose_of(me).lean) * kDegrees, 5.0f) << where();
    key(binding_throttle, 1);
    tics(2 * kSecond);
    EXPECT_GT(pose_of(me).speed, 10.0f) << where();
    EXPECT_LT(std::fabs(pose_of(me).lean) * kDegrees, 5.0f) << where();
    EXPECT_EQ(me->crash_timer, 0) << where();
}

// A keyboard player: keys held or let go as a person does, steering for the
// best racing line a few points ahead (the point auto-align aims at), the
// throttle up to a cruising speed and the front brake when far off line.
// In 60 s such a player passes the timing gates of most of a lap.
TEST_F(Ride, AKeyboardPlayerRidesRoundTheTrack)
{
    int held[binding_count] = {};
    auto hold = [&](int binding, bool want) {
        if (held[binding] != int(want))
            key(binding, want);
        held[binding] = want;
    };
    int start = rider_get_timing_position(me);
    int crashes = 0;
    for (int t = 0; t < 60 * kSecond; ++t) {
        pose p = pose_of(me);
        vec3 aim;
        float off = 0.0f;
        if (auto_align_target(me, &aim))
            off = wrapped(std::atan2(aim.x - p.x, aim.z - p.z) - p.heading) * kDegrees;
        hold(binding_left, off > 8.0f);
        hold(binding_right, off < -8.0f);
        hold(binding_throttle, p.speed < 45.0f && (std::fabs(off) < 30.0f || p.speed < 8.0f));
        hold(binding_front_brake, p.speed > 15.0f && std::fabs(off) > 45.0f);
        int before = me->crash_timer;
        tic();
        crashes += before == 0 && me->crash_timer > 0;
    }
    EXPECT_GE(rider_get_timing_position(me) - start, 8) << where();
    EXPECT_EQ(crashes, 0) << where();
}

} // namespace

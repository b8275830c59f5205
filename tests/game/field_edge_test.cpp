// The edge of the default tracks' fields, ridden headless as a player rides
// it (the default set-up, key events of the default bindings through the
// real dispatcher, the race tic between). A player who misses the first
// corner and holds the throttle rolls out over the grass and is stopped by
// the bank round the field before its edge; a bike put beyond the edge and
// ridden on for two minutes keeps every body's pose finite and the view's
// cameras with it.
#include "../race/race_fixture.h"

#include "game/bindings.h"
#include "game/control_hooks.h"
#include "game/frame_loop.h"
#include "game/input_dispatch.h"
#include "game/race_start.h"
#include "game/setups.h"

#include "riders/rider_hooks.h"
#include "terrain/terrain.h"
#include "view/camera_control.h"
#include "view/cameras.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using race_test::RaceFixture;

constexpr int kSecond = 128; // tics

struct edge_case {
    const char* name;
    const char* track;
    int right_tics; // the right key held this long at the start, then let go
    // The bike comes to rest within this many feet of the field's edge: at
    // the bank round an open field, at the wall round a stadium's floor.
    float reach;
};

class FieldEdge : public RaceFixture, public ::testing::WithParamInterface<edge_case> {
protected:
    frame_loop_state view{};
    rider* me = nullptr;
    float extent = 0.0f;

    void SetUp() override
    {
        RaceFixture::SetUp();
        reset_bike_setup();
        reset_bindings();
        resolve_all_bindings();
        reset_input_dispatch();
        install_race_services();
        track_state.selected_track = find_track_folder(GetParam().track);
        ASSERT_GE(track_state.selected_track, 0);
        std::vector<int> lineup(kLineupSlots + 1, 0);
        lineup[0] = 1;
        load_track(lineup.data(), 0, 0, 0, 3, 1);
        ASSERT_EQ(track_state.loaded, 1);
        me = rider_slots[0];
        ASSERT_NE(me, nullptr);
        extent = track.ground->extent;
        view.view_state = view_chase;
        view.watched_slot = 0;
        view.watched_is_local = 1;
        while (current_tic <= gate_drop_tic + kSecond / 2)
            tic();
    }
    void TearDown() override
    {
        reset_control_hooks();
        rider_set_hooks(nullptr);
        RaceFixture::TearDown();
    }

    void key(int binding, int pressed) { dispatch_input_event(&view, control_bindings[binding].key_code, pressed); }
    void tic()
    {
        apply_tic_controls(&view);
        simulate_tick();
    }
    const dReal* at() const { return dBodyGetPosition(rider_get_frame_body(me)); }
    float speed() const
    {
        const dReal* v = dBodyGetLinearVel(rider_get_frame_body(me));
        return float(std::sqrt(v[0] * v[0] + v[2] * v[2]));
    }
    // Feet from the frame to the nearest edge of the field; negative beyond it.
    float to_edge() const
    {
        const dReal* p = at();
        return float(std::min(std::min(p[0], p[2]), std::min(extent - p[0], extent - p[2])));
    }
    std::string where() const
    {
        char text[160];
        snprintf(text, sizeof text, "tic %d after the drop: at (%.1f, %.1f, %.1f) speed %.1f, %.1f ft from the edge",
                 current_tic - gate_drop_tic, at()[0], at()[1], at()[2], speed(), to_edge());
        return text;
    }
};

// Straight on from the gate past the first corner with the throttle held,
// or turned off it to the right at the start: the bike crosses the grass,
// meets the bank and comes to rest on the track's ground, never near the
// edge itself.
TEST_P(FieldEdge, MissingTheFirstCornerEndsAtTheBankInsideTheField)
{
    const float start_x = float(at()[0]), start_z = float(at()[2]);
    const float start_edge = to_edge();
    key(binding_throttle, 1);
    key(binding_right, GetParam().right_tics > 0);
    float nearest = start_edge;
    int t = 0;
    for (; t < 40 * kSecond; ++t) {
        if (t == GetParam().right_tics)
            key(binding_right, 0);
        tic();
        nearest = std::min(nearest, to_edge());
        ASSERT_GT(to_edge(), 4.0f) << where();
        // Held until the bike has stood still at the bank for a second.
        if (t > 5 * kSecond && speed() < 1.0f && nearest < GetParam().reach)
            break;
    }
    key(binding_throttle, 0);
    for (int k = 0; k < 5 * kSecond; ++k) {
        tic();
        nearest = std::min(nearest, to_edge());
        ASSERT_GT(to_edge(), 4.0f) << where();
    }
    EXPECT_LT(nearest, GetParam().reach) << "the bike never reached the bank: " << where();
    EXPECT_GT(std::hypot(float(at()[0]) - start_x, float(at()[2]) - start_z), 200.0f) << where();
    EXPECT_LT(speed(), 1.0f) << where();
    EXPECT_GT(to_edge(), 4.0f) << where();
}

// Where a bike thrown at the field's edge at top speed would pass highest
// over the bank: of the ground from 5 ft to 300 ft inside the bank's foot,
// the point whose rise toward its nearest edge (taken over 8 ft, about a
// bike's length, so a bump too short to carry a bike counts for nothing)
// would throw a bike flying straight on at that speed highest over the
// bank's top. The outward direction is along x or z.
struct approach {
    float x, z;    // feet
    float dx, dz;  // unit, toward the nearest edge
    float slope;   // rise per foot toward that edge
    float over;    // feet a flight straight on would pass over the bank's top
};

constexpr float kGravity = 32.2f; // feet per second squared

approach highest_launch(const terrain* ground, float reach, float bank_height, float speed)
{
    const float extent = ground->extent;
    approach best{};
    best.over = -1e9f;
    for (float z = 2.0f; z < extent - 2.0f; z += 2.0f)
        for (float x = 2.0f; x < extent - 2.0f; x += 2.0f) {
            float to_edges[4] = {x, extent - x, z, extent - z};
            int side = 0;
            for (int k = 1; k < 4; ++k)
                if (to_edges[k] < to_edges[side])
                    side = k;
            float inside = to_edges[side] - reach;
            // Clear of the bank's own face.
            if (inside < 5.0f || inside > 300.0f)
                continue;
            float dx = side == 0 ? -1.0f : (side == 1 ? 1.0f : 0.0f);
            float dz = side == 2 ? -1.0f : (side == 3 ? 1.0f : 0.0f);
            float h = terrain_height_at(ground, x, z);
            float slope = (terrain_height_at(ground, x + 4.0f * dx, z + 4.0f * dz) -
                           terrain_height_at(ground, x - 4.0f * dx, z - 4.0f * dz)) /
                          8.0f;
            if (slope <= 0.0f)
                continue;
            // The flight's height where the bank's face stands, against the
            // bank's top there.
            float c2 = 1.0f / (1.0f + slope * slope);
            float fly = h + inside * slope - kGravity * inside * inside / (2.0f * speed * speed * c2);
            float wall_x = x + dx * inside, wall_z = z + dz * inside;
            float top = terrain_height_at(ground, wall_x - dx, wall_z - dz) + bank_height;
            if (fly - top > best.over)
                best = {x, z, dx, dz, slope, fly - top};
        }
    return best;
}

bool finite_body(dBodyID b)
{
    const dReal* values[4] = {dBodyGetPosition(b), dBodyGetQuaternion(b), dBodyGetLinearVel(b), dBodyGetAngularVel(b)};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < (k == 1 ? 4 : 3); ++i)
            if (!std::isfinite(values[k][i]))
                return false;
    return true;
}

bool all_finite(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Put down beyond the edge heading away from the field, held at full
// throttle with the steering swung from side to side: for two minutes every
// body of the rider and the chase and first-person cameras stay finite.
class BeyondTheEdge : public FieldEdge {};

TEST_P(BeyondTheEdge, TwoMinutesKeepThePoseAndTheCamerasFinite)
{
    // Of the four quarter turns, the one that heads the frame's forward
    // axis (its -z) most along +x.
    float best = 0.0f, best_x = -2.0f;
    for (int k = 0; k < 4; ++k) {
        place_rider_on_ground(me, extent + 30.0f, extent * 0.5f, 1.5707963f * float(k));
        dVector3 f;
        dBodyVectorToWorld(rider_get_frame_body(me), 0, 0, -1, f);
        if (float(f[0]) > best_x)
            best_x = float(f[0]), best = 1.5707963f * float(k);
    }
    place_rider_on_ground(me, extent + 30.0f, extent * 0.5f, best);
    key(binding_throttle, 1);
    for (int t = 0; t < 120 * kSecond; ++t) {
        int phase = (t / (3 * kSecond)) % 4;
        if (t % (3 * kSecond) == 0) {
            key(binding_left, phase == 1);
            key(binding_right, phase == 3);
        }
        tic();
        for (int b = 0; b < rider_body_count; ++b)
            ASSERT_TRUE(finite_body(me->bodies[b])) << "body " << b << ", " << where();
        if (t % 2)
            continue; // the frame loop draws a frame every two tics at 64 frames a second
        float eye[3], rotation[9];
        third_person_pose(me, 1, eye, rotation);
        ASSERT_TRUE(all_finite(eye, 3) && all_finite(rotation, 9)) << "chase camera, " << where();
        first_person_pose(rider_get_torso_body(me), double(t) * seconds_per_tic, eye, rotation);
        ASSERT_TRUE(all_finite(eye, 3) && all_finite(rotation, 9)) << "first person, " << where();
    }
    EXPECT_LT(to_edge(), -100.0f) << where();
}

// A bike at top speed thrown at the edge off the ground that sends it
// highest over the bank: put down 30 ft before that point heading for the
// edge, every body moving at 110 ft/s, the throttle held. Whatever it
// clears, it comes down inside the field and stays there.
class LaunchedAtTheEdge : public FieldEdge {};

TEST_P(LaunchedAtTheEdge, AtTopSpeedTheBikeStaysInsideTheField)
{
    constexpr float top_speed = 110.0f, run_up = 30.0f;
    const approach a = highest_launch(track.ground, 10.0f, 12.0f, top_speed);
    ASSERT_GT(a.slope, 0.0f);
    const float x = a.x - a.dx * run_up, z = a.z - a.dz * run_up;
    float best = 0.0f, best_along = -2.0f;
    for (int k = 0; k < 4; ++k) {
        place_rider_on_ground(me, x, z, 1.5707963f * float(k));
        dVector3 f;
        dBodyVectorToWorld(rider_get_frame_body(me), 0, 0, -1, f);
        float along = float(f[0]) * a.dx + float(f[2]) * a.dz;
        if (along > best_along)
            best_along = along, best = 1.5707963f * float(k);
    }
    place_rider_on_ground(me, x, z, best);
    for (int b = 0; b < rider_body_count; ++b)
        dBodySetLinearVel(me->bodies[b], top_speed * a.dx, 0.0, top_speed * a.dz);
    key(binding_throttle, 1);
    float highest = 0.0f;
    for (int t = 0; t < 15 * kSecond; ++t) {
        tic();
        highest = std::max(highest, float(at()[1]) - terrain_height_at(track.ground, float(at()[0]), float(at()[2])));
        ASSERT_GT(to_edge(), 0.0f) << "thrown from (" << a.x << ", " << a.z << "), rise " << a.slope << ": " << where();
    }
    // The frame rides some 2 ft above the ground: it flew.
    EXPECT_GT(highest, 5.0f) << "thrown from (" << a.x << ", " << a.z << "), rise " << a.slope << ": " << where();
}

INSTANTIATE_TEST_SUITE_P(Tracks, FieldEdge,
                         // Foundry's stadium wall stands some 260 to 290 ft in from the field's edge.
                         ::testing::Values(edge_case{"Ridgeback", "tracks/ridgeback", 0, 40.0f},
                                           edge_case{"RidgebackTurnedRight", "tracks/ridgeback", 40, 40.0f},
                                           edge_case{"Foundry", "tracks/foundry", 0, 320.0f},
                                           edge_case{"FoundryTurnedRight", "tracks/foundry", 40, 320.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Tracks, LaunchedAtTheEdge,
                         ::testing::Values(edge_case{"Ridgeback", "tracks/ridgeback", 0, 40.0f},
                                           edge_case{"Foundry", "tracks/foundry", 0, 320.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Tracks, BeyondTheEdge,
                         ::testing::Values(edge_case{"Ridgeback", "tracks/ridgeback", 0, 40.0f},
                                           edge_case{"Foundry", "tracks/foundry", 0, 320.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// The auto pilot's pieces on their own: personalities by name, the radius
// rule and the current turn at zero lean and speed, the take-off search,
// the throttle law, the cached window scores, the pick's tic stamps, and
// splicing a line into a rider's path.
#include "line_table_fixture.h"
#include "ride_fixture.h"
#include "test_terrain.h"

#include "riders/autopilot.h"
#include "riders/autopilot_control.h"
#include "riders/line_analysis.h"
#include "riders/line_score_cache.h"
#include "riders/race_state.h"
#include "riders/rider_build.h"
#include "riders/rider_setup.h"
#include "riders/rider_steering.h"

#include "../test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

using namespace ride_test;

struct personality_case {
    const char* name;
    int row;
};

class Personality : public ::testing::TestWithParam<personality_case> {};

TEST_P(Personality, NamesPickTheirRowAndUnknownNamesKite)
{
    log_capture log;
    rider r = {};
    autopilot_set_personality(&r, GetParam().name);
    EXPECT_EQ(r.personality_index, GetParam().row);
    bool known = GetParam().row != 1 || std::strcmp(GetParam().name, "kite") == 0;
    EXPECT_EQ(log.count("not found"), known ? 0 : 1) << log.text();
}

INSTANTIATE_TEST_SUITE_P(Rows, Personality,
                         ::testing::Values(personality_case{"kite", 1}, personality_case{"falcon", 2},
                                           personality_case{"heron", 3}, personality_case{"tester", 4},
                                           personality_case{"empty", 1}, personality_case{"Falcon", 1},
                                           personality_case{"", 1}),
                         [](const ::testing::TestParamInfo<personality_case>& info) {
                             return std::string(*info.param.name ? info.param.name : "blank") + "_" +
                                    std::to_string(info.index);
                         });

TEST(AutopilotRadius, UprightOrStandingStillIsStraightAndFinite)
{
    for (float speed : {0.0f, 20.0f})
        for (float lean : {0.0f, -0.0f}) {
            float rho = autopilot_current_radius(speed, 1.0f, lean);
            ASSERT_TRUE(std::isfinite(rho)) << speed;
            EXPECT_GE(std::fabs(rho), straight_radius);
        }
    // Leaning left (positive) turns about a centre on the left (negative side).
    float rho = autopilot_current_radius(40.0f, 1.0f, 0.5f);
    EXPECT_NEAR(rho, -1600.0f / (32.0f * std::tan(0.5f)), 1e-2f);
    EXPECT_EQ(autopilot_current_radius(0.0f, 1.0f, 0.3f), 0.0f);
}

TEST(AutopilotRadius, TheRuleTurnsTowardTheTargetAndTightestBehind)
{
    velocity_frame f = velocity_frame_of({0, 0, -30}); // riding toward -z: side +x
    EXPECT_FLOAT_EQ(f.side.x, 1.0f);
    EXPECT_FLOAT_EQ(f.back.z, 1.0f);
    velocity_frame rest = velocity_frame_of({0, 0, 0});
    EXPECT_FLOAT_EQ(rest.side.x, 1.0f);
    EXPECT_FLOAT_EQ(rest.back.z, 1.0f);

    // Behind: the tightest turn toward the target's side.
    EXPECT_EQ(autopilot_radius_toward({-3, 0, 5}, straight_radius, f), -10.0f);
    EXPECT_EQ(autopilot_radius_toward({3, 0, 5}, straight_radius, f), 10.0f);
    // Riding straight, a target 4 ft right and 20 ft ahead: E = (12, -20),
    // radius (144 + 400) / 24 to the right.
    EXPECT_NEAR(autopilot_radius_toward({4, 0, -20}, straight_radius, f), 544.0f / 24.0f, 1e-3f);
    EXPECT_NEAR(autopilot_radius_toward({-4, 0, -20}, -straight_radius, f), -544.0f / 24.0f, 1e-3f);
    // Straight ahead: a huge radius, never a division by zero.
    float a = autopilot_radius_toward({0, 0, -20}, straight_radius, f);
    EXPECT_TRUE(std::isfinite(a));
    EXPECT_GT(std::fabs(a), 1e6f);
    // Already on a circle through the target: the radius is that circle's.
    float rho = 50.0f;
    float ang = 0.4f;
    vec3 on = {rho - rho * std::cos(ang), 0, -rho * std::sin(ang)};
    EXPECT_NEAR(autopilot_radius_toward(on, rho, f), rho, 0.01f);
}

// Traffic: who is in the way of a rider at the origin riding toward -z at
// 30 ft/s (side +x), its box 2 ft either side from 4 ft behind to 34 ft
// ahead.
struct traffic_case {
    const char* name;
    vec3 other, other_velocity;
    bool in_the_way;
};

void PrintTo(const traffic_case& c, std::ostream* os)
{
    *os << c.name;
}

class Traffic : public ::testing::TestWithParam<traffic_case> {};

TEST_P(Traffic, RidersAheadOnOurCourseOrCrossingItAreInTheWay)
{
    const traffic_case& c = GetParam();
    EXPECT_EQ(traffic_in_the_way({0, 0, 0}, {0, 0, -30}, c.other, c.other_velocity), c.in_the_way);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Traffic,
    ::testing::Values(
        // On our own line, heading exactly as we do: no side of its box
        // crosses ours, it still blocks us.
        traffic_case{"RightAheadOnOurLine", {0, 0, -10}, {0, 0, -25}, true},
        traffic_case{"AheadAFootAside", {1, 0, -12}, {0, 0, -30}, true},
        traffic_case{"AheadStandingStill", {-0.5f, 0, -20}, {0, 0, 0}, true},
        traffic_case{"CrossingInFront", {-10, 0, -15}, {30, 0, 0}, true},
        // Side by side on parallel courses, at neighbouring gates.
        traffic_case{"NeighbourAbreast", {3.25f, 0, 0}, {0, 0, -30}, false},
        traffic_case{"NeighbourALittleAhead", {-3.25f, 0, -2}, {0, 0, -30}, false},
        traffic_case{"Behind", {0, 0, 10}, {0, 0, -30}, false},
        traffic_case{"BeyondOurBox", {0, 0, -40}, {0, 0, -30}, false}),
    [](const ::testing::TestParamInfo<traffic_case>& info) { return std::string(info.param.name); });

// A hazard (a rider down, recovering or crawling) lies across more of the
// track: one on the neighbouring racing line (4 ft over) is in the way of
// the same rider at the origin, riding toward -z at 30 ft/s, and it is seen
// from a second and a half and 6 ft ahead (51 ft), in time to brake.
struct fallen_case {
    const char* name;
    vec3 other;
    bool in_the_way;
};

void PrintTo(const fallen_case& c, std::ostream* os)
{
    *os << c.name;
}

class FallenTraffic : public ::testing::TestWithParam<fallen_case> {};

TEST_P(FallenTraffic, AFallenRiderOnTheNextLineIsInTheWay)
{
    const fallen_case& c = GetParam();
    EXPECT_EQ(hazard_in_the_way({0, 0, 0}, {0, 0, -30}, c.other, 5.0f), c.in_the_way);
    // A rider crawling upright is looked for 3.5 ft to either side.
    EXPECT_EQ(hazard_in_the_way({0, 0, 0}, {0, 0, -30}, c.other, 3.5f), c.in_the_way && std::fabs(c.other.x) < 3.5f);
    // Riding, the same rider at 4 ft aside is clear of us.
    if (std::string(c.name) == "OnTheNextLine") {
        EXPECT_FALSE(traffic_in_the_way({0, 0, 0}, {0, 0, -30}, c.other, {0, 0, -30}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FallenTraffic,
    ::testing::Values(fallen_case{"OnOurLine", {0, 0, -20}, true}, fallen_case{"OnTheNextLine", {4, 0, -20}, true},
                      fallen_case{"OnTheOtherSide", {-4.25f, 0, -30}, true},
                      fallen_case{"FiveFeetAside", {5, 0, -20}, false}, fallen_case{"Abreast", {4, 0, 0}, false},
                      fallen_case{"Behind", {0, 0, 5}, false},
                      // Beyond a second's reach (where the old reach of
                      // |v| + 6 ft ended), within a second and a half's.
                      fallen_case{"BeyondASecond", {0, 0, -39}, true},
                      fallen_case{"BeyondReach", {0, 0, -52}, false}),
    [](const ::testing::TestParamInfo<fallen_case>& info) { return std::string(info.param.name); });

// Who is a hazard to a rider going v: one down or recovering whatever its
// speed, and one crawling along our course below half our speed and more
// than 10 ft/s below it.
struct hazard_case {
    const char* name;
    vec3 v, other_velocity;
    bool down, recovering, hazard;
};

void PrintTo(const hazard_case& c, std::ostream* os)
{
    *os << c.name;
}

class Hazards : public ::testing::TestWithParam<hazard_case> {};

TEST_P(Hazards, DownRecoveringOrCrawlingRidersAreHazards)
{
    const hazard_case& c = GetParam();
    EXPECT_EQ(rider_is_hazard(c.v, c.other_velocity, c.down, c.recovering), c.hazard);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Hazards,
    ::testing::Values(hazard_case{"DownAtSpeed", {0, 0, -30}, {0, 0, -30}, true, false, true},
                      hazard_case{"Recovering", {0, 0, -30}, {0, 0, -25}, false, true, true},
                      hazard_case{"StandingStill", {0, 0, -30}, {0, 0, 0}, false, false, true},
                      hazard_case{"CrawlingBelowHalf", {0, 0, -30}, {0, 0, -14}, false, false, true},
                      hazard_case{"SlowerAboveHalf", {0, 0, -30}, {0, 0, -16}, false, false, false},
                      hazard_case{"CrossingOurCourse", {0, 0, -30}, {25, 0, 0}, false, false, true},
                      hazard_case{"Oncoming", {0, 0, -30}, {0, 0, 20}, false, false, true},
                      // Both slow: 6 ft/s is below half of 15 but within
                      // 10 ft/s of it, a rider in a queue, not a hazard.
                      hazard_case{"BothSlow", {0, 0, -15}, {0, 0, -6}, false, false, false},
                      // Only the ground plane counts: a rider dropping off
                      // a jump ahead at our speed is not crawling.
                      hazard_case{"FallingAtOurSpeed", {0, -20, -30}, {0, 30, -30}, false, false, false},
                      hazard_case{"WeStandStill", {0, 0, 0}, {0, 0, 0}, false, false, false}),
    [](const ::testing::TestParamInfo<hazard_case>& info) { return std::string(info.param.name); });

class AutopilotRider : public ::testing::Test {
protected:
    static terrain* ground() { return shared_order7_ground(); }
    void SetUp() override
    {
        ASSERT_EQ(physics_create(), 1);
        rider_slots_clear();
        current_tic = 0;
        gate_drop_tic = 13 * 128;
        rider_ground = ground();
        r = place_rider("crf250(2007)", rider_ground, 100.0f, 100.0f, 0.0f);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->autopilot_path.element_size, (int)sizeof(line_point));
    }
    void TearDown() override
    {
        for (rider* o : others)
            rider_free(o);
        free_rider(r);
        rider_ground = nullptr;
    }
    template <typename Points>
    void set_path(const Points& points)
    {
        r->autopilot_path.count = 0;
        for (const line_point& p : points)
            dyn_array_append(&r->autopilot_path, &p);
    }
    void set_path(std::initializer_list<line_point> points) { set_path<std::initializer_list<line_point>>(points); }
    const line_point* path() const { return static_cast<const line_point*>(r->autopilot_path.data); }
    // Another rider of the same bike in the next slot, at rest at (x, z)
    // facing -z.
    rider* place_other(float x, float z)
    {
        const int slot = 1 + (int)others.size();
        rider* o = create_rider("crf250(2007)", slot, 1, "8", nullptr, nullptr, nullptr, nullptr);
        if (!o)
            return nullptr;
        const dReal* w = dBodyGetPosition(o->bodies[body_rear_wheel]);
        rider_translate(o, x, terrain_height_at(rider_ground, x + (float)w[0], z + (float)w[2]) + 0.1f, z);
        rider_slots[slot] = o;
        others.push_back(o);
        return o;
    }
    rider* r = nullptr;
    std::vector<rider*> others;
};

TEST_F(AutopilotRider, TakeOffsNeedTwoFlyingPointsWithinTwenty)
{
    line_point p = {0, 0, 0, 30, 0};
    line_point fly = {0, 0, 0, -30, 0};
    set_path({p, p, fly, p, fly, fly, p});
    EXPECT_EQ(path_airborne_ahead(r, 0), 4);
    EXPECT_EQ(path_airborne_ahead(r, 5), -1); // point 6 lands
    set_path({p, p, fly});
    EXPECT_EQ(path_airborne_ahead(r, 0), 2); // the last point pairs with itself
    std::vector<line_point> far(30, p);
    far[25] = far[26] = fly;
    r->autopilot_path.count = 0;
    for (const line_point& q : far)
        dyn_array_append(&r->autopilot_path, &q);
    EXPECT_EQ(path_airborne_ahead(r, 0), -1);
    EXPECT_EQ(path_airborne_ahead(r, 6), 25);
}

TEST_F(AutopilotRider, ThrottleOpensBelowTheTargetAndBrakesAbove)
{
    // Wheels on the ground after settling.
    for (int i = 0; i < 64; ++i)
        run_tic(r);
    ASSERT_GT(r->rear_contact.depth, 0.0f);
    struct {
        float v, d, throttle, brake;
    } cases[] = {{10, 20, 1, 0}, {19.5f, 20, 0.5f, 0}, {20.25f, 20, 0, 0.25f}, {30, 20, 0, 1}};
    for (auto& c : cases) {
        autopilot_throttle(r, c.v, c.d);
        EXPECT_FLOAT_EQ(r->throttle, c.throttle) << c.v;
        EXPECT_FLOAT_EQ(r->front_brake, c.brake) << c.v;
        EXPECT_FLOAT_EQ(r->rear_brake, c.brake) << c.v;
    }
    rider_set_gear(r, 1);
    autopilot_throttle(r, 10, 20);
    EXPECT_EQ(r->clutch, 1.0f);
    // In the air with the nose falling, the rear wheel is spun up.
    for (dBodyID b : r->bodies) {
        const dReal* p = dBodyGetPosition(b);
        dBodySetPosition(b, p[0], p[1] + 20.0, p[2]);
    }
    r->rear_contact.depth = 0.0f;
    dBodySetAngularVel(r->bodies[body_frame], -1.0, 0.0, 0.0); // nose down about x
    autopilot_throttle(r, 30, 30);
    EXPECT_EQ(r->throttle, 1.0f);
    EXPECT_EQ(r->clutch, 0.125f);
    EXPECT_EQ(r->rear_brake, 0.0f);
}

TEST_F(AutopilotRider, TheFirstSpliceStartsOnFiveCopiesAndLooksPastTheGate)
{
    line_table table(3, 3);
    line_point pts[12];
    for (int k = 0; k < 12; ++k)
        pts[k] = {100.0f, 0.0f, 100.0f - 4.0f * (float)k, 16.0f + (float)k, 0.0f};
    racing_line* line = table.put(0, 0, pts, 12);
    r->autopilot_path.count = 0;
    r->path_index = 0;
    r->next_section = 0;
    autopilot_splice_line(r, line);
    ASSERT_EQ(r->autopilot_path.count, 17);
    // Five copies of the first point, the four after the first blended from
    // the frame's own position into the line's start.
    EXPECT_EQ(path()[0].z, pts[0].z);
    vec3 frame = {(float)dBodyGetPosition(r->bodies[body_frame])[0], 0, (float)dBodyGetPosition(r->bodies[body_frame])[2]};
    for (int k = 1; k < 5; ++k) {
        EXPECT_LT(std::fabs(path()[k].x - pts[0].x), 3.0f) << k;
        EXPECT_LT(std::fabs(path()[k].z - pts[0].z), 3.0f + std::fabs(frame.z - pts[0].z)) << k;
    }
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(path()[5 + k].z, pts[k].z);
    // The first point more than 10 ft from the path's start: 100 - 12 ft.
    EXPECT_EQ(r->path_index, 8);
    EXPECT_EQ(r->progress_tic, 3840);
}

TEST_F(AutopilotRider, ASpliceBlendsSmoothlyIntoALineThatStartsAside)
{
    line_table table(3, 3);
    // The path runs down -z at x = 100; the new line starts 3 ft to the side.
    std::vector<line_point> old;
    for (int k = 0; k < 20; ++k)
        old.push_back({100.0f, 0.0f, 100.0f - 5.0f * (float)k, 20.0f, 0.1f});
    r->autopilot_path.count = 0;
    for (const line_point& p : old)
        dyn_array_append(&r->autopilot_path, &p);
    r->path_index = 12;
    r->next_section = 3;
    line_point pts[8];
    for (int k = 0; k < 8; ++k)
        pts[k] = {103.0f, 0.0f, 0.0f - 5.0f * (float)k, 10.0f, 0.3f};
    autopilot_splice_line(r, table.put(1, 0, pts, 8));
    ASSERT_EQ(r->autopilot_path.count, 28);
    EXPECT_EQ(r->path_index, 12); // no more than 30 behind: nothing dropped
    // Blended from point 15 (n - 5) to point 20 (the line's start): the
    // points move over step by step, speeds and leans ramp, nothing jumps.
    const line_point* p = path();
    for (int j = 15; j < 27; ++j) {
        float dx = p[j + 1].x - p[j].x, dz = p[j + 1].z - p[j].z;
        EXPECT_LT(std::sqrt(dx * dx + dz * dz), 6.5f) << j;
        EXPECT_GE(p[j + 1].x, p[j].x - 1e-4f) << j;
        EXPECT_LE(std::fabs(p[j + 1].speed - p[j].speed), 2.0f + 1e-4f) << j;
        EXPECT_LE(std::fabs(p[j + 1].lean - p[j].lean), 0.04f + 1e-4f) << j;
    }
    EXPECT_EQ(p[15].x, 100.0f);
    EXPECT_EQ(p[20].x, 103.0f);
    EXPECT_GT(p[17].x, 100.0f);
    EXPECT_LT(p[17].x, 103.0f);
}

TEST_F(AutopilotRider, PicksStampTicsAndScoresComeFromTheCache)
{
    line_table table(3, 3);
    for (int s = 0; s < 6; ++s)
        for (int lane = 0; lane < 3; ++lane)
            table.lane(s, lane, lane, 6, 0, 300);
    line_score_cache_clear();
    r->personality_index = 1;
    r->autopilot_path.count = 0;
    current_tic = 5000;
    racing_line* picked = autopilot_pick_line(r, 1);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->last_picked_tic, 5000); // tics, not seconds
    line_score_cache_stats after_first = line_score_cache_counts();
    EXPECT_EQ(after_first.misses, 1);
    autopilot_pick_line(r, 1);
    autopilot_pick_line(r, 1);
    EXPECT_EQ(line_score_cache_counts().misses, 1);
    EXPECT_EQ(line_score_cache_counts().lookups, 3);

    // The cached scores are the analysis's own, and a run recorded in the
    // window (here three sections on) invalidates them.
    float cached[lines_per_section], fresh[lines_per_section];
    line_window_scores_cached(1, cached, 0);
    line_window_scores(1, fresh, 0);
    EXPECT_EQ(std::memcmp(cached, fresh, sizeof cached), 0);
    table.slot(4, 1)->runs_failed = 3;
    line_window_scores_cached(1, cached, 0);
    line_window_scores(1, fresh, 0);
    EXPECT_EQ(std::memcmp(cached, fresh, sizeof cached), 0);
    EXPECT_NE(fresh[1], 1.0f);
    EXPECT_EQ(line_score_cache_counts().misses, 2);

    r->finished = 1;
    EXPECT_EQ(autopilot_pick_line(r, 1), nullptr);
}

TEST_F(AutopilotRider, AStalledRiderTurnsToRecoveryWithoutTouchingTheControls)
{
    set_path({{100, 0, 90, 20, 0}, {100, 0, 80, 20, 0}, {100, 0, 70, 20, 0}});
    r->path_index = 1;
    r->progress_tic = 0;
    current_tic = 3 * 128 + 1;
    r->throttle = 0.7f;
    autopilot_control(r);
    EXPECT_EQ(r->stuck_state, 3);
    EXPECT_EQ(r->throttle, 0.7f);
}

// Round a hazard: our rider at (100, 100) rides its path down -z at speed
// (side +x); a rider lies (or rides at 40 ft/s) hazard_ahead feet ahead,
// hazard_x off our line; the section's racing lines run down -z every 4 ft from
// lines_lo to lines_hi (x). The side step is along +x.
struct passing_case {
    const char* name;
    float speed;
    float hazard_x, hazard_ahead;
    bool hazard_down;
    float lines_lo, lines_hi;
    bool lane_taken; // a rider at 40 ft/s on the +x lane, 20 ft ahead
    float offset;
};

void PrintTo(const passing_case& c, std::ostream* os)
{
    *os << c.name;
}

class Passing : public AutopilotRider, public ::testing::WithParamInterface<passing_case> {};

TEST_P(Passing, ARiderGoesRoundAHazardOnTheSideWithRoom)
{
    const passing_case& c = GetParam();
    line_table table(2, 2);
    int index = 0;
    for (float x = c.lines_lo; x <= c.lines_hi + 0.01f; x += 4.0f) {
        line_point pts[12];
        for (int k = 0; k < 12; ++k)
            pts[k] = {x, 0.0f, 110.0f - 10.0f * (float)k, 40.0f, 0.0f};
        table.put(0, index++, pts, 12);
    }
    std::vector<line_point> pts;
    for (int k = 0; k < 16; ++k)
        pts.push_back({100.0f, 0.0f, 110.0f - 10.0f * (float)k, 40.0f, 0.0f});
    set_path(pts);
    r->path_index = 3;
    set_velocity(r, 0, 0, -c.speed);
    rider* hazard = place_other(100.0f + c.hazard_x, 100.0f - c.hazard_ahead);
    ASSERT_NE(hazard, nullptr);
    if (c.hazard_down)
        hazard->crash_timer = 200;
    else
        set_velocity(hazard, 0, 0, -40);
    if (c.lane_taken) {
        rider* other = place_other(105.5f, 80.0f);
        ASSERT_NE(other, nullptr);
        set_velocity(other, 0, 0, -40);
    }
    EXPECT_NEAR(autopilot_passing_offset(r), c.offset, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Passing,
    ::testing::Values(passing_case{"OnOurLineWithRoomBothSides", 40, 0, 40, true, 92, 108, false, 5.5f},
                      passing_case{"RoomOnlyOnTheOtherSide", 40, 0, 40, true, 88, 100, false, -5.5f},
                      passing_case{"AFootAsideGoesTheShortWay", 40, 1, 40, true, 92, 108, false, -4.5f},
                      passing_case{"ClearOfOurLine", 40, 5.75f, 40, true, 92, 108, false, 0},
                      passing_case{"NoRoomEitherSide", 40, 0, 40, true, 100, 100, false, 0},
                      passing_case{"ALaneTakenByAnotherRider", 40, 0, 40, true, 92, 108, true, -5.5f},
                      passing_case{"ARiderAtOurSpeedIsNoHazard", 40, 0, 40, false, 92, 108, false, 0},
                      // Within reach (1.5 |v| + 6 ft) a rider at riding
                      // pace steps aside too; one at walking pace does not.
                      passing_case{"AtRidingPace", 24, 0, 40, true, 92, 108, false, 5.5f},
                      passing_case{"AtWalkingPace", 12, 0, 20, true, 92, 108, false, 0}),
    [](const ::testing::TestParamInfo<passing_case>& info) { return std::string(info.param.name); });

// A rider down on our path 30 ft ahead, with a take-off 0.75 s ahead: the
// jump approach raises the speed target to the line's, but not past the
// hazard's limit, so the rider brakes hard where with the path clear it
// opens the throttle for the lip.
class JumpApproach : public AutopilotRider, public ::testing::WithParamInterface<bool> {};

TEST_P(JumpApproach, AFallenRiderAheadBrakesARiderOnTheApproach)
{
    const bool fallen_ahead = GetParam();
    for (int i = 0; i < 64; ++i)
        run_tic(r);
    ASSERT_GT(r->rear_contact.depth, 0.0f);
    const float y = (float)dBodyGetPosition(r->bodies[body_frame])[1];
    std::vector<line_point> pts;
    for (int k = 0; k < 16; ++k)
        pts.push_back({100.0f, y, 110.0f - 10.0f * (float)k, k == 5 || k == 6 ? -40.0f : 40.0f, 0.0f});
    set_path(pts);
    r->path_index = 3;
    r->progress_tic = current_tic;
    set_velocity(r, 0, 0, -40);
    roll_wheels(r);
    ASSERT_EQ(path_airborne_ahead(r, 2), 5);
    if (fallen_ahead) {
        rider* down = place_other(100.0f, 70.0f);
        ASSERT_NE(down, nullptr);
        down->crash_timer = 200;
    }
    autopilot_control(r);
    if (fallen_ahead) {
        EXPECT_EQ(r->throttle, 0.0f);
        EXPECT_EQ(r->front_brake, 1.0f);
        EXPECT_EQ(r->rear_brake, 1.0f);
    } else {
        EXPECT_GT(r->throttle, 0.0f);
        EXPECT_EQ(r->front_brake, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JumpApproach, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FallenRiderAhead" : "ClearPath");
                         });

TEST_F(AutopilotRider, HoldAtTheGateTakesTheLaunchGear)
{
    rider_set_auto_shift(r, 1);
    autopilot_hold(r);
    EXPECT_EQ(r->gear, autopilot_launch_gear(r));
    EXPECT_EQ(rider_get_auto_shift(r), 0);
    EXPECT_EQ(r->clutch, 0.0f);
    EXPECT_EQ(r->front_brake, 1.0f);
    EXPECT_EQ(r->rear_brake, 1.0f);
    EXPECT_EQ(r->sit_dab, 1.0f);
}

// Recovery driving on open ground: the rider starts in recovery (as the
// controller leaves it after 3 s without progress) at rest at (100, 100)
// facing -z, with a path that runs down -z at some x.
class Recovery : public AutopilotRider {
protected:
    void SetUp() override
    {
        AutopilotRider::SetUp();
        for (int i = 0; i < 64; ++i)
            run_tic(r);
        current_tic = 40 * 128;
        r->personality_index = 1;
        r->stuck_state = 3;
        r->progress_tic = current_tic;
        r->recovery_tic = current_tic;
    }
    // n points 5 ft apart from (x, z0), down -z (step -5) or up +z (step 5).
    void straight_path(float x, float z0, int n, float step = -5.0f)
    {
        r->autopilot_path.count = 0;
        for (int k = 0; k < n; ++k) {
            line_point p = {x, 0.0f, z0 + step * (float)k, 30.0f, 0.0f};
            dyn_array_append(&r->autopilot_path, &p);
        }
        r->path_index = 0;
    }
    // The target in the frame's coordinates (ahead is -z, right +x).
    vec3 target_local() const
    {
        const line_point& t = path()[r->path_index];
        dVector3 l;
        dBodyGetPosRelPoint(r->bodies[body_frame], t.x, t.y, t.z, l);
        return {(float)l[0], (float)l[1], (float)l[2]};
    }
    float speed() const
    {
        const dReal* v = dBodyGetLinearVel(r->bodies[body_frame]);
        return (float)std::sqrt(v[0] * v[0] + v[2] * v[2]);
    }
    vec3 frame_position() const
    {
        const dReal* p = dBodyGetPosition(r->bodies[body_frame]);
        return {(float)p[0], (float)p[1], (float)p[2]};
    }
    // Rolls the rider lean rad about the frame's position and lifts it half
    // a foot, so it drops onto its side; returns where the frame was.
    vec3 lay_over(float lean)
    {
        const vec3 at = frame_position();
        rider_translate(r, -at.x, -at.y, -at.z);
        rider_rotate(r, 0, 0, 1, lean);
        rider_translate(r, at.x, at.y + 0.5f, at.z);
        return at;
    }
    void drive_tic()
    {
        autopilot_drive(r);
        run_tic(r);
    }
};

struct rejoin_case {
    const char* name;
    float line_x; // the path's x; the rider stands at x = 100
    float z0 = 80.0f, step = -5.0f; // where the path starts and which way it runs
    float speed = 0.0f;             // the rider's speed toward -z at the start
};

void PrintTo(const rejoin_case& c, std::ostream* os)
{
    *os << c.name;
}

class Rejoin : public Recovery, public ::testing::WithParamInterface<rejoin_case> {};

TEST_P(Rejoin, ARiderOffItsPathGetsBackOntoIt)
{
    const rejoin_case& c = GetParam();
    const float line_x = c.line_x;
    straight_path(line_x, c.z0, 30, c.step);
    if (c.speed > 0.0f) {
        set_velocity(r, 0.0f, 0.0f, -c.speed);
        roll_wheels(r);
    }
    // Within 20 s the rider rides on its line (within 6 ft of it) past the
    // fourth point, and no 15 s pass without a point reached.
    int on_line = -1, last_progress = current_tic, longest = 0;
    const int start = current_tic;
    while (current_tic - start < 20 * 128 && r->autopilot_path.count > 0 && on_line < 0) {
        int before = r->path_index;
        drive_tic();
        if (r->path_index != before)
            last_progress = current_tic;
        longest = std::max(longest, current_tic - last_progress);
        if (r->path_index >= 4 && std::fabs(frame_position().x - line_x) < 6.0f)
            on_line = current_tic - start;
    }
    EXPECT_GE(on_line, 0) << "at path point " << r->path_index << ", " << frame_position().x - line_x
                          << " ft off the line";
    EXPECT_LT(longest, 15 * 128);
}

INSTANTIATE_TEST_SUITE_P(Lines, Rejoin,
                         ::testing::Values(rejoin_case{"Ahead", 102.0f}, rejoin_case{"AheadRight", 140.0f},
                                           rejoin_case{"AheadLeft", 60.0f},
                                           // Behind the rider and running away from its heading:
                                           // it has to turn round, from rest or riding away.
                                           rejoin_case{"BehindFacingAway", 100.0f, 140.0f, 5.0f},
                                           rejoin_case{"BehindRight", 130.0f, 140.0f, 5.0f},
                                           rejoin_case{"BehindRidingAway", 100.0f, 140.0f, 5.0f, 15.0f}),
                         [](const ::testing::TestParamInfo<rejoin_case>& info) { return std::string(info.param.name); });

TEST_F(Recovery, MakesForTheNearestOfTheNextPointsAndNoFurther)
{
    // 40 points through the rider, point 20 where it stands.
    const vec3 at = frame_position();
    straight_path(at.x, at.z + 100.0f, 40);
    struct {
        int from, expect;
    } cases[] = {
        {12, 20}, // the nearest lies within the next twelve
        {2, 13},  // it does not: the last of the twelve, not a point beyond
    };
    for (auto& c : cases) {
        r->path_index = c.from;
        r->stuck_state = 3;
        r->progress_tic = current_tic;
        autopilot_drive(r);
        EXPECT_EQ(r->path_index, c.expect) << "from " << c.from;
    }
}

TEST_F(Recovery, ADownedRiderHoldsItsBikeAndIsNotPushed)
{
    straight_path(140.0f, 80.0f, 16);
    r->path_index = 2;
    // Long without progress (well past the push), but short of the reset.
    r->progress_tic = current_tic - 30 * 128;
    r->crash_timer = 400;
    vec3 before = frame_position();
    for (int i = 0; i < 128; ++i) {
        drive_tic();
        EXPECT_EQ(r->front_brake, 1.0f);
        EXPECT_EQ(r->rear_brake, 1.0f);
        EXPECT_EQ(r->throttle, 0.0f);
    }
    vec3 after = frame_position();
    EXPECT_LT(std::hypot(after.x - before.x, after.z - before.z), 1.0f);
    EXPECT_EQ(r->path_index, 2);
}

TEST_F(Recovery, ARiderWithoutProgressIsPushedToItsTarget)
{
    // The target 40 ft to the right; no point reached for 11 s, the bike
    // rolling on at 7 ft/s (a rider circling at recovery pace).
    straight_path(140.0f, 100.0f, 16);
    r->progress_tic = current_tic - 11 * 128;
    set_velocity(r, 0.0f, 0.0f, -7.0f);
    roll_wheels(r);
    vec3 before = frame_position();
    int reached = -1;
    for (int i = 0; i < 10 * 128 && reached < 0; ++i) {
        drive_tic();
        if (r->path_index > 0) {
            reached = i;
        } else {
            // Pushed, not ridden.
            EXPECT_EQ(r->throttle, 0.0f) << i;
            EXPECT_EQ(r->clutch, 0.0f) << i;
            EXPECT_EQ(r->sit_dab, 1.0f) << i;
        }
    }
    // 10 ft (to within 30 ft of the target) at a walk.
    ASSERT_GE(reached, 0);
    EXPECT_LT(reached, 3 * 128);
    EXPECT_GT(frame_position().x - before.x, 6.0f);
}


TEST_F(Recovery, ABikeAtAWalkWithItsTargetBehindIsWalkedRoundToFaceIt)
{
    // The path 60 ft behind the rider, running away from its heading.
    straight_path(100.0f, 160.0f, 30, 5.0f);
    ASSERT_GT(target_local().z, 0.0f);
    int facing = -1, walked = 0;
    float fastest = 0.0f;
    for (int i = 0; i < 6 * 128 && facing < 0; ++i) {
        drive_tic();
        ASSERT_EQ(r->path_index, 0);
        const vec3 t = target_local();
        if (t.z < 0.0f && std::fabs(t.x) < -t.z * 0.5f)
            facing = i;
        walked += r->throttle == 0.0f && r->clutch == 0.0f && r->sit_dab == 1.0f;
        fastest = std::max(fastest, speed());
    }
    // Facing it (within about 27 degrees) in under 5 s, walked round (the
    // odd tic past walking pace is ridden, braking) and never ridden off.
    ASSERT_GE(facing, 0) << "target at " << target_local().x << ", " << target_local().z;
    EXPECT_LT(facing, 5 * 128);
    EXPECT_GE(walked * 4, facing * 3) << walked << " of " << facing;
    EXPECT_LT(fastest, 8.0f);
}

TEST_F(Recovery, ARiderAtPaceWithItsTargetBehindSlowsRatherThanRidingAway)
{
    straight_path(100.0f, 140.0f, 30, 5.0f);
    set_velocity(r, 0.0f, 0.0f, -15.0f);
    roll_wheels(r);
    const float start = std::hypot(path()[0].x - frame_position().x, path()[0].z - frame_position().z);
    bool braked = false;
    float farthest = start;
    int slow = -1;
    for (int i = 0; i < 4 * 128 && r->path_index == 0; ++i) {
        drive_tic();
        braked = braked || r->front_brake > 0.0f || r->rear_brake > 0.0f;
        farthest = std::max(farthest, std::hypot(path()[0].x - frame_position().x, path()[0].z - frame_position().z));
        if (slow < 0 && speed() < 6.0f)
            slow = i;
    }
    EXPECT_TRUE(braked);
    ASSERT_GE(slow, 0);
    EXPECT_LT(slow, 3 * 128);
    // Riding on at 15 ft/s for those seconds would have taken it 45 ft on.
    EXPECT_LT(farthest - start, 20.0f);
}

TEST_F(Recovery, APushedBikeTurnsToFaceItsTarget)
{
    // The target 60 ft off, 45 degrees to the right; no point reached for
    // 11 s, so the bike is pushed.
    straight_path(100.0f + 42.4f, 100.0f - 42.4f, 16, -5.0f);
    r->progress_tic = current_tic - 11 * 128;
    for (int i = 0; i < 3 * 128 && r->path_index == 0; ++i)
        drive_tic();
    ASSERT_EQ(r->path_index, 0) << "reached before the check";
    const vec3 t = target_local();
    EXPECT_LT(std::fabs(std::atan2(t.x, -t.z)), 0.35f) << t.x << ", " << t.z;
}

// A bike that slid down onto its side with its rider still on the seat (no
// fall, so no get-up) lies at rest in recovery with its target ahead. Once
// it has lain there 2 s the rider stands it up on its wheels, no fall
// counted, and gets going to its target; a rider still in the grace after
// a get-up is left to lift its bike with its foot. A bike its rider walks
// round on its side (no point reached for 11 s, the target behind) is
// stood up the same, though the push drags it along faster than a bike at
// rest; one pushed toward a target ahead is righted by its rider's hold
// as it goes.
struct lying_case {
    const char* name;
    float lean;          // the roll it lies at (rad)
    float immunity;      // crash_immunity at the start (tics; negative: the get-up grace)
    bool stood_up;       // turned upright in one tic
    bool pushed = false; // pushed (and not held where it lies)
    bool behind = false; // the target 60 ft behind, the path running away (else 60 ft ahead)
};

void PrintTo(const lying_case& c, std::ostream* os)
{
    *os << c.name;
}

class LyingOver : public Recovery, public ::testing::WithParamInterface<lying_case> {
protected:
    // How far up the frame's up axis points (1 upright, 0 on its side).
    float up() const { return (float)dBodyGetRotation(r->bodies[body_frame])[5]; }
};

TEST_P(LyingOver, ABikeLyingOnItsSideAtRestIsStoodUp)
{
    const lying_case& c = GetParam();
    const vec3 at = lay_over(c.lean);
    for (int i = 0; i < 128; ++i)
        run_tic(r);
    ASSERT_LT(up(), 0.5f) << "the bike did not lie over";
    ASSERT_EQ(r->crash_timer, 0);
    if (c.behind)
        straight_path(at.x, at.z + 60.0f, 16, 5.0f);
    else
        straight_path(at.x, at.z - 60.0f, 16);
    r->progress_tic = c.pushed ? current_tic - 11 * 128 : current_tic;
    r->crash_immunity = c.immunity;
    // The tic of the largest rise of up in one tic, and that rise. The
    // bike is held where it lies, as a bike with its bars dug into the
    // ground is (on open flat ground the recovery rides it up at a walk),
    // unless it is pushed: then it slides on its side toward the target at
    // a walk, as a bike with its bars dug in does under the push (on open
    // flat ground the push's lift rolls it partly up), until it is stood up.
    int jump_tic = -1;
    float jump = 0.0f, stood = 0.0f; // up just after that rise
    float wheel_heights[2] = {0.0f, 0.0f}; // then, over the ground
    auto wheel_height = [&](int body) {
        const dReal* p = dBodyGetPosition(r->bodies[body]);
        return (float)p[1] - terrain_height_at(rider_ground, (float)p[0], (float)p[2]);
    };
    for (int i = 0; i < 3 * 128; ++i) {
        if (c.pushed && jump < 0.5f) {
            for (dBodyID b : r->bodies) {
                dBodySetLinearVel(b, 0.0, 0.0, -5.0);
                dBodySetAngularVel(b, 0.0, 0.0, 0.0);
            }
        } else if (up() < 0.5f)
            for (dBodyID b : r->bodies) {
                dBodySetLinearVel(b, 0.0, 0.0, 0.0);
                dBodySetAngularVel(b, 0.0, 0.0, 0.0);
            }
        const float before = up();
        drive_tic();
        if (up() - before > jump) {
            jump = up() - before;
            jump_tic = i;
            stood = up();
            wheel_heights[0] = wheel_height(body_front_wheel);
            wheel_heights[1] = wheel_height(body_rear_wheel);
        }
    }
    EXPECT_EQ(r->crash_count, 0);
    if (!c.stood_up) {
        EXPECT_LT(jump, 0.2f) << "turned upright at tic " << jump_tic;
        if (c.pushed) {
            EXPECT_GT(up(), 0.9f) << "not righted by the push";
            EXPECT_GT(std::hypot(frame_position().x - at.x, frame_position().z - at.z), 10.0f);
        }
        return;
    }
    // Stood up at once after 2 s lying there, and on its wheels, not sunk
    // into the ground nor dropped from high above it. (The push goes on
    // after: where the bike is then is the push's.)
    EXPECT_GT(jump, 0.5f);
    EXPECT_GE(jump_tic, 2 * 128 - 2);
    EXPECT_LT(jump_tic, 2 * 128 + 8);
    EXPECT_GT(stood, 0.9f);
    if (!c.pushed) {
        EXPECT_GT(up(), 0.9f);
        wheel_heights[0] = wheel_height(body_front_wheel);
        wheel_heights[1] = wheel_height(body_rear_wheel);
    }
    for (float y : wheel_heights) {
        EXPECT_GT(y, 0.6f);
        EXPECT_LT(y, 2.0f);
    }
    // Then it gets going: to within 30 ft of the target 60 ft off.
    int reached = -1;
    for (int i = 0; i < 15 * 128 && reached < 0; ++i) {
        drive_tic();
        if (r->path_index > 0)
            reached = i;
    }
    EXPECT_GE(reached, 0) << std::hypot(frame_position().x - at.x, frame_position().z - at.z) << " ft from the start";
}

const lying_case lying_cases[] = {
    {"Left", 1.3f, 0.0f, true},
    {"Right", -1.3f, 0.0f, true},
    {"InTheGetUpGrace", 1.3f, -4.0f * 128.0f, false},
    {"PushedOnItsSide", -1.3f, 0.0f, true, true, true},
    // Righted by the push before it has lain there 2 s, though its speed
    // is forced all along as a bike's with its bars dug in.
    {"PushedOnItsSideToATargetAhead", -1.3f, 0.0f, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, LyingOver, ::testing::ValuesIn(lying_cases),
                         [](const ::testing::TestParamInfo<lying_case>& info) { return std::string(info.param.name); });

// A push runs while the target is out of reach, and walks within it (a
// target at the end of a stretch of path running back against the bike,
// which counts only within 4 ft).
struct push_pace_case {
    const char* name;
    float ahead;  // the target's distance straight ahead (ft)
    float lo, hi; // the bike's speed after a second of pushing (ft/s)
    bool running_back = false; // the stretch to the target runs back toward the bike
};

void PrintTo(const push_pace_case& c, std::ostream* os)
{
    *os << c.name;
}

class PushPace : public Recovery, public ::testing::WithParamInterface<push_pace_case> {};

TEST_P(PushPace, APushRunsTowardAFarTargetAndWalksTowardANearOne)
{
    const push_pace_case& c = GetParam();
    if (c.running_back) {
        // The point before the target 5 ft beyond it, the ones after going
        // off to the side (so none is nearer than the target).
        std::vector<line_point> pts;
        pts.push_back({100.0f, 0.0f, 100.0f - c.ahead - 5.0f, 30.0f, 0.0f});
        for (int k = 0; k < 15; ++k)
            pts.push_back({100.0f + 5.0f * (float)k, 0.0f, 100.0f - c.ahead, 30.0f, 0.0f});
        set_path(pts);
        r->path_index = 1;
    } else {
        straight_path(100.0f, 100.0f - c.ahead, 16, -5.0f);
    }
    const int target = r->path_index;
    // No point reached for 11 s: pushed.
    r->progress_tic = current_tic - 11 * 128;
    for (int i = 0; i < 128; ++i) {
        drive_tic();
        EXPECT_EQ(r->throttle, 0.0f) << i;
    }
    EXPECT_EQ(r->path_index, target);
    EXPECT_GT(speed(), c.lo);
    EXPECT_LT(speed(), c.hi);
}

INSTANTIATE_TEST_SUITE_P(Targets, PushPace,
                         ::testing::Values(push_pace_case{"Far", 100.0f, 10.3f, 12.0f},
                                           // Out of reach, if not by much: at a run still.
                                           push_pace_case{"JustOutOfReach", 45.0f, 10.3f, 12.0f},
                                           push_pace_case{"WithinReach", 25.0f, 3.5f, 7.0f, true}),
                         [](const ::testing::TestParamInfo<push_pace_case>& info) {
                             return std::string(info.param.name);
                         });

// A bike pushed over on one side, short of lying on it (so it is not stood
// up at once), is held upright by its rider through the push: dragged on its
// side it ploughed along at half the push's pace, flopped over onto its back
// or its other side, and turned away from its target.
struct upright_push_case {
    const char* name;
    float lean;  // the roll it starts the push at (rad)
    float ahead; // the target's distance straight ahead (ft)
};

void PrintTo(const upright_push_case& c, std::ostream* os)
{
    *os << c.name;
}

class UprightPush : public Recovery, public ::testing::WithParamInterface<upright_push_case> {};

TEST_P(UprightPush, APushedBikeIsHeldUpright)
{
    const upright_push_case& c = GetParam();
    const vec3 at = lay_over(c.lean);
    straight_path(at.x, at.z - c.ahead, 16, -5.0f);
    // No point reached for 11 s: pushed.
    r->progress_tic = current_tic - 11 * 128;
    auto lean = [&] { return std::fabs(body_lean_angle(r->bodies[body_frame])); };
    ASSERT_GT(lean(), 0.8f * std::fabs(c.lean));
    // Upright within a second, and kept so for the next two while the push
    // goes on toward the target.
    float worst = 0.0f;
    for (int i = 0; i < 3 * 128 && r->path_index == 0; ++i) {
        drive_tic();
        EXPECT_EQ(r->throttle, 0.0f) << i;
        if (i >= 128)
            worst = std::max(worst, lean());
    }
    ASSERT_EQ(r->path_index, 0) << "reached before the check";
    EXPECT_LT(worst, 0.25f);
    const vec3 t = target_local();
    EXPECT_LT(std::fabs(std::atan2(t.x, -t.z)), 0.35f) << t.x << ", " << t.z;
    EXPECT_GT(std::hypot(frame_position().x - at.x, frame_position().z - at.z), 12.0f);
}

INSTANTIATE_TEST_SUITE_P(Leans, UprightPush,
                         ::testing::Values(upright_push_case{"Left", 0.9f, 100.0f},
                                           upright_push_case{"Right", -0.9f, 100.0f},
                                           upright_push_case{"FarOverLeft", 1.05f, 120.0f}),
                         [](const ::testing::TestParamInfo<upright_push_case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

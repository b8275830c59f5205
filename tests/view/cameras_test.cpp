// Camera arithmetic without a context: the projection's 4:3 field-of-view
// rule (through the recording fake GL), the yaw/pitch and quaternion
// rotations, the safe normalisation, the follow camera in its two modes, the
// chase blend between 10 and 30 ft/s, the orbit controls, the eye kept 5 ft
// above the ground and out of a steep bank, gate switching of the trackside cameras and the free
// camera's flight.
#include "view/camera_control.h"
#include "view/cameras.h"

#include "core/fake_gl.h"
#include "core/gl.h"
#include "game/input_dispatch.h"
#include "game/projection.h"
#include "game/setting_widgets.h"
#include "race/session.h"
#include "race/session_utils.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "tests/terrain/terrain_fixture.h"
#include "terrain/lighting.h"
#include "terrain/terrain.h"
#include "terrain/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr float kPi = 3.14159265358979323846f;

struct projection_case {
    const char* name;
    int width, height;
    float fov;
    float half_width, half_height;
};

class Projection : public ::testing::TestWithParam<projection_case> {
protected:
    void SetUp() override
    {
        fake_gl_reset();
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        lighting_defaults(&track_light);
    }
    void TearDown() override { gl_set_loader(nullptr); }
};

TEST_P(Projection, FieldOfViewIsTheHorizontalAngleOfAFourByThreeFrame)
{
    const projection_case& c = GetParam();
    set_projection(c.width, c.height, c.fov);
    EXPECT_NEAR(view_half_width, c.half_width, 1e-5f);
    EXPECT_NEAR(view_half_height, c.half_height, 1e-5f);
}

const float t55 = std::tan(55.0f * kPi / 180.0f); // fov 110

INSTANTIATE_TEST_SUITE_P(Frames, Projection,
                         ::testing::Values(projection_case{"Svga90", 800, 600, 90, 1.0f, 0.75f},
                                           projection_case{"FullHd90", 1920, 1080, 90, 4.0f / 3.0f, 0.75f},
                                           projection_case{"Wide640x360At90", 640, 360, 90, 4.0f / 3.0f, 0.75f},
                                           projection_case{"Square90", 600, 600, 90, 1.0f, 1.0f},
                                           projection_case{"Tall90", 300, 600, 90, 1.0f, 2.0f},
                                           projection_case{"Hd110", 1280, 720, 110, 0.75f * t55 * 16.0f / 9.0f,
                                                           0.75f * t55}),
                         [](const ::testing::TestParamInfo<projection_case>& i) { return std::string(i.param.name); });

void expect_rotation(const float* got, const float* want)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << "element " << i;
}

TEST(CameraRotation, YawAndPitchZeroLookAlongPlusZWithUpAlongY)
{
    float r[9];
    yaw_pitch_rotation(0.0f, 0.0f, r);
    // The view looks along minus the third column.
    EXPECT_NEAR(-r[2], 0.0f, 1e-6f);
    EXPECT_NEAR(-r[5], 0.0f, 1e-6f);
    EXPECT_NEAR(-r[8], 1.0f, 1e-6f);
    EXPECT_NEAR(r[4], 1.0f, 1e-6f);
    yaw_pitch_rotation(kPi / 2.0f, 0.0f, r);
    EXPECT_NEAR(-r[2], 1.0f, 1e-6f); // positive yaw turns towards +x
    yaw_pitch_rotation(0.0f, kPi / 2.0f, r);
    EXPECT_NEAR(-r[5], 1.0f, 1e-6f); // positive pitch looks up
}

TEST(CameraRotation, QuaternionOfYawAndPitchGivesTheSameRotation)
{
    const float poses[][2] = {{0.0f, 0.0f}, {0.7f, 0.2f}, {-2.5f, -0.9f}, {3.0f, 1.4f}};
    for (const auto& p : poses) {
        float a[9], b[9], q[4];
        yaw_pitch_rotation(p[0], p[1], a);
        yaw_pitch_quaternion(p[0], p[1], q);
        quaternion_rotation(q, b);
        expect_rotation(b, a);
    }
}

TEST(CameraVectors, NormalisingAZeroVectorLeavesItFinite)
{
    float zero[3] = {0.0f, 0.0f, 0.0f};
    vec3_normalize(zero);
    for (float v : zero)
        EXPECT_EQ(v, 0.0f);
    float v[3] = {3.0f, 0.0f, 4.0f};
    vec3_normalize(v);
    EXPECT_NEAR(v[0], 0.6f, 1e-6f);
    EXPECT_NEAR(v[2], 0.8f, 1e-6f);
}

TEST(CameraVectors, NlerpTakesTheShorterWayAndStaysUnit)
{
    float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float p[4] = {0.0f, 0.0f, 0.0f, -1.0f}; // the same rotation
    quat_nlerp(q, p, 0.5f);
    EXPECT_NEAR(std::fabs(q[3]), 1.0f, 1e-6f);
    float a[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float b[4] = {0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f)};
    quat_nlerp(a, b, 0.5f);
    EXPECT_NEAR(a[0] * a[0] + a[1] * a[1] + a[2] * a[2] + a[3] * a[3], 1.0f, 1e-5f);
    EXPECT_NEAR(a[1] / a[3], std::tan(0.25f), 2e-3f);
}

const float zero_controls[control_count] = {};

TEST(FollowCamera, ManualYawRateGrowsByPiPerSecondUpToThreeEighthsPi)
{
    camera_tracking = 0;
    camera c = {0, 0, 0, 0, 0, 0, 0, 90, 0};
    float controls[control_count] = {};
    controls[control_steer] = 1.0f;
    const float target[3] = {}, velocity[3] = {};
    follow_camera(&c, controls, target, velocity, 0);
    EXPECT_NEAR(c.yaw_rate, kPi / 128.0f, 1e-6f);
    for (int i = 0; i < 128; ++i)
        follow_camera(&c, controls, target, velocity, 0);
    EXPECT_NEAR(c.yaw_rate, 3.0f * kPi / 8.0f, 1e-5f);
    // Released, it slows by the same step.
    follow_camera(&c, zero_controls, target, velocity, 0);
    EXPECT_NEAR(c.yaw_rate, 3.0f * kPi / 8.0f - kPi / 128.0f, 1e-5f);
}

TEST(FollowCamera, TrackingCameraConvergesOnAStillTargetAndResetPointsAtOnce)
{
    camera_tracking = 1;
    camera c = {0, 10, 0, 0, 0, 0, 0, 90, 0};
    const float target[3] = {100.0f, 10.0f, 100.0f}, still[3] = {};
    float wanted = std::atan2(100.0f, 100.0f);
    float worst = 0.0f;
    for (int i = 0; i < 128 * 8; ++i) {
        follow_camera(&c, zero_controls, target, still, 0);
        float over = c.yaw - wanted;
        worst = std::fmax(worst, over);
    }
    EXPECT_NEAR(c.yaw, wanted, 1e-3f);
    EXPECT_LT(worst, 0.05f);
    camera d = {0, 10, 0, 2.0f, 0.5f, 1.0f, 1.0f, 90, 10.0f};
    const float moving[3] = {0.0f, 0.0f, 30.0f};
    follow_camera(&d, zero_controls, target, moving, 1);
    EXPECT_NEAR(d.yaw, wanted, 0.02f);
    EXPECT_NEAR(d.pitch, 0.0f, 1e-4f);
    // Auto-fov at once: size 10 at 141 ft.
    EXPECT_NEAR(d.fov, 2.0f * std::atan2(10.0f, std::sqrt(20000.0f)) * 180.0f / kPi, 1e-3f);
    camera_tracking = 0;
}

TEST(FollowCamera, TargetAtTheCameraGivesNoNaN)
{
    camera_tracking = 1;
    camera c = {5, 5, 5, 0.3f, 0.1f, 0, 0, 90, 4.0f};
    const float target[3] = {5, 5, 5}, still[3] = {};
    follow_camera(&c, zero_controls, target, still, 0);
    follow_camera(&c, zero_controls, target, still, 1);
    EXPECT_TRUE(std::isfinite(c.yaw) && std::isfinite(c.pitch) && std::isfinite(c.fov));
    camera_tracking = 0;
}

struct blend_case {
    const char* name;
    float vx, vz;   // travel, heading is +z
    float want_x, want_z; // direction towards the camera, before normalising
};

class ChaseBlend : public ::testing::TestWithParam<blend_case> {};

TEST_P(ChaseBlend, HeadingBelowTenTravelAboveThirty)
{
    const blend_case& c = GetParam();
    const float heading[2] = {0.0f, 1.0f}, velocity[2] = {c.vx, c.vz};
    float out[2];
    chase_direction(heading, velocity, 0, out);
    EXPECT_NEAR(out[0], c.want_x, 1e-4f);
    EXPECT_NEAR(out[1], c.want_z, 1e-4f);
    chase_direction(heading, velocity, 1, out); // rigid: the heading alone
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], -1.0f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ChaseBlend,
                         ::testing::Values(blend_case{"Standing", 0.0f, 0.0f, 0.0f, -1.0f},
                                           blend_case{"SidewaysAt5", 5.0f, 0.0f, 0.0f, -1.0f},
                                           blend_case{"SidewaysAt10", 10.0f, 0.0f, 0.0f, -1.0f},
                                           blend_case{"SidewaysAt20HalfBlend", 20.0f, 0.0f, -10.0f, -0.5f},
                                           blend_case{"SidewaysAt29", 29.0f, 0.0f, -27.55f, -0.05f},
                                           blend_case{"SidewaysAt30Travel", 30.0f, 0.0f, -30.0f, 0.0f},
                                           blend_case{"BackwardsAt40", 0.0f, -40.0f, 0.0f, 40.0f}),
                         [](const ::testing::TestParamInfo<blend_case>& i) { return std::string(i.param.name); });

TEST(OrbitControls, SteeringTurnsOnceAroundIn1024TicsAndThrottleStopsAtAQuarterFoot)
{
    reset_camera_control();
    float sums[control_count] = {};
    sums[control_steer] = 1.0f;
    for (int i = 0; i < 512; ++i)
        orbit_controls(sums);
    EXPECT_NEAR(std::fabs(orbit.angle), kPi, 1e-3f);
    for (int i = 0; i < 512; ++i)
        orbit_controls(sums);
    EXPECT_NEAR(orbit.angle, 0.0f, 1e-3f);
    sums[control_steer] = 0.0f;
    sums[control_throttle] = 1.0f;
    for (int i = 0; i < 2000; ++i)
        orbit_controls(sums);
    EXPECT_FLOAT_EQ(orbit.distance, 0.25f);
    sums[control_throttle] = 0.0f;
    sums[control_front_brake] = 1.0f;
    sums[control_shift] = 1.0f;
    for (int i = 0; i < 128; ++i)
        orbit_controls(sums);
    EXPECT_NEAR(orbit.distance, 2.25f, 1e-4f);
    EXPECT_NEAR(orbit.height, 6.0f, 1e-4f);
    reset_camera_control();
}

// A rider built on an empty track: only its frame body matters here.
class ThirdPerson : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_setting_widgets();
        reset_camera_control();
        ASSERT_EQ(physics_create(), 1);
        frame = dBodyCreate(physics.world);
        r = rider_slot_record(0);
        r->bodies[body_frame] = frame;
    }
    void TearDown() override
    {
        r->bodies[body_frame] = nullptr;
        dBodyDestroy(frame);
        physics_destroy();
    }
    rider* r = nullptr;
    dBodyID frame = nullptr;
};

TEST_F(ThirdPerson, StandingBikeIsSeenFromBehindAtTheSetDistanceAndHeight)
{
    dBodySetPosition(frame, 10.0, 20.0, 30.0);
    float eye[3], m[9];
    third_person_pose(r, 1, eye, m);
    // Aim point (0, 2.52, 0.52) in the body; the bike faces -z (minus its third axis).
    float distance = float(third_person_distance_slider.value), height = float(third_person_height_slider.value);
    EXPECT_NEAR(eye[0], 10.0f, 1e-4f);
    EXPECT_NEAR(eye[2], 30.52f + distance, 1e-4f);
    EXPECT_NEAR(eye[1], 22.52f + height, 1e-4f);
    // Looks from the eye at the aim point, no roll.
    float o[3] = {eye[0] - 10.0f, eye[1] - 22.52f, eye[2] - 30.52f};
    float l = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
    EXPECT_NEAR(m[2], o[0] / l, 1e-5f);
    EXPECT_NEAR(m[5], o[1] / l, 1e-5f);
    EXPECT_NEAR(m[8], o[2] / l, 1e-5f);
    EXPECT_NEAR(m[3], 0.0f, 1e-6f); // right stays level
}

TEST_F(ThirdPerson, EyeStaysFiveFeetAboveTheGroundWithoutATrack)
{
    // No ground loaded: the floor is 0, so an aim point below it lifts the eye to 5 ft.
    dBodySetPosition(frame, 0.0, -40.0, 0.0);
    float eye[3], m[9];
    third_person_pose(r, 1, eye, m);
    EXPECT_NEAR(eye[1], 5.0f, 1e-5f);
}

TEST_F(ThirdPerson, VerticalBikeAndZeroDistanceGiveNoNaN)
{
    // Nose straight up: the heading has no horizontal part.
    dMatrix3 up;
    dRFromAxisAndAngle(up, 1, 0, 0, M_PI / 2);
    dBodySetRotation(frame, up);
    third_person_distance_slider.value = 0.0;
    float eye[3], m[9];
    third_person_pose(r, 1, eye, m);
    for (float v : eye)
        EXPECT_TRUE(std::isfinite(v));
    for (float v : m)
        EXPECT_TRUE(std::isfinite(v));
    orbit.distance = 0.0f;
    third_person_pose(r, 0, eye, m);
    for (float v : m)
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(ThirdPerson, OrbitSitsOnItsCircle)
{
    orbit.angle = kPi / 2.0f;
    orbit.distance = 12.0f;
    orbit.height = 8.0f;
    float eye[3], m[9];
    third_person_pose(r, 0, eye, m);
    EXPECT_NEAR(eye[0], 12.0f, 1e-4f);
    EXPECT_NEAR(eye[2], 0.52f, 1e-4f);
    EXPECT_NEAR(eye[1], 10.52f, 1e-4f);
}

// A bank like the field's across the far edge of a small ground (129
// samples 1 ft apart, the edge at z = 128): flat at 0 up to z = 119, an
// inner wall up to a 12 ft ledge (z = 121..124), an outer wall up to its
// 24 ft top (z = 126..128). Beyond the edge the heights repeat it.
constexpr int kEdge = 128;

float bank_height(int, int j)
{
    const int in = kEdge - j;
    return in <= 2 ? 24.0f : in == 3 ? 18.0f : in <= 7 ? 12.0f : in == 8 ? 6.0f : 0.0f;
}

class ByTheBank : public ThirdPerson {
protected:
    void SetUp() override
    {
        ThirdPerson::SetUp();
        ground = make_terrain(6, 1.0f, bank_height);
        kept = race_terrain;
        race_terrain = *ground;
    }
    void TearDown() override
    {
        race_terrain = kept;
        ground.reset();
        ThirdPerson::TearDown();
    }
    terrain_ptr ground;
    terrain kept = {};
};

// Over the bank's top the average ground within 10 ft is some 10 ft below
// it, so an eye 5 ft over the average would be in the earth.
TEST_F(ByTheBank, ChaseEyeOverTheTopStaysTwoFeetAboveTheHighestGroundNearIt)
{
    dBodySetPosition(frame, 10.0, 1.0, kEdge - 12.0); // the eye comes 10.52 ft behind, over the top
    float eye[3], m[9];
    third_person_pose(r, 1, eye, m);
    ASSERT_NEAR(eye[2], kEdge - 1.48f, 1e-4f);
    EXPECT_LT(average_ground_height(&race_terrain, eye[0], eye[2]) + 5.0f, 24.0f);
    EXPECT_NEAR(eye[1], 26.0f, 1e-4f);
    // Looks down at the bike, level.
    EXPECT_GT(m[5], 0.0f);
    EXPECT_NEAR(m[3], 0.0f, 1e-6f);
}

TEST_F(ByTheBank, ChaseEyeOnTheFlatKeepsItsHeightOverTheBike)
{
    dBodySetPosition(frame, 10.0, 1.0, 50.0);
    float eye[3], m[9];
    third_person_pose(r, 1, eye, m);
    EXPECT_NEAR(eye[1], 3.52f + float(third_person_height_slider.value), 1e-4f);
}

// Flown low and level at the bank, the free camera climbs over it and
// never enters the earth; beyond the edge it keeps to the top's height.
TEST_F(ByTheBank, FreeCameraFlownIntoTheBankClimbsOverIt)
{
    float sums[control_count] = {};
    sums[control_throttle] = 1.0f;
    track_camera_index = -1;
    free_camera = {10, 3, kEdge - 30.0f, 0, 0, 0, 0, 90, 0};
    int tics = 0;
    for (; free_camera.z < kEdge + 10.0f && tics < 128 * 10; ++tics) {
        track_camera_controls(sums, nullptr, 0);
        const float x = free_camera.x, z = free_camera.z;
        ASSERT_GE(free_camera.y, highest_ground_near(&race_terrain, x, z, 2.0f) + 2.0f - 1e-4f) << "z " << z;
        ASSERT_GT(free_camera.y, terrain_height_at(&race_terrain, x, z)) << "z " << z;
    }
    EXPECT_LT(tics, 128 * 10);
    EXPECT_NEAR(free_camera.y, 26.0f, 1e-4f);
}

// The highest sample within the reach, the square's edges included, and
// the edge's samples for points beyond the field.
struct highest_case {
    float x, z, reach, want;
};

class HighestGround : public ::testing::TestWithParam<highest_case> {};

TEST_P(HighestGround, IsTheHighestSampleWithinTheReach)
{
    terrain_ptr t = make_terrain(6, 1.0f, bank_height);
    const highest_case& c = GetParam();
    EXPECT_FLOAT_EQ(highest_ground_near(t.get(), c.x, c.z, c.reach), c.want);
}

INSTANTIATE_TEST_SUITE_P(Points, HighestGround,
                         ::testing::Values(highest_case{10.0f, 60.0f, 2.0f, 0.0f},         // the flat
                                           highest_case{10.0f, kEdge - 10.0f, 2.0f, 6.0f},  // by the inner wall's foot
                                           highest_case{10.0f, kEdge - 9.5f, 2.0f, 12.0f},  // reaching the cell beyond
                                           highest_case{10.0f, kEdge - 5.0f, 2.0f, 18.0f},  // the ledge by the outer wall
                                           highest_case{10.0f, kEdge - 4.0f, 0.0f, 12.0f},  // on a sample: that sample
                                           highest_case{10.0f, kEdge + 50.0f, 2.0f, 24.0f}, // far beyond the edge
                                           highest_case{-50.0f, 1e30f, 2.0f, 24.0f},
                                           highest_case{-50.0f, -50.0f, 2.0f, 0.0f}));

// Gate switching on a small lap: gates 0..3, cameras 2 at gate 1 and 1 at gate 3.
class TrackSide : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_setting_widgets();
        reset_camera_control();
        track_objects_create();
        for (int& c : track.gate_camera_table)
            c = -1;
        track.first_lap_length = 2;
        track.normal_lap_length = 4;
        const int laps[] = {0, 1, 0, 1, 2, 100003};
        for (int i = 0; i < 6; ++i)
            track.lap_gate_list[i] = laps[i];
        track.gate_camera_table[1] = 2;
        track.gate_camera_table[3] = 1;
        track_camera cam = {};
        for (int i = 0; i < 3; ++i) {
            cam.position[0] = float(i * 100);
            cam.fov = 60.0f;
            dyn_array_append(&track.cameras, &cam);
        }
    }
    void TearDown() override
    {
        track_objects_free();
        track.first_lap_length = track.normal_lap_length = 0;
        track_camera_index = -1;
        reset_camera_control();
    }
};

TEST_F(TrackSide, GatePositionsMapThroughTheLapToCameras)
{
    EXPECT_EQ(gate_camera_for_position(-5), -1); // gate 0
    EXPECT_EQ(gate_camera_for_position(1), 2);
    EXPECT_EQ(gate_camera_for_position(3), 2);    // normal lap entry 1: gate 1
    EXPECT_EQ(gate_camera_for_position(5), 1);    // a flagged entry names gate 3
    EXPECT_EQ(gate_camera_for_position(7), 2);    // the lap wraps
    track.normal_lap_length = 0;
    EXPECT_EQ(gate_camera_for_position(3), -1);
}

TEST_F(TrackSide, SitDabTogglesTrackingOnARisingPress)
{
    float sums[control_count] = {};
    sums[control_dab] = 1.0f; // sit/dab pressed: tracking on
    track_camera_index = 0;
    track_camera_controls(sums, nullptr, 0);
    EXPECT_EQ(camera_tracking, 1);
    track_camera_controls(sums, nullptr, 0); // held: no second flip
    EXPECT_EQ(camera_tracking, 1);
    sums[control_dab] = 0.0f;
    track_camera_controls(sums, nullptr, 0);
    sums[control_dab] = 1.0f;
    track_camera_controls(sums, nullptr, 0);
    EXPECT_EQ(camera_tracking, 0);
}

TEST_F(TrackSide, FreeCameraGainsTwentyFeetPerSecondEachSecondAndStops)
{
    float sums[control_count] = {};
    track_camera_index = -1;
    free_camera = {0, 50, 0, 0, 0, 0, 0, 90, 0};
    sums[control_throttle] = 1.0f;
    for (int i = 0; i < 128; ++i)
        track_camera_controls(sums, nullptr, 0);
    EXPECT_NEAR(free_camera_flight_speed(), 20.0f, 0.01f);
    EXPECT_GT(free_camera.z, 5.0f);
    for (int i = 0; i < 128 * 10; ++i)
        track_camera_controls(sums, nullptr, 0);
    EXPECT_NEAR(free_camera_flight_speed(), 100.0f - 60.0f / 128.0f, 0.01f);
    sums[control_throttle] = 0.0f;
    int tics = 0;
    while (free_camera_flight_speed() != 0.0f && tics < 1000) {
        track_camera_controls(sums, nullptr, 0);
        ++tics;
    }
    EXPECT_NEAR(tics / 128.0f, 1.67f, 0.02f);
    EXPECT_FLOAT_EQ(free_camera.fov, float(fov_slider.value));
}

} // namespace

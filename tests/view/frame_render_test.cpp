// Whole frames of the default track on a real context (under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1; skipped without a display), loaded as the program
// loads it with computer riders at the gates. The pictures read back must
// show each sky face where the camera looks, the rider in the chase view, a
// billboard drawn over the statue behind it and the nearest ground where a
// ridge hides the land beyond it; the render counters of a fixed camera come
// out the same every time. The pictures are kept in the build's artifacts
// folder ("frame_*.png") for people to look at.
#include "tests/view/race_scene_suite.h"
#include "tests/test_support.h"

#include "core/images.h"
#include "game/projection.h"
#include "terrain/lighting.h"
#include "terrain/terrain.h"
#include "view/camera_control.h"
#include "view/cameras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr float kPi = 3.14159265358979323846f;

struct rgb {
    int r, g, b;
};

rgb pixel_at(const std::vector<uint8_t>& p, int x, int y)
{
    const uint8_t* q = &p[3 * (size_t(y) * kWidth + size_t(x))];
    return {q[0], q[1], q[2]};
}

int colour_distance(rgb a, rgb b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

void keep(const std::vector<uint8_t>& p, const char* leaf)
{
    std::filesystem::create_directories(TQ_ARTIFACT_DIR);
    std::string path = std::string(TQ_ARTIFACT_DIR) + "/" + leaf;
    EXPECT_EQ(write_png_file(path.c_str(), p.data(), kWidth, kHeight), 1);
}

class FrameRender : public race_scene::suite<> {
protected:
    static void SetUpTestSuite() { open_scene(TQ_DEFAULT_DATA_DIR, kWidth, kHeight, 2); }
    void SetUp() override
    {
        suite::SetUp();
        frame_draw_rider = draw_rider_posed;
    }
    void TearDown() override { frame_draw_rider = draw_rider_posed; }

    // A frame drawn twice (the ground textures settle on the first).
    std::vector<uint8_t> frame(const float eye[3], const float m[9], float fov = 90.0f, int settle = 1)
    {
        std::vector<uint8_t> p;
        for (int i = 0; i < settle; ++i)
            race_scene::draw(eye, m, fov, nullptr);
        race_scene::draw(eye, m, fov, &p);
        return p;
    }

    // The pixel (window coordinates, rows from the bottom) a world point
    // falls on for the pose last drawn; false behind the eye or outside.
    static bool project(const float eye[3], const float m[9], const float p[3], int* x, int* y)
    {
        float d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
        float xv = d[0] * m[0] + d[1] * m[3] + d[2] * m[6];
        float yv = d[0] * m[1] + d[1] * m[4] + d[2] * m[7];
        float zv = d[0] * m[2] + d[1] * m[5] + d[2] * m[8];
        if (zv >= 0.0f)
            return false;
        float sx = -xv / zv, sy = -yv / zv;
        *x = int((sx / view_half_width + 1.0f) * 0.5f * kWidth);
        *y = int((sy / view_half_height + 1.0f) * 0.5f * kHeight);
        return *x >= 0 && *x < kWidth && *y >= 0 && *y < kHeight;
    }
};

// A sky face's texel at (u, v) in the face's own texture coordinates
// (v = 0 the image's top row), averaged over a small square.
struct sky_case {
    const char* name;
    float yaw, pitch;
    int face;  // index into the sky textures: north, east, south, west, up
};

// One solid colour per face, so a face drawn in the wrong place shows.
constexpr uint8_t kFaceColours[5][3] = {{220, 30, 30}, {30, 200, 30}, {30, 30, 220}, {220, 220, 30}, {30, 210, 210}};

class SkyFaces : public FrameRender, public ::testing::WithParamInterface<sky_case> {};

TEST_P(SkyFaces, ViewCentreShowsTheFaceItLooksAt)
{
    const sky_case& c = GetParam();
    // High above the field and pitched up, so no ground is in the middle.
    float eye[3] = {500.0f, 2000.0f, 500.0f}, m[9];
    yaw_pitch_rotation(c.yaw, c.pitch, m);
    std::vector<uint8_t> p = frame(eye, m);
    std::string leaf = std::string("frame_sky_") + c.name + ".png";
    keep(p, leaf.c_str());
    // The generated sky is blue with white clouds.
    rgb sky = pixel_at(p, kWidth / 2, kHeight / 2);
    EXPECT_GT(sky.b, sky.r) << sky.r << "," << sky.g << "," << sky.b;

    int saved[5];
    GLuint solid[5];
    glGenTextures(5, solid);
    for (int i = 0; i < 5; ++i) {
        uint8_t texels[4 * 4 * 4];
        for (int k = 0; k < 16; ++k)
            for (int j = 0; j < 4; ++j)
                texels[k * 4 + j] = j < 3 ? kFaceColours[i][j] : 255;
        glBindTexture(GL_TEXTURE_2D, solid[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        saved[i] = track_sky.sky_textures[i];
        track_sky.sky_textures[i] = int(solid[i]);
    }
    std::vector<uint8_t> q = frame(eye, m);
    for (int i = 0; i < 5; ++i)
        track_sky.sky_textures[i] = saved[i];
    glDeleteTextures(5, solid);
    rgb got = pixel_at(q, kWidth / 2, kHeight / 2);
    rgb want = {kFaceColours[c.face][0], kFaceColours[c.face][1], kFaceColours[c.face][2]};
    EXPECT_LT(colour_distance(got, want), 30) << "got " << got.r << "," << got.g << "," << got.b;
}

INSTANTIATE_TEST_SUITE_P(Yaws, SkyFaces,
                         ::testing::Values(sky_case{"yaw0", 0.0f, 0.35f, 2}, sky_case{"yaw90", kPi / 2.0f, 0.35f, 1},
                                           sky_case{"yaw180", kPi, 0.35f, 0},
                                           sky_case{"yaw270", -kPi / 2.0f, 0.35f, 3},
                                           sky_case{"up", 0.0f, kPi / 2.0f, 4}),
                         [](const ::testing::TestParamInfo<sky_case>& i) { return std::string(i.param.name); });

void no_rider(rider*, int, const float*) {}

TEST_F(FrameRender, ChaseViewShowsTheRiderInTheMiddle)
{
    rider* r = rider_slots[0];
    ASSERT_NE(r, nullptr);
    float eye[3], m[9];
    third_person_pose(r, 1, eye, m);
    // The ground's textures refresh a few tiles a frame; let them settle.
    std::vector<uint8_t> with = frame(eye, m, 90.0f, 40);
    keep(with, "frame_chase.png");
    frame_draw_rider = no_rider;
    std::vector<uint8_t> without = frame(eye, m);
    keep(without, "frame_chase_no_rider.png");
    // The aim point sits at the centre: the bike and rider cover much of
    // the middle third of the picture.
    int changed = 0, total = 0;
    for (int y = kHeight / 3; y < 2 * kHeight / 3; ++y)
        for (int x = kWidth / 3; x < 2 * kWidth / 3; ++x, ++total)
            changed += colour_distance(pixel_at(with, x, y), pixel_at(without, x, y)) > 30;
    EXPECT_GT(changed, total / 10);
    // And nothing of it far out at the sides.
    int outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < 16; ++x)
            outside += colour_distance(pixel_at(with, x, y), pixel_at(without, x, y)) > 30;
    EXPECT_EQ(outside, 0);
}

// The riders take their light from the track: with the sun's colour at
// zero only the track's ambient lights them, so where the sun stands no
// longer matters, and the side away from it is not black.
TEST_F(FrameRender, RidersAreLitByTheTracksAmbient)
{
    rider* r = rider_slots[0];
    ASSERT_NE(r, nullptr);
    float eye[3], m[9];
    third_person_pose(r, 1, eye, m);
    track_lighting kept = track_light;
    for (int i = 0; i < 3; ++i) {
        track_light.sun_colour[i] = 0.0f;
        track_light.ambient[i] = 0.5f;
        track_light.global_ambient[i] = 0.0f;
    }
    std::vector<uint8_t> lit = frame(eye, m, 90.0f, 40);
    for (float& c : track_light.sun_vector)
        c = -c;
    std::vector<uint8_t> flipped = frame(eye, m);
    frame_draw_rider = no_rider;
    std::vector<uint8_t> without = frame(eye, m);
    track_light = kept;
    int rider_pixels = 0, differ = 0, dark = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            rgb a = pixel_at(lit, x, y);
            if (colour_distance(a, pixel_at(without, x, y)) <= 30)
                continue;
            ++rider_pixels;
            differ += colour_distance(a, pixel_at(flipped, x, y)) > 6;
            dark += a.r + a.g + a.b < 24;
        }
    ASSERT_GT(rider_pixels, 500);
    EXPECT_LT(differ, rider_pixels / 50) << differ << " of " << rider_pixels;
    EXPECT_LT(dark, rider_pixels / 4) << dark << " of " << rider_pixels;
}

TEST_F(FrameRender, FirstPersonAndTrackCameraViewsLookAtTheRace)
{
    rider* r = rider_slots[0];
    ASSERT_NE(r, nullptr);
    float eye[3], m[9];
    reset_first_person_gimbal();
    first_person_pose(rider_get_torso_body(r), 0.0, eye, m);
    const dReal* torso = dBodyGetPosition(rider_get_torso_body(r));
    float dx = eye[0] - float(torso[0]), dy = eye[1] - float(torso[1]), dz = eye[2] - float(torso[2]);
    EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 3.0f);
    EXPECT_GT(m[4], 0.5f); // a rider standing at the gate: the view's up is roughly up
    std::vector<uint8_t> own;
    for (int i = 0; i < 20; ++i)
        race_scene::draw(eye, m, 90.0f, i == 19 ? &own : nullptr, nullptr, 0);
    keep(own, "frame_first_person.png");

    // The trackside camera nearest the gate, turned onto the rider at once.
    ASSERT_GT(track.cameras.count, 0);
    const dReal* p = dBodyGetPosition(rider_get_frame_body(r));
    int nearest = 0;
    float best = 1e30f;
    for (int i = 0; i < track.cameras.count; ++i) {
        const float* c = track_camera_at(i)->position;
        float d = (c[0] - float(p[0])) * (c[0] - float(p[0])) + (c[2] - float(p[2])) * (c[2] - float(p[2]));
        if (d < best)
            best = d, nearest = i;
    }
    track_camera_index = nearest;
    camera_tracking = 1;
    camera c = selected_camera();
    const float target[3] = {float(p[0]), float(p[1]), float(p[2])}, still[3] = {};
    const float sums[9] = {};
    follow_camera(&c, sums, target, still, 1);
    store_selected_camera(c);
    camera_tracking = 0;
    yaw_pitch_rotation(c.yaw, c.pitch, m);
    float at[3] = {c.x, c.y, c.z};
    float to[3] = {target[0] - at[0], target[1] - at[1], target[2] - at[2]};
    vec3_normalize(to);
    EXPECT_GT(-(to[0] * m[2] + to[1] * m[5] + to[2] * m[8]), 0.999f);
    keep(frame(at, m, c.fov, 20), "frame_track_camera.png");
    track_camera_index = -1;
}

TEST_F(FrameRender, BillboardInFrontOfAStatueHidesIt)
{
    int bi = track.first_file_billboard;
    ASSERT_LT(bi, track.billboards.count);
    statue* s = nullptr;
    for (int i = 0; i < track.statues.count && !s; ++i) {
        statue* t = track_statue(i);
        if (t->model && t->texture && t->model_name && strstr(t->model_name, "haybale"))
            s = t;
    }
    ASSERT_NE(s, nullptr) << "no straw bale on the default track";
    billboard* b = track_billboard(bi);
    const billboard saved_board = *b;
    const float saved_statue[3] = {s->position[0], s->position[1], s->position[2]};
    // Looking at the bale's middle from 25 ft away along +z.
    float centre[3] = {s->position[0], s->position[1] + 1.0f, s->position[2]};
    float eye[3] = {centre[0], centre[1] + 3.0f, centre[2] - 25.0f}, m[9];
    yaw_pitch_rotation(0.0f, -std::atan2(3.0f, 25.0f), m);
    auto statue_here = [&](bool here) {
        s->position[0] = here ? saved_statue[0] : saved_statue[0] + 100000.0f;
    };
    auto board_here = [&](bool here) {
        // A tree 10 ft in front of the bale, on the line of sight.
        b->position[0] = here ? centre[0] : centre[0] + 100000.0f;
        b->position[1] = centre[1] - 6.0f;
        b->position[2] = centre[2] - 10.0f;
        b->tint[0] = b->tint[1] = b->tint[2] = b->tint[3] = 255;
    };
    statue_here(false), board_here(false);
    std::vector<uint8_t> empty = frame(eye, m, 90.0f, 20);
    statue_here(true);
    std::vector<uint8_t> bale = frame(eye, m);
    keep(bale, "frame_statue.png");
    board_here(true);
    std::vector<uint8_t> covered = frame(eye, m);
    keep(covered, "frame_billboard_over_statue.png");
    int drawn = billboards_drawn;
    statue_here(false);
    std::vector<uint8_t> tree = frame(eye, m);
    *b = saved_board;
    statue_here(true);
    int x, y;
    ASSERT_TRUE(project(eye, m, centre, &x, &y));
    int bale_seen = 0, tree_over = 0, same_as_tree = 0, n = 0;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx, ++n) {
            bale_seen += colour_distance(pixel_at(bale, x + dx, y + dy), pixel_at(empty, x + dx, y + dy)) > 40;
            tree_over += colour_distance(pixel_at(covered, x + dx, y + dy), pixel_at(bale, x + dx, y + dy)) > 40;
            same_as_tree += colour_distance(pixel_at(covered, x + dx, y + dy), pixel_at(tree, x + dx, y + dy)) < 12;
        }
    EXPECT_GT(bale_seen, n / 2) << "the bale is not in the middle of the view";
    EXPECT_GT(tree_over, n / 2) << "the tree does not cover the bale";
    EXPECT_GT(same_as_tree, n * 9 / 10) << "the bale shows through the tree";
    EXPECT_GT(drawn, 0);
}

// Along a ray from the eye (eye depth s per unit of dir): the first depth
// under the ground, -1 for none within reach, and whether the ray comes out
// of the ground again and goes back in further on (it passes a ridge with
// land behind it on the same pixel).
struct ray_hit {
    float first;
    bool behind_ridge;
};

ray_hit march(const terrain* t, const float eye[3], const float dir[3], float step)
{
    ray_hit h = {-1.0f, false};
    bool under = false, came_out = false;
    for (float s = 1.0f; s < 1200.0f; s += step) {
        float x = eye[0] + dir[0] * s, y = eye[1] + dir[1] * s, z = eye[2] + dir[2] * s;
        if (x < 1 || z < 1 || x > t->extent - 2 || z > t->extent - 2)
            break;
        bool below = y < terrain_height_at(t, x, z);
        if (below && !under) {
            if (h.first < 0.0f)
                h.first = s;
            else if (came_out)
                h.behind_ridge = true;
        }
        if (!below && under)
            came_out = true;
        under = below;
        if (h.behind_ridge)
            break;
    }
    return h;
}

void ray_direction(const float m[9], int px, int py, float dir[3])
{
    float sx = (2.0f * (px + 0.5f) / kWidth - 1.0f) * view_half_width;
    float sy = (2.0f * (py + 0.5f) / kHeight - 1.0f) * view_half_height;
    for (int i = 0; i < 3; ++i)
        dir[i] = sx * m[i * 3] + sy * m[i * 3 + 1] - m[i * 3 + 2];
}

// The frame's depth on every pixel whose ray passes a ridge must be the
// ridge's: with an always-passing depth test while the nearest patches are
// drawn first, the land behind would paint over it.
TEST_F(FrameRender, RidgeHidesTheLandBehindIt)
{
    const terrain* t = &race_terrain;
    ASSERT_NE(t->heights, nullptr);
    const float near_plane = track_light.near_plane, far_plane = track_light.far_plane;
    set_projection(kWidth, kHeight, 90.0f);
    // The low camera on the field with the most ridge rays down the middle column.
    float best_eye[3] = {}, best_yaw = 0.0f;
    int best = -1;
    for (float x = 40.0f; x < t->extent - 40.0f; x += t->extent / 14.0f)
        for (float z = 40.0f; z < t->extent - 40.0f; z += t->extent / 14.0f)
            for (int k = 0; k < 8; ++k) {
                float eye[3] = {x, terrain_height_at(t, x, z) + 2.0f, z}, m[9], dir[3];
                yaw_pitch_rotation(float(k) * kPi / 4.0f - kPi, -0.02f, m);
                int ridges = 0;
                for (int py = kHeight / 2 - 30; py < kHeight / 2; py += 6) {
                    ray_direction(m, kWidth / 2, py, dir);
                    ridges += march(t, eye, dir, 1.0f).behind_ridge;
                }
                if (ridges > best) {
                    best = ridges;
                    best_yaw = float(k) * kPi / 4.0f - kPi;
                    for (int i = 0; i < 3; ++i)
                        best_eye[i] = eye[i];
                }
            }
    ASSERT_GT(best, 0) << "no ridge found on the track";
    float m[9];
    yaw_pitch_rotation(best_yaw, -0.02f, m);
    std::vector<uint8_t> p;
    std::vector<float> depth;
    race_scene::draw(best_eye, m, 90.0f, nullptr);
    race_scene::draw(best_eye, m, 90.0f, &p, &depth);
    keep(p, "frame_ridge.png");
    int checked = 0, wrong = 0;
    for (int py = 2; py < kHeight / 2 + 10; py += 4)
        for (int px = 2; px < kWidth; px += 8) {
            float dir[3];
            ray_direction(m, px, py, dir);
            ray_hit h = march(t, best_eye, dir, 0.25f);
            if (!h.behind_ridge || h.first < 3.0f)
                continue;
            float d = depth[size_t(py) * kWidth + px];
            float eye_depth = near_plane * far_plane / (far_plane - d * (far_plane - near_plane));
            ++checked;
            wrong += std::fabs(eye_depth - h.first) > 0.15f * h.first + 2.0f;
        }
    EXPECT_GT(checked, 10);
    EXPECT_LT(wrong, checked / 40 + 1) << wrong << " of " << checked << " ridge pixels show the land behind";
}

TEST_F(FrameRender, CountersAreTheSameOnEveryRunForAFixedCamera)
{
    float eye[3] = {400.0f, 60.0f, 300.0f}, m[9];
    yaw_pitch_rotation(0.8f, -0.25f, m);
    frame(eye, m);
    render_stats_record first = last_frame_stats;
    for (int i = 0; i < 3; ++i) {
        frame(eye, m);
        EXPECT_EQ(last_frame_stats.ground_polygons, first.ground_polygons);
        EXPECT_EQ(last_frame_stats.triangles, first.triangles);
        EXPECT_EQ(last_frame_stats.texture_binds, first.texture_binds);
        EXPECT_EQ(last_frame_stats.shader_switches, first.shader_switches);
        EXPECT_EQ(last_frame_stats.billboards_drawn, first.billboards_drawn);
    }
    EXPECT_GT(first.ground_polygons, 100);
    EXPECT_GT(first.triangles, 0);
    EXPECT_GT(first.texture_binds, 0);
    EXPECT_GT(first.shader_switches, 2);
    EXPECT_GT(first.billboards_drawn, 0);
    // Straight down: sorting runs, nothing is drawn.
    const float down[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    frame(eye, down);
    EXPECT_EQ(last_frame_stats.billboards_drawn, 0);
}

} // namespace

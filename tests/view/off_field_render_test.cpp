// Frames of a rider far beyond the edge of the default track's field, on a
// real context (under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1; skipped
// without a display): the player's bike is put down past the edge and
// ridden on at full throttle, swinging from side to side, for two minutes
// of race time. Every frame the bike's bodies and the chase camera must be
// finite and the frame drawn whole: the sky and the ground cover the
// window (none of the clear colour is left), the rider stands out in the
// middle of it, and the HUD is drawn. Pictures along the way are kept in
// the build's artifacts folder ("off_field_*.png").
#include "tests/view/race_scene.h"
#include "tests/test_support.h"

#include "core/images.h"
#include "game/bindings.h"
#include "game/frame_loop.h"
#include "game/input_dispatch.h"
#include "game/projection.h"
#include "race/lineup.h"
#include "race/race_tic.h"
#include "riders/race_state.h"
#include "terrain/terrain.h"
#include "view/camera_control.h"
#include "view/hud.h"
#include "view/race_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr int kTicsPerFrame = 2; // 64 frames a second
// Every frame's pose and cameras are checked; one frame in this many is
// drawn and read back, two a second (software GL takes some
// milliseconds a frame).
constexpr int kDrawEvery = 32;

bool finite(const dReal* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

bool finite(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Pixels of the clear colour (magenta) left in a frame.
int cleared_pixels(const std::vector<uint8_t>& p)
{
    int n = 0;
    for (size_t i = 0; i + 2 < p.size(); i += 3)
        n += p[i] == 255 && p[i + 1] == 0 && p[i + 2] == 255;
    return n;
}

// Pixels of the middle ninth that differ clearly from the sky just above it.
int middle_unlike_sky(const std::vector<uint8_t>& p)
{
    const uint8_t* sky = &p[3 * (size_t(kHeight * 9 / 10) * kWidth + kWidth / 2)];
    int n = 0;
    for (int y = kHeight / 3; y < 2 * kHeight / 3; ++y)
        for (int x = kWidth / 3; x < 2 * kWidth / 3; ++x) {
            const uint8_t* q = &p[3 * (size_t(y) * kWidth + size_t(x))];
            n += std::abs(q[0] - sky[0]) + std::abs(q[1] - sky[1]) + std::abs(q[2] - sky[2]) > 60;
        }
    return n;
}

void keep(const std::vector<uint8_t>& p, const char* leaf)
{
    std::filesystem::create_directories(TQ_ARTIFACT_DIR);
    std::string path = std::string(TQ_ARTIFACT_DIR) + "/" + leaf;
    EXPECT_EQ(write_png_file(path.c_str(), p.data(), kWidth, kHeight), 1);
}

// Puts the bike down at (x, z) facing +x: of the four quarter turns the
// one whose forward axis (the frame's -z) points most along +x.
void place_heading_along_x(rider* r, float x, float z)
{
    float best = 0.0f, best_x = -2.0f;
    for (int k = 0; k < 4; ++k) {
        float heading = 1.5707963f * float(k);
        place_rider_on_ground(r, x, z, heading);
        dVector3 f;
        dBodyVectorToWorld(rider_get_frame_body(r), 0, 0, -1, f);
        if (float(f[0]) > best_x)
            best_x = float(f[0]), best = heading;
    }
    place_rider_on_ground(r, x, z, best);
}

struct off_field_case {
    const char* name;
    const char* track;
};

class OffField : public ::testing::TestWithParam<off_field_case> {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display: run under xvfb-run";
        ASSERT_TRUE(race_scene::open(TQ_DEFAULT_DATA_DIR, kWidth, kHeight, 1, true, GetParam().track));
        frame_draw_rider = draw_rider_posed;
    }
    void TearDown() override
    {
        if (getenv("DISPLAY"))
            race_scene::close();
    }

    // One frame of the chase view with the HUD and the overlay, read back.
    void draw(const rider* r, std::vector<uint8_t>* pixels)
    {
        window* w = race_scene::state().w;
        frame_info* f = window_begin_frame(w);
        ASSERT_NE(f, nullptr);
        game.window_width = f->width, game.window_height = f->height;
        set_projection(f->width, f->height, 90.0f);
        glDepthMask(GL_TRUE);
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_third_person_view(r, 1);
        draw_hud(0);
        draw_race_overlay(0, 0);
        tqglUseShader(shader_none);
        pixels->resize(size_t(f->width) * size_t(f->height) * 3);
        glReadPixels(0, 0, f->width, f->height, GL_RGB, GL_UNSIGNED_BYTE, pixels->data());
        window_end_frame(w);
    }
};

TEST_P(OffField, TwoMinutesPastTheEdgeEveryFrameIsFiniteAndDrawnWhole)
{
    rider* me = rider_slots[0];
    ASSERT_NE(me, nullptr);
    ASSERT_EQ(slot_status[0], slot_local_human);
    reset_bindings();
    resolve_all_bindings();
    reset_input_dispatch();
    frame_loop_state view{};
    view.view_state = view_chase;
    view.watched_slot = 0;
    view.watched_is_local = 1;
    auto key = [&](int binding, int pressed) {
        dispatch_input_event(&view, control_bindings[binding].key_code, pressed);
    };
    while (current_tic <= gate_drop_tic)
        simulate_tick();
    const float extent = track.ground->extent;
    // Heading out along +x from beyond the edge halfway along it.
    place_heading_along_x(me, extent + 20.0f, extent * 0.5f);
    std::vector<uint8_t> pixels;
    const int frames = 120 * 128 / kTicsPerFrame;
    for (int frame = 0; frame < frames; ++frame) {
        const int seconds = frame * kTicsPerFrame / 128;
        // Full throttle, a touch of left, straight on, a touch of right.
        const int tic = frame * kTicsPerFrame;
        if (tic == 0)
            key(binding_throttle, 1);
        if (tic % (3 * 128) == 0) {
            key(binding_left, (seconds / 3) % 4 == 1 && seconds % 3 == 0);
            key(binding_right, (seconds / 3) % 4 == 3 && seconds % 3 == 0);
        } else if (tic % (3 * 128) == 32) {
            key(binding_left, 0);
            key(binding_right, 0);
        }
        for (int t = 0; t < kTicsPerFrame; ++t) {
            apply_tic_controls(&view);
            simulate_tick();
        }
        char where[96];
        const dReal* at = dBodyGetPosition(rider_get_frame_body(me));
        snprintf(where, sizeof where, "frame %d (%d s): bike at (%.0f, %.0f, %.0f)", frame, seconds, double(at[0]),
                 double(at[1]), double(at[2]));
        for (int b = 0; b < rider_body_count; ++b) {
            dBodyID body = me->bodies[b];
            ASSERT_TRUE(finite(dBodyGetPosition(body), 3) && finite(dBodyGetQuaternion(body), 4) &&
                        finite(dBodyGetLinearVel(body), 3) && finite(dBodyGetAngularVel(body), 3))
                << "body " << b << ", " << where;
        }
        float eye[3], rotation[9];
        third_person_pose(me, 1, eye, rotation);
        ASSERT_TRUE(finite(eye, 3) && finite(rotation, 9)) << where;
        if (frame % kDrawEvery)
            continue;
        draw(me, &pixels);
        const bool whole = cleared_pixels(pixels) == 0 && middle_unlike_sky(pixels) > 20;
        if (!whole)
            keep(pixels, (std::string("off_field_") + GetParam().name + "_broken.png").c_str());
        ASSERT_EQ(cleared_pixels(pixels), 0) << where;
        ASSERT_GT(middle_unlike_sky(pixels), 20) << "no rider in the middle, " << where;
        if (frame % (30 * 128 / kTicsPerFrame) == 0) {
            char leaf[64];
            snprintf(leaf, sizeof leaf, "off_field_%s_%03d.png", GetParam().name, seconds);
            keep(pixels, leaf);
        }
    }
    const dReal* at = dBodyGetPosition(rider_get_frame_body(me));
    EXPECT_GT(at[0], double(extent) + 1000.0);
}

INSTANTIATE_TEST_SUITE_P(Tracks, OffField,
                         ::testing::Values(off_field_case{"ridgeback", "tracks/ridgeback"},
                                           off_field_case{"foundry", "tracks/foundry"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

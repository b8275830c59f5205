// Frames drawn whole round Foundry's bank, on a real context (under
// xvfb-run with LIBGL_ALWAYS_SOFTWARE=1; skipped without a display), on a
// 16:9 window: the chase camera behind a bike standing on the bank's top,
// on its ledge, behind its inner wall and out on the grass, with the
// default 110-degree view and the widest one, and a free camera far above
// the field looking straight down. No pixel may keep the clear colour,
// which is black (render_frame clears to it). The riders are left out, so
// nothing of theirs can be black; the sky and the lit, hazed ground never
// are. The pictures are kept in the build's artifacts folder
// ("whole_frame_*.png") for people to look at.
#include "tests/view/race_scene_suite.h"
#include "tests/test_support.h"

#include "core/images.h"
#include "race/lineup.h"
#include "terrain/terrain.h"
#include "view/camera_control.h"
#include "view/cameras.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr int kWidth = 320, kHeight = 180;
constexpr float kPi = 3.14159265358979323846f;

void no_rider(rider*, int, const float*) {}

int black_pixels(const std::vector<uint8_t>& p)
{
    int n = 0;
    for (size_t i = 0; i + 2 < p.size(); i += 3)
        n += p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0;
    return n;
}

// A bike stood `in` ft inside the field's edge at x = 0, halfway along it,
// turned `heading` from the ground's +z, seen by the chase camera; or, for
// `from_above`, the field's middle seen straight down from that height.
struct whole_case {
    const char* name;
    float in, heading, fov;
    float from_above;
};

class WholeFrame : public race_scene::suite<::testing::TestWithParam<whole_case>> {
protected:
    static void SetUpTestSuite() { open_scene(TQ_DEFAULT_DATA_DIR, kWidth, kHeight, 1, true, "tracks/foundry"); }
    void SetUp() override
    {
        suite::SetUp();
        frame_draw_rider = no_rider;
    }
    void TearDown() override { frame_draw_rider = draw_rider_posed; }
};

TEST_P(WholeFrame, NoPixelKeepsTheClearColour)
{
    const whole_case& c = GetParam();
    const float extent = race_terrain.extent;
    float eye[3], m[9];
    if (c.from_above > 0.0f) {
        eye[0] = eye[2] = extent * 0.5f;
        eye[1] = c.from_above;
        yaw_pitch_rotation(0.0f, -kPi / 2.0f, m);
    } else {
        rider* me = rider_slots[0];
        ASSERT_NE(me, nullptr);
        place_rider_on_ground(me, c.in, extent * 0.5f, c.heading);
        third_person_pose(me, 1, eye, m);
    }
    std::vector<uint8_t> p;
    race_scene::draw(eye, m, c.fov, nullptr); // the ground's textures settle
    race_scene::draw(eye, m, c.fov, &p);
    ASSERT_EQ(p.size(), size_t(kWidth) * kHeight * 3);
    std::filesystem::create_directories(TQ_ARTIFACT_DIR);
    std::string path = std::string(TQ_ARTIFACT_DIR) + "/whole_frame_" + c.name + ".png";
    EXPECT_EQ(write_png_file(path.c_str(), p.data(), kWidth, kHeight), 1);
    EXPECT_EQ(black_pixels(p), 0) << "eye at (" << eye[0] << ", " << eye[1] << ", " << eye[2] << ")";
}

// The bank (field_boundary.h): an inner wall 12 ft high from 8 to 6 ft
// inside the edge, a ledge to 4 ft, an outer wall up to 24 ft at 2 ft and
// its top out to the edge. The headings turn the camera's upper corners
// toward the open sky beyond the edge.
INSTANTIATE_TEST_SUITE_P(
    Cameras, WholeFrame,
    ::testing::Values(whole_case{"bank_top", 0.5f, kPi / 12.0f, 110.0f, 0.0f},
                      whole_case{"bank_top_widest", 0.5f, kPi / 12.0f, 170.0f, 0.0f},
                      whole_case{"ledge", 4.0f, kPi / 4.0f, 110.0f, 0.0f},
                      whole_case{"behind_inner_wall", 8.0f, 14.0f * kPi / 12.0f, 110.0f, 0.0f},
                      whole_case{"grass", 40.0f, 15.0f * kPi / 12.0f, 110.0f, 0.0f},
                      whole_case{"grass_narrow", 40.0f, 15.0f * kPi / 12.0f, 60.0f, 0.0f},
                      whole_case{"above_the_far_plane", 0.0f, 0.0f, 110.0f, 8000.0f}),
    [](const ::testing::TestParamInfo<whole_case>& i) { return std::string(i.param.name); });

} // namespace

// The riders' levels of detail in a whole frame on a real context (under
// xvfb-run with LIBGL_ALWAYS_SOFTWARE=1; skipped without a display): the
// default track with 40 computer riders at the gates seen along their
// line at 1280x720, drawn once with every model at full detail (a
// level-of-detail scale so small that no level switches) and once with the
// default settings. Everything nearer than the first switch is the same
// pixel for pixel; the distant riders draw far fewer triangles and change
// only a sliver of the picture. The pair is kept in the build's artifacts
// folder ("rider_levels_full.png", "rider_levels.png") for people to look
// at side by side.
#include "tests/view/race_scene.h"
#include "tests/test_support.h"

#include "core/images.h"
#include "core/settings.h"
#include "game/projection.h"
#include "terrain/lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720, kRiders = 40;
// The nearest level switch is at 16 ft; a part's origin lies within 4 ft of
// any of its pixels.
constexpr float kSameWithin = 12.0f;

void keep(const std::vector<uint8_t>& p, const char* leaf)
{
    std::filesystem::create_directories(TQ_ARTIFACT_DIR);
    std::string path = std::string(TQ_ARTIFACT_DIR) + "/" + leaf;
    EXPECT_EQ(write_png_file(path.c_str(), p.data(), kWidth, kHeight), 1);
}

// The distance from the eye to what a pixel shows, from its window depth
// and the frame's planes and view size.
float eye_distance(float depth, int x, int y)
{
    const double n = track_light.near_plane, f = track_light.far_plane;
    const double z = 2.0 * n * f / ((f + n) - (2.0 * depth - 1.0) * (f - n));
    const double sx = ((x + 0.5) / kWidth * 2.0 - 1.0) * view_half_width;
    const double sy = ((y + 0.5) / kHeight * 2.0 - 1.0) * view_half_height;
    return float(z * std::sqrt(1.0 + sx * sx + sy * sy));
}

TEST(RiderLevelsRender, NearRidersKeepTheirPixelsAndDistantOnesDrawFewerTriangles)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no display: run under xvfb-run";
    const settings_record kept = settings;
    ASSERT_TRUE(race_scene::open(TQ_DEFAULT_DATA_DIR, kWidth, kHeight, kRiders));
    // From close behind the first gate, looking along the line of riders:
    // the nearest stand within the first switch, the others out to about
    // 140 ft.
    float eye[3], m[9];
    race_scene::line_pose(kRiders, eye, m, 5.0f, 4.0f, 3.0f);
    for (int i = 0; i < 40; ++i) // the ground textures settle
        race_scene::draw(eye, m, 90.0f, nullptr);

    std::vector<uint8_t> full, levels;
    std::vector<float> depth;
    settings.lod_scale = 0.000001f;
    race_scene::draw(eye, m, 90.0f, &full, &depth);
    const int full_triangles = last_frame_stats.triangles;
    settings = kept;
    race_scene::draw(eye, m, 90.0f, &levels);
    const int level_triangles = last_frame_stats.triangles;
    keep(full, "rider_levels_full.png");
    keep(levels, "rider_levels.png");
    race_scene::close();

    ASSERT_EQ(full.size(), levels.size());
    int near = 0, near_changed = 0, changed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + size_t(x);
            const bool same = full[3 * i] == levels[3 * i] && full[3 * i + 1] == levels[3 * i + 1] &&
                              full[3 * i + 2] == levels[3 * i + 2];
            changed += !same;
            if (depth[i] < 1.0f && eye_distance(depth[i], x, y) < kSameWithin) {
                ++near;
                near_changed += !same;
            }
        }
    // The nearest riders and the ground before them are the near part.
    EXPECT_GT(near, kWidth * kHeight / 20);
    EXPECT_EQ(near_changed, 0);
    // The far riders do change, but in edges of a few pixels only.
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, kWidth * kHeight / 100) << changed;
    EXPECT_LT(level_triangles * 2, full_triangles) << level_triangles << " of " << full_triangles;
}

} // namespace

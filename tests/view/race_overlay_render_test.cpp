// The in-race overlay on a real context (under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1; skipped without a display) over the default
// track with a finished race: in the trackside view the "Final Results"
// table starts below the running-order strip, and its column titles are
// drawn at a size that reads. The frames are kept in the build's artifacts
// folder ("results_trackside.png", "results_chase.png").
#include "tests/render_picture.h"
#include "tests/view/race_scene_suite.h"

#include "game/projection.h"
#include "race/results.h"
#include "race/running_order.h"
#include "riders/race_state.h"
#include "view/camera_control.h"
#include "view/cameras.h"
#include "view/lap_readout.h"
#include "view/race_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kRiders = 6;

class ResultsOverlay : public race_scene::suite<> {
protected:
    static void SetUpTestSuite() { open_scene(TQ_DEFAULT_DATA_DIR, kWidth, kHeight, kRiders); }
    void SetUp() override
    {
        suite::SetUp();
        if (!scene_ready())
            return;
        // Every rider over the line and the results final: the table shows.
        for (int k = 0; k < rider_slot_count; ++k)
            if (rider_slots[k])
                rider_slots[k]->finished = 1;
        update_running_order();
        build_results();
        session.results_final = 1;
        ASSERT_GT(results_count, 1);
        ASSERT_STREQ(results_title(), "Final Results");
    }
    void TearDown() override
    {
        session.results_final = 0;
        for (int k = 0; k < rider_slot_count; ++k)
            if (rider_slots[k])
                rider_slots[k]->finished = 0;
    }

    // The trackside view (ticker 1: with the strip) or the chase view, with
    // or without the overlay; RGB rows from the bottom.
    static std::vector<uint8_t> frame(bool trackside, bool overlay)
    {
        static const float kClear[3] = {0.1f, 0.1f, 0.12f};
        const int slot = results_table[0].slot;
        // Two frames: the ground textures settle on the first.
        return race_scene::draw_frames(2, kClear, [&](frame_info*) {
            if (trackside) {
                track_camera_index = 0;
                draw_track_camera_view();
                draw_running_order_ticker();
            } else {
                draw_third_person_view(rider_slots[slot], 0);
            }
            if (overlay)
                draw_race_overlay(slot, trackside);
        });
    }
};

// Rows counted from the top of the window.
const uint8_t* at(const std::vector<uint8_t>& p, int x, int row)
{
    return &p[3 * (size_t(kHeight - 1 - row) * kWidth + size_t(x))];
}

bool differs(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x, int row)
{
    const uint8_t *p = at(a, x, row), *q = at(b, x, row);
    return p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
}

// The first row from the top where the two frames differ over x0..x1; -1
// when they never do.
int first_differing_row(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x0, int x1)
{
    for (int row = 0; row < kHeight; ++row)
        for (int x = x0; x < x1; ++x)
            if (differs(a, b, x, row))
                return row;
    return -1;
}

TEST_F(ResultsOverlay, TheTableStartsBelowTheTickerStrip)
{
    std::vector<uint8_t> with = frame(true, true), without = frame(true, false);
    ASSERT_FALSE(with.empty());
    ASSERT_FALSE(without.empty());
    keep_picture(with.data(), kWidth, kHeight, "results_trackside.png");
    // The table's columns: 19.5 of the overlay's 50 lines across.
    const int table_right = int(19.5f * kHeight / 50.0f);
    const int top = first_differing_row(with, without, 0, table_right);
    ASSERT_GE(top, 0) << "the overlay drew nothing";
    const int strip_bottom = int(std::ceil(kTickerStripDepth * kHeight));
    EXPECT_GE(top, strip_bottom) << "the table reaches into the strip";
    // And only just below it: the table is not pushed down the screen.
    EXPECT_LT(top, strip_bottom + kHeight / 50);
}

TEST_F(ResultsOverlay, WithoutTheStripTheTableKeepsTheTop)
{
    std::vector<uint8_t> with = frame(false, true), without = frame(false, false);
    ASSERT_FALSE(with.empty());
    keep_picture(with.data(), kWidth, kHeight, "results_chase.png");
    const int table_right = int(19.5f * kHeight / 50.0f);
    const int top = first_differing_row(with, without, 0, table_right);
    ASSERT_GE(top, 0);
    EXPECT_LT(top, kHeight / 50);
}

// The column titles are the bright text rows of the title bar below the
// title's own: their height in pixels is the size they read at.
TEST_F(ResultsOverlay, TheColumnTitlesAreReadable)
{
    std::vector<uint8_t> with = frame(false, true), without = frame(false, false);
    ASSERT_FALSE(with.empty());
    const int table_right = int(19.5f * kHeight / 50.0f);
    const float line = kHeight / 50.0f;
    // The bar holds the title line and the titles under it; the first row
    // of riders starts below.
    std::vector<int> bright_rows;
    for (int row = 0; row < int(3.0f * line); ++row) {
        int bright = 0;
        for (int x = 0; x < table_right; ++x) {
            // Under the bar's shade the view never gets this bright: only
            // the overlay's white text does.
            const uint8_t* c = at(with, x, row);
            bright += differs(with, without, x, row) && c[0] > 200 && c[1] > 200 && c[2] > 200;
        }
        if (bright > 0)
            bright_rows.push_back(row);
    }
    ASSERT_FALSE(bright_rows.empty());
    // Runs of consecutive bright rows: the title first, then the headers.
    std::vector<std::pair<int, int>> runs;
    for (int row : bright_rows) {
        if (runs.empty() || row > runs.back().second + 1)
            runs.push_back({row, row});
        else
            runs.back().second = row;
    }
    ASSERT_GE(runs.size(), 2u) << "no column titles under the title";
    const int title = runs[0].second - runs[0].first + 1;
    const int headers = runs[1].second - runs[1].first + 1;
    // Glyphs of at least 9 px, and no less than four fifths of the title's.
    EXPECT_GE(headers, 9);
    EXPECT_GE(5 * headers, 4 * title) << "titles " << headers << " px against the title's " << title;
}

} // namespace

// The HUD on a real context (under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1;
// skipped without a display) over a race of several computer riders on the
// default track, loaded as the program loads it: the needle's red tip points
// straight up at 8000 rpm, the lap readout and the ticker follow the running
// order as the race goes on, and the chase view with the HUD and the
// trackside view with the ticker are kept in the build's artifacts folder
// ("hud_chase.png", "hud_trackside.png") for people to look at.
#include "tests/view/race_scene_suite.h"
#include "tests/test_support.h"

#include "core/images.h"
#include "game/projection.h"
#include "race/race_tic.h"
#include "riders/race_state.h"
#include "riders/lap_timing.h"
#include "view/camera_control.h"
#include "view/cameras.h"
#include "view/hud.h"
#include "view/lap_readout.h"
#include "view/race_overlay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 960, kHeight = 540;
constexpr int kRiders = 5;

void keep(const std::vector<uint8_t>& p, const char* leaf)
{
    std::filesystem::create_directories(TQ_ARTIFACT_DIR);
    std::string path = std::string(TQ_ARTIFACT_DIR) + "/" + leaf;
    EXPECT_EQ(write_png_file(path.c_str(), p.data(), kWidth, kHeight), 1);
}

// The frame's pixels, RGB rows from the bottom.
struct rgb {
    int r, g, b;
};
rgb pixel_at(const std::vector<uint8_t>& p, int x, int y)
{
    const uint8_t* q = &p[3 * (size_t(y) * kWidth + size_t(x))];
    return {q[0], q[1], q[2]};
}

class HudRender : public race_scene::suite<> {
protected:
    static void SetUpTestSuite()
    {
        open_scene(TQ_DEFAULT_DATA_DIR, kWidth, kHeight, kRiders);
        if (ready) {
            program.tach_texture = read_texture("!@tach.png");
            program.shifter_texture = read_texture("!@shifter.png");
            program.pitboard_texture = read_texture("!@pitboard.png");
        }
    }
    void SetUp() override
    {
        suite::SetUp();
        if (scene_ready()) {
            ASSERT_NE(track_state.track_map_texture, 0) << "the track's map.png did not load";
        }
    }

    // mode 0: the HUD over a cleared screen; 1: the chase view of the slot
    // with the HUD and overlay; 2: the trackside view with the ticker.
    static std::vector<uint8_t> frame(int mode, int slot)
    {
        static const float kClear[3] = {0.1f, 0.1f, 0.12f};
        // Two frames: the ground textures settle on the first.
        return race_scene::draw_frames(2, kClear, [&](frame_info*) {
            if (mode == 1) {
                draw_third_person_view(rider_slots[slot], 0);
                draw_hud(slot);
            } else if (mode == 2) {
                track_camera_index = 0;
                draw_track_camera_view();
                draw_rider_message(slot);
                draw_running_order_ticker();
            } else {
                draw_hud(slot);
            }
            draw_race_overlay(slot, mode == 2);
        });
    }

    static void run_seconds(float seconds)
    {
        int until = current_tic + int(seconds * 128.0f);
        while (current_tic < until) {
            simulate_tick();
            game.sim_clock += 1.0 / 128.0;
        }
    }
};

TEST_F(HudRender, TheNeedlesRedTipPointsStraightUpAtEightThousand)
{
    rider* r = rider_slots[0];
    ASSERT_NE(r, nullptr);
    float kept = r->crank_speed;
    r->crank_speed = 8000.0f / 9.549296585513721f;
    std::vector<uint8_t> p = frame(0, 0);
    r->crank_speed = kept;
    ASSERT_FALSE(p.empty());
    // The gauge centre is one gauge unit in from the bottom right corner;
    // the tip runs from 0.25 to 0.75 units above it.
    const float u = kGaugeUnit * kHeight / 2.0f;
    const int cx = int(kWidth - u), cy = int(u);
    int red_above = 0;
    for (int k = 35; k <= 65; k += 5) {
        rgb c = pixel_at(p, cx, cy + int(u * k / 100.0f));
        red_above += c.r > 120 && c.g < 60 && c.b < 60;
    }
    EXPECT_GE(red_above, 6) << "no red needle straight above the gauge centre";
    // Nothing red where the needle would point at 0 rpm (135 degrees left).
    int red_left = 0;
    for (int k = 35; k <= 65; k += 5) {
        float d = u * k / 100.0f * 0.70710678f;
        rgb c = pixel_at(p, int(cx - d), int(cy - d));
        red_left += c.r > 120 && c.g < 60 && c.b < 60;
    }
    EXPECT_EQ(red_left, 0);
}

TEST_F(HudRender, TheBoardAndTheTickerFollowTheRunningOrderOfTheRace)
{
    // Past the gate drop and the first gates of the lap.
    run_seconds(float((gate_drop_tic - current_tic) / 128.0) + 40.0f);
    ASSERT_GE(running_count, kRiders);
    int passed = 0;
    for (int i = 0; i < running_count; ++i)
        passed += running_order[i].gates_passed > 0;
    ASSERT_GT(passed, 0) << "no computer rider passed a gate by tic " << current_tic << ", drop " << gate_drop_tic
                         << ", slot 0 at " << dBodyGetPosition(rider_get_frame_body(rider_slots[0]))[0] << " "
                         << dBodyGetPosition(rider_get_frame_body(rider_slots[0]))[2] << " timing "
                         << rider_get_timing_position(rider_slots[0]) << " gates " << track.timing_gate_count
                         << " t1 " << rider_get_timing_position(rider_slots[1]) << " t2 " << rider_get_timing_position(rider_slots[2]);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < running_count; ++i) {
            int slot = running_order[i].slot;
            lap_readout_text t;
            ASSERT_EQ(lap_readout_texts(slot, &t), 1);
            char expected[32];
            snprintf(expected, sizeof expected, "L%d P%d", rider_get_laps_completed(rider_slots[slot]) + 1, i + 1);
            EXPECT_STREQ(t.place, expected);
            EXPECT_EQ(t.gap[0], i == 0 ? '+' : '-') << t.gap;
        }
        int listed[rider_slot_count];
        const running_entry* table = nullptr;
        int n = ticker_entries(listed, &table);
        ASSERT_EQ(n, running_count);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(table[listed[i]].slot, running_order[i].slot);
        run_seconds(10.0f);
    }
    // The race in progress, watched from behind the leader, and from the
    // trackside with the ticker.
    int leader = running_order[0].slot;
    std::vector<uint8_t> chase = frame(1, leader);
    ASSERT_FALSE(chase.empty());
    keep(chase, "hud_chase.png");
    std::vector<uint8_t> side = frame(2, leader);
    ASSERT_FALSE(side.empty());
    keep(side, "hud_trackside.png");
    // The ticker strip is black boxes with white ones across the top rows.
    int dark = 0;
    for (int x = 0; x < kWidth; x += 8) {
        rgb c = pixel_at(side, x, kHeight - 3);
        dark += c.r < 40 && c.g < 40 && c.b < 40;
    }
    EXPECT_GT(dark, kWidth / 8 / 3);
}

} // namespace

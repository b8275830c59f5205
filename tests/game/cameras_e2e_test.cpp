// The view keys in the built program during a race, driven through XTest:
// Tab cycles first person, the chase camera and the trackside view, the
// digit keys choose a trackside camera or the free camera, and the running
// order scrolls across the top over a trackside camera only. Watching the
// own rider, the trackside view needs spy mode ("spy" in "@config");
// without it Tab goes from the chase camera back to first person.
#include "tests/game/x_driver.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace x_keys;

class CamerasEndToEnd : public game_under_x {
protected:
    int w = 0, h = 0;

    // Starts a race from New Race with this configuration.
    void race_with_config(const char* config)
    {
        std::ofstream(home / "config") << config;
        ASSERT_TRUE(start({"--nosound"}));
        ASSERT_TRUE(wait_for_menu()) << log_text();
        x.key(kReturn); // New Race
        x.key(kDown);   // Start
        x.key(kReturn);
        ASSERT_TRUE(wait_for_log("Race on ", 60000)) << log_text();
        // The first race frames follow the log line; on the stadium's
        // larger field, under the sanitizers and software GL, they take
        // more than a second and a half to replace the loading screen, and
        // under a heavy load far longer: the loading screen seen now is
        // waited out (30 s at most), then a little more.
        std::vector<uint8_t> loading = keep("camera_loading.png", &w, &h);
        for (int tries = 0; tries < 60; ++tries) {
            sleep_time(0, 500000);
            std::vector<uint8_t> now = keep("camera_loading.png", &w, &h);
            if (now.size() != loading.size() || changed_pixels(loading, now, w, h, h / 10, h) > w * h / 4)
                break;
        }
        sleep_time(1, 0);
    }
    // The screen once two pictures a second apart agree below the top
    // tenth (where the messages come and go), kept as the artifact of that
    // name; the last picture after 30 s.
    std::vector<uint8_t> settled(const char* leaf)
    {
        std::vector<uint8_t> before = keep(leaf, &w, &h);
        for (int tries = 0; tries < 30; ++tries) {
            sleep_time(1, 0);
            std::vector<uint8_t> now = keep(leaf, &w, &h);
            const bool still = now.size() == before.size() && changed_pixels(before, now, w, h, h / 10, h) < w * h / 200;
            before = std::move(now);
            if (still)
                break;
        }
        return before;
    }
    // Share of the pixels across the top fortieth of the screen that are
    // nearly black: the ticker's strip is black between its white name
    // boxes (from about 0.3 to 0.5 of it, by the names shown and where the
    // scroll stands), the sky is not (below 0.2).
    double top_strip_dark(const std::vector<uint8_t>& rgb) const
    {
        int dark = 0, all = 0;
        for (int y = 2; y < h / 40; ++y)
            for (int xx = 0; xx < w; ++xx, ++all) {
                const uint8_t* p = &rgb[(size_t(h - 1 - y) * size_t(w) + size_t(xx)) * 3];
                dark += p[0] + p[1] + p[2] < 60;
            }
        return all ? double(dark) / all : 0.0;
    }
};

TEST_F(CamerasEndToEnd, InSpyModeTheDigitsChooseTrackCamerasAndTheFreeCamera)
{
    race_with_config("spy=1\n");
    std::vector<uint8_t> first = keep("camera_first_person.png", &w, &h);
    x.key(kTab);
    std::vector<uint8_t> chase = keep("camera_chase.png", &w, &h);
    EXPECT_GT(changed_pixels(first, chase, w, h, 0, h), w * h / 10);
    x.key(kTab);
    std::vector<uint8_t> free_view = keep("camera_free.png", &w, &h);
    EXPECT_GT(changed_pixels(chase, free_view, w, h, 0, h), w * h / 10);
    EXPECT_LT(top_strip_dark(free_view), 0.2);
    x.key(kDigit1);
    std::vector<uint8_t> trackside = keep("camera_trackside_1.png", &w, &h);
    EXPECT_GT(changed_pixels(free_view, trackside, w, h, h / 10, h), w * h / 10);
    EXPECT_GT(top_strip_dark(trackside), 0.25);
    x.key(kDigit2);
    std::vector<uint8_t> second = keep("camera_trackside_2.png", &w, &h);
    EXPECT_GT(changed_pixels(trackside, second, w, h, h / 10, h), w * h / 10);
    x.key(kDigit0);
    std::vector<uint8_t> free_again = keep("camera_free_again.png", &w, &h);
    EXPECT_LT(top_strip_dark(free_again), 0.2);
    EXPECT_LT(changed_pixels(free_view, free_again, w, h, h / 10, h), w * h / 20);
    x.key(kTab); // back to first person
    std::vector<uint8_t> back = keep("camera_first_person_again.png", &w, &h);
    EXPECT_LT(top_strip_dark(back), 0.2);
    EXPECT_EQ(stop(), 0);
}

// The rider sits down on its bike in its first second of race time at the
// gate, which brings the eye forward over the bar clamp and takes the bars
// out of the bottom of the view, and the ground's detail textures fill in
// one tile a frame (again after the Tabs: the chase camera moved the
// rings). On a slow or busy machine the race time lags the wall clock, so
// either may still be under way when a picture is taken: each picture is
// taken once the view holds still.
TEST_F(CamerasEndToEnd, WatchingTheOwnRiderTabTurnsFromTheChaseCameraBackToFirstPerson)
{
    race_with_config("");
    std::vector<uint8_t> first = settled("camera_own_first_person.png");
    x.key(kTab);
    x.key(kTab);
    x.key(kDigit1);
    std::vector<uint8_t> after = settled("camera_own_after_tabs.png");
    // Still the rider's own eyes at the gate: nothing but the dust moves.
    EXPECT_LT(changed_pixels(first, after, w, h, h / 10, h), w * h / 10);
    EXPECT_LT(top_strip_dark(after), 0.2);
    EXPECT_EQ(stop(), 0);
}

} // namespace

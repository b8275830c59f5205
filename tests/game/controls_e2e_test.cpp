// The built program's Customize Controls screen driven through XTest: a row
// activated by Return shows "<<PRESS A KEY>>" until a key is pressed, Esc
// cancels a capture without closing the screen, a click on a row starts its
// capture, and the keys learned are in "config" when the program ends. The
// screen is kept as "menu_controls.png" and "menu_controls_capture.png" in
// the build's artifacts folder. Needs the display the test command provides
// (xvfb-run) and skips without it or without the X libraries.
#include "tests/game/x_driver.h"

#include <gtest/gtest.h>

namespace {

using namespace x_keys;

class ControlsEndToEnd : public game_under_x {};

TEST_F(ControlsEndToEnd, KeysLearnedOnTheScreenAreKeptAndEscCancels)
{
    ASSERT_TRUE(start({"--nosound"}));
    ASSERT_TRUE(wait_for_menu()) << log_text();
    for (int i = 0; i < 7; ++i)
        x.key(kDown);
    x.key(kReturn); // Customize Controls
    int w, h;
    std::vector<uint8_t> plain = keep("menu_controls.png", &w, &h);
    ASSERT_EQ(w * 9, h * 16) << "the screen is not 16:9";
    // The window fills the screen: one menu line is 1/32 of its height, the
    // 4:3 menu space is centred, and row i (1-20) spans the lines
    // 4 + 1.375 (i - 1) to one line below that from the menu's top.
    const float line = float(h) / 32.0f;
    const int menu_x = int((float(w) - 32.0f * line * 4.0f / 3.0f) / 2.0f);
    auto row_top = [&](int i) { return int(line * (4.0f + 1.375f * float(i - 1))); };

    x.key(kDown);   // Throttle
    x.key(kReturn); // waits for a key
    std::vector<uint8_t> capturing = keep("menu_controls_capture.png", &w, &h);
    // Only the Throttle row changed (its text), not the rows below it.
    EXPECT_GT(changed_pixels(plain, capturing, w, h, row_top(1), row_top(1) + int(line)), 50);
    EXPECT_LT(changed_pixels(plain, capturing, w, h, row_top(2), h - int(line)), 50);
    x.key(kLetterQ);
    sleep_time(0, 500000);
    std::vector<uint8_t> bound = keep("menu_controls_bound.png", &w, &h);
    EXPECT_GT(changed_pixels(capturing, bound, w, h, row_top(1), row_top(1) + int(line)), 50);

    // Front Brake: the capture cancelled by Esc, the screen stays open.
    x.key(kDown);
    x.key(kReturn);
    x.key(kEscape);
    std::vector<uint8_t> cancelled = keep("menu_controls_cancelled.png", &w, &h);
    // The selection moved to row 2; the rows below it stand as they were.
    EXPECT_LT(changed_pixels(bound, cancelled, w, h, row_top(3), h - int(line)), 50) << "Esc closed the screen";

    // A click on Left's row selects it and starts its capture.
    x.click(menu_x + int(20.0f * line), row_top(4) + int(line / 2.0f));
    x.key(kLetterA);
    sleep_time(0, 500000);

    // Esc closes the screen; the main menu's Quit, then any key, ends the run.
    x.key(kEscape);
    x.key(kEscape);
    EXPECT_EQ(quit_from_main_menu(), 0);
    std::string config = config_text();
    EXPECT_NE(config.find("throttle_key=(k)Q\n"), std::string::npos) << config;
    EXPECT_NE(config.find("front_brake_key=(k)c\n"), std::string::npos) << config;
    EXPECT_NE(config.find("left_key=(k)A\n"), std::string::npos) << config;
}

} // namespace

// The built program's bike set-up screens driven as a player would: key
// presses go to the real window through the X server's XTest extension and
// the screens are read back from the X server and kept in the build's
// artifacts folder. What is keyed on the three screens is in "@config" when
// the program ends, and a second run reads it and writes it back unchanged.
// Needs the display the test command provides (xvfb-run) and skips without
// it or without the X libraries.
#include "tests/game/x_driver.h"

#include <gtest/gtest.h>

namespace {

using namespace x_keys;

class BikeSetupEndToEnd : public game_under_x {
protected:
    // The window fills the 1280 x 720 display, so the pictures show the
    // screens at that size.
    bool start() { return game_under_x::start({"--nosound", "--width=1280", "--height=720"}); }
};

const char* const kKeyed[] = {
    "number=429\n",
    "auto_clutch_rpms=4900.000000\n",
    "fork_compression_adjustment=51.000000\n",
    "roll_damping=79.000000\n",
    "front_brake=Normal\n",
};

TEST_F(BikeSetupEndToEnd, WhatTheScreensSetIsInConfigAcrossARestart)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(wait_for_menu()) << log_text();
    x.keys(kDown, 5);
    x.key(kReturn); // Bike Setup
    x.keys(kDown, 5);
    x.key(kDigit4); // Number: overwrites "999" from the left
    x.key(kDigit2);
    x.keys(kDown, 6);
    x.key(kLeft); // Auto Clutch RPMs 5000 -> 4900
    x.keys(kDown, 5);
    x.key(kRight); // Front Brake Antilock -> Normal
    keep("menu_bike_setup_e2e.png");
    x.keys(kUp, 15);
    x.key(kReturn); // Suspension and Gearing
    x.key(kDown);
    x.key(kRight); // Fork High Speed Compression Damping 50 -> 51
    keep("menu_suspension_e2e.png");
    x.key(kUp);
    x.key(kReturn); // back to Bike Setup, row 0
    x.keys(kDown, 2);
    x.key(kReturn); // Advanced Stability Setup
    x.keys(kDown, 2);
    x.key(kLeft); // Roll Damping 80 -> 79
    keep("menu_stability_e2e.png");
    x.key(kEscape);
    EXPECT_EQ(stop(), 0) << log_text();
    std::string first = config_text();
    for (const char* line : kKeyed)
        EXPECT_NE(first.find(line), std::string::npos) << line << " not in\n" << first;

    // A second run reads the set-up and writes it back as it found it.
    ASSERT_TRUE(start());
    ASSERT_TRUE(wait_for_menu()) << log_text();
    EXPECT_EQ(stop(), 0) << log_text();
    std::string second = config_text();
    for (const char* line : kKeyed)
        EXPECT_NE(second.find(line), std::string::npos) << line << " not in\n" << second;
}

} // namespace

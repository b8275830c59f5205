// Ridgeback's "frills.js" at work in the built program: its welcome line
// when the track loads, the flag and the board seen from the trackside
// cameras and the holeshot line once the leader passes the holeshot gate,
// with the sound recorded all along. The engines sound from the start, so
// the horn itself is checked through the script's sound records by the
// script tests. Screenshots are kept as artifacts.
#include "tests/game/x_driver.h"

#include <gtest/gtest.h>

namespace {

using namespace x_keys;

class FrillsEndToEnd : public game_under_x {};

TEST_F(FrillsEndToEnd, TheDefaultTrackScriptWelcomesWavesTurnsAndSoundsTheHoleshot)
{
    std::string audio = (root / "audio.raw").string();
    ASSERT_TRUE(start({"--track", "tracks/ridgeback", "--record-audio", audio}));
    ASSERT_TRUE(wait_for_menu()) << log_text();
    ASSERT_TRUE(wait_for_log("Welcome to Ridgeback Motocross Park", 30000)) << log_text();
    x.key(kEscape); // the menu closes over the race
    sleep_time(2, 0);
    keep("frills_before_the_drop.png");
    ASSERT_TRUE(wait_for_log("Gate drop at tic", 60000)) << log_text();
    keep("frills_gate_drop.png");
    ASSERT_TRUE(wait_for_log("Holeshot: ", 90000)) << log_text();
    keep("frills_holeshot.png");
    sleep_time(1, 0);
    keep("frills_after_the_holeshot.png");
    EXPECT_FALSE(read_file(audio).empty());
    EXPECT_EQ(log_text().find("javascript error"), std::string::npos) << log_text();
    // The flag's animation and its frames loaded.
    EXPECT_EQ(log_text().find(".seq"), std::string::npos) << log_text();
    EXPECT_EQ(log_text().find("Can't read"), std::string::npos) << log_text();
    EXPECT_EQ(stop(), 0);
}

} // namespace

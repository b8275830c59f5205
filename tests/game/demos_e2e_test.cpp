// Demos in the built program, as a player meets them: a race recorded from
// the New Race screen, then after a restart found in the Playback Race list
// and played, rewound and skipped with the keys; and the same file played
// from the command line. Pictures are kept in the build's artifacts folder.
#include "tests/game/x_driver.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace x_keys;

constexpr unsigned long kBackslash = 0x5c, kSlash = 0x2f;

class DemosEndToEnd : public game_under_x {};

TEST_F(DemosEndToEnd, RecordedRacePlaysFromTheListAndTheCommandLineWithRewindAndSkip)
{
    // 1. New Race with Record Demo "Yes".
    ASSERT_TRUE(start({"--nosound"}));
    ASSERT_TRUE(wait_for_menu()) << log_text();
    x.key(kReturn); // New Race
    x.keys(kDown, 3); // Start, Track, Record Demo
    x.key(kRight);
    keep("demos_new_race_record.png");
    x.keys(kUp, 2); // Start
    x.key(kReturn);
    ASSERT_TRUE(wait_for_log("Gate drop at tic ", 60000)) << log_text();
    sleep_time(4, 0);
    keep("demos_recording.png");
    EXPECT_EQ(stop(), 0);
    fs::path demo = home / "demos" / "default.tqdemo";
    ASSERT_TRUE(fs::exists(demo)) << log_text();
    std::string bytes = read_file(demo);
    ASSERT_EQ(bytes.compare(0, 5, "TQ06 "), 0);
    EXPECT_NE(bytes.find("\ntracks/"), std::string::npos) << bytes.substr(0, 200);

    // 2. After a restart the demo is in the Playback Race list.
    ASSERT_TRUE(start({"--nosound"}));
    ASSERT_TRUE(wait_for_menu()) << log_text();
    x.key(kDown);
    x.key(kReturn); // Playback Race
    x.keys(kDown, 3); // Playback Mode, Prev Page, the first demo
    keep("demos_playback_list.png");
    x.key(kReturn);
    ASSERT_TRUE(wait_for_log(": 0 computer riders, 0 human", 60000)) << log_text();
    ASSERT_TRUE(wait_for_log("Gate drop at tic ", 60000)) << log_text();
    sleep_time(2, 0);
    keep("demos_playing.png");
    x.key(kBackslash); // rewind one second
    ASSERT_TRUE(wait_for_log("Demo moved to tic ", 10000)) << log_text();
    keep("demos_rewound.png");
    x.key(kSlash); // skip one second
    ASSERT_TRUE(wait_for_log("Demo skipped to tic ", 10000)) << log_text();
    keep("demos_skipped.png");
    EXPECT_EQ(stop(), 0);

    // 3. The same file named on the command line.
    ASSERT_TRUE(start({"--nosound", demo.string()}));
    ASSERT_TRUE(wait_for_log(": 0 computer riders, 0 human", 60000)) << log_text();
    ASSERT_TRUE(wait_for_menu()) << log_text();
    ASSERT_TRUE(wait_for_log("Gate drop at tic ", 60000)) << log_text();
    x.key(kEscape); // the menu closes over the playing race
    sleep_time(1, 0);
    keep("demos_command_line.png");
    x.key(kBackslash);
    ASSERT_TRUE(wait_for_log("Demo moved to tic ", 10000)) << log_text();
    EXPECT_EQ(stop(), 0);
}

} // namespace

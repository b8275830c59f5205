// The built program driven through its menus as a player would: key presses
// go to the real window through the X server's XTest extension, and the
// screen is read back from the X server. Pictures are kept in the build's
// artifacts folder.
#include "tests/game/x_driver.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using namespace x_keys;

class MenusEndToEnd : public game_under_x {};

// The main menu with its notice, the notice gone after 10 s, New Race, Start
// on the default track with the player at the gate, then Esc, Quit and any
// key: the program ends in order with status 0.
TEST_F(MenusEndToEnd, NewRaceStartsTheDefaultTrackAndQuitEndsAfterTheQuitScreen)
{
    ASSERT_TRUE(start({"--nosound"}));
    ASSERT_TRUE(wait_for_menu()) << log_text();
    int w, h;
    std::vector<uint8_t> with_notice = keep("menu_main_notice.png", &w, &h);
    // The notice stands for 9 s of the game clock and fades in the tenth.
    int64_t after_notice = started_ms + 14000;
    while (clock_ms() < after_notice)
        sleep_time(0, 100000);
    std::vector<uint8_t> plain = keep("menu_main.png", &w, &h);
    ASSERT_EQ(with_notice.size(), plain.size());
    // The notice's two lines sit at the bottom fifth; the buttons above
    // stay as they were.
    EXPECT_GT(changed_pixels(with_notice, plain, w, h, h * 9 / 10, h), 100);
    EXPECT_LT(changed_pixels(with_notice, plain, w, h, h / 8, h * 2 / 3), 50);

    x.key(kReturn); // New Race
    std::vector<uint8_t> new_race = keep("menu_new_race.png", &w, &h);
    EXPECT_GT(changed_pixels(plain, new_race, w, h, 0, h), 1000);
    x.key(kDown);   // Start
    x.key(kReturn);
    ASSERT_TRUE(wait_for_log("Gate drop at tic ", 60000)) << log_text();
    std::string text = log_text();
    EXPECT_NE(text.find("computer riders, 1 human"), std::string::npos) << text;
    sleep_time(1, 0);
    int rw, rh;
    keep("menu_race_started.png", &rw, &rh);

    x.key(kEscape); // the main menu over the race
    for (int i = 0; i < 8; ++i)
        x.key(kDown);
    x.key(kReturn); // Quit: the confirmation
    keep("menu_quit.png", &w, &h);
    // Esc keeps playing; Quit again, then any key ends the program.
    x.key(kEscape);
    EXPECT_EQ(kill(child.pid, 0), 0) << "the program ended on Esc";
    x.key(kEscape);
    EXPECT_EQ(quit_from_main_menu(), 0);
    EXPECT_NE(log_text().find("Finished deallocating track"), std::string::npos);
}

// The default series from its screen: its first event races (under --warp
// the computer riders lap quickly), the standings file records it when the
// next race starts, and the event page then shows the standings.
TEST_F(MenusEndToEnd, APointsSeriesRunsItsFirstEventAndShowsTheStandings)
{
    ASSERT_TRUE(start({"--nosound", "--warp"}));
    ASSERT_TRUE(wait_for_menu()) << log_text();
    x.key(kDown);
    x.key(kDown);
    x.key(kReturn); // Points Series
    x.key(kDown);   // past the hidden Prev Page to the first series
    x.key(kReturn);
    int w, h;
    keep("menu_series_before.png", &w, &h);
    x.key(kDown); // Enter Next Event
    x.key(kReturn);
    ASSERT_TRUE(wait_for_log("Race on 'Ridgeback Motocross Park': 10 computer riders, 1 human", 60000)) << log_text();
    // The leader's last lap restarts the race (--warp), which records the
    // event first.
    fs::path standings = home / "tarnhill_cup.series_standings";
    int64_t deadline = clock_ms() + 240000;
    while (clock_ms() < deadline && !fs::exists(standings))
        sleep_time(0, 200000);
    ASSERT_TRUE(fs::exists(standings)) << log_text();
    std::string lines = read_file(standings);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    x.key(kEscape);
    x.key(kDown);
    x.key(kDown);
    x.key(kReturn);
    x.key(kDown);
    x.key(kReturn);
    sleep_time(0, 500000);
    keep("menu_series_standings.png", &w, &h);
    // Under --warp a frame runs 100 tics and key presses bunch up in one
    // frame, where a screen change holds back the rest: end it by signal.
    child_terminate(&child);
    EXPECT_EQ(wait_exit(), 0);
}

} // namespace

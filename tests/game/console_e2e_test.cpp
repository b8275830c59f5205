// The console in the built program: the Chat key opens it, a typed command
// runs and its answer shows in the console's log; Esc closes it. Pictures
// are kept in the build's artifacts folder.
#include "tests/game/x_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace x_keys;

class ConsoleEndToEnd : public game_under_x {
protected:
    void type(const char* text)
    {
        // Printable ASCII characters are their own keysyms.
        for (const char* p = text; *p; ++p)
            x.key(static_cast<unsigned long>(static_cast<unsigned char>(*p)));
    }
};

TEST_F(ConsoleEndToEnd, TheChatKeyOpensTheConsoleAndACommandAnswersInIt)
{
    ASSERT_TRUE(start({"--nosound"}));
    ASSERT_TRUE(wait_for_menu()) << log_text();
    x.key(kEscape); // the title screen without a menu
    int w, h;
    std::vector<uint8_t> title = keep("console_title.png", &w, &h);
    x.key(0x74); // "t", the Chat key
    std::vector<uint8_t> opened = keep("console_open.png", &w, &h);
    ASSERT_EQ(title.size(), opened.size());
    // The dark backdrop covers the whole view.
    EXPECT_GT(changed_pixels(title, opened, w, h, 0, h), w * h / 4);
    type("/togglefps");
    std::vector<uint8_t> typed = keep("console_typed.png", &w, &h);
    // The typed line stands in the input row at the bottom of the screen.
    EXPECT_GT(changed_pixels(opened, typed, w, h, h * 9 / 10, h), 30);
    x.key(kReturn);
    ASSERT_TRUE(wait_for_log("FPS display ON", 10000)) << log_text();
    std::vector<uint8_t> answered = keep("console_answer.png", &w, &h);
    // The answer is the newest log line, just above the input row; the input
    // row is empty again.
    EXPECT_GT(changed_pixels(typed, answered, w, h, h * 3 / 4, h * 19 / 20), 30);
    x.key(kEscape);
    x.key(kEscape); // the main menu again
    EXPECT_EQ(quit_from_main_menu(), 0);
    EXPECT_NE(config_text().find("draw_fps=1"), std::string::npos) << config_text();
}

// A camera path over the default track, read and switched on from the
// console: the trackside view (Tab twice, spy mode so it stays) flies along
// it, so two frames a few seconds apart show different views.
TEST_F(ConsoleEndToEnd, AKeyCameraPathFliesOverTheDefaultTrack)
{
    // High above the two trackside cameras, looking down 30 degrees, 20 s
    // of race apart.
    std::filesystem::create_directories(home / "keycam");
    std::string keys = "770.9 60.0 246.4 -0.2588 0.0 0.0 0.9659 70.00 0\n"
                       "246.9 60.0 378.3 -0.2588 0.0 0.0 0.9659 70.00 2560\n";
    FILE* f = fopen((home / "keycam" / "flight").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(keys.data(), 1, keys.size(), f);
    fclose(f);
    ASSERT_TRUE(start({"--nosound"}));
    ASSERT_TRUE(wait_for_menu()) << log_text();
    x.key(kReturn); // New Race
    x.key(kDown);   // Start
    x.key(kReturn);
    ASSERT_TRUE(wait_for_log("Gate drop at tic ", 60000)) << log_text();
    x.key(0x74); // the console
    type("/readkeys flight");
    x.key(kReturn);
    ASSERT_TRUE(wait_for_log("Camera keys updated", 10000)) << log_text();
    type("/togglekeycam");
    x.key(kReturn);
    type("/togglespy");
    x.key(kReturn);
    ASSERT_TRUE(wait_for_log("Spy mode ON", 10000)) << log_text();
    x.key(kEscape);
    x.key(kTab);
    x.key(kTab);
    sleep_time(1, 0); // the trackside view shows from the next frame on
    int w, h;
    std::vector<uint8_t> first = keep("keycam_flight_1.png", &w, &h);
    sleep_time(3, 0);
    std::vector<uint8_t> second = keep("keycam_flight_2.png", &w, &h);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_GT(changed_pixels(first, second, w, h, h / 8, h * 7 / 8), w * h / 50);
    EXPECT_EQ(stop(), 0);
}

} // namespace

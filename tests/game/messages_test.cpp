// The message log: spam filter, log lines, the ring, the shown count and its
// ageing, toggles and stutter reports.
#include "game/messages.h"

#include "game/game.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

int64_t g_fake_ms = 0;
int64_t fake_clock() { return g_fake_ms; }

class MessagesTest : public ::testing::Test {
protected:
    log_capture log_file;

    void SetUp() override
    {
        clock_set_source(fake_clock);
        g_fake_ms = 0;
        clear_message_log();
        // Without this, the probe time left by an earlier stutter test would count as the last
        // probe, and a test's first check could report a gap.
        reset_stutter_probe();
        message_lines = 5;
        hide_spam = 1;
        stutter_threshold = 0.0;
        game.sim_clock = 0.0;
    }
    void TearDown() override
    {
        clock_set_source(nullptr);
        game.sim_clock = 0.0;
    }
    std::string log() { return log_file.text(); }
};

TEST_F(MessagesTest, SpamIsNeitherShownNorLoggedUntilToggled)
{
    show_message("[SPAM] Setup change fork");
    // The head moves with each stored message, so 0 shows that the text never entered the ring,
    // not just that it is hidden.
    EXPECT_EQ(message_log.message_head, 0);
    EXPECT_EQ(message_log.message_shown, 0);
    EXPECT_EQ(log().find("Setup change"), std::string::npos);

    toggle_setting("Hide spam", &hide_spam);
    EXPECT_EQ(hide_spam, 0);
    // The toggle announces itself through the same log, so its own line is the newest.
    EXPECT_STREQ(message_line(0), "Hide spam OFF");
    show_message("[SPAM] Setup change fork");
    EXPECT_STREQ(message_line(0), "[SPAM] Setup change fork");
    EXPECT_NE(log().find("] [SPAM] Setup change fork\n"), std::string::npos);

    toggle_setting("Hide spam", &hide_spam);
    EXPECT_EQ(hide_spam, 1);
    EXPECT_STREQ(message_line(0), "Hide spam ON");
}

TEST_F(MessagesTest, LongLineIsLoggedWholeAndStoredCut)
{
    std::string text(300, 'x');
    // The odd last character shows that the log line keeps its very end.
    text[299] = 'y';
    show_message(text.c_str());
    EXPECT_EQ(std::string(message_line(0)), text.substr(0, 255));
    EXPECT_NE(log().find("] " + text + "\n"), std::string::npos);
}

TEST_F(MessagesTest, LogLineEnds)
{
    struct row {
        const char* text;
        const char* logged; // what follows the stamp
    };
    // A line break is added only where the text has none. Text with a colour escape also gets a
    // colour reset: before the added break, or after the text's own break. That holds even if the
    // text already ends with a reset, so "red" ends with two.
    for (row r : {row{"plain", "plain\n"}, row{"ends with a newline\n", "ends with a newline\n"},
                  row{"\033[31mred\033[0m", "\033[31mred\033[0m\033[0m\n"},
                  row{"\033[32mgreen\n", "\033[32mgreen\n\033[0m"}, row{"", "\n"}}) {
        log_reset();
        remove(log_file.path().c_str());
        show_message(r.text);
        std::string text = log();
        // Only the end is compared, since the stamp in front of "] " varies.
        std::string tail = std::string("] ") + r.logged;
        // A shorter log would make the unsigned subtraction below wrap round, and substr would
        // throw.
        ASSERT_GE(text.size(), tail.size()) << r.text;
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << r.text;
        EXPECT_STREQ(message_line(0), r.text); // the ring keeps the text as given
    }
}

TEST_F(MessagesTest, RingWrapsAndTheNewestIsBeforeTheHead)
{
    char text[32];
    // One message more than the ring's 1000 slots: number 1001 lands in slot 0 and the head moves
    // on to 1.
    for (int i = 1; i <= 1001; ++i) {
        snprintf(text, sizeof text, "line %d", i);
        show_message(text);
    }
    EXPECT_EQ(message_log.message_head, 1);
    EXPECT_STREQ(message_log.lines[0], "line 1001"); // overwrote the first
    EXPECT_STREQ(message_line(0), "line 1001");
    EXPECT_STREQ(message_line(1), "line 1000");
    // The oldest line left, 1001 - 999 = 2. One step further back must give an empty line, not
    // wrap round to the newest.
    EXPECT_STREQ(message_line(999), "line 2");
    EXPECT_STREQ(message_line(1000), "");
}

TEST_F(MessagesTest, ShownCountStaysWithinTheSetting)
{
    for (int i = 0; i < 10; ++i)
        show_message("quick");
    EXPECT_EQ(message_log.message_shown, 5);
    EXPECT_EQ(message_lines_to_show(), 5);

    message_lines = 2; // lowered from the console while five are shown
    // The lower setting takes effect when the count is read, with no new message needed.
    EXPECT_EQ(message_lines_to_show(), 2);

    clear_message_log();
    message_lines = 0;
    show_message("hidden");
    EXPECT_EQ(message_lines_to_show(), 0);

    clear_message_log();
    message_lines = 5000; // no bound in the setting; the ring is the bound
    for (int i = 0; i < 1200; ++i)
        show_message("many");
    EXPECT_EQ(message_log.message_shown, 1000);
    EXPECT_EQ(message_lines_to_show(), 1000);
}

TEST_F(MessagesTest, AgeingOnTheGameClock)
{
    game.sim_clock = 10.0;
    show_message("a");
    show_message("b");
    show_message("c");
    EXPECT_DOUBLE_EQ(message_log.message_show_until, 12.0);

    age_messages(12.0); // not later than the show time yet
    EXPECT_EQ(message_log.message_shown, 3);
    // One line is dropped per call, and the next then has 5 s from the time passed in: 12.01 + 5 =
    // 17.01.
    age_messages(12.01);
    EXPECT_EQ(message_log.message_shown, 2);
    EXPECT_DOUBLE_EQ(message_log.message_show_until, 17.01);
    age_messages(17.0);
    EXPECT_EQ(message_log.message_shown, 2);
    age_messages(17.5);
    EXPECT_EQ(message_log.message_shown, 1);

    game.sim_clock = 18.0; // a new message restarts the 2 s
    show_message("d");
    EXPECT_EQ(message_log.message_shown, 2);
    EXPECT_DOUBLE_EQ(message_log.message_show_until, 20.0);

    // 30 drops one line and sets 35, 40 drops the last and sets 45, and 50 finds none, so the time
    // stays at 45.
    age_messages(30.0);
    age_messages(40.0);
    age_messages(50.0);
    EXPECT_EQ(message_log.message_shown, 0);
    EXPECT_DOUBLE_EQ(message_log.message_show_until, 45.0); // nothing left to drop at 50
}

TEST_F(MessagesTest, ToggleLabelIsCutAt60)
{
    int flag = 0;
    std::string label(80, 'L');
    toggle_setting(label.c_str(), &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(std::string(message_line(0)), std::string(60, 'L') + " ON");
    // Any value but 0 counts as on and goes to 0; flipping the lowest bit would leave 6.
    flag = 7;
    toggle_setting("FPS display", &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_STREQ(message_line(0), "FPS display OFF");
}

TEST_F(MessagesTest, StutterReportsTheGapSinceTheLastProbe)
{
    stutter_threshold = 0.05;
    g_fake_ms = 1000;
    check_stutter("update");
    EXPECT_EQ(message_log.message_head, 0); // the first probe never reports
    g_fake_ms = 1100;
    check_stutter("render");
    // The report names the probe that ends the gap, not the one that began it.
    EXPECT_STREQ(message_line(0), "Stutter in render - 0.100000 seconds");
    // 20 ms after the last probe is below the threshold. Measured from the first probe it would be
    // 120 ms and give a second report, so each probe must move the start of the gap.
    g_fake_ms = 1120;
    check_stutter("swap");
    EXPECT_EQ(message_log.message_head, 1);
}

TEST_F(MessagesTest, StutterProbeAtClockZeroCounts)
{
    // Our clock starts at 0 with the process, so a first probe can read 0 s.
    stutter_threshold = 0.05;
    g_fake_ms = 0;
    check_stutter("update");
    // If a stored time of 0 meant "no probe yet", this 100 ms gap would go unreported.
    g_fake_ms = 100;
    check_stutter("render");
    EXPECT_STREQ(message_line(0), "Stutter in render - 0.100000 seconds");
}

TEST_F(MessagesTest, FormattedMessageLongerThanTheStackBuffer)
{
    std::string word(3000, 'w');
    show_messagef("<%s>", word.c_str());
    EXPECT_NE(log().find("] <" + word + ">\n"), std::string::npos);
    // The cut applies after formatting: "<" and 254 letters are kept, and the closing ">" is lost.
    EXPECT_EQ(std::string(message_line(0)), ("<" + word).substr(0, 255));
}

} // namespace

// The console screen's keys: Enter hands the line over, the history browses
// with up and down, the page keys scroll the log back.
#include "view/menu_console.h"

#include "game/console.h"
#include "game/game.h"
#include "game/messages.h"
#include "tests/view/menu_keys.h"
#include "view/menus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace menu_test_keys;

// The fixture works on globals: the menus, console_screen, the message log, hide_spam and the game
// clock. Both SetUp and TearDown reset them, so a test neither inherits nor leaves typed text or
// history.
class ConsoleScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_menu_and_page_keys();
        reset_menus();
        reset_console_state();
        clear_message_log();
        hide_spam = 0;
        game.sim_clock = 100.0;
        // Opened last, because reset_menus and reset_console_state above would undo an open
        // screen.
        open_menu(menu_console);
    }
    void TearDown() override
    {
        reset_menus();
        reset_console_state();
        clear_message_log();
        hide_spam = 1;
        game.sim_clock = 0.0;
    }
    static void type(const char* text)
    {
        // One key per byte. The cast through unsigned char keeps a byte above 127 from turning
        // into a huge code by sign extension.
        for (const char* p = text; *p; ++p)
            menu_key(uint32_t(static_cast<unsigned char>(*p)));
    }
    static std::string input() { return console_screen.input; }
};

TEST_F(ConsoleScreen, TheScreenIsInTheTableWithoutRows)
{
    const menu_screen_entry* e = menu_screen_row(menu_console);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->last_row, -1);
    EXPECT_EQ(e->pointer_rows, nullptr);
}

TEST_F(ConsoleScreen, ATakenLineGoesToTheHistoryAndARefusedOneStays)
{
    type("/togglefps");
    EXPECT_EQ(input(), "/togglefps");
    menu_key(kEnter);
    EXPECT_STREQ(message_line(0), "FPS display ON");
    EXPECT_EQ(input(), "");
    EXPECT_EQ(console_screen.field.cursor, 0);
    // One taken line gives a count of 2, with that line at index 1: index 0 is counted too and is
    // not a taken line.
    EXPECT_EQ(console_screen.history_count, 2);
    EXPECT_STREQ(console_screen.history[1], "/togglefps");

    type("/nosuch");
    menu_key(kPadEnter);
    EXPECT_EQ(input(), "/nosuch");
    EXPECT_EQ(console_screen.history_count, 2);
    EXPECT_EQ(current_menu, menu_console);
}

TEST_F(ConsoleScreen, BrowsingKeepsAnEditedOlderLine)
{
    type("/togglefps");
    menu_key(kEnter);
    type("/toggletime");
    menu_key(kEnter);
    type("half");
    menu_key(kUp);
    EXPECT_EQ(input(), "/toggletime");
    // The cursor lands behind the recalled text; "/toggletime" has 11 characters.
    EXPECT_EQ(console_screen.field.cursor, 11);
    menu_key(kUp);
    EXPECT_EQ(input(), "/togglefps");
    menu_key(kUp); // the oldest stays
    EXPECT_EQ(input(), "/togglefps");
    // The X goes into the recalled line itself, and must still be there after browsing away and
    // back.
    type("X");
    menu_key(kDown);
    EXPECT_EQ(input(), "/toggletime");
    menu_key(kUp);
    EXPECT_EQ(input(), "/togglefpsX");
    menu_key(kDown);
    menu_key(kDown);
    EXPECT_EQ(input(), "half"); // the line being edited came back
    menu_key(kDown);
    EXPECT_EQ(input(), "half");
}

TEST_F(ConsoleScreen, TheHistoryKeepsTheNewestHundredLines)
{
    // Entry i ends up holding number 120 - i: entry 1 is 119 and entry 99 is 21, so 0 to 20 have
    // dropped out.
    for (int i = 0; i < 120; ++i) {
        std::string line = "/bbopt " + std::to_string(i);
        type(line.c_str());
        menu_key(kEnter);
    }
    EXPECT_EQ(console_screen.history_count, kConsoleHistoryLines);
    EXPECT_STREQ(console_screen.history[1], "/bbopt 119");
    EXPECT_STREQ(console_screen.history[99], "/bbopt 21");
}

TEST_F(ConsoleScreen, PageKeysScrollTheLogBackWithAMarker)
{
    for (int i = 0; i < 60; ++i)
        show_messagef("line %d", i);
    EXPECT_STREQ(console_row_text(49), "line 59");
    EXPECT_STREQ(console_row_text(0), "line 10");
    menu_key(kPageDown);
    EXPECT_EQ(console_screen.scroll_back, 0);
    for (int i = 0; i < 3; ++i)
        menu_key(kPageUp);
    EXPECT_EQ(console_screen.scroll_back, 3);
    EXPECT_STREQ(console_row_text(48), "line 55");
    EXPECT_STREQ(console_row_text(49), "^    ^    ^    ^    ^");
    // Far more presses than there are lines, so the count has to stop at its limit.
    for (int i = 0; i < 1000; ++i)
        menu_key(kPageUp);
    EXPECT_EQ(console_screen.scroll_back, kConsoleScrollMost);
    EXPECT_STREQ(console_row_text(0), ""); // past the oldest line: the empty ring
}

TEST_F(ConsoleScreen, TheInputHoldsAtMost119Characters)
{
    // Longer than the input can hold; the surplus characters are dropped, not wrapped or refused
    // as a whole.
    std::string many(150, 'a');
    type(many.c_str());
    EXPECT_EQ(input().size(), size_t(kConsoleInputMost));
}

} // namespace

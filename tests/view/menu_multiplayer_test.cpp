// The Multiplayer screen's keys: Connect points the client at a copy of the
// Server text, Disconnect asks the client to leave (or resets it while it
// is still contacting the server), Request Restart, the server history on
// the page keys, and when the rider table shows.
#include "game/game.h"
#include "game/messages.h"
#include "game/setting_widgets.h"
#include "net/net_client.h"
#include "race/session.h"
#include "tests/view/menu_keys.h"
#include "view/menus.h"
#include "view/menus_local.h"
#include "view/widgets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace menu_test_keys;

// The menu, the client, the message log and the server history are all global state, so SetUp and
// TearDown both reset them. A socket or server name left by one test would otherwise change what
// the next one sees.
class MultiplayerScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_menu_and_page_keys();
        reset_menus();
        net_client_reset_all();
        clear_message_log();
        clear_server_history();
        reset_setting_widgets();
        // Opened after the resets, so that each test begins on this screen.
        open_menu(menu_multiplayer);
    }
    void TearDown() override
    {
        net_client_reset_all();
        reset_menus();
        clear_message_log();
        clear_server_history();
    }
    static void row(int r)
    {
        menu_selection = r;
    }
    // A real UDP socket stands for being online. A failed ASSERT leaves only this helper, not the
    // test that called it.
    static void open_socket()
    {
        server_socket = net_open_udp();
        ASSERT_NE(server_socket, -1);
    }
};

TEST_F(MultiplayerScreen, IsARowOfTheScreenTableAndTheMainMenuOpensIt)
{
    const menu_screen_entry* e = menu_screen_row(menu_multiplayer);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->last_row, 3);
    open_menu(menu_main);
    row(4);
    menu_key(kEnter);
    EXPECT_EQ(current_menu, menu_multiplayer);
}

TEST_F(MultiplayerScreen, ConnectTakesACopyOfTheServerTextAndClosesTheMenu)
{
    text_field_set(&server_field, "127.0.0.1:5000");
    row(1);
    menu_key(kEnter);
    ASSERT_NE(connect_target, nullptr);
    EXPECT_STREQ(connect_target, "127.0.0.1:5000");
    // The text is equal but the address must differ, because the field stays editable after the
    // connection starts.
    EXPECT_NE(connect_target, game.server_text);
    EXPECT_STREQ(game.server_history[0], "127.0.0.1:5000");
    EXPECT_EQ(current_menu, menu_none);
    text_field_set(&server_field, "elsewhere");
    EXPECT_STREQ(connect_target, "127.0.0.1:5000");
}

TEST_F(MultiplayerScreen, DisconnectWhileContactingResetsAtOnceAndLaterAsksTheClient)
{
    open_socket();
    client_state = client_contacting;
    row(1);
    menu_key(kEnter);
    EXPECT_EQ(server_socket, -1);
    EXPECT_STREQ(message_line(0), "Disconnected\n");
    EXPECT_EQ(current_menu, menu_multiplayer);

    // The first Enter closed the socket, so a new one is needed. In the racing state the same row
    // only moves the client to disconnecting and keeps the socket open, so that the client can
    // still use it to leave.
    open_socket();
    client_state = client_racing;
    menu_key(kEnter);
    EXPECT_EQ(client_state, client_disconnecting);
    EXPECT_NE(server_socket, -1);
}

TEST_F(MultiplayerScreen, RequestRestartOfflineClosesTheMenuAndSendsNothing)
{
    row(2);
    menu_key(kEnter);
    EXPECT_EQ(current_menu, menu_none);
    EXPECT_EQ(server_socket, -1);
}

TEST_F(MultiplayerScreen, ThePageKeysBrowseTheServerHistory)
{
    // Index 0 is the latest name. The field already shows it, so the first Page Up goes on to
    // index 1. Index 2 is empty, which stops the second press there.
    snprintf(game.server_history[0], kServerNameRoom, "newest");
    snprintf(game.server_history[1], kServerNameRoom, "older");
    text_field_set(&server_field, "newest");
    row(3);
    menu_key(kPageUp);
    EXPECT_STREQ(game.server_text, "older") << "the first step skips the name already shown";
    EXPECT_EQ(game.server_history_cursor, 1);
    menu_key(kPageUp);
    EXPECT_STREQ(game.server_text, "older") << "past the last name the text stays";
    EXPECT_EQ(game.server_history_cursor, 1);
    menu_key(kPageDown);
    EXPECT_STREQ(game.server_text, "newest");
    // One step below index 0 the cursor becomes -1, meaning no history entry is picked, and the
    // text is left as it was.
    menu_key(kPageDown);
    EXPECT_EQ(game.server_history_cursor, -1);
    EXPECT_STREQ(game.server_text, "newest");
    // Browsing replaces the text, so the edit cursor must not be left past the end of a shorter
    // name.
    EXPECT_LE(server_field.cursor, int(strlen(game.server_text)));
}

TEST_F(MultiplayerScreen, TheRiderTableShowsOnlyWhileRacingOnline)
{
    EXPECT_EQ(multiplayer_table_shown(), 0);
    open_socket();
    // A socket alone is not enough: the state just before racing still hides the table.
    client_state = client_bike_ack;
    EXPECT_EQ(multiplayer_table_shown(), 0);
    client_state = client_racing;
    EXPECT_EQ(multiplayer_table_shown(), 1);
    // The argument is in tics of 1/128 second: 13 * 1000 / 128 = 101.56, cut to 101.
    EXPECT_EQ(multiplayer_ping_ms(13), 101);
    EXPECT_EQ(multiplayer_ping_ms(0), 0);
}

} // namespace

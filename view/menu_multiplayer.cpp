// The Multiplayer screen (13): Connect/Disconnect, Request Restart, the
// Server field with its history, and while racing online the table of the
// server's human riders with their ping.
#include "core/fonts.h"
#include "core/gl.h"
#include "game/game.h"
#include "game/messages.h"
#include "game/program.h"
#include "game/setting_widgets.h"
#include "net/net_client.h"
#include "race/session.h"
#include "riders/physics.h"
#include "view/menus_local.h"
#include "view/widgets.h"

#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstring>

namespace {

// Draws the Multiplayer screen and turns its input into changes of the client's connection state.
// The screen is drawn from server_socket and client_state as they stand, so the Connect label and
// the rider table follow the connection by themselves. multiplayer_menu_key selects a row and
// passes the code to that row's button or to the Server field, where page up and page down step
// through earlier server names. Connecting here only stores the name and points connect_target at
// it; leaving sets a state, or resets at once while contact is still being made.
menu_button multiplayer_back = {"Back to Main Menu", {}};
menu_button connect_button = {"Connect", {}};
menu_button restart_button = {"Request Restart", {}};
// The extra last entry stays null and ends the list.
const hit_rect* multiplayer_list[kMultiplayerLastRow + 2];

// What connect_target points at once the screen connects: a copy of the
// Server text, so editing the field later does not move the target.
char connect_buffer[kServerNameRoom];

constexpr float kButtonWidth = 15.0f;
constexpr float kServerWidth = 32.0f;
constexpr float kServerLabelShare = 0.1875f;

void bar(float x0, float x1, float r, float g, float b, float a)
{
    // Fills one line of height from x0 to x1; the caller moves the matrix to the line wanted.
    draw_quad(r, g, b, a, x0, 1.0f, x1, 0.0f);
}

void white_centred(float left, float right, const char* text)
{
    draw_text_centered_shadow(1.0f, 1.0f, 1.0f, 1.0f, left, right, text);
}

void draw_rider_table()
{
    bar(0.5f, 39.5f, 0.0f, 0.0f, 0.0f, 0.25f);
    white_centred(0.5f, 4.0f, "Slot");
    white_centred(4.0f, 8.0f, "Ping");
    white_centred(8.0f, 12.0f, "No.");
    white_centred(12.0f, 20.0f, "Bike");
    white_centred(20.0f, 39.5f, "Name");
    int listed = 0;
    char text[32];
    for (int slot = 0; slot < kNetSlots; ++slot) {
        // Only slots whose lineup value is 1 or 5 get a line, so slot numbers in the table may
        // have gaps.
        if (net_lineup[slot] != 1 && net_lineup[slot] != 5)
            continue;
        // These moves add up and are not undone here; the caller ends the overlay straight after
        // the table.
        tqglTranslatef(0.0f, -1.0f, 0.0f);
        // Counts listed riders, not slots, so the stripes alternate across gaps: with slots 0, 3
        // and 7 shown, slot 3 gets the bar.
        if (++listed % 2 == 0)
            bar(0.5f, 39.5f, 1.0f, 1.0f, 1.0f, 0.25f);
        snprintf(text, sizeof text, "%d", slot);
        white_centred(0.5f, 4.0f, text);
        snprintf(text, sizeof text, "%d", multiplayer_ping_ms(slot_lag[slot]));
        white_centred(4.0f, 8.0f, text);
        white_centred(8.0f, 12.0f, slot_identity[slot].number);
        white_centred(12.0f, 20.0f, slot_identity[slot].bike);
        // Names start at the column's left edge instead of being centred; the push and pop keep
        // this shift out of the next line.
        tqglPushMatrix();
        tqglTranslatef(20.0f, 0.0f, 0.0f);
        draw_text_shadow(1.0f, 1.0f, 1.0f, 1.0f, session.rider_names[slot]);
        tqglPopMatrix();
    }
}

void browse_up()
{
    int& cursor = game.server_history_cursor;
    int was = cursor;
    // The cursor is -1 when no entry is being browsed and otherwise an index, held at the last
    // entry.
    cursor = cursor + 1 < kServerHistoryEntries - 1 ? cursor + 1 : kServerHistoryEntries - 1;
    // If the field already shows entry 0, the first press would change nothing, so it goes on to
    // entry 1.
    if (was == -1 && game.server_history[0][0] && strcmp(game.server_history[0], game.server_text) == 0)
        cursor = 1;
    // An empty entry marks the end of the history: the cursor steps back and the text stays as it
    // is.
    if (!game.server_history[cursor][0]) {
        --cursor;
        return;
    }
    text_field_set(&server_field, game.server_history[cursor]);
}

void browse_down()
{
    int& cursor = game.server_history_cursor;
    // Going below entry 0 ends browsing but leaves its text in the field; at -1 nothing happens.
    if (cursor == 0) {
        cursor = -1;
    } else if (cursor > 0) {
        --cursor;
        text_field_set(&server_field, game.server_history[cursor]);
    }
}

void connect_or_disconnect()
{
    // A socket of -1 means no connection. Connecting also closes the menu, whereas the two ways of
    // disconnecting leave it open.
    if (server_socket == -1) {
        push_server_history();
        snprintf(connect_buffer, sizeof connect_buffer, "%s", game.server_text);
        connect_target = connect_buffer;
        current_menu = menu_none;
        menu_selection = 0;
    } else if (client_state != client_contacting) {
        client_state = client_disconnecting;
    } else {
        show_message("Disconnected\n");
        net_reset();
    }
}

} // namespace

int multiplayer_ping_ms(int lag_tics)
{
    // Truncates toward zero, so 39.9 ms shows as 39.
    return int(std::trunc(double(lag_tics) * 1000.0 * seconds_per_tic));
}

int multiplayer_table_shown()
{
    return server_socket != -1 && client_state == client_racing;
}

void draw_multiplayer_menu()
{
    pen2 pen, scale;
    begin_titled_screen("Multiplayer", &multiplayer_back, &pen, &scale);
    // Set on each draw, because the connection can change while the screen is open.
    connect_button.label = server_socket == -1 ? "Connect" : "Disconnect";
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_button(&connect_button, menu_selection == 1, pen, scale, kButtonWidth, 0.0f);
    advance_text_pen(&pen, 0.0f, -kMenuRowStep);
    draw_button(&restart_button, menu_selection == 2, pen, scale, kButtonWidth, 0.0f);
    advance_text_pen(&pen, 5.3333f, -2.875f);
    draw_text_field(&server_field, menu_selection == 3, pen, scale, kServerWidth, 0.0f, kServerLabelShare);
    if (multiplayer_table_shown()) {
        advance_text_pen(&pen, -4.0f, -2.375f);
        draw_rider_table();
    }
    end_overlay_2d();
}

void multiplayer_menu_key(uint32_t code)
{
    int row = menu_select_clamped(menu_candidate(code), kMultiplayerLastRow);
    switch (row) {
    case 0:
        if (button_key(&multiplayer_back, code))
            menu_go(menu_main);
        return;
    case 1:
        if (button_key(&connect_button, code))
            connect_or_disconnect();
        return;
    case 2:
        if (button_key(&restart_button, code)) {
            // The request goes out only while racing online, but the menu closes either way.
            if (server_socket != -1 && client_state == client_racing)
                send_restart_request();
            current_menu = menu_none;
            menu_selection = 0;
        }
        return;
    default:
        if (menu_code_is(code, named_key_page_up))
            browse_up();
        else if (menu_code_is(code, named_key_page_down))
            browse_down();
        // Browsing may have put in a shorter name: a cursor at 12 in a 5-character text moves to 5
        // before the field handles the code.
        if (server_field.cursor > int(strlen(game.server_text)))
            server_field.cursor = int(strlen(game.server_text));
        text_field_key(&server_field, code);
        return;
    }
}

const hit_rect* const* multiplayer_rows()
{
    // Filled on first use; the widgets are static, so the addresses hold from then on.
    if (!multiplayer_list[0]) {
        multiplayer_list[0] = &multiplayer_back.rect;
        multiplayer_list[1] = &connect_button.rect;
        multiplayer_list[2] = &restart_button.rect;
        multiplayer_list[3] = &server_field.rect;
    }
    return multiplayer_list;
}

void reset_multiplayer_menu()
{
    connect_button.label = "Connect";
    // connect_target may still point at this buffer, and would then read an empty name.
    connect_buffer[0] = '\0';
    for (menu_button* b : {&multiplayer_back, &connect_button, &restart_button})
        clear_hit_rect(&b->rect);
}

// The game record, the server history and the line-up rotation.
#include "game/game.h"

#include <cstdio>
#include <cstring>

game_record game;

void push_server_history()
{
    const char* text = game.server_text;
    if (text[0] == '\0' || strcmp(text, game.server_history[0]) == 0)
        return;
    memmove(game.server_history[1], game.server_history[0], sizeof game.server_history[0] * (kServerHistoryEntries - 1));
    snprintf(game.server_history[0], kServerNameRoom, "%s", text);
    game.server_history_cursor = -1;
}

void clear_server_history()
{
    memset(game.server_history, 0, sizeof game.server_history);
    game.server_history_cursor = -1;
}

void rotate_gate_picks(int n)
{
    // A true modulo: a negative count rotates the other way. (Reducing n + i
    // as an unsigned 32-bit number would not, since 2^32 is no multiple of
    // 160: -1 would send entries 0 and 96 to the same place.)
    int shift = n % kRiderSlots;
    if (shift < 0)
        shift += kRiderSlots;
    int old[kRiderSlots];
    memcpy(old, game.lineup, sizeof old);
    for (int i = 0; i < kRiderSlots; ++i)
        game.lineup[(i + shift) % kRiderSlots] = old[i];
}

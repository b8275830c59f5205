// The key codes the menu tests press, and the named keys of the program
// record set to them as start-up would from the key table.
#pragma once

#include "game/program.h"

#include <cstdint>

namespace menu_test_keys {

constexpr uint32_t kUp = 0x1148, kDown = 0x1150, kLeft = 0x114B, kRight = 0x114D, kEnter = 0x101C,
                   kPadEnter = 0x111C, kEsc = 0x1001, kClick = 0x2000;

// Every named key unknown but the eight the menus use.
inline void install_menu_keys()
{
    for (uint32_t& k : program.named_keys)
        k = 0;
    program.named_keys[named_key_up] = kUp;
    program.named_keys[named_key_down] = kDown;
    program.named_keys[named_key_left] = kLeft;
    program.named_keys[named_key_right] = kRight;
    program.named_keys[named_key_enter] = kEnter;
    program.named_keys[named_key_keypad_enter] = kPadEnter;
    program.named_keys[named_key_esc] = kEsc;
    program.named_keys[named_key_cursor_left] = kClick;
}

// The page keys as well, for the screens that browse or scroll with them.
constexpr uint32_t kPageUp = 0x1149, kPageDown = 0x1151;
inline void install_menu_and_page_keys()
{
    install_menu_keys();
    program.named_keys[named_key_page_up] = kPageUp;
    program.named_keys[named_key_page_down] = kPageDown;
}

} // namespace menu_test_keys

// SDL scancodes to our key codes: Windows set-1 scan codes, so bindings in
// "@config" name the same keys on every machine.
#pragma once
#include <cstdint>

// The key code (0x1000 + set-1 scan code, + 0x100 for an extended key) of an
// SDL scancode; 0 for a scancode outside SDL's range or with no set-1 code.
uint32_t key_code_from_sdl_scancode(int scancode);

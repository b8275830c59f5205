// Names of keys, mouse buttons, the close request and device buttons, both
// ways, as the configuration stores control bindings. Names come from our own
// fixed English table, so they are the same on every machine.
#pragma once
#include <cstdint>

struct window_input;

// Key names only (no aliases, no devices): 1 with the code, or 0. Tries the
// special names, the fixed key-name table and the scan-code table exactly,
// then the same loosely (case, blanks and "_" do not matter), then "0x%x"
// with a value of at most 0x1FF.
int key_code_lookup(const char* name, uint32_t* code);

// Resolves an alias, then tries key names, then device button names (which
// starts polling that device). 1 with the code, or 0 when the name means
// nothing. The window may be null: no devices then.
int key_from_name(window_input* w, const char* name, uint32_t* code);

// The interned name that key_from_name maps back to the code; a key without
// a name gets "0x%x" of its scan code. Null for typed characters and for
// codes of no known device.
const char* key_name(window_input* w, uint32_t code);

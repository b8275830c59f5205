// Key names both ways. Three lists are consulted in order: the special names
// (close request, mouse buttons), the fixed key-name table (one name per key
// code, our stand-in for the system's key names) and the scan-code table of
// the configuration's older names. Each is searched exactly first, then
// loosely, so the first list wins whenever it knows a name.
#include "platform/keys.h"

#include "platform/devices.h"
#include "platform/events.h"
#include "platform/names.h"

#include <cstdio>
#include <cstring>

namespace {

// One code and its name. The unit of the code differs by table: special_names holds complete
// codes, while the two key tables hold offsets that need key_code_base added before they leave
// this file.
struct code_name {
    uint32_t code;
    const char* name;
};

constexpr code_name special_names[] = {
    {close_code, "Close"},
    {mouse_left_code, "Mouse Left"},
    {mouse_middle_code, "Mouse Middle"},
    {mouse_right_code, "Mouse Right"},
};

// One English name per set-1 code (extended keys + 0x100), unique, for
// every key that platform/scancodes.cpp can produce.
constexpr code_name fixed_key_names[] = {
    {0x01, "Esc"}, {0x02, "1"}, {0x03, "2"}, {0x04, "3"}, {0x05, "4"},
    {0x06, "5"}, {0x07, "6"}, {0x08, "7"}, {0x09, "8"}, {0x0A, "9"},
    {0x0B, "0"}, {0x0C, "-"}, {0x0D, "="}, {0x0E, "Backspace"}, {0x0F, "Tab"},
    {0x10, "Q"}, {0x11, "W"}, {0x12, "E"}, {0x13, "R"}, {0x14, "T"},
    {0x15, "Y"}, {0x16, "U"}, {0x17, "I"}, {0x18, "O"}, {0x19, "P"},
    {0x1A, "["}, {0x1B, "]"}, {0x1C, "Enter"}, {0x1D, "Left Ctrl"},
    {0x1E, "A"}, {0x1F, "S"}, {0x20, "D"}, {0x21, "F"}, {0x22, "G"},
    {0x23, "H"}, {0x24, "J"}, {0x25, "K"}, {0x26, "L"}, {0x27, ";"},
    {0x28, "'"}, {0x29, "`"}, {0x2A, "Left Shift"}, {0x2B, "\\"},
    {0x2C, "Z"}, {0x2D, "X"}, {0x2E, "C"}, {0x2F, "V"}, {0x30, "B"},
    {0x31, "N"}, {0x32, "M"}, {0x33, ","}, {0x34, "."}, {0x35, "/"},
    {0x36, "Right Shift"}, {0x37, "Keypad *"}, {0x38, "Left Alt"},
    {0x39, "Space"}, {0x3A, "Caps Lock"},
    {0x3B, "F1"}, {0x3C, "F2"}, {0x3D, "F3"}, {0x3E, "F4"}, {0x3F, "F5"},
    {0x40, "F6"}, {0x41, "F7"}, {0x42, "F8"}, {0x43, "F9"}, {0x44, "F10"},
    {0x45, "Pause"}, {0x46, "Scroll Lock"},
    {0x47, "Keypad 7"}, {0x48, "Keypad 8"}, {0x49, "Keypad 9"}, {0x4A, "Keypad -"},
    {0x4B, "Keypad 4"}, {0x4C, "Keypad 5"}, {0x4D, "Keypad 6"}, {0x4E, "Keypad +"},
    {0x4F, "Keypad 1"}, {0x50, "Keypad 2"}, {0x51, "Keypad 3"}, {0x52, "Keypad 0"},
    {0x53, "Keypad ."}, {0x54, "Sys Req"}, {0x56, "Non-US Backslash"},
    {0x57, "F11"}, {0x58, "F12"}, {0x59, "Keypad ="},
    {0x64, "F13"}, {0x65, "F14"}, {0x66, "F15"}, {0x67, "F16"}, {0x68, "F17"},
    {0x69, "F18"}, {0x6A, "F19"}, {0x6B, "F20"}, {0x6C, "F21"}, {0x6D, "F22"},
    {0x6E, "F23"}, {0x70, "Kana"}, {0x73, "Ro"}, {0x76, "F24"},
    {0x79, "Convert"}, {0x7B, "No Convert"}, {0x7D, "Yen"}, {0x7E, "Keypad ,"},
    {0xF1, "Hanja"}, {0xF2, "Hangul"},
    {0x110, "Previous Track"}, {0x119, "Next Track"},
    {0x11C, "Keypad Enter"}, {0x11D, "Right Ctrl"},
    {0x120, "Mute"}, {0x121, "Calculator"}, {0x122, "Play/Pause"}, {0x124, "Stop"},
    {0x12E, "Volume Down"}, {0x130, "Volume Up"}, {0x132, "Browser Home"},
    {0x135, "Keypad /"}, {0x137, "Print Screen"}, {0x138, "Right Alt"},
    {0x145, "Num Lock"}, {0x147, "Home"}, {0x148, "Up"}, {0x149, "Page Up"},
    {0x14B, "Left"}, {0x14D, "Right"}, {0x14F, "End"}, {0x150, "Down"},
    {0x151, "Page Down"}, {0x152, "Insert"}, {0x153, "Delete"},
    {0x15B, "Left Windows"}, {0x15C, "Right Windows"}, {0x15D, "Menu"},
    {0x15E, "Power"}, {0x15F, "Sleep"},
    {0x165, "Browser Search"}, {0x166, "Browser Favorites"}, {0x167, "Browser Refresh"},
    {0x168, "Browser Stop"}, {0x169, "Browser Forward"}, {0x16A, "Browser Back"},
    {0x16B, "My Computer"}, {0x16C, "Mail"}, {0x16D, "Media Select"},
};

// The configuration's scan-code names, in their historical row order; the
// first matching row wins both ways. M is 0x32 and N 0x31 in set 1.
constexpr code_name scan_code_rows[] = {
    {0x01, "Esc"}, {0x0B, "0"}, {0x02, "1"}, {0x03, "2"}, {0x04, "3"},
    {0x05, "4"}, {0x06, "5"}, {0x07, "6"}, {0x08, "7"}, {0x09, "8"},
    {0x0A, "9"}, {0x1E, "A"}, {0x30, "B"}, {0x2E, "C"}, {0x20, "D"},
    {0x12, "E"}, {0x21, "F"}, {0x22, "G"}, {0x23, "H"}, {0x17, "I"},
    {0x24, "J"}, {0x25, "K"}, {0x26, "L"}, {0x32, "M"}, {0x31, "N"},
    {0x18, "O"}, {0x19, "P"}, {0x10, "Q"}, {0x13, "R"}, {0x1F, "S"},
    {0x14, "T"}, {0x16, "U"}, {0x2F, "V"}, {0x11, "W"}, {0x2D, "X"},
    {0x15, "Y"}, {0x2C, "Z"}, {0x0C, "-"}, {0x0D, "="}, {0x1A, "["},
    {0x1B, "]"}, {0x27, ";"}, {0x28, "'"}, {0x29, "`"}, {0x2B, "\\"},
    {0x33, ","}, {0x34, "."}, {0x35, "/"}, {0x0E, "Backspace"},
    {0x0F, "Tab"}, {0x1C, "Enter"}, {0x1D, "Left Ctrl"}, {0x2A, "Left Shift"},
    {0x36, "Right Shift"}, {0x39, "Space"}, {0x39, " "}, {0x3A, "Caps Lock"},
    {0x11D, "Right Ctrl"}, {0x152, "Insert"}, {0x153, "Delete"}, {0x147, "Home"},
    {0x14F, "End"}, {0x149, "Page Up"}, {0x151, "Page Down"}, {0x148, "Up"},
    {0x150, "Down"}, {0x14B, "Left"}, {0x14D, "Right"},
    {0x3B, "F1"}, {0x3C, "F2"}, {0x3D, "F3"}, {0x3E, "F4"}, {0x3F, "F5"},
    {0x40, "F6"}, {0x41, "F7"}, {0x42, "F8"}, {0x43, "F9"}, {0x44, "F10"},
    {0x57, "F11"}, {0x58, "F12"}, {0x45, "Pause"}, {0x145, "Num Lock"},
    {0x135, "Keypad /"}, {0x37, "Keypad *"}, {0x4A, "Keypad -"},
    {0x47, "Keypad 7"}, {0x48, "Keypad 8"}, {0x49, "Keypad 9"}, {0x4E, "Keypad +"},
    {0x4B, "Keypad 4"}, {0x4C, "Keypad 5"}, {0x4D, "Keypad 6"},
    {0x4F, "Keypad 1"}, {0x50, "Keypad 2"}, {0x51, "Keypad 3"},
    {0x11C, "Keypad Enter"}, {0x52, "Keypad 0"}, {0x53, "Keypad ."},
};
// Adding or dropping a row stops the build until the count is changed too. Space takes two rows,
// and the order matters: "Space" stands before " " so that a search by code meets the readable
// name first.
static_assert(sizeof scan_code_rows / sizeof scan_code_rows[0] == 98);

// Both ends of the range are keys, hence the + 1: 0x1FF + 1 = 512 slots. A row of fixed_key_names
// must stay below this count, because its code is used as an index without a check.
constexpr int key_count = int(key_code_last - key_code_base) + 1; // 512

// Interned names by key code - 0x1000; null where the fixed table has none.
const char* g_key_names[key_count];
bool g_key_names_built = false;

// Fills g_key_names from the fixed table once; later calls return at the flag. Whatever reads the
// slots has to call this first, as key_code_lookup and key_name do. If two rows shared a code, the
// earlier one would keep the slot.
void build_key_names()
{
    if (g_key_names_built)
        return;
    g_key_names_built = true;
    for (const code_name& row : fixed_key_names)
        if (!g_key_names[row.code])
            g_key_names[row.code] = intern_name(row.name);
}

using compare_fn = int (*)(const char*, const char*);

// One pass over the three tables with a single way of comparing. The comparison must return 0 for
// a match, as strcmp does. *code is written only on a hit, so a failed pass leaves the caller's
// value alone.
int find_code(const char* name, compare_fn differ, uint32_t* code)
{
    for (const code_name& row : special_names)
        if (differ(row.name, name) == 0) {
            *code = row.code;
            return 1;
        }
    // An empty name names nothing, though the table has empty slots.
    if (!*name)
        return 0;
    // Walks the slots by rising scan code, so if a loose comparison fits several names the lowest
    // code wins. Slots without a name are null and must be skipped before the comparison. "Tab"
    // sits in slot 0x0F and yields key_code_base + 0x0F.
    for (int i = 0; i < key_count; i++)
        if (g_key_names[i] && differ(g_key_names[i], name) == 0) {
            *code = key_code_base + uint32_t(i);
            return 1;
        }
    // Catches spellings the fixed table lacks: an exact search for " " finds nothing above and
    // gets 0x39, the space bar, here.
    for (const code_name& row : scan_code_rows)
        if (differ(row.name, name) == 0) {
            *code = key_code_base + row.code;
            return 1;
        }
    return 0;
}

} // namespace

int key_code_lookup(const char* name, uint32_t* code)
{
    build_key_names();
    // The exact pass goes through all three tables before the loose one begins, so an exact match
    // in the last table beats a loose match in the first. The name " " depends on this, since the
    // loose comparison ignores blanks.
    if (find_code(name, strcmp, code) || find_code(name, names_equal_loose, code))
        return 1;
    unsigned value = 0;
    // Reads back the text key_name makes for a key without a name: "0x55" gives key_code_base +
    // 0x55. The limit is tested before the addition, so the result stays within the key range;
    // "0x200" is refused.
    if (sscanf(name, "0x%x", &value) == 1 && value <= key_code_last - key_code_base) {
        *code = key_code_base + value;
        return 1;
    }
    return 0;
}

int key_from_name(window_input* w, const char* name, uint32_t* code)
{
    name = alias_resolve(name);
    // Devices are asked only when no key has the name, so a key name never starts polling one.
    // Both searches see the name after alias resolution.
    return key_code_lookup(name, code) || device_button_from_name(w, name, code);
}

const char* key_name(window_input* w, uint32_t code)
{
    build_key_names();
    // These rows hold complete codes, so they are compared before the key base is taken off.
    for (const code_name& row : special_names)
        if (row.code == code)
            return intern_name(row.name);
    if (code >= key_code_base && code <= key_code_last) {
        // The range test above keeps this between 0 and 511, a valid slot of g_key_names.
        uint32_t index = code - key_code_base;
        if (g_key_names[index])
            return g_key_names[index];
        for (const code_name& row : scan_code_rows)
            if (row.code == index)
                return intern_name(row.name);
        // The longest text is "0x1ff", five characters and the terminator, so it always fits. The
        // buffer ends with this call, which is why the interned copy is returned instead.
        char text[16];
        snprintf(text, sizeof text, "0x%x", index);
        return intern_name(text);
    }
    // Only codes outside the key range get here; an unnamed key has already returned its
    // hexadecimal text.
    if (input_device* device = device_for_code(w, code))
        return device_button_name(device, code);
    return nullptr;
}

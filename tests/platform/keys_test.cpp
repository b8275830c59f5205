// Key names both ways, and the SDL scancode table behind the key codes.
#include "platform/keys.h"
#include "platform/scancodes.h"
#include "tests/test_support.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks that key names and key codes translate into each other and that SDL scancodes land on
// codes that have names. Table-driven tests feed single rows to key_from_name, key_name and
// key_code_from_sdl_scancode, while two sweeps walk the whole code range and the whole scancode
// range to catch gaps the rows miss. The expected values share one layout: a key's number is added
// to 0x1000, so 0x1C is 0x101C and the last key code is 0x11FF.
struct name_case {
    const char* name;
    uint32_t code; // 0: no key
};

class NameToCode : public ::testing::TestWithParam<name_case> {};

// A zero in the row means the lookup must return 0, and the output is then left unchecked.
// Matching ignores case and treats an underscore as a space, but a trailing space or a longer word
// such as "Escape" finds nothing.
TEST_P(NameToCode, Lookup)
{
    const name_case& c = GetParam();
    uint32_t code = 0;
    int found = key_from_name(nullptr, c.name, &code);
    EXPECT_EQ(found, c.code ? 1 : 0) << c.name;
    if (c.code) {
        EXPECT_EQ(code, c.code) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, NameToCode, ::testing::Values(
    name_case{"Esc", 0x1001}, name_case{"esc", 0x1001}, name_case{"ESC", 0x1001},
    name_case{"keypad enter", 0x111C}, name_case{"KEYPAD_ENTER", 0x111C},
    name_case{"0x1c", 0x101C}, name_case{"0x1FF", 0x11FF}, name_case{"0x200", 0},
    name_case{"close", 0xDEAD}, name_case{"mouse left", 0x2000},
    name_case{"Mouse_Right", 0x2002}, name_case{" ", 0x1039}, name_case{"space", 0x1039},
    name_case{"M", 0x1032}, name_case{"n", 0x1031}, name_case{"Num Lock", 0x1145},
    name_case{"Pause", 0x1045}, name_case{"Right Ctrl", 0x111D}, name_case{"\\", 0x102B},
    name_case{"`", 0x1029}, name_case{"Escape", 0}, name_case{"Esc ", 0},
    name_case{"", 0}, name_case{"nonsense", 0}),
    [](const auto& info) {
        // Names of punctuation alone are spelt in hex, so " " and "`" stay apart.
        std::string hex;
        // The cast keeps a byte of 0x80 or more from being sign-extended into a long run of f
        // digits.
        for (const char* c = info.param.name; *c; ++c)
            hex += case_name("x%02x", unsigned(static_cast<unsigned char>(*c))) + "_";
        // case_name yields "empty" when a name has nothing usable in a test name. " " then becomes
        // x20_, and the index in front keeps rows such as "Esc" and "esc" distinct, since gtest
        // refuses duplicate names.
        const bool words = case_name("%s", info.param.name) != "empty";
        return case_name("%zu_%s", info.index, words ? info.param.name : hex.empty() ? "empty" : hex.c_str());
    });

struct code_case {
    uint32_t code;
    const char* name; // null: no name
};

class CodeToName : public ::testing::TestWithParam<code_case> {};

// A key code without a proper name still gets its number in hex, so 0x107F gives "0x7f", while
// codes such as 0x41 and 0x1200 give null.
TEST_P(CodeToName, Name)
{
    const code_case& c = GetParam();
    const char* name = key_name(nullptr, c.code);
    if (!c.name) {
        EXPECT_EQ(name, nullptr);
    } else {
        EXPECT_STREQ(name, c.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, CodeToName, ::testing::Values(
    code_case{0x2001, "Mouse Middle"}, code_case{0xDEAD, "Close"},
    code_case{0x107F, "0x7f"}, code_case{0x1000, "0x0"}, code_case{0x41, nullptr},
    code_case{0x1039, "Space"}, code_case{0x111C, "Keypad Enter"},
    code_case{0x1032, "M"}, code_case{0x1200, nullptr}, code_case{0x50000, nullptr}),
    [](const auto& info) { return case_name("0x%x", unsigned(info.param.code)); });

// EXPECT_EQ on two char pointers compares addresses, not text, so equal spellings in separate
// buffers would fail. The 0x107F pair covers names built from the number.
TEST(KeyNames, NamesAreInterned)
{
    const char* a = key_name(nullptr, 0x1001);
    const char* b = key_name(nullptr, 0x1001);
    EXPECT_EQ(a, b);
    EXPECT_EQ(key_name(nullptr, 0x107F), key_name(nullptr, 0x107F));
}

// Every key code names a key that the name gives back, so a binding written
// to the configuration reads back as the same key.
TEST(KeyNames, EveryKeyCodeRoundTrips)
{
    for (uint32_t code = 0x1000; code <= 0x11FF; code++) {
        const char* name = key_name(nullptr, code);
        // Stops here on null, because the lookup and the failure messages below read the name as a
        // string.
        ASSERT_NE(name, nullptr) << std::hex << code;
        uint32_t back = 0;
        ASSERT_EQ(key_code_lookup(name, &back), 1) << name;
        EXPECT_EQ(back, code) << name;
    }
}

TEST(Scancodes, EveryMappedScancodeHasANamedKey)
{
    int mapped = 0;
    for (int s = 0; s < SDL_NUM_SCANCODES; s++) {
        uint32_t code = key_code_from_sdl_scancode(s);
        if (!code)
            continue;
        // Counted so that an empty table, which would skip every check in the loop, fails at the
        // end.
        mapped++;
        EXPECT_GE(code, 0x1001u);
        EXPECT_LE(code, 0x11FFu);
        const char* name = key_name(nullptr, code);
        ASSERT_NE(name, nullptr);
        // A name starting with "0x" is the numeric fallback, which means the scancode maps to a
        // key nobody named.
        EXPECT_NE(strncmp(name, "0x", 2), 0) << "scancode " << s << " has no name";
    }
    EXPECT_GT(mapped, 100);
}

struct scancode_case {
    int scancode;
    uint32_t code;
};

class ScancodeTable : public ::testing::TestWithParam<scancode_case> {};

// Scancodes outside the table, -1 and SDL_NUM_SCANCODES, must give 0 just like those inside it
// that have no key.
TEST_P(ScancodeTable, Code)
{
    EXPECT_EQ(key_code_from_sdl_scancode(GetParam().scancode), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Keys, ScancodeTable, ::testing::Values(
    scancode_case{SDL_SCANCODE_ESCAPE, 0x1001}, scancode_case{SDL_SCANCODE_A, 0x101E},
    scancode_case{SDL_SCANCODE_M, 0x1032}, scancode_case{SDL_SCANCODE_KP_ENTER, 0x111C},
    scancode_case{SDL_SCANCODE_RETURN, 0x101C}, scancode_case{SDL_SCANCODE_RCTRL, 0x111D},
    scancode_case{SDL_SCANCODE_UP, 0x1148}, scancode_case{SDL_SCANCODE_KP_8, 0x1048},
    scancode_case{SDL_SCANCODE_PAUSE, 0x1045}, scancode_case{SDL_SCANCODE_NUMLOCKCLEAR, 0x1145},
    scancode_case{SDL_SCANCODE_KP_DIVIDE, 0x1135}, scancode_case{SDL_SCANCODE_SLASH, 0x1035},
    scancode_case{SDL_SCANCODE_UNKNOWN, 0}, scancode_case{-1, 0},
    scancode_case{SDL_NUM_SCANCODES, 0}, scancode_case{SDL_SCANCODE_KP_XOR, 0}),
    [](const auto& info) { return case_name("scancode_%d", info.param.scancode); });

} // namespace

// Fuzz target: the plate colours of a rider's skin, "[numberbackground:" or
// "[numberforeground:" followed by "%f,%f,%f" anywhere in a texture's info
// text (PNG text chunks and the ".info" side file). A text without the key
// leaves the colour alone, and the same text always gives the same colour.
#include "riders/rider_skins.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* const keys[2] = {"[numberbackground:", "[numberforeground:"};
    const char* key = keys[data[0] & 1];
    std::string text(reinterpret_cast<const char*>(data + 1), strnlen(reinterpret_cast<const char*>(data + 1), size - 1));
    uint8_t colour[3] = {1, 2, 3};
    int found = parse_number_colour(text.c_str(), key, colour);
    if (!found && (colour[0] != 1 || colour[1] != 2 || colour[2] != 3))
        __builtin_trap();
    if (found && !strstr(text.c_str(), key))
        __builtin_trap();
    uint8_t again[3] = {1, 2, 3};
    if (parse_number_colour(text.c_str(), key, again) != found || (found && memcmp(colour, again, 3) != 0))
        __builtin_trap();
    return 0;
}

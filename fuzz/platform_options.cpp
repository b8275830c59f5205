// Fuzz target: the platform options from the environment, "VEMB_OPTIONS"
// as "[name:value]..." in any text. An option that is not named gives the
// default; a yes/no option is 0, 1 or the default; a number is any int.
#include "platform/options.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    setenv("VEMB_OPTIONS", text.c_str(), 1);
    options_reset();
    for (const char* name : {"dinput", "fullscreen", "vsync", "dinputsticksonly"}) {
        int v = option_bool(name, 7);
        std::string pattern = std::string("[") + name + ":";
        bool named = text.find(pattern) != std::string::npos;
        if (!named && v != 7)
            __builtin_trap();
        if (v != 0 && v != 1 && v != 7)
            __builtin_trap();
    }
    for (const char* name : {"glversion", "samples", "display"}) {
        std::string pattern = std::string("[") + name + ":";
        if (text.find(pattern) == std::string::npos && option_int(name, -12345) != -12345)
            __builtin_trap();
    }
    options_reset();
    unsetenv("VEMB_OPTIONS");
    return 0;
}

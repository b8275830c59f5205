// VEMB_OPTIONS lookup. The pattern includes the bracket and the colon, so
// "[dinput:" never matches inside "[dinputsticksonly:on]".
#include "platform/options.h"

#include "platform/log.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Read once on the first query; an unset variable reads as empty.
std::string g_options;
bool g_options_read = false;

// Points just past "[name:" in the options text, or null when absent.
const char* find_value(const char* name)
{
    if (!g_options_read) {
        const char* env = getenv("VEMB_OPTIONS");
        g_options = env ? env : "";
        g_options_read = true;
    }
    char pattern[64];
    snprintf(pattern, sizeof pattern, "[%.60s:", name);
    const char* at = strstr(g_options.c_str(), pattern);
    return at ? at + strlen(pattern) : nullptr;
}

} // namespace

int option_bool(const char* name, int default_value)
{
    const char* value = find_value(name);
    if (!value)
        return default_value;
    if (strncmp(value, "yes]", 4) == 0 || strncmp(value, "on]", 3) == 0)
        return 1;
    if (strncmp(value, "no]", 3) == 0 || strncmp(value, "off]", 4) == 0)
        return 0;
    log_printf("unrecognized setting for %s\n", name);
    return default_value;
}

int option_int(const char* name, int default_value)
{
    const char* value = find_value(name);
    if (!value)
        return default_value;
    char* end = nullptr;
    long n = strtol(value, &end, 10);
    if (end == value) {
        log_printf("unrecognized setting for %s\n", name);
        return default_value;
    }
    // A 32-bit strtol saturates: a number past the int range reads as the
    // nearest end, so a huge value still fails the caller's range check
    // instead of wrapping into range.
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return int(n);
}

void options_reset()
{
    g_options.clear();
    g_options_read = false;
}

// VEMB_OPTIONS lookup. The pattern includes the bracket and the colon, so
// "[dinput:" never matches inside "[dinputsticksonly:on]".
#include "platform/options.h"

#include "platform/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* g_options = nullptr;
char* g_owned = nullptr; // the copy of VEMB_OPTIONS, freed by options_reset

// Points just past "[name:" in the options text, or null when absent.
const char* find_value(const char* name)
{
    if (!g_options) {
        const char* env = getenv("VEMB_OPTIONS");
        g_owned = env ? strdup(env) : nullptr;
        g_options = g_owned ? g_owned : "";
    }
    char pattern[64];
    snprintf(pattern, sizeof pattern, "[%.60s:", name);
    const char* at = strstr(g_options, pattern);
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
    return int(n);
}

void options_reset()
{
    free(g_owned);
    g_owned = nullptr;
    g_options = nullptr;
}

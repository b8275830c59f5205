// The application hooks of the core and their defaults.
#include "core/hooks.h"

#include "platform/log.h"

#include <cstring>

namespace {

void log_message(const char* text)
{
    size_t n = strlen(text);
    log_printf(n > 0 && text[n - 1] == '\n' ? "%s" : "%s\n", text);
}

core_hooks g_hooks = {log_message};

} // namespace

void set_core_hooks(const core_hooks& hooks)
{
    g_hooks.show_message = hooks.show_message ? hooks.show_message : log_message;
}

void show_message(const char* text)
{
    g_hooks.show_message(text);
}

// The core library's table of application services and its defaults.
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

void core_install_hooks(const core_hooks& hooks)
{
    g_hooks.show_message = hooks.show_message ? hooks.show_message : log_message;
}

void core_reset_hooks()
{
    g_hooks.show_message = log_message;
}

void core_show_message(const char* text)
{
    g_hooks.show_message(text);
}

// The core hook table and its defaults.
#include "core/hooks.h"

#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps one table of three function pointers and forwards the core library's requests through it.
// The table starts with the defaults, so the forwarding calls work before anything is installed
// and need no null checks.
void no_busy_indicator() {}

void default_fatal_end(const char*, int status)
{
    exit(status);
}

void log_message(const char* text)
{
    size_t n = strlen(text);
    log_printf(n > 0 && text[n - 1] == '\n' ? "%s" : "%s\n", text);
}

constexpr core_hooks kDefaults = {no_busy_indicator, default_fatal_end, log_message};
core_hooks g_hooks = kDefaults;

} // namespace

const core_hooks& get_core_hooks()
{
    return g_hooks;
}

void set_core_hooks(const core_hooks* hooks)
{
    // Starting from the defaults means a null field never keeps an earlier hook. It also
    // overwrites the table before hooks is read, so pass a separate copy, not the reference from
    // get_core_hooks.
    g_hooks = kDefaults;
    if (!hooks)
        return;
    if (hooks->busy_indicator)
        g_hooks.busy_indicator = hooks->busy_indicator;
    if (hooks->fatal_end)
        g_hooks.fatal_end = hooks->fatal_end;
    if (hooks->show_message)
        g_hooks.show_message = hooks->show_message;
}

void core_install_hooks(const core_hooks& hooks)
{
    set_core_hooks(&hooks);
}

void core_reset_hooks()
{
    set_core_hooks(nullptr);
}

void core_busy_indicator()
{
    g_hooks.busy_indicator();
}

void core_show_message(const char* text)
{
    g_hooks.show_message(text);
}

void core_show_messagef(const char* format, ...)
{
    char text[1100];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    core_show_message(text);
}

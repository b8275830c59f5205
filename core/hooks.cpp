// The core hook table and its defaults.
#include "core/hooks.h"

#include <cstdlib>

namespace {

void default_fatal_end(const char*, int status)
{
    exit(status);
}

constexpr core_hooks kDefaults = {default_fatal_end};
core_hooks g_hooks = kDefaults;

} // namespace

const core_hooks& get_core_hooks()
{
    return g_hooks;
}

void set_core_hooks(const core_hooks* hooks)
{
    g_hooks = kDefaults;
    if (!hooks)
        return;
    if (hooks->fatal_end)
        g_hooks.fatal_end = hooks->fatal_end;
}

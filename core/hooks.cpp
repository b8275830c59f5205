// The core library's table of application services and its defaults.
#include "core/hooks.h"

namespace {

void no_busy_indicator() {}

core_hooks g_hooks = {no_busy_indicator};

} // namespace

void core_install_hooks(const core_hooks& hooks)
{
    g_hooks.busy_indicator = hooks.busy_indicator ? hooks.busy_indicator : no_busy_indicator;
}

void core_reset_hooks()
{
    g_hooks.busy_indicator = no_busy_indicator;
}

void core_busy_indicator()
{
    g_hooks.busy_indicator();
}

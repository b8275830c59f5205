// The replaceable process ending.
#include "platform/fatal.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<fatal_end_fn> g_hook{nullptr};

} // namespace

void fatal_end(int status)
{
    if (fatal_end_fn hook = g_hook.load()) {
        hook(status);
        return;
    }
    // _Exit rather than exit: the window thread may be the one ending, and
    // running the static destructors under the main thread's feet is worse
    // than skipping them. The log is flushed after every line.
    std::_Exit(status);
}

void fatal_set_hook(fatal_end_fn hook)
{
    g_hook.store(hook);
}

// Ends the process on a fault that leaves nothing sound to go on with (the
// game window destroyed behind our back). Tests replace the ending so they can
// see it happen.
#pragma once

// Ends the process with the status, unless a hook is installed: then the hook
// is called and fatal_end returns, and the caller must stop what it was doing.
void fatal_end(int status);

// Null restores the real ending.
using fatal_end_fn = void (*)(int status);
void fatal_set_hook(fatal_end_fn hook);

// Services the core library needs from the application, in one table with
// harmless defaults; the game installs the real ones at start-up and tests
// install their own to watch what the library asks for.
#pragma once

struct core_hooks {
    // Shows a message on screen and logs it. Default: logs it.
    void (*show_message)(const char* text);
    // Ends the program with the status after a fault it cannot go on from.
    // The text (already logged and written to standard error) is for a
    // message box. Default: exit(status). A test's hook may return; the
    // caller then abandons the operation that failed.
    void (*fatal_end)(const char* text, int status);
};

// Installs the application's services; a null member keeps the default.
void core_install_hooks(const core_hooks& hooks);
// Back to the defaults.
void core_reset_hooks();

void core_show_message(const char* text);

// The table in use. Never null.
const core_hooks& get_core_hooks();

// Installs a table; null fields and a null table take the defaults.
void set_core_hooks(const core_hooks* hooks);

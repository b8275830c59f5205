// Services the core library needs from the application, in one table with
// harmless defaults; the game installs the real ones at start-up and tests
// install their own.
#pragma once

struct core_hooks {
    // Shows a message on screen and logs it. Default: logs it.
    void (*show_message)(const char* text);
};

// Installs the application's services; a null member keeps the default.
void core_install_hooks(const core_hooks& hooks);
// Back to the defaults.
void core_reset_hooks();

void core_show_message(const char* text);

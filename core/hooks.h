// Services the files and graphics core needs from the application. Each has a
// harmless default so the library and its tests run alone; the main program
// installs the real ones at start-up.
#pragma once

struct core_hooks {
    // Shows a message on screen and logs it. Default: logs it.
    void (*show_message)(const char* text);
};

// Installs the hooks; a null entry keeps the default.
void set_core_hooks(const core_hooks& hooks);

// Through the installed hook.
void show_message(const char* text);

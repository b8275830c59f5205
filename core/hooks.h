// The services the core library needs from the application, as one table of
// function pointers. Each has a default that keeps the library usable on its
// own; game/ installs the real functions at start-up and tests install their
// own to watch what the library asks for.
#pragma once

struct core_hooks {
    // Keeps the window alive during long work without steps (listing the
    // search directories and archives). Default: nothing.
    void (*busy_indicator)();
    // Ends the program with the status after a fault it cannot go on from.
    // The text (already logged and written to standard error) is for a
    // message box. Default: exit(status). A test's hook may return; the
    // caller then abandons the operation that failed.
    void (*fatal_end)(const char* text, int status);
    // Shows a message on screen and logs it. Default: logs it.
    void (*show_message)(const char* text);
};

// The table in use. Never null.
const core_hooks& get_core_hooks();

// Installs a table; null fields and a null table take the defaults.
void set_core_hooks(const core_hooks* hooks);
// The same by reference, and back to the defaults.
void core_install_hooks(const core_hooks& hooks);
void core_reset_hooks();

void core_busy_indicator();
void core_show_message(const char* text);
// core_show_message of a printf-style text (1,099 bytes at the most).
void core_show_messagef(const char* format, ...) __attribute__((format(printf, 1, 2)));

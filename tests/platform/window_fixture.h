// Shared by the window and GL context tests: a per-process log file to read
// back, VEMB_OPTIONS set per test, GL entry points looked up by name, and a
// skip when there is no display to open a window on.
#pragma once
#include "platform/gl_context.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/window.h"
#include "platform/window_local.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace window_test {

inline std::string log_path()
{
    return std::string(::testing::TempDir()) + "window_test_" + std::to_string(getpid()) + ".log";
}

inline std::string read_log()
{
    return read_file(log_path());
}

// True when every line appears in the log in the given order.
inline bool log_has_in_order(std::initializer_list<const char*> lines)
{
    std::string text = read_log();
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = text.find(line, at);
        if (found == std::string::npos)
            return false;
        at = found + strlen(line);
    }
    return true;
}

inline bool have_display()
{
    return getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
}

// Starts each test with a fresh log and the options given, and closes a
// window the test left open.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_reset();
        remove(log_path().c_str());
        setenv("VEMB_LOGFILE", log_path().c_str(), 1);
        unsetenv("VEMB_LOGFILE_FLAGS");
        log_printf("test log\n");
        set_options("");
        set_gl_version(3, 2, gl_profile_core);
    }
    void TearDown() override
    {
        if (w)
            window_close_gl(w);
        w = nullptr;
        unsetenv("VEMB_OPTIONS");
        options_reset();
        window_forget_threaded_option();
        set_gl_version(3, 2, gl_profile_core);
        log_reset();
        unsetenv("VEMB_LOGFILE");
    }
    void set_options(const char* text)
    {
        setenv("VEMB_OPTIONS", text, 1);
        options_reset();
        window_forget_threaded_option();
    }
    // Opens a 320 x 240 window with a 24-bit depth buffer, as the game does.
    window* open(int flags = 32)
    {
        w = window_open_gl("Tarnhill test", 320, 240, flags, 0, 24, 0, 0);
        return w;
    }
    template <typename F> F gl(const char* name)
    {
        return reinterpret_cast<F>(gl_get_proc_address(w, name));
    }
    window* w = nullptr;
};

#define SKIP_WITHOUT_DISPLAY()                                                                                         \
    do {                                                                                                               \
        if (!window_test::have_display())                                                                              \
            GTEST_SKIP() << "no display (run under xvfb-run)";                                                         \
    } while (0)

} // namespace window_test

// Helpers every test program shares: reading a file whole, temporary names of
// the running process, counting a text's parts, names for the cases of
// value-parameterised suites, and a log pointed at a temporary file for the
// life of an object.
#pragma once

#include "platform/log.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// The file's bytes, or an empty text when it cannot be opened.
inline std::string read_file(const std::string& path)
{
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

// ctest runs each case in its own process, several at once: names carry the pid.
// The environment of a child run of the built program: its home folder
// below xdg_data_home, the program's own data folder (the generated default
// data) as the next search directory, no log or option variables from
// outside, software GL, silent audio, and no leak report of SDL's and Mesa's
// own blocks.
inline void set_child_program_environment(const std::string& xdg_data_home)
{
    setenv("XDG_DATA_HOME", xdg_data_home.c_str(), 1);
    unsetenv("TQ_HOME");
    unsetenv("VEMB_LOGFILE");
    unsetenv("VEMB_LOGFILE_FLAGS");
    unsetenv("VEMB_OPTIONS");
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
}

inline std::string temp_path(const std::string& name)
{
    return std::string(::testing::TempDir()) + std::to_string(getpid()) + "-" + name;
}

// How often part stands in text, counting places that do not overlap.
inline int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// A readable name for one case of a value-parameterised suite, made from a
// printf-style text: letters and digits stay, a byte above 127 is spelt in
// hex ("\xe9" gives "xe9"), a minus sign before a digit becomes "m", and
// every other run of characters one underscore, so no name holds raw bytes
// ("\x1b[31mA" gives "31mA", "%g" of -0.5 gives "m0_5").
// Every suite's generator builds its names with it.
inline std::string case_name(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string case_name(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string name;
    bool gap = false;
    for (const char* c = text; *c; ++c) {
        bool alnum = (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
        if (static_cast<unsigned char>(*c) > 127) {
            char hex[4];
            snprintf(hex, sizeof hex, "x%02x", static_cast<unsigned char>(*c));
            if (gap && !name.empty())
                name += '_';
            name += hex;
            gap = false;
        } else if (*c == '-' && c[1] >= '0' && c[1] <= '9') {
            if (gap && !name.empty())
                name += '_';
            name += 'm';
            gap = false;
        } else if (alnum) {
            if (gap && !name.empty())
                name += '_';
            name += *c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? "empty" : name;
}

// The running test's suite and name, fit for a file name.
inline std::string test_file_name(const std::string& suffix)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "_" + test->name() + suffix;
    for (char& c : name)
        if (c == '/') // parameterised test names
            c = '_';
    return name;
}

// Points the log at a fresh temporary file for the life of the object. The
// file is named after the running test, as ctest runs tests side by side.
class log_capture {
public:
    explicit log_capture(const char* prefix = "")
    {
        path_ = temp_path(prefix + test_file_name(".log"));
        remove(path_.c_str());
        setenv("VEMB_LOGFILE", path_.c_str(), 1);
        log_reset();
    }
    ~log_capture()
    {
        log_reset();
        unsetenv("VEMB_LOGFILE");
        remove(path_.c_str());
    }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    const std::string& path() const { return path_; }
    std::string text() const { return read_file(path_); }
    int count(const std::string& part) const { return count_of(text(), part); }

private:
    std::string path_;
};

// Helpers every test program shares: reading a file whole, temporary names of
// the running process, counting a text's parts, and a log pointed at a
// temporary file for the life of an object.
#pragma once

#include "platform/log.h"

#include <gtest/gtest.h>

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

// Shared by the GL layer's tests: a log captured into a temporary file, and a
// fixture that starts the GL layer on the recording fake GL with the five
// programs built.
#pragma once

#include "core/fake_gl.h"
#include "core/gl.h"
#include "core/hooks.h"
#include "platform/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Points the log at a fresh temporary file for the life of the object. The
// file is named after the running test, as ctest runs tests side by side.
class log_capture {
public:
    log_capture()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("gl_") + test->test_suite_name() + "_" + test->name() + ".log";
        for (char& c : name)
            if (c == '/') // parameterised test names
                c = '_';
        path_ = ::testing::TempDir() + name;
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
    std::string text() const
    {
        std::string out;
        if (FILE* f = fopen(path_.c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
                out.append(buffer, n);
            fclose(f);
        }
        return out;
    }
    int count(const std::string& part) const
    {
        std::string t = text();
        int n = 0;
        for (size_t at = t.find(part); at != std::string::npos; at = t.find(part, at + part.size()))
            ++n;
        return n;
    }

private:
    std::string path_;
};

// Records what the fatal hook was asked; the hook returns, so the caller
// abandons the operation.
struct fatal_record {
    static inline int calls = 0;
    static inline int status = 0;
    static inline std::string text;
    static void hook(const char* t, int s)
    {
        ++calls;
        status = s;
        text = t;
    }
    static void install()
    {
        calls = 0;
        status = 0;
        text.clear();
        core_hooks hooks{};
        hooks.fatal_end = hook;
        set_core_hooks(&hooks);
    }
};

class fake_gl_test : public ::testing::Test {
protected:
    void start(const fake_gl_config& config = fake_gl_config(), bool build_programs = true)
    {
        fake_gl_reset(config);
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        if (build_programs) {
            ASSERT_EQ(create_shaders(), 1);
        }
        fake_gl.calls.clear();
    }
    void SetUp() override
    {
        fatal_record::install();
        start();
    }
    void TearDown() override
    {
        EXPECT_TRUE(fake_gl.errors.empty()) << fake_gl.errors.front();
        gl_set_loader(nullptr);
        set_core_hooks(nullptr);
    }
};

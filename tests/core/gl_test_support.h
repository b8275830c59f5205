// Shared by the GL layer's tests: the fatal hook's record and a
// fixture that starts the GL layer on the recording fake GL with the five
// programs built.
#pragma once

#include "core/fake_gl.h"
#include "core/gl.h"
#include "core/hooks.h"
#include "platform/log.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Records what the fatal hook was asked; the hook returns, so the caller
// abandons the operation.
// An RGBA colour texture of the given size bound as the framebuffer every
// draw of a real-context test lands in, with the viewport set to it. Read
// back with glReadPixels. Returns false when the framebuffer is incomplete.
inline bool make_render_target(int width, int height, GLuint* texture, GLuint* framebuffer)
{
    glGenTextures(1, texture);
    glBindTexture(GL_TEXTURE_2D, *texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
    glViewport(0, 0, width, height);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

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

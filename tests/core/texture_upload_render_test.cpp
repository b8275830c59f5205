// Texture upload on a real context (OpenGL 3.2 core and OpenGL ES 3.0): the
// refused GL_CLAMP is read and leaves no error behind, every level is
// accepted and charged, and compression is charged with what the driver
// reports. The context comes straight from SDL; without a
// display the tests skip. Run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1.
#include <SDL.h>

#include "core/mips.h"
#include "core/texture_upload.h"
#include "gl_test_support.h"

#include <cstdlib>
#include <vector>

namespace {

struct context_kind {
    const char* name;
    int profile;
    int major;
    int minor;
};

const context_kind kContexts[] = {
    {"Core32", SDL_GL_CONTEXT_PROFILE_CORE, 3, 2},
    {"Es30", SDL_GL_CONTEXT_PROFILE_ES, 3, 0},
};

// GoogleTest finds this overload by the type of its argument and prints the short name in place of
// the raw bytes of the struct.
void PrintTo(const context_kind& kind, std::ostream* out)
{
    *out << kind.name;
}

class UploadRenderTest : public ::testing::TestWithParam<context_kind> {
protected:
    // The order matters: the attributes must be set before the window and context are made, and
    // the GL functions can only be loaded once a context is current. A skip or a failed assertion
    // leaves early, with the later members still null.
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display: run under xvfb-run";
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        sdl_up_ = true;
        const context_kind& kind = GetParam();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kind.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kind.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kind.minor);
        window_ = SDL_CreateWindow("texture upload test", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(context_, nullptr) << SDL_GetError();
        fatal_record::install();
        gl_set_loader(nullptr);
        tqglInit();
        // Rows are packed without padding. With the default alignment of 4, a three-channel level
        // two pixels wide would be read as 8 bytes a row instead of 6.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Errors left over from the start-up are read away, so that the checks in the tests see
        // only those of the upload.
        while (glGetError() != GL_NO_ERROR) {
        }
        texture_memory_total = 0;
    }
    // This also runs after a skipped or failed SetUp, so each step checks what was really made.
    // The context goes before its window, and SDL last.
    void TearDown() override
    {
        if (context_)
            SDL_GL_DeleteContext(context_);
        if (window_)
            SDL_DestroyWindow(window_);
        if (sdl_up_)
            SDL_Quit();
        set_core_hooks(nullptr);
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool sdl_up_ = false;
};

// Level 0 is a gradient that differs by column, row and channel, wrapping at 256; the smaller
// levels are then built behind it in the same buffer.
std::vector<uint8_t> chain_of(int w, int h, int c)
{
    std::vector<uint8_t> p(image_chain_bytes(w, h, c));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c; ++k)
                p[(size_t(y) * w + x) * c + k] = uint8_t(x * 16 + y * 3 + k * 50);
    build_mip_chain(p.data(), w, h, c);
    return p;
}

TEST_P(UploadRenderTest, UploadsLeaveNoErrorAndChargeEveryLevel)
{
    for (int channels : {3, 4})
        for (int flags : {0, 1, 3, 8}) {
            auto chain = chain_of(16, 4, channels);
            texture_memory_total = 0;
            int name = upload_texture(chain.data(), 16, 4, channels, flags);
            EXPECT_NE(name, 0);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << channels << " channels, flags " << flags;
            // A 16x4 chain has 64 + 16 + 4 + 2 + 1 = 87 pixels, 261 bytes with three channels.
            // With the linear flag only level 0 is uploaded and charged, 192 bytes.
            int expected = flags & upload_level0_linear ? 16 * 4 * channels
                                                        : int(image_chain_bytes(16, 4, channels));
            EXPECT_EQ(texture_memory_total, expected) << channels << " channels, flags " << flags;
            GLuint tid = GLuint(name);
            glDeleteTextures(1, &tid);
        }
}

TEST_P(UploadRenderTest, CompressedUploadsAreChargedWhatTheDriverHolds)
{
    auto chain = chain_of(64, 64, 4);
    int name = upload_texture(chain.data(), 64, 64, 4, upload_compress);
    EXPECT_NE(name, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Whatever the driver chose, every level costs something, and never more
    // than the uncompressed chain.
    EXPECT_GT(texture_memory_total, 0);
    // The limit is 5461 pixels at four bytes, 21844. It holds for the sum only: a single
    // compressed block can be larger than the four bytes of the 1x1 level.
    EXPECT_LE(texture_memory_total, int(image_chain_bytes(64, 64, 4)));
    GLuint tid = GLuint(name);
    glDeleteTextures(1, &tid);
}

INSTANTIATE_TEST_SUITE_P(Contexts, UploadRenderTest, ::testing::ValuesIn(kContexts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// A line of coloured text drawn with the generated font on a real OpenGL
// 3.2 core context, read back and kept as "text_screenshot.png" in the
// build's artifacts folder. The pixels must show each colour code's colour,
// in the order the text gives them, over a grey background, with the black
// drop shadow under the line. Without a display the test skips; run it under
// xvfb-run with LIBGL_ALWAYS_SOFTWARE=1.
#include <SDL.h>

#include "files_fixture.h"
#include "gl_test_support.h"

#include "core/fonts.h"
#include "core/gl.h"
#include "core/images.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 96;

class TextScreenshotTest : public files_test::FilesTest {
protected:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    GLuint target_ = 0, framebuffer_ = 0;

    void SetUp() override
    {
        FilesTest::SetUp();
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display: run under xvfb-run";
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        // Video stays up for the rest of the process: quitting would unload
        // the GL driver, and the leak checker could then no longer name the
        // frames of its start-up allocations.
        static const bool video_up = SDL_Init(SDL_INIT_VIDEO) == 0;
        ASSERT_TRUE(video_up) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
        window_ = SDL_CreateWindow("text", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(context_, nullptr) << SDL_GetError();
        gl_set_loader(nullptr);
        tqglInit();
        ASSERT_EQ(create_shaders(), 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);

        ASSERT_TRUE(make_render_target(kWidth, kHeight, &target_, &framebuffer_));
    }

    void TearDown() override
    {
        if (context_) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            free_fonts();
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer_);
            glDeleteTextures(1, &target_);
            delete_shaders();
            SDL_GL_DeleteContext(context_);
        }
        if (window_)
            SDL_DestroyWindow(window_);
        gl_set_loader(nullptr);
        FilesTest::TearDown();
    }
};

struct colour_run {
    const char* name;
    bool (*matches)(const uint8_t* p);
    long x_sum = 0;
    int count = 0;
    int x_min = kWidth, x_max = -1;
};

TEST_F(TextScreenshotTest, ALineOfColouredTextShowsItsColoursInOrder)
{
    load_fonts();
    ASSERT_NE(text_font.texture, 0);
    glClearColor(0.4f, 0.4f, 0.4f, 1); // grey, so the black drop shadow shows
    glClear(GL_COLOR_BUFFER_BIT);
    tqglMatrixMode(GL_PROJECTION);
    tqglLoadIdentity();
    tqglOrtho(0, kWidth, 0, kHeight, -1, 1);
    tqglMatrixMode(GL_MODELVIEW);
    tqglLoadIdentity();
    tqglTranslatef(12.0f, 28.0f, 0.0f);
    tqglScalef(44.0f, 44.0f, 1.0f);
    tqglActiveTexture(GL_TEXTURE0);
    draw_text_shadow(1, 1, 1, 1, "\x1b[31mRed \x1b[32mGreen \x1b[34mBlue \x1b[0mWhite!");
    glFinish();

    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    std::filesystem::create_directories(TQ_ARTIFACT_DIR);
    const std::string shot = std::string(TQ_ARTIFACT_DIR) + "/text_screenshot.png";
    EXPECT_EQ(write_png_file(shot.c_str(), pixels.data(), kWidth, kHeight), 1);

    colour_run runs[] = {
        {"red", [](const uint8_t* p) { return p[0] > 180 && p[1] < 60 && p[2] < 60; }},
        {"green", [](const uint8_t* p) { return p[1] > 180 && p[0] < 60 && p[2] < 60; }},
        {"blue", [](const uint8_t* p) { return p[2] > 180 && p[0] < 60 && p[1] < 60; }},
        {"white", [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }},
        // Black at half alpha over the grey: about 51.
        {"shadow", [](const uint8_t* p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; }},
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 3];
            for (colour_run& run : runs)
                if (run.matches(p)) {
                    run.x_sum += x;
                    ++run.count;
                    run.x_min = std::min(run.x_min, x);
                    run.x_max = std::max(run.x_max, x);
                }
        }
    for (const colour_run& run : runs)
        ASSERT_GT(run.count, 200) << run.name << " text is missing from " << shot;
    // The shadow runs under the whole line, a little right of it.
    EXPECT_LT(runs[4].x_min, runs[0].x_sum / runs[0].count);
    EXPECT_GT(runs[4].x_max, runs[3].x_max);
    for (int i = 0; i + 1 < 4; ++i)
        EXPECT_LT(runs[i].x_sum / runs[i].count, runs[i + 1].x_sum / runs[i + 1].count)
            << runs[i].name << " should come before " << runs[i + 1].name;
    // The text stays on its line: nothing is drawn above one text unit.
    const uint8_t grey = pixels[(size_t(kHeight - 1) * kWidth) * 3];
    EXPECT_NEAR(grey, 102, 1);
    for (int y = 28 + 46; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(pixels[(size_t(y) * kWidth + x) * 3], grey) << x << "," << y;
}

} // namespace

// The loading screen and the in-race overlay on the fake GL with the
// generated fonts and title picture, and the title screen rendered on a real
// context (skipped without a display).
#include "view/loading_screen.h"
#include "view/race_overlay.h"
#include "view/widgets.h"

#include "core/fake_gl.h"
#include "core/files.h"
#include "core/fonts.h"
#include "core/gl.h"
#include "core/textures.h"
#include "game/frame_loop.h"
#include "game/game.h"
#include "game/messages.h"
#include "game/projection.h"
#include "platform/gl_context.h"
#include "platform/log.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPosition = 0; // vattr_position
constexpr int kTexcoord = 8; // vattr_texcoord

// The bounds start inside out, so the first vertex replaces all four. A draw without vertices
// keeps x0 above x1.
struct extent {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};

// Takes the raw attribute values and ignores the modelview, so it suits quads given directly in
// view coordinates, and texture coordinates too. Text is measured with placed_extent_of instead.
extent extent_of(const fake_gl_draw& draw, int attribute = kPosition)
{
    extent e;
    for (const auto& v : draw.attributes[attribute]) {
        e.x0 = std::min(e.x0, v[0]);
        e.y0 = std::min(e.y0, v[1]);
        e.x1 = std::max(e.x1, v[0]);
        e.y1 = std::max(e.y1, v[1]);
    }
    return e;
}

// The extent of a draw where its vertices end up: through the modelview it
// was drawn with (x, y of column-major m times the position).
extent placed_extent_of(const fake_gl_draw& draw)
{
    extent e;
    const std::vector<float>& m = draw.modelview;
    for (const auto& v : draw.attributes[kPosition]) {
        // A draw recorded without a modelview counts as drawn with the identity. Otherwise m[12]
        // and m[13] are the translation, scaled by the vertex's w.
        float x = m.empty() ? v[0] : m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12] * v[3];
        float y = m.empty() ? v[1] : m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13] * v[3];
        e.x0 = std::min(e.x0, x);
        e.y0 = std::min(e.y0, y);
        e.x1 = std::max(e.x1, x);
        e.y1 = std::max(e.y1, y);
    }
    return e;
}

// Points the data folders at the default data and at a scratch folder for as long as the object
// lives. It must be built while a test is running, since the folder takes its name from
// current_test_info(), which is null otherwise.
class data_folder_env {
public:
    data_folder_env()
    {
        root_ = fs::path(::testing::TempDir()) /
                (std::string("tq_view_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run may have left if it ended before the destructor.
        fs::remove_all(root_);
        setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
    }
    ~data_folder_env()
    {
        file_index_reset();
        unsetenv("TQ_HOME");
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(root_);
    }

private:
    fs::path root_;
};

class LoadingScreen : public ::testing::Test {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so the variables are in
    // place for the whole of both.
    data_folder_env env;

    void SetUp() override
    {
        fake_gl_reset();
        // The fake's loader goes in before tqglInit, and TearDown takes it out again so that a
        // later test with a real context does not inherit it.
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        ASSERT_EQ(create_shaders(), 1);
        load_fonts();
        ASSERT_NE(text_font.texture, 0);
        title_texture = read_texture("!@title.png");
        ASSERT_NE(title_texture, 0);
        // Drops what the set-up recorded, so draws[0] is the first draw of the test itself. The
        // errors are kept, so TearDown also reports those made while loading.
        fake_gl.draws.clear();
        fake_gl.calls.clear();
    }
    void TearDown() override
    {
        // The message is only evaluated when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(fake_gl.errors.empty()) << fake_gl.errors.front();
        free_fonts();
        delete_textures(1);
        title_texture = 0;
        gl_set_loader(nullptr);
    }
};

TEST_F(LoadingScreen, AWideWindowCutsThePictureAtTopAndBottom)
{
    set_projection(1500, 500, 90.0f); // 3:1
    float g = view_half_width, h = view_half_height;
    ASSERT_NEAR(g, 3.0f * h, 1e-5);
    draw_loading_screen("");
    ASSERT_GE(fake_gl.draws.size(), 2u);
    extent background = extent_of(fake_gl.draws[0]);
    EXPECT_FLOAT_EQ(background.x0, -g);
    EXPECT_FLOAT_EQ(background.y1, h);
    extent picture = extent_of(fake_gl.draws[1]);
    EXPECT_FLOAT_EQ(picture.x0, -g);
    EXPECT_FLOAT_EQ(picture.x1, g);
    // The picture is twice as wide as high. At full width 2g it is g high, which is 3h here
    // against a window of 2h, so a sixth of it is lost at the top and a sixth at the bottom.
    EXPECT_FLOAT_EQ(picture.y0, -g / 2);
    EXPECT_FLOAT_EQ(picture.y1, g / 2);
}

TEST_F(LoadingScreen, ANarrowerWindowCutsThePictureAtTheSides)
{
    set_projection(1280, 720, 90.0f); // 16:9
    float h = view_half_height;
    draw_loading_screen("");
    extent picture = extent_of(fake_gl.draws[1]);
    // At full height the 2:1 picture reaches 2h to each side, while the window ends at 16/9 h,
    // about 1.78h.
    EXPECT_FLOAT_EQ(picture.x0, -2 * h);
    EXPECT_FLOAT_EQ(picture.x1, 2 * h);
    EXPECT_FLOAT_EQ(picture.y0, -h);
    EXPECT_FLOAT_EQ(picture.y1, h);
    // The picture's top left is texture (0, 0).
    const fake_gl_draw& d = fake_gl.draws[1];
    for (size_t i = 0; i < d.attributes[kPosition].size(); ++i) {
        const auto& p = d.attributes[kPosition][i];
        const auto& t = d.attributes[kTexcoord][i];
        EXPECT_FLOAT_EQ(t[0], p[0] < 0 ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ(t[1], p[1] > 0 ? 0.0f : 1.0f);
    }
}

TEST_F(LoadingScreen, TheCaptionIsOneMoreTextAndTheStampIsAlwaysDrawn)
{
    set_projection(640, 480, 90.0f);
    draw_loading_screen("");
    // Background, picture, the stamp's shadow and the stamp.
    EXPECT_EQ(fake_gl.draws.size(), 4u);
    size_t stamp_glyphs = 0;
    for (const char* p = kBuildStamp; *p; ++p)
        stamp_glyphs += *p != ' ';
    // Each visible glyph is two triangles, six indices, and a blank draws nothing.
    EXPECT_EQ(fake_gl.draws[3].elements.size(), 6 * stamp_glyphs);
    fake_gl.draws.clear();
    draw_loading_screen("Listing directories");
    // The caption adds a single draw without a shadow, at index 2, ahead of the stamp's pair.
    ASSERT_EQ(fake_gl.draws.size(), 5u);
    EXPECT_EQ(fake_gl.draws[2].elements.size(), 6u * 18); // "Listing directories" without its blank
}

// The caption stands clear of the window's left and top edges: half a
// caption line (a 25th of the window's height) in from both.
TEST_F(LoadingScreen, TheCaptionKeepsAMarginFromTheCorner)
{
    for (int height : {480, 720, 1080}) {
        set_projection(height * 16 / 9, height, 90.0f);
        // The view is 2h high, so at 720 pixels a line is 28.8 pixels and the margin 14.4. The
        // checks below ask for 0.45 of a line, 12.96 pixels, to leave a little slack.
        const float g = view_half_width, h = view_half_height, line = 2.0f * h / 25.0f;
        fake_gl.draws.clear();
        draw_loading_screen("Loading track script...done");
        ASSERT_EQ(fake_gl.draws.size(), 5u);
        extent caption = placed_extent_of(fake_gl.draws[2]);
        EXPECT_GE(caption.x0, -g + 0.45f * line) << height;
        EXPECT_LE(caption.y1, h - 0.45f * line) << height;
        EXPECT_GT(caption.y0, h - 2.0f * line) << height; // still on the top line
    }
}

TEST_F(LoadingScreen, TheOverlayShowsTheNewestMessagesOldestFirst)
{
    set_projection(640, 480, 90.0f);
    clear_message_log();
    message_lines = 5;
    // Keeps the frame rate line out of the draws counted below.
    game.draw_fps = 0;
    show_message("a");
    show_message("bb");
    show_message("ccc");
    draw_race_overlay(0, 0);
    // Each line is its drop shadow, then the line.
    std::vector<size_t> sizes;
    for (const fake_gl_draw& d : fake_gl.draws)
        sizes.push_back(d.elements.size());
    // One, two and three glyphs at six indices each, every size twice for shadow and line, with
    // the oldest message first.
    EXPECT_EQ(sizes, (std::vector<size_t>{6, 6, 12, 12, 18, 18}));
}

TEST_F(LoadingScreen, TheOverlayShowsTheFrameRateOfTheLongestStepAndResetsTheRecords)
{
    set_projection(640, 480, 90.0f);
    clear_message_log();
    game.draw_fps = 1;
    // The longest step gives 1 / 0.02 = 50; the shortest would give 100, so the text shows which
    // one was used.
    max_step = 0.02;
    min_step = 0.01;
    draw_race_overlay(0, 0);
    // Switched off before the checks, because a failing ASSERT leaves the test at once and the
    // setting is global.
    game.draw_fps = 0;
    EXPECT_EQ(max_step, 0.0);
    EXPECT_EQ(min_step, 1.0);
    ASSERT_EQ(fake_gl.draws.size(), 2u);
    EXPECT_EQ(fake_gl.draws[1].elements.size(), 6u * 6); // "FPS - 50" without its blanks
}

// The title screen on a real context: the picture covers the whole window.
TEST(TitleScreen, RenderedThePictureCoversTheWindow)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    data_folder_env env;
    set_gl_version(3, 2, gl_profile_core);
    window* w = window_open_gl("title", 640, 360, 24, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    tqglInit();
    ASSERT_EQ(create_shaders(), 1);
    frame_info* frame = window_begin_frame(w);
    ASSERT_NE(frame, nullptr);
    // Rows are then packed without padding, as the buffer of width * height * 3 bytes and at()
    // below assume. With the default alignment of 4, a width not divisible by 4 would make
    // glReadPixels write past that layout.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    load_fonts();
    title_texture = read_texture("!@title.png");
    int width = frame->width, height = frame->height;
    // Black, so a pixel the picture leaves uncovered sums to 0 and fails the brightness check.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    set_projection(width, height, 110.0f);
    draw_loading_screen("Closing audio");
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    window_end_frame(w);

    // glReadPixels delivers the bottom row first, so y = 0 is the bottom of the window and height
    // - 1 the top.
    auto at = [&](int x, int y) { return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; };
    for (auto [x, y] : {std::pair{0, 0}, {width - 1, height - 1}, {0, height - 1}, {width / 2, height / 2}}) {
        const uint8_t* p = at(x, y);
        EXPECT_GT(p[0] + p[1] + p[2], 60) << x << "," << y;
    }
    // The sky at the top is blue, the grass at the bottom green.
    const uint8_t* sky = at(width / 2, height - 40);
    EXPECT_GT(sky[2], sky[0]);
    const uint8_t* grass = at(10, 5);
    EXPECT_GT(grass[1], grass[2]);

    // Kept for a look: the frame as a PPM, top row first.
    fs::create_directories(TQ_ARTIFACT_DIR);
    // If the file can't be opened the picture is skipped and the test result stays as it is.
    if (FILE* f = fopen((fs::path(TQ_ARTIFACT_DIR) / "title_screen.ppm").c_str(), "wb")) {
        fprintf(f, "P6\n%d %d\n255\n", width, height);
        for (int y = height - 1; y >= 0; --y)
            fwrite(at(0, y), 3, size_t(width), f);
        fclose(f);
    }
    // The fonts and textures go while the window's context still exists, so the window is closed
    // last.
    free_fonts();
    delete_textures(1);
    title_texture = 0;
    window_close_gl(w);
}

} // namespace

// Texture animations on the fake GL: ".seq" files with V6, V7 and PNG frames,
// the frame chosen by tic (looping, single-shot, stopped, restarted), the
// files refused (bad steps, frames out of range, mismatched frames), and the
// script-drawn frame with its clipping and blending.
#include "texture_fixture.h"
#include "tests/test_support.h"

#include <cmath>
#include <limits>

namespace {

using namespace texture_test;

// A frame of one colour as V7 (or V6) text, followed by a line feed.
std::string v_frame(const char* token, int side, std::vector<uint8_t> colour)
{
    // V6 carries three channels and V7 four. The resize cuts a longer colour down or fills a
    // shorter one with zeros, so the pixel data always agrees with the token.
    const int channels = token[1] == '6' ? 3 : 4;
    colour.resize(size_t(channels));
    return v_image(token, side, side, solid(side, side, colour), channels) + "\n";
}

// Writes the two header lines: the step count, the frame count, the tics per step and the loop
// flag, then the frame shown at each step. The length is written as given and not taken from the
// order, so a test can declare more steps than it lists.
std::string seq_header(int length, int frames, int tics, int loop, const std::vector<int>& order)
{
    std::string text = "ANIM1\n" + std::to_string(length) + " " + std::to_string(frames) + " " +
                       std::to_string(tics) + " " + std::to_string(loop) + "\n";
    for (int i : order)
        text += std::to_string(i) + " ";
    return text + "\n";
}

// Four 4 x 4 frames whose red channel tells them apart: 10, 20, 30, 40.
std::string four_frames()
{
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += v_frame("V7", 4, {uint8_t(10 * (i + 1)), 0, 0, 255});
    return text;
}

class AnimationTest : public TextureTest {
protected:
    // Stores the text under the name and reads it back through its "@" name, returning the texture
    // id, or 0 if the file is refused. Tests that load two animations give each its own name.
    int load(const std::string& text, const char* name = "anim.seq")
    {
        put(name, text);
        return read_texture((std::string("@") + name).c_str());
    }
    // The red byte of level 0's first pixel as the fake GL holds it now.
    int red(int tid) { return gl_texture(tid).pixels.at(0); }
};

struct step_case {
    int loop;
    int start;
    int tic;
    int frame; // the frame shown
};

// Every case plays the same file, so only the loop flag, the start and the tic differ.
class AnimationStepTest : public AnimationTest, public ::testing::WithParamInterface<step_case> {};

TEST_P(AnimationStepTest, TheTicChoosesTheStep)
{
    const step_case& c = GetParam();
    // The order runs backwards so that a step can't be mistaken for its frame: step s shows frame
    // 3 - s, whose red is 10 * (4 - s).
    int tid = load(seq_header(4, 4, 8, c.loop, {3, 2, 1, 0}) + four_frames());
    ASSERT_NE(tid, 0);
    EXPECT_EQ(red(tid), 40); // order[0] until the first update
    start_texture_animation(tid, c.start);
    update_animated_textures(c.tic);
    EXPECT_EQ(texture_animation_at(0)->shown, c.frame);
    EXPECT_EQ(red(tid), 10 * (c.frame + 1));
}

// With 8 tics a step, tic 123 is 23 tics in, step 2, frame 1; tic 124 is 24 in, step 3, frame 0.
// Tic 5000 would be step 612, but a single-shot animation holds its last step. Looping, tic 131 is
// 31 in, still step 3.
INSTANTIATE_TEST_SUITE_P(Tics, AnimationStepTest,
                         ::testing::Values(step_case{1, 100, 140, 2}, // step 5, mod 4
                                           step_case{1, 100, 90, 3},  // before the start: step 0
                                           step_case{0, 100, 123, 1}, step_case{0, 100, 124, 0},
                                           step_case{0, 100, 5000, 0}, step_case{1, 100, 131, 0}),
                         [](const auto& info) {
                             const step_case& c = info.param;
                             // The names must differ and hold only letters, digits and
                             // underscores, so a negative start or tic would not do here.
                             return case_name("%s_start_%d_tic_%d", c.loop ? "loop" : "once", c.start, c.tic);
                         });

TEST_F(AnimationTest, AFrameIsWrittenOnlyWhenItChangesAndEveryLevelOfIt)
{
    // The first half of the text is frames 0 and 1, which relies on all four frames being equally
    // long.
    int tid = load(seq_header(2, 2, 4, 1, {0, 1}) + four_frames().substr(0, four_frames().size() / 2));
    ASSERT_NE(tid, 0);
    // Forgets the uploads made while loading, so the counts below cover the updates alone.
    fake_gl.calls.clear();
    update_animated_textures(0);
    // Tic 0 is step 0, whose frame the load already put in the texture.
    EXPECT_EQ(fake_gl_count("glTexSubImage2D("), 0);
    update_animated_textures(4);
    EXPECT_EQ(fake_gl_count("glTexSubImage2D("), 3); // 4x4, 2x2, 1x1
    EXPECT_EQ(gl_texture(tid).levels.at(2)[0], 20);
    // 5 / 4 is still step 1, so nothing is uploaded. Tic -8 must be ignored: taken as a time
    // before the start it would bring back frame 0 and raise the count to 6.
    update_animated_textures(5);
    update_animated_textures(-8); // negative tics change nothing
    EXPECT_EQ(fake_gl_count("glTexSubImage2D("), 3);
}

TEST_F(AnimationTest, AStoppedAnimationKeepsItsFrameUntilStartedAgain)
{
    int tid = load(seq_header(4, 4, 8, 1, {3, 2, 1, 0}) + four_frames());
    ASSERT_NE(tid, 0);
    // Without an explicit start the tics count from 0, so tic 8 is step 1, frame 2, red 30.
    update_animated_textures(8);
    EXPECT_EQ(red(tid), 30);
    stop_texture_animation(tid);
    // A running animation would be at step 2 here, with red 20.
    update_animated_textures(16);
    EXPECT_EQ(red(tid), 30);
    // The start moves to tic 16, so tic 16 is step 0 again and tic 24 is step 1.
    start_texture_animation(tid, 16);
    update_animated_textures(16);
    EXPECT_EQ(red(tid), 40);
    update_animated_textures(24);
    EXPECT_EQ(red(tid), 30);
    // Operations on a texture without animation do nothing.
    stop_texture_animation(tid + 99);
    EXPECT_EQ(begin_custom_frame(tid + 99), 0);
    EXPECT_EQ(end_custom_frame(tid + 99), 0);
}

TEST_F(AnimationTest, PngFramesAreFittedAndV6FramesHaveNoAlpha)
{
    put_png("big.png", 512, 512, 4, {1, 2, 3, 255});
    // The spaces around the name belong to the case: the reader must skip them on both sides.
    int big = load(seq_header(1, 1, 1, 0, {0}) + "PNG   @big.png  \n", "big.seq");
    ASSERT_NE(big, 0);
    EXPECT_EQ(gl_texture(big).width, 256);
    // The stored frame is reduced as well as the texture, so later uploads fit. 512 is a power of
    // two, hence no message about the size.
    EXPECT_EQ(texture_animation_at(0)->frames[0].width, 256);
    EXPECT_EQ(shown("Non power of 2"), 0);

    int v6 = load(seq_header(1, 1, 1, 0, {0}) + v_frame("V6", 4, {9, 9, 9}), "v6.seq");
    ASSERT_NE(v6, 0);
    // Animations are numbered in the order they were loaded, so the second file is number 1.
    const animation_frame& frame = texture_animation_at(1)->frames[0];
    EXPECT_EQ(frame.channels, 4);
    // Covers the whole chain of levels, 16 + 4 + 1 = 21 pixels for a 4 x 4 frame. The missing
    // alpha is filled with 0, not 255.
    for (size_t i = 0; i < image_chain_pixels(4, 4); ++i)
        ASSERT_EQ(frame.pixels[i * 4 + 3], 0);
    EXPECT_STREQ(get_texture_name(v6), "@v6.seq");
    EXPECT_EQ(get_texture_info(v6), nullptr);
}

// One file that must be refused, with the message expected; a null message demands that no message
// at all was shown.
struct refused_case {
    const char* what;
    std::string text;
    const char* message; // shown, or null for a silent refusal
};

class AnimationRefusedTest : public AnimationTest, public ::testing::WithParamInterface<refused_case> {};

TEST_P(AnimationRefusedTest, TheFileGivesNoTextureAndLeavesNothingBehind)
{
    // Each picture differs from the 4 x 4 V7 frame in one respect: "rgb.png" has its size but
    // three channels, "eight.png" has four channels but another size. So each mismatch row can
    // meet only its own message.
    put_png("rgb.png", 4, 4, 3, {1, 2, 3});
    put_png("eight.png", 8, 8, 4, {1, 2, 3, 4});
    EXPECT_EQ(load(GetParam().text), 0);
    // Some rows fail after a good first frame, so whatever was set up by then has to be undone: no
    // animation, no texture entry and no GL texture may remain.
    EXPECT_EQ(texture_animation_count(), 0);
    EXPECT_EQ(texture_count(), 0);
    EXPECT_EQ(fake_gl.textures.size(), 2u); // the two defaults of the GL layer
    if (GetParam().message)
        EXPECT_EQ(shown(GetParam().message), 1);
    else
        EXPECT_TRUE(g_messages.empty());
}

// "frame past the end" names frame 4 of frames 0 to 3. "too long" must be refused on its length
// alone, as its order is empty. "short order" declares three steps and lists two. The frame number
// in "bad token" counts from 0, so frame 1 is the second.
INSTANTIATE_TEST_SUITE_P(
    Files, AnimationRefusedTest,
    ::testing::Values(
        refused_case{"no steps", seq_header(1, 1, 0, 1, {0}) + four_frames(), "Bad tics per step reading .seq"},
        refused_case{"negative steps", seq_header(1, 1, -8, 1, {0}) + four_frames(),
                     "Bad tics per step reading .seq"},
        refused_case{"frame past the end", seq_header(2, 4, 8, 1, {0, 4}) + four_frames(),
                     "Frame 4 out of range reading .seq"},
        refused_case{"negative frame", seq_header(2, 4, 8, 1, {-1, 0}) + four_frames(),
                     "Frame -1 out of range reading .seq"},
        refused_case{"too long", seq_header(70000, 1, 8, 1, {}), "Too many frames reading .seq"},
        refused_case{"no frames", seq_header(1, 0, 8, 1, {0}), nullptr},
        refused_case{"short header", "ANIM1 1 1 8", nullptr},
        refused_case{"short order", "ANIM1 3 1 8 1 0 0", nullptr},
        refused_case{"bad token", seq_header(2, 2, 8, 1, {0, 1}) + v_frame("V7", 4, {1, 1, 1, 1}) + "GIF x\n",
                     "Error reading .seq frame 1"},
        refused_case{"missing frame", seq_header(2, 2, 8, 1, {0, 1}) + v_frame("V7", 4, {1, 1, 1, 1}), nullptr},
        refused_case{"png at the end", seq_header(1, 1, 8, 1, {0}) + "PNG", "EOF while reading .seq"},
        refused_case{"png missing", seq_header(1, 1, 8, 1, {0}) + "PNG @none.png\n", "Can't read @none.png"},
        refused_case{"png refused name", seq_header(1, 1, 8, 1, {0}) + "PNG /etc/passwd\n",
                     "Can't read /etc/passwd"},
        refused_case{"sizes differ", seq_header(2, 2, 8, 1, {0, 1}) + v_frame("V7", 4, {1, 1, 1, 1}) + "PNG @eight.png\n",
                     "Width/height mismatch reading .seq"},
        refused_case{"depths differ", seq_header(2, 2, 8, 1, {0, 1}) + v_frame("V7", 4, {1, 1, 1, 1}) + "PNG @rgb.png\n",
                     "Depth mismatch reading .seq"}),
    [](const ::testing::TestParamInfo<refused_case>& info) {
        // Test names may hold only letters, digits and underscores, so the spaces are replaced.
        std::string name = info.param.what;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// ---- the script-drawn frame ----

class CustomFrameTest : public AnimationTest {
protected:
    int tid = 0;
    // With 64 pixels a side the fractions used below fall on whole pixels: 0.25 is 16 and 0.5 is
    // 32.
    static constexpr int kSide = 64;

    void SetUp() override
    {
        AnimationTest::SetUp();
        // Frame 0: each pixel's red is its column and green its row, opaque.
        std::vector<uint8_t> pixels;
        // A pasted pixel thus tells which source column and row it came from.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                pixels.insert(pixels.end(), {uint8_t(x), uint8_t(y), 7, 255});
        // The order has a single step showing frame 0. Frame 1 is never played, but it exists and
        // can be pasted.
        std::string text = seq_header(1, 2, 8, 1, {0}) + v_image("V7", kSide, kSide, pixels, 4) + "\n" +
                           v_frame("V7", kSide, {100, 100, 100, 0});
        tid = load(text);
        ASSERT_NE(tid, 0);
    }
    // Rows follow one another, four bytes a pixel. The buffer is looked up on each call, and the
    // tests use it only after begin_custom_frame.
    const uint8_t* custom(int x, int y) { return texture_animation_at(0)->custom + (size_t(y) * kSide + x) * 4; }
};

TEST_F(CustomFrameTest, PastingNeedsAStartedFrameAndAFrameThatExists)
{
    // No frame has been begun yet, so both pasting and ending are refused.
    EXPECT_EQ(paste_custom_frame(tid, 0, 0, 0, 0, 0, 1, 1), 0);
    EXPECT_EQ(end_custom_frame(tid), 0);
    ASSERT_EQ(begin_custom_frame(tid), 1);
    EXPECT_EQ(paste_custom_frame(tid, 2, 0, 0, 0, 0, 1, 1), 0);
    EXPECT_EQ(paste_custom_frame(tid, -1, 0, 0, 0, 0, 1, 1), 0);
    EXPECT_EQ(paste_custom_frame(tid, 0, 0, 0, 0, 0, 1, 1), 1);
}

TEST_F(CustomFrameTest, AQuarterLandsInTheLowerRightQuarter)
{
    ASSERT_EQ(begin_custom_frame(tid), 1);
    // The numbers after the frame are the source start, the destination start and the size, each
    // as x and y in fractions of the frame. A full-size copy starting at 32 is cut to the 32
    // pixels left before the edge.
    ASSERT_EQ(paste_custom_frame(tid, 0, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f), 1);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const uint8_t* p = custom(x, y);
            if (x >= 32 && y >= 32) {
                ASSERT_EQ(p[0], x - 32);
                ASSERT_EQ(p[1], y - 32);
                ASSERT_EQ(p[3], 255);
            } else {
                // Alpha 0 outside the copy also shows that beginning a frame leaves it
                // transparent.
                ASSERT_EQ(p[3], 0) << x << "," << y;
            }
        }
}

TEST_F(CustomFrameTest, ANegativeSourceStartMovesTheDestinationAndShortensTheCopy)
{
    ASSERT_EQ(begin_custom_frame(tid), 1);
    // -0.25 is 16 columns left of the frame. The source start is raised to 0, the destination
    // moves right by the same 16, and 48 columns remain: column 16 shows source column 0, and
    // column 63 shows 47.
    ASSERT_EQ(paste_custom_frame(tid, 0, -0.25f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f), 1);
    for (int x = 0; x < kSide; ++x) {
        const uint8_t* p = custom(x, 5);
        if (x < 16) {
            ASSERT_EQ(p[3], 0) << x;
        } else {
            ASSERT_EQ(p[0], x - 16) << x;
            ASSERT_EQ(p[3], 255);
        }
    }
}

TEST_F(CustomFrameTest, StartsPastTheFrameAndEmptySizesCopyNothing)
{
    ASSERT_EQ(begin_custom_frame(tid), 1);
    // 1.0 is column 64, the first one past the frame.
    EXPECT_EQ(paste_custom_frame(tid, 0, 1.0f, 0, 0, 0, 1, 1), 0);
    EXPECT_EQ(paste_custom_frame(tid, 0, 0, 0, 0, 1.0f, 1, 1), 0);
    EXPECT_EQ(paste_custom_frame(tid, 0, 0, 0, 0, 0, 0, 1), 0);
    EXPECT_EQ(paste_custom_frame(tid, 0, 0, 0, 0, 0, 1, -1), 0);
    EXPECT_EQ(paste_custom_frame(tid, 0, -2.0f, 0, 0, 0, 1, 1), 0); // clipped to nothing
}

TEST_F(CustomFrameTest, NumbersThatNameNoPixelAreRefusedBeforeTheyBecomePixels)
{
    ASSERT_EQ(begin_custom_frame(tid), 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Converting a float to an integer that can't hold it is undefined in C++, so the test must
    // come before the conversion. Each argument is spoilt alone, so a check left out for one of
    // them shows up.
    for (float bad : {nan, inf, -inf, 1e30f, -1e30f, 3e9f}) {
        EXPECT_EQ(paste_custom_frame(tid, 0, bad, 0, 0, 0, 1, 1), 0);
        EXPECT_EQ(paste_custom_frame(tid, 0, 0, bad, 0, 0, 1, 1), 0);
        EXPECT_EQ(paste_custom_frame(tid, 0, 0, 0, bad, 0, 1, 1), 0);
        EXPECT_EQ(paste_custom_frame(tid, 0, 0, 0, 0, bad, 1, 1), 0);
        EXPECT_EQ(paste_custom_frame(tid, 0, 0, 0, 0, 0, bad, 1), 0);
        EXPECT_EQ(paste_custom_frame(tid, 0, 0, 0, 0, 0, 1, bad), 0);
    }
    // Large but finite sizes clip to the frame.
    EXPECT_EQ(paste_custom_frame(tid, 0, 0, 0, 0, 0, 1000.0f, 1000.0f), 1);
    // The size is clipped, not scaled: the last pixel still comes from source column 63.
    EXPECT_EQ(custom(63, 63)[0], 63);
}

struct blend_case {
    std::vector<uint8_t> source;
    std::vector<uint8_t> destination;
    std::vector<uint8_t> result;
};

class BlendTest : public AnimationTest, public ::testing::WithParamInterface<blend_case> {};

TEST_P(BlendTest, TheSourceBlendsOverWhatIsThere)
{
    // Frame 0 is the destination colour, frame 1 the source.
    std::string text = seq_header(1, 2, 8, 1, {0}) + v_frame("V7", 4, GetParam().destination) +
                       v_frame("V7", 4, GetParam().source);
    int tid = load(text);
    ASSERT_NE(tid, 0);
    ASSERT_EQ(begin_custom_frame(tid), 1);
    // The first paste lands on an empty frame and must keep the colour and alpha exactly, even at
    // alpha 0; the second then blends over the destination of the case.
    ASSERT_EQ(paste_custom_frame(tid, 0, 0, 0, 0, 0, 1, 1), 1);
    ASSERT_EQ(paste_custom_frame(tid, 1, 0, 0, 0, 0, 1, 1), 1);
    const uint8_t* p = texture_animation_at(0)->custom;
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), GetParam().result);
}

// Over opaque, 51 / 255 is 0.2: red 100 * 0.2 = 20, blue 200 * 0.8 = 160. Over partly clear, alpha
// is 128 + 128 * 127 / 255 = 191.75, cut to 191. The colours are weighted by their share of that
// alpha: red 100 * 128 / 191.75 = 66.75, blue 200 * 63.75 / 191.75 = 66.5, both cut to 66.
INSTANTIATE_TEST_SUITE_P(
    Pixels, BlendTest,
    ::testing::Values(
        blend_case{{10, 20, 30, 255}, {200, 200, 200, 128}, {10, 20, 30, 255}},  // opaque replaces
        blend_case{{10, 20, 30, 0}, {200, 200, 200, 128}, {200, 200, 200, 128}}, // clear keeps
        blend_case{{10, 20, 30, 0}, {200, 200, 200, 0}, {10, 20, 30, 0}},        // clear over clear
        blend_case{{100, 0, 0, 51}, {0, 0, 200, 255}, {20, 0, 160, 255}},        // over opaque
        blend_case{{100, 0, 0, 128}, {0, 0, 200, 128}, {66, 0, 66, 191}}),     // over partly clear
    [](const auto& info) {
        return case_name("alpha_%d_over_%d", info.param.source[3], info.param.destination[3]);
    });

TEST_F(CustomFrameTest, AnEmptyFrameShowsTransparentBlackUntilTheAnimationMoves)
{
    ASSERT_EQ(begin_custom_frame(tid), 1);
    // Ending the frame uploads it even though nothing was pasted, and to each level, so no smaller
    // level keeps the old picture.
    ASSERT_EQ(end_custom_frame(tid), 1);
    const fake_gl_texture& t = gl_texture(tid);
    for (const auto& [level, bytes] : t.levels)
        for (uint8_t b : bytes)
            ASSERT_EQ(b, 0) << "level " << level;
    update_animated_textures(1000); // one step only: the frame never changes
    // Frame 0 is opaque, so an alpha of 255 here would mean that the update had put it back.
    EXPECT_EQ(gl_texture(tid).pixels[3], 0);
}

TEST_F(AnimationTest, TheSweepFreesTheAnimationWithItsTexture)
{
    texture_generation = 1;
    int tid = load(seq_header(4, 4, 8, 1, {3, 2, 1, 0}) + four_frames());
    ASSERT_NE(tid, 0);
    // Gives the animation a custom frame as well, so the sweep meets one that holds more than its
    // loaded frames.
    ASSERT_EQ(begin_custom_frame(tid), 1);
    // The texture was loaded under generation 1; moving on to 2 makes it stale, so the sweep takes
    // it.
    texture_generation = 2;
    // Set so that the sweep reports the deletion, which the last check looks for.
    settings.debug_level = 1;
    delete_textures(0);
    EXPECT_EQ(texture_animation_count(), 0);
    EXPECT_EQ(shown("deleting anim 0 for tid " + std::to_string(tid)), 1);
}

} // namespace

// Image chains: the reduction filters, chain building, images with their own
// levels and power-of-two fitting.
#include "core/alloc.h"
#include "core/hooks.h"
#include "core/mips.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the image chain code on small images whose reduced levels can be worked out by hand. A
// chain is one block with level 0 first and each smaller level right behind it, so the tests reach
// a level by adding up the sizes before it. Most tests fill level 0 through make_chain, call a
// builder or fitter, read the bytes and release the block with checked_free. Warnings arrive
// through a hook that the fixture installs before each test and resets after it, and they collect
// in this list.
std::vector<std::string> g_messages;

// The hook is a plain function without a context argument, hence the global list. Storing a
// std::string copies the text, so it outlives the caller's buffer.
void capture_message(const char* text)
{
    g_messages.push_back(text);
}

class MipsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_messages.clear();
        core_hooks hooks{};
        hooks.show_message = capture_message;
        core_install_hooks(hooks);
    }
    void TearDown() override { core_reset_hooks(); }
};

// A chain whose level 0 pixel (x, y) channel k is f(x, y, k).
template <typename F>
uint8_t* make_chain(int w, int h, int c, F f)
{
    // The block has room for the whole chain, but only level 0 is filled here. The caller owns it,
    // and w, h and c must be within the limits that ChainSizesAndRefusedSides checks.
    uint8_t* p = alloc_image_chain(w, h, c);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c; ++k)
                p[(size_t(y) * w + x) * c + k] = uint8_t(f(x, y, k));
    return p;
}

struct rgba_block_case {
    const char* what;
    uint8_t in[4][4];
    int flags;
    uint8_t out[4];
};

// Colour is weighted by alpha, so transparent pixels do not darken an edge. In the last case red
// is (100*100 + 200*50) / 150 = 133, while alpha is the plain mean 150 / 4 = 37. When all four
// alphas are 0 there is no weight to divide by, and the plain mean is used.
TEST_F(MipsTest, RgbaBlockReduction)
{
    const rgba_block_case cases[] = {
        {"one opaque red, mean alpha", {{255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0, {255, 0, 0, 63}},
        {"one opaque red, max alpha", {{255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 1, {255, 0, 0, 255}},
        {"all opaque: plain mean", {{200, 0, 0, 255}, {100, 0, 0, 255}, {0, 40, 0, 255}, {1, 0, 9, 255}}, 0, {75, 10, 2, 255}},
        {"all transparent: plain mean", {{200, 0, 0, 0}, {100, 0, 0, 0}, {0, 40, 0, 0}, {1, 0, 9, 0}}, 0, {75, 10, 2, 0}},
        {"weighted", {{100, 0, 0, 100}, {200, 0, 0, 50}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0, {133, 0, 0, 37}},
    };
    for (const auto& c : cases) {
        // 16 bytes for the 2 x 2 level and 4 for the single pixel that the reduction writes right
        // behind it.
        uint8_t level[4 * 4 + 4] = {};
        // 2 x 2 level: pixels (0,0), (1,0), (0,1), (1,1).
        for (int i = 0; i < 4; ++i)
            memcpy(level + i * 4, c.in[i], 4);
        mip_reduce_rgba(level, 2, 2, c.flags);
        EXPECT_EQ(std::vector<uint8_t>(level + 16, level + 20), std::vector<uint8_t>(c.out, c.out + 4)) << c.what;
    }
}

TEST_F(MipsTest, RgbaLineReductionWeighsPairs)
{
    // 4 x 1: (255,0,0,255) (0,0,0,0) | (10,20,30,255) (30,40,50,255)
    uint8_t level[4 * 4 + 2 * 4] = {255, 0, 0, 255, 0, 0, 0, 0, 10, 20, 30, 255, 30, 40, 50, 255};
    mip_reduce_rgba(level, 4, 1, 0);
    const uint8_t want[] = {255, 0, 0, 127, 20, 30, 40, 255};
    EXPECT_EQ(0, memcmp(level + 16, want, 8));
    // Writes over the same output: the alpha of the first pair goes from the mean 127 to the
    // greater value, 255.
    mip_reduce_rgba_line(level, 1, 4, mip_max_alpha);
    EXPECT_EQ(level[16 + 3], 255);
}

// Sides halve rounding down but stay at least 1, so 8 x 2 goes on through 4 x 1 and 2 x 1 to 1 x
// 1: 16 + 4 + 2 + 1 pixels in 4 levels. Sides from 1 to 16384 and 1 to 4 channels are accepted;
// outside these the size is 0 and the allocation returns null.
TEST_F(MipsTest, ChainSizesAndRefusedSides)
{
    EXPECT_EQ(image_chain_bytes(4, 1, 4), (4 + 2 + 1) * 4u);
    EXPECT_EQ(image_chain_bytes(1, 1, 3), 3u);
    EXPECT_EQ(image_chain_bytes(8, 2, 1), size_t(16 + 4 + 2 + 1));
    EXPECT_EQ(image_chain_levels(8, 2), 4);
    EXPECT_EQ(image_chain_levels(1, 1), 1);
    EXPECT_EQ(image_chain_bytes(16384, 16384, 4), image_chain_pixels(16384, 16384) * 4);
    for (auto [w, h, c] : {std::tuple{0, 4, 4}, {4, -1, 4}, {16385, 1, 1}, {1, 16385, 1}, {4, 4, 0}, {4, 4, 5}})
        EXPECT_EQ(image_chain_bytes(w, h, c), 0u) << w << "x" << h << "x" << c;
    EXPECT_EQ(alloc_image_chain(1 << 30, 1 << 30, 4), nullptr);
}

TEST_F(MipsTest, BoxFilterChainWithOddSides)
{
    // 5 x 3 grey: the odd last column and row are left out of level 1.
    uint8_t* p = make_chain(5, 3, 1, [](int x, int y, int) { return x * 10 + y * 100; });
    build_mip_chain(p, 5, 3, 1);
    // Level 0 takes 5 * 3 = 15 bytes. The expected values are 220 / 4 = 55 and 300 / 4 = 75, and
    // their mean 65 is level 2.
    const uint8_t* l1 = p + 15; // 2 x 1
    EXPECT_EQ(l1[0], (0 + 10 + 100 + 110) / 4);
    EXPECT_EQ(l1[1], (20 + 30 + 120 + 130) / 4);
    const uint8_t* l2 = l1 + 2; // 1 x 1 from the pair
    EXPECT_EQ(l2[0], (l1[0] + l1[1]) / 2);
    checked_free(p);

    uint8_t* q = make_chain(2, 2, 3, [](int x, int y, int k) { return (x + 2 * y) * 10 + k; });
    build_rgb_mips(q, 2, 2);
    // Level 0 takes 2 * 2 * 3 = 12 bytes, so bytes 12 and 13 are the first two channels of level
    // 1, each averaged on its own.
    EXPECT_EQ(q[12], (0 + 10 + 20 + 30) / 4);
    EXPECT_EQ(q[13], (1 + 11 + 21 + 31) / 4);
    checked_free(q);
}

TEST_F(MipsTest, Rgba4x1ChainHasThreeLevels)
{
    // Alpha is 255 throughout, so the weights are equal and the colours come out as plain means.
    uint8_t* p = make_chain(4, 1, 4, [](int x, int, int k) { return k == 3 ? 255 : x * 40; });
    build_rgba_mips(p, 4, 1);
    EXPECT_EQ(p[16], 20);  // level 1 pixel 0: mean of 0 and 40
    EXPECT_EQ(p[20], 100); // level 1 pixel 1: mean of 80 and 120
    EXPECT_EQ(p[24], 60);  // level 2
    checked_free(p);
}

// The image is half as high again as it is wide: the top 8 x 8 is level 0, and the strip below
// holds the smaller levels side by side and stacked. Unpacking puts them in chain order and cuts
// the height from 12 to 8.
TEST_F(MipsTest, CustomLevelsComeFromTheirRectangles)
{
    // 8 x 12, each pixel holds its own x and y: the chain shows where each
    // level was copied from.
    uint8_t* p = make_chain(8, 12, 2, [](int x, int y, int k) { return k == 0 ? x : y; });
    int w = 8, h = 12;
    ASSERT_EQ(unpack_custom_mips("custom.png", &p, &w, &h, 2), 1);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    // Offsets count pixels, not bytes: 0, 64, 80 and 84, each paired with the place in the source
    // where that level's first pixel was.
    struct {
        size_t offset;
        int x, y;
    } origins[] = {{0, 0, 0}, {8 * 8, 0, 8}, {8 * 8 + 4 * 4, 4, 8}, {8 * 8 + 4 * 4 + 2 * 2, 4, 10}};
    for (auto o : origins) {
        EXPECT_EQ(p[o.offset * 2], o.x) << o.offset;
        EXPECT_EQ(p[o.offset * 2 + 1], o.y) << o.offset;
    }
    // The second pixel of level 2 (2 x 2) is its (1, 0).
    EXPECT_EQ(p[(8 * 8 + 4 * 4 + 1) * 2], 5);
    EXPECT_TRUE(g_messages.empty());
    checked_free(p);
}

// A refusal returns 0, gives exactly one warning and leaves the pointer and both sides as they
// were, so the caller can go on with the plain image.
TEST_F(MipsTest, CustomLevelsThatDoNotFitWarnAndLeaveTheImage)
{
    struct {
        int w, h;
        const char* message;
    } cases[] = {
        {8, 10, "Warning: Invalid height for custom MIP map in 'bad.png'"},
        {1, 300, "Warning: Custom MIP levels do not fit in 'bad.png'"},
    };
    for (auto c : cases) {
        g_messages.clear();
        uint8_t* p = make_chain(c.w, c.h, 4, [](int, int, int) { return 7; });
        uint8_t* before = p;
        int w = c.w, h = c.h;
        EXPECT_EQ(unpack_custom_mips("bad.png", &p, &w, &h, 4), 0);
        EXPECT_EQ(p, before);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0], c.message);
        checked_free(p);
    }
}

// Sides round down to powers of two. A limit of 0 means none; otherwise it counts pixels, so 512 x
// 512 halves once to reach 65536 and 256 x 256, exactly at the limit, stays. Dropping can stop
// early: 256 asked to drop 3 levels ends at 128, and 64 is left alone.
TEST_F(MipsTest, FitMakesPowersOfTwoAndDropsTopLevels)
{
    struct {
        int w, h, limit, drop, fw, fh;
    } cases[] = {
        {100, 60, 0, 0, 64, 32},     {128, 100, 0, 0, 128, 64}, {512, 512, 65536, 0, 256, 256},
        {256, 256, 65536, 0, 256, 256}, {256, 256, 0, 3, 128, 128}, {64, 64, 0, 5, 64, 64},
        {1, 1, 0, 2, 1, 1},
    };
    for (auto c : cases) {
        uint8_t* p = make_chain(c.w, c.h, 3, [](int x, int y, int k) { return (x * 3 + y * 7 + k) & 255; });
        int w = c.w, h = c.h;
        ASSERT_EQ(fit_image_chain(&p, &w, &h, 3, c.limit, c.drop), 1);
        EXPECT_EQ(w, c.fw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.fh) << c.w << "x" << c.h;
        checked_free(p);
    }
}

TEST_F(MipsTest, FitSamplesNearestAndKeepsTheLowerLevels)
{
    // 100 x 60 to 64 x 32: new (j, i) comes from old (j*100/64, i*60/32).
    uint8_t* p = make_chain(100, 60, 2, [](int x, int y, int k) { return k == 0 ? x : y; });
    int w = 100, h = 60;
    ASSERT_EQ(fit_image_chain(&p, &w, &h, 2, 0, 0), 1);
    for (int i : {0, 1, 17, 31})
        for (int j : {0, 1, 33, 63}) {
            // Integer division picks the source pixel: j = 33 reads column 3300 / 64 = 51, and i =
            // 17 reads row 1020 / 32 = 31.
            EXPECT_EQ(p[(size_t(i) * 64 + j) * 2], j * 100 / 64);
            EXPECT_EQ(p[(size_t(i) * 64 + j) * 2 + 1], i * 60 / 32);
        }
    checked_free(p);

    // Dropping levels keeps what was built below them.
    uint8_t* q = make_chain(256, 256, 4, [](int x, int y, int k) { return k == 3 ? 255 : (x ^ y) + k; });
    build_rgba_mips(q, 256, 256);
    // Copied before the fit, which changes the chain and may change q. Everything after level 0 of
    // a 256 x 256 chain has the size and layout of a whole 128 x 128 chain, so the two can be
    // compared byte for byte.
    std::vector<uint8_t> lower(q + 256 * 256 * 4, q + image_chain_bytes(256, 256, 4));
    int w2 = 256, h2 = 256;
    ASSERT_EQ(fit_image_chain(&q, &w2, &h2, 4, 0, 1), 1);
    EXPECT_EQ(w2, 128);
    EXPECT_EQ(std::vector<uint8_t>(q, q + image_chain_bytes(128, 128, 4)), lower);
    checked_free(q);
}

} // namespace

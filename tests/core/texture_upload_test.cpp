// Texture upload on the recording fake GL: the levels given, wrap and filter
// choices, compression and its accounting, the border colour, and the
// power-of-two, detail and redundancy reductions before the upload.
#include "core/fake_gl.h"
#include "core/gl.h"
#include "core/hooks.h"
#include "core/mips.h"
#include "core/texture_upload.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_messages;

void capture_message(const char* text)
{
    g_messages.push_back(text);
}

class TextureUpload : public ::testing::Test {
protected:
    // Tests call this again to change the kind of GL in mid-test. The fake must be reset before
    // tqglInit, which then meets the new version and extensions, and the calls are cleared last so
    // that only uploads are on record.
    void start(const fake_gl_config& config = fake_gl_config())
    {
        fake_gl_reset(config);
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        fake_gl.calls.clear();
        texture_memory_total = 0;
    }
    void SetUp() override
    {
        g_messages.clear();
        core_hooks hooks{};
        hooks.show_message = capture_message;
        core_install_hooks(hooks);
        start();
    }
    void TearDown() override
    {
        // Each test also fails if the fake noted a wrong use of GL. The first error is only
        // fetched when the check fails, so front() is not called on an empty list.
        EXPECT_TRUE(fake_gl.errors.empty()) << fake_gl.errors.front();
        gl_set_loader(nullptr);
        core_reset_hooks();
    }
    static const fake_gl_texture& texture(int name) { return fake_gl.textures.at(GLuint(name)); }
    // Level sizes as uploaded, from the recorded calls.
    static std::vector<std::string> uploads()
    {
        std::vector<std::string> out;
        // rfind with position 0 matches only at the start of the text, so this picks the calls
        // that begin with that name.
        for (const std::string& c : fake_gl.calls)
            if (c.rfind("glTexImage2D(", 0) == 0)
                out.push_back(c);
        return out;
    }
};

// A chain with level 0 from f(x, y, k) and the smaller levels built.
template <typename F>
std::vector<uint8_t> chain_of(int w, int h, int c, F f)
{
    std::vector<uint8_t> p(image_chain_bytes(w, h, c));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c; ++k)
                p[(size_t(y) * w + x) * c + k] = uint8_t(f(x, y, k));
    build_mip_chain(p.data(), w, h, c);
    return p;
}

// Random bytes keep the redundancy test from dropping levels, so any smaller size comes from the
// rule under test. The seed depends on the size alone, so each run gets the same data.
std::vector<uint8_t> noise_chain(int w, int h, int c)
{
    std::mt19937 random(uint32_t(w * 131 + h));
    return chain_of(w, h, c, [&](int, int, int) { return random() & 255; });
}

TEST_F(TextureUpload, EveryLevelFromItsOwnPlaceInTheChain)
{
    auto chain = chain_of(4, 1, 4, [](int x, int, int k) { return k == 3 ? 255 : x * 40 + k; });
    int name = upload_texture_prebuilt_mips(chain.data(), 4, 1, 4);
    ASSERT_NE(name, 0);
    const fake_gl_texture& t = texture(name);
    ASSERT_EQ(t.levels.size(), 3u);
    // The chain is one buffer without gaps: level 0 takes bytes 0 to 15 (4x1), level 1 bytes 16 to
    // 23 (2x1) and level 2 the last four (1x1).
    EXPECT_EQ(t.levels.at(0), std::vector<uint8_t>(chain.begin(), chain.begin() + 16));
    EXPECT_EQ(t.levels.at(1), std::vector<uint8_t>(chain.begin() + 16, chain.begin() + 24));
    EXPECT_EQ(t.levels.at(2), std::vector<uint8_t>(chain.begin() + 24, chain.end()));
    auto calls = uploads();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "glTexImage2D(0xde1, 0, 0x1908, 4, 1, 0, 0x1908, 0x1401)");
    EXPECT_EQ(calls[1], "glTexImage2D(0xde1, 1, 0x1908, 2, 1, 0, 0x1908, 0x1401)");
    EXPECT_EQ(calls[2], "glTexImage2D(0xde1, 2, 0x1908, 1, 1, 0, 0x1908, 0x1401)");
    EXPECT_EQ(texture_memory_total, (4 + 2 + 1) * 4);
    EXPECT_EQ(fake_gl.bound_textures[0], 0u);
    EXPECT_TRUE(fake_gl.pending_errors.empty()); // the refused GL_CLAMP was read
}

// An 8x4 image has four levels: 8x4, 4x2, 2x1 and 1x1. With the linear flag there is only level 0,
// so the filter must be one that needs no smaller levels, or the texture would be incomplete. The
// magnifying filter is GL_LINEAR throughout.
TEST_F(TextureUpload, WrapAndFilterFollowTheFlags)
{
    struct {
        int flags;
        GLint wrap_s, wrap_t, min_filter;
        size_t levels;
    } cases[] = {
        {0, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_LINEAR, 4},
        {upload_repeat_s, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_LINEAR, 4},
        {upload_repeat_t, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR, 4},
        {upload_repeat_s | upload_repeat_t, GL_REPEAT, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR, 4},
        {upload_level0_linear, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, 1},
    };
    auto chain = noise_chain(8, 4, 3);
    for (auto c : cases) {
        int name = upload_texture(chain.data(), 8, 4, 3, c.flags);
        const fake_gl_texture& t = texture(name);
        EXPECT_EQ(t.parameters.at(GL_TEXTURE_WRAP_S), c.wrap_s) << c.flags;
        EXPECT_EQ(t.parameters.at(GL_TEXTURE_WRAP_T), c.wrap_t) << c.flags;
        EXPECT_EQ(t.parameters.at(GL_TEXTURE_MIN_FILTER), c.min_filter) << c.flags;
        EXPECT_EQ(t.parameters.at(GL_TEXTURE_MAG_FILTER), GL_LINEAR) << c.flags;
        EXPECT_EQ(t.levels.size(), c.levels) << c.flags;
    }
    int linear = upload_texture_linear(chain.data(), 8, 4, 3);
    EXPECT_EQ(texture(linear).levels.size(), 1u);
    EXPECT_EQ(texture(linear).parameters.at(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
}

TEST_F(TextureUpload, AnErrorThatNeverClearsStillEnds)
{
    // A lost context reports an error on every read: the drain must stop,
    // and the upload takes the nearest filters of a GL without clamp-to-edge.
    fake_gl_config config;
    config.sticky_error = 0x0507; // GL_CONTEXT_LOST
    start(config);
    auto chain = noise_chain(4, 4, 4);
    // Both kinds of upload are tried, since each has its own nearest filter: the full chain takes
    // the one that picks a level, the single level the plain one.
    for (int flags : {0, int(upload_level0_linear)}) {
        int name = upload_texture(chain.data(), 4, 4, 4, flags);
        ASSERT_NE(name, 0);
        EXPECT_EQ(texture(name).parameters.at(GL_TEXTURE_MIN_FILTER),
                  flags ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    }
}

// Compression needs both the flag and a GL that offers it. Without either, the format is plain
// GL_RGBA and the charge is 171 pixels at four bytes, 684, against 208 for the compressed blocks.
TEST_F(TextureUpload, CompressionWhereTheGlHasIt)
{
    struct {
        const char* version;
        int flags;
        GLint internal_format;
        int charged;
    } cases[] = {
        // 16x8, 8x4, 4x2, 2x1, 1x1 in 4x4 blocks of 16 bytes: 8, 2, 1, 1, 1 blocks.
        {"3.2 fake", upload_compress, GL_COMPRESSED_RGBA, (8 + 2 + 1 + 1 + 1) * 16},
        {"3.2 fake", 0, GL_RGBA, (128 + 32 + 8 + 2 + 1) * 4},
        {"OpenGL ES 3.0 fake", upload_compress, GL_RGBA, (128 + 32 + 8 + 2 + 1) * 4},
        {"1.5 fake", upload_compress, GL_RGBA, (128 + 32 + 8 + 2 + 1) * 4},
    };
    auto chain = noise_chain(16, 8, 4);
    for (auto c : cases) {
        fake_gl_config config;
        config.version = c.version;
        if (c.version[0] == '1')
            config.extensions = "GL_ARB_texture_compression"; // an old context lists them in one text
        start(config);
        int name = upload_texture(chain.data(), 16, 8, 4, c.flags);
        const fake_gl_texture& t = texture(name);
        // Each level must get the same internal format, as a texture whose levels differ in format
        // is incomplete.
        for (auto [level, format] : t.internal_formats)
            EXPECT_EQ(format, c.internal_format) << c.version << " level " << level;
        EXPECT_EQ(texture_memory_total, c.charged) << c.version;
    }
    // A driver that keeps the generic format uncompressed is charged the
    // plain size, and its refused size query is never made.
    fake_gl_config plain;
    plain.compress_generic = false;
    start(plain);
    upload_texture(chain.data(), 16, 8, 4, upload_compress);
    EXPECT_EQ(texture_memory_total, (128 + 32 + 8 + 2 + 1) * 4);
    EXPECT_TRUE(fake_gl.pending_errors.empty());
}

// On a 4x4 image 11 of the 12 edge pixels share one colour and the pixel at (0, 0) has the other.
// The commonest cell wins, unless it is green: then the single blue pixel decides. The expected
// values fit eight steps a channel: 80 * 7 / 255 gives 2 and 200 * 7 / 255 gives 5, each then
// divided by 7. Four-channel images keep a zero border.
TEST_F(TextureUpload, BorderColourFromTheEdgeHistogram)
{
    struct {
        const char* what;
        int channels;
        std::vector<uint8_t> edge; // colour of every edge pixel but one
        std::vector<uint8_t> odd;  // the one at (0, 0)
        std::vector<float> border;
    } cases[] = {
        {"red edge", 3, {255, 10, 0}, {0, 0, 255}, {1, 0, 0, 0}},
        {"green cells are skipped", 3, {0, 255, 0}, {0, 0, 255}, {0, 0, 1, 0}},
        {"dark red", 3, {80, 0, 200}, {0, 0, 0}, {2.0f / 7, 0, 5.0f / 7, 0}},
        {"four channels", 4, {255, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const int w = 4, h = 4;
        auto chain = chain_of(w, h, c.channels, [&](int x, int y, int k) { return x == 0 && y == 0 ? c.odd[k] : c.edge[k]; });
        int name = upload_texture(chain.data(), w, h, c.channels, 0);
        EXPECT_EQ(texture(name).border_colour, c.border) << c.what;
    }
    fake_gl_config es;
    es.version = "OpenGL ES 3.0 fake";
    start(es);
    auto chain = noise_chain(4, 4, 3);
    upload_texture(chain.data(), 4, 4, 3, 0);
    EXPECT_EQ(fake_gl_count("glTexParameterfv("), 0); // ES 3.0 has no border colour
}

// The refusal comes before a texture name is made, so nothing is left for the caller to delete.
TEST_F(TextureUpload, OtherChannelCountsAreRefused)
{
    auto chain = noise_chain(4, 4, 1);
    EXPECT_EQ(upload_texture(chain.data(), 4, 4, 1, 0), 0);
    EXPECT_EQ(fake_gl_count("glGenTextures("), 0);
}

TEST_F(TextureUpload, RedundancyTestAllowsFourPerChannel)
{
    // A fine level that is exactly the prediction from a flat coarse level.
    std::vector<uint8_t> chain(image_chain_bytes(4, 4, 3), 100);
    EXPECT_EQ(level_is_redundant(chain.data(), 4, 4, 3), 1);
    // This is the green byte of the pixel at (1, 1). The coarse level stays at 100, so 104 is off
    // by 4 and still allowed, while 95 is off by 5 and is not.
    chain[5 * 3 + 1] = 104;
    EXPECT_EQ(level_is_redundant(chain.data(), 4, 4, 3), 1);
    chain[5 * 3 + 1] = 95;
    EXPECT_EQ(level_is_redundant(chain.data(), 4, 4, 3), 0);

    // A ramp across the coarse level is predicted by the 3/4 + 1/4 weights:
    // coarse 0, 80 gives fine 0, 20, 60, 80.
    std::vector<uint8_t> ramp = {0, 20, 60, 80, 0, 80, 40};
    EXPECT_EQ(level_is_redundant(ramp.data(), 4, 1, 1), 1);
    // The prediction at this place is 0 * 3/4 + 80 * 1/4 = 20, so 25 is one step past the
    // allowance.
    ramp[1] = 25;
    EXPECT_EQ(level_is_redundant(ramp.data(), 4, 1, 1), 0);
}

struct prepare_case {
    const char* what;
    int width, height, detail;
    bool uniform;
    int uploaded_w, uploaded_h;
    const char* message; // null: none
};

// Detail halves the size once a step but stops before a side falls below 128, so detail 5 takes
// 512x256 only to 256x128. A flat image is then halved until its longer side is 16. If one side is
// no power of two, both are resampled down, so 128x100 becomes 64x64. The size called original in
// the message is taken after the resampling but before the detail step: 64x32 for 100x60, yet
// 512x512 with detail 1.
TEST_F(TextureUpload, PrepareReducesAsTheRulesSay)
{
    const prepare_case cases[] = {
        {"uniform 256", 256, 256, 0, true, 16, 16, "tex reduced to 16x16 (originally 256x256)"},
        {"uniform 16 untested", 16, 16, 0, true, 16, 16, nullptr},
        {"uniform 32x8 tested", 32, 8, 0, true, 16, 4, "tex reduced to 16x4 (originally 32x8)"},
        {"detail 2 of 512", 512, 512, 2, false, 128, 128, nullptr},
        {"detail 5 of 512x256", 512, 256, 5, false, 256, 128, nullptr},
        {"detail 5 of 128", 128, 128, 5, false, 128, 128, nullptr},
        {"detail 1 then uniform", 512, 512, 1, true, 16, 16, "tex reduced to 16x16 (originally 512x512)"},
        {"100x60 resampled", 100, 60, 0, false, 64, 32, nullptr},
        {"128x100 resampled", 128, 100, 0, false, 64, 64, nullptr},
        {"uniform 100x60", 100, 60, 0, true, 16, 8, "tex reduced to 16x8 (originally 64x32)"},
        {"3x3", 3, 3, 0, false, 2, 2, nullptr},
    };
    for (const auto& c : cases) {
        g_messages.clear();
        // The calls and messages of the case before are dropped, since the checks below count them
        // for one upload only.
        fake_gl.calls.clear();
        auto chain = c.uniform ? chain_of(c.width, c.height, 4, [](int, int, int k) { return 50 + k; })
                               : noise_chain(c.width, c.height, 4);
        int name = prepare_texture_upload(chain.data(), c.width, c.height, 4, c.detail, 0, "tex");
        ASSERT_NE(name, 0) << c.what;
        EXPECT_EQ(texture(name).width, c.uploaded_w) << c.what;
        EXPECT_EQ(texture(name).height, c.uploaded_h) << c.what;
        if (c.message) {
            ASSERT_EQ(g_messages.size(), 1u) << c.what;
            EXPECT_EQ(g_messages[0], c.message) << c.what;
        } else {
            // The first message is only read when the check fails, and then the list is not empty.
            EXPECT_TRUE(g_messages.empty()) << c.what << ": " << g_messages[0];
        }
        // The levels given are the chain from the uploaded top level down.
        EXPECT_EQ(uploads().size(), size_t(image_chain_levels(c.uploaded_w, c.uploaded_h))) << c.what;
    }
}

// Detail 1 skips level 0 of the given chain, 196608 bytes, and uploads from the next level on. The
// 128x128 level must therefore match the caller's bytes exactly and not be computed anew. The
// charge covers only the kept levels, 21845 pixels at three bytes.
TEST_F(TextureUpload, PrepareUploadsTheKeptLevelsOfTheCallersChain)
{
    auto chain = noise_chain(256, 256, 3);
    int name = prepare_texture_upload(chain.data(), 256, 256, 3, 1, upload_repeat_s, nullptr);
    const fake_gl_texture& t = texture(name);
    const size_t skip = 256 * 256 * 3;
    EXPECT_EQ(t.levels.at(0), std::vector<uint8_t>(chain.begin() + skip, chain.begin() + skip + 128 * 128 * 3));
    EXPECT_EQ(t.parameters.at(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(texture_memory_total, int(image_chain_bytes(128, 128, 3)));
}

} // namespace

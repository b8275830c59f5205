// The texture cache on the fake GL: one load per name, full-detail names,
// case mismatches, the formats by first token, wrap and compression flags,
// "LINK" redirects (loops, failed and refused targets, long chains),
// generations with their memory charges and sweeps, the decoded-image cache
// and number-plate textures.
#include "texture_fixture.h"
#include "tests/test_support.h"

#include <filesystem>

namespace {

using namespace texture_test;

// The call count is what proves the cache hit: two reads leave one glGenTextures call, and the
// fixture clears the recorded calls at the end of SetUp, so the count starts at zero. An id the
// cache does not hold has a null name, not an empty one.
TEST_F(TextureTest, ATextureIsReadOnceAndNamedAsLoaded)
{
    put_png("a.png", 4, 4, 4, {10, 20, 30, 255});
    int tid = read_texture("@a.png");
    ASSERT_NE(tid, 0);
    EXPECT_EQ(read_texture("@a.png"), tid);
    EXPECT_EQ(fake_gl_count("glGenTextures("), 1);
    EXPECT_EQ(texture_count(), 1);
    EXPECT_STREQ(get_texture_name(tid), "@a.png");
    EXPECT_EQ(get_texture_name(tid + 1000), nullptr);
    EXPECT_EQ(gl_texture(tid).width, 4);
    EXPECT_EQ(gl_texture(tid).pixels[0], 10);
}

// A miss leaves no entry behind, so a later read goes to the file again. The two message checks
// depend on order, since shown() counts over the whole test: none before debug_level is raised,
// one after.
TEST_F(TextureTest, AMissingFileGivesNothingAndIsTriedAgain)
{
    EXPECT_EQ(read_texture("@nothing.png"), 0);
    EXPECT_EQ(shown("Can't open texture"), 0); // only under debug
    settings.debug_level = 1;
    EXPECT_EQ(read_texture("@nothing.png"), 0);
    EXPECT_EQ(shown("Can't open texture \"@nothing.png\""), 1);
    // Making the file only after two misses tells a real retry from a remembered failure, which
    // would still give 0 here.
    put_png("nothing.png", 2, 2, 3, {1, 2, 3});
    EXPECT_NE(read_texture("@nothing.png"), 0);
}

// The two names are requested in this order; the width is that of the texture both requests end up
// sharing.
struct detail_case {
    const char* first;
    const char* second;
    int width; // of the shared texture
};

class DetailTest : public TextureTest, public ::testing::WithParamInterface<detail_case> {};

// A leading "!" asks for full detail and is not part of the cached name, so both spellings share
// "@big.png". Detail 1 halves 256 to 128. Whoever asks first fixes the size: a "!" request that
// comes second gets the 128 texture and does not cause a reload.
TEST_P(DetailTest, TheFirstRequestDecidesTheDetailOfTheSharedEntry)
{
    settings.texture_detail = 1;
    // Noise is needed here: a flat image would also be shrunk by the redundancy test before
    // upload, and the width would no longer show the effect of the detail setting alone.
    put_noise_png("big.png", 256, 256, 3);
    int first = read_texture(GetParam().first);
    int second = read_texture(GetParam().second);
    ASSERT_NE(first, 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(texture_count(), 1);
    EXPECT_STREQ(get_texture_name(first), "@big.png");
    EXPECT_EQ(gl_texture(first).width, GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Names, DetailTest,
                         ::testing::Values(detail_case{"!@big.png", "@big.png", 256},
                                           detail_case{"@big.png", "!@big.png", 128}),
                         [](const auto& info) { return case_name("%s", info.param.first[0] == '!' ? "full_detail_first" : "reduced_first"); });

// The second spelling finds the entry made by the first, so the id is the same and the count stays
// at one; the warning quotes the name as asked for, not the cached one.
TEST_F(TextureTest, ACaseMismatchFindsTheCachedTextureWithAWarning)
{
    put_png("Dir/Tex.png", 2, 2, 3, {1, 2, 3});
    int tid = read_texture("@Dir/Tex.png");
    ASSERT_NE(tid, 0);
    EXPECT_EQ(read_texture("@dir/tex.png"), tid);
    EXPECT_EQ(shown("Warning: case mismatch on '@dir/tex.png'"), 1);
    EXPECT_EQ(texture_count(), 1);
}

TEST_F(TextureTest, TokenedFormatsLoadWithTheirChannels)
{
    std::vector<uint8_t> rgba = solid(4, 4, {200, 100, 50, 128});
    std::vector<uint8_t> rgb = solid(4, 4, {7, 8, 9});
    // v_image writes the token, the size and then pixel differences, with four bytes a pixel for
    // V7 and three for V6, so the pixel checks below also prove the decoding. The P6 file holds
    // its pixels as they are.
    put("v7.img", v_image("V7", 4, 4, rgba, 4));
    put("v6.img", v_image("V6", 4, 4, rgb, 3));
    put("p6.ppm", "P6 4 4 255\n" + std::string(rgb.begin(), rgb.end()));
    int v7 = read_texture("@v7.img"), v6 = read_texture("@v6.img"), p6 = read_texture("@p6.ppm");
    ASSERT_NE(v7, 0);
    ASSERT_NE(v6, 0);
    ASSERT_NE(p6, 0);
    EXPECT_EQ(gl_texture(v7).format, GLenum(GL_RGBA));
    EXPECT_EQ(gl_texture(v7).pixels[3], 128);
    EXPECT_EQ(gl_texture(v6).format, GLenum(GL_RGB));
    EXPECT_EQ(gl_texture(p6).pixels[2], 9);
    // The V7 file was written without any text, and its info is null, not an empty string.
    EXPECT_EQ(get_texture_info(v7), nullptr);
}

// Both files exist, so this is not the missing-file path: one starts with an unknown token, the
// other holds only blanks and so has no token at all. Neither leaves an entry or a message.
TEST_F(TextureTest, AFileOfNoKnownFormatGivesNothing)
{
    put("junk.png", "JUNK and more");
    put("empty.png", "   ");
    EXPECT_EQ(read_texture("@junk.png"), 0);
    EXPECT_EQ(read_texture("@empty.png"), 0);
    EXPECT_EQ(texture_count(), 0);
    EXPECT_TRUE(g_messages.empty());
}

struct wrap_case {
    const char* name;
    GLint wrap_s;
    GLint wrap_t;
};

class WrapTest : public TextureTest, public ::testing::WithParamInterface<wrap_case> {};

// The file name alone sets the wrap mode; the pixels and all other conditions are the same for
// each case. S is the horizontal direction and T the vertical one.
TEST_P(WrapTest, TheNameChoosesRepeatOrClamp)
{
    put_png(GetParam().name, 2, 2, 3, {1, 1, 1});
    int tid = read_texture((std::string("@") + GetParam().name).c_str());
    ASSERT_NE(tid, 0);
    EXPECT_EQ(gl_texture(tid).parameters.at(GL_TEXTURE_WRAP_S), GetParam().wrap_s);
    EXPECT_EQ(gl_texture(tid).parameters.at(GL_TEXTURE_WRAP_T), GetParam().wrap_t);
}

// Without a marker both directions clamp. The last name carries the horizontal and the vertical
// marker together and must give the same as "-repeat", so finding one marker must not end the
// search for the other.
INSTANTIATE_TEST_SUITE_P(Names, WrapTest,
                         ::testing::Values(wrap_case{"plain.png", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
                                           wrap_case{"a-repeat.png", GL_REPEAT, GL_REPEAT},
                                           wrap_case{"a-hrepeat.png", GL_REPEAT, GL_CLAMP_TO_EDGE},
                                           wrap_case{"a-vrepeat.png", GL_CLAMP_TO_EDGE, GL_REPEAT},
                                           wrap_case{"a-hrepeat.-vrepeat.png", GL_REPEAT, GL_REPEAT}),
                         [](const auto& info) { return case_name("%s", info.param.name); });

struct compression_case {
    int setting;
    bool info_asks;
    bool compressed;
};

class CompressionTest : public TextureTest, public ::testing::WithParamInterface<compression_case> {};

// For the PNG, setting 0 never compresses, 1 compresses only if the file's text holds
// "[compress]", and 2 compresses with or without it. The V6 image stays plain GL_RGB under all six
// cases, even with setting 2.
TEST_P(CompressionTest, TheSettingAndTheInfoTextDecide)
{
    settings.texture_compression = GetParam().setting;
    std::vector<std::string> texts;
    if (GetParam().info_asks)
        texts.push_back("[compress]");
    put_png("c.png", 4, 4, 4, {1, 2, 3, 4}, texts);
    std::vector<uint8_t> rgb = solid(4, 4, {1, 2, 3});
    put("c.img", v_image("V6", 4, 4, rgb, 3));
    int png = read_texture("@c.png"), v6 = read_texture("@c.img");
    ASSERT_NE(png, 0);
    // Both sides are reduced to a yes or no, so an uncompressed case only demands some format
    // other than GL_COMPRESSED_RGBA.
    EXPECT_EQ(gl_texture(png).internal_formats.at(0) == GL_COMPRESSED_RGBA, GetParam().compressed);
    EXPECT_EQ(gl_texture(v6).internal_formats.at(0), GL_RGB);
    if (GetParam().info_asks) {
        ASSERT_NE(get_texture_info(png), nullptr);
        EXPECT_NE(std::string(get_texture_info(png)).find("[compress]"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, CompressionTest,
                         ::testing::Values(compression_case{0, true, false}, compression_case{1, true, true},
                                           compression_case{2, true, true}, compression_case{0, false, false},
                                           compression_case{1, false, false}, compression_case{2, false, true}),
                         [](const auto& info) {
                             return case_name("setting_%d_%s", info.param.setting, info.param.info_asks ? "info_asks" : "no_info");
                         });

// The 100x64 image is resampled before upload, and its width drops to 64, the largest power of two
// below 100. The last check counts a shorter text, which would also match a warning about the
// 64x64 image, so a count still at one means that image passed silently.
TEST_F(TextureTest, OnlySidesThatAreNotPowersOfTwoWarn)
{
    put_noise_png("odd.png", 100, 64, 3);
    put_noise_png("even.png", 64, 64, 3);
    int odd = read_texture("@odd.png");
    ASSERT_NE(odd, 0);
    EXPECT_EQ(shown("Warning: Non power of 2 texture '@odd.png'"), 1);
    EXPECT_EQ(gl_texture(odd).width, 64);
    EXPECT_NE(read_texture("@even.png"), 0);
    EXPECT_EQ(shown("Non power of 2"), 1);
}

// ---- redirects ----

class LinkTest : public TextureTest {
protected:
    // The base SetUp must run first, as it prepares the search directory that put_png writes into.
    // The white image is the one that broken redirects fall back to, so it has to exist before any
    // link is read.
    void SetUp() override
    {
        TextureTest::SetUp();
        put_png("colors/white.png", 2, 2, 3, {255, 255, 255});
    }
    // This reads through the cache like any other name, so it gives the id of the existing entry,
    // or adds an entry if there is none yet. Check texture_count() before calling it.
    int white() { return read_texture("@colors/white.png"); }
};

// The blanks and line ends around the target are dropped. The alias gets no cache entry of its
// own: it is kept in the separate link table, and both names lead to the one texture, which
// carries the target's name.
TEST_F(LinkTest, ALinkRedirectsToItsTargetsEntry)
{
    put_png("real.png", 2, 2, 3, {1, 2, 3});
    put("alias.png", "LINK\n  @real.png  \n");
    int tid = read_texture("@alias.png");
    ASSERT_NE(tid, 0);
    EXPECT_EQ(read_texture("@real.png"), tid);
    EXPECT_EQ(read_texture("@alias.png"), tid);
    EXPECT_EQ(texture_count(), 1);
    EXPECT_STREQ(get_texture_name(tid), "@real.png");
    ASSERT_EQ(texture_link_count(), 1);
    EXPECT_STREQ(texture_link_at(0)->name, "@alias.png");
    EXPECT_STREQ(texture_link_at(0)->target, "@real.png");
}

// Reading the first name passes through two links. Both records end up with "@final.png": the
// first does not keep the name of the link in between, and the "!" of the second is dropped just
// as it is from a cached name.
TEST_F(LinkTest, TheTargetIsTheNameTheTextureWasReallyCachedUnder)
{
    put_png("final.png", 2, 2, 3, {1, 2, 3});
    put("first.png", "LINK @second.png");
    put("second.png", "LINK !@final.png");
    int tid = read_texture("@first.png");
    ASSERT_NE(tid, 0);
    EXPECT_STREQ(texture_link_at(0)->target, "@final.png");
    EXPECT_STREQ(texture_link_at(1)->target, "@final.png");
}

struct loop_case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;
};

class LinkLoopTest : public LinkTest, public ::testing::WithParamInterface<loop_case> {};

// A loop gives the white texture already on the first read, unlike a link with a missing target,
// which gives 0 first. The repeated read checks that the answer stays the same once the links are
// on record.
TEST_P(LinkLoopTest, ALoopEndsOnTheWhiteTexture)
{
    for (const auto& [file, text] : GetParam().files)
        put(file, text);
    get_file_list(); // start-up builds the index, which finds names in any case
    int tid = read_texture(GetParam().name);
    EXPECT_EQ(tid, white());
    EXPECT_EQ(read_texture(GetParam().name), tid);
}

// The three shapes are a file that names itself, two files that name each other, and a file that
// names itself in another case. The last is a loop only if "@D.png" is found as d.png.
INSTANTIATE_TEST_SUITE_P(Files, LinkLoopTest,
                         ::testing::Values(loop_case{"@self.png", {{"self.png", "LINK @self.png"}}},
                                           loop_case{"@b.png", {{"b.png", "LINK @c.png"}, {"c.png", "LINK @b.png"}}},
                                           loop_case{"@d.png", {{"d.png", "LINK @D.png"}}}),
                         [](const auto& info) { return case_name("%s", info.param.name); });

TEST_F(LinkTest, AFailedTargetGivesNothingOnceAndWhiteAfterwards)
{
    put("broken.png", "LINK @missing.png");
    EXPECT_EQ(read_texture("@broken.png"), 0);
    int tid = read_texture("@broken.png");
    // This guards the comparison below, which would also hold if both reads gave 0.
    EXPECT_NE(tid, 0);
    EXPECT_EQ(tid, white());
}

// One target is an absolute path without "@", the other climbs out of the directory with "..".
// Both give 0 on the first read, and the refused link gives white on the second, just like a link
// whose target is missing.
TEST_F(LinkTest, ATargetThatFailsTheOutsideNameCheckIsNotOpened)
{
    put("escape.png", "LINK /etc/passwd");
    put("up.png", "LINK @../up.png");
    EXPECT_EQ(read_texture("@escape.png"), 0);
    EXPECT_EQ(read_texture("@up.png"), 0);
    // This must come before the white texture is asked for, since the next line adds it to the
    // cache.
    EXPECT_EQ(texture_count(), 0);
    EXPECT_EQ(read_texture("@escape.png"), white());
}

TEST_F(LinkTest, ALongChainIsFollowedOnlySoFar)
{
    // 40 links in a row: the redirects stop at the bound with a message;
    // a chain shorter than the bound is followed to its end.
    for (int i = 0; i < 40; ++i)
        put("chain" + std::to_string(i) + ".png", "LINK @chain" + std::to_string(i + 1) + ".png");
    // From chain0 there are 40 redirects before this real image, which is past the bound; from
    // chain30 there are ten, which is within it.
    put_png("chain40.png", 2, 2, 3, {4, 4, 4});
    EXPECT_EQ(read_texture("@chain0.png"), 0);
    EXPECT_EQ(shown("Too many redirects"), 1);
    EXPECT_NE(read_texture("@chain30.png"), 0);
}

// ---- generations ----

TEST_F(TextureTest, GenerationsChargeWhatIsFoundAgainAndSweepWhatIsNot)
{
    put_png("start.png", 4, 4, 4, {1, 1, 1, 1});
    put_png("kept.png", 8, 8, 4, {2, 2, 2, 2});
    put_png("dropped.png", 8, 8, 4, {3, 3, 3, 3});
    int start = read_texture("@start.png"); // before the first track: permanent

    // From here on entries belong to a numbered generation and are charged to the total. The start
    // texture was read in generation 0, which is what makes it permanent.
    texture_generation = 1;
    texture_memory_total = 0;
    int kept = read_texture("@kept.png");
    int dropped = read_texture("@dropped.png");
    // Entries are in the order of loading, so index 0 is the start texture and index 1 the kept
    // one.
    const int kept_bytes = texture_at(1)->bytes;
    // An 8x8 chain has 64 + 16 + 4 + 1 = 85 pixels, so each of the two textures costs 340 bytes
    // and the total is 680.
    EXPECT_EQ(kept_bytes, int(image_chain_pixels(8, 8)) * 4);
    EXPECT_EQ(texture_memory_total, 2 * kept_bytes);
    // This sweep finds nothing to drop: two entries are of the current generation and the third is
    // permanent.
    delete_textures(0);
    EXPECT_EQ(texture_count(), 3);

    // A new generation starts its total at zero and is charged again for each texture it asks for,
    // though nothing is uploaded anew. The dropped texture is deliberately not read in this part.
    texture_generation = 2;
    texture_memory_total = 0;
    EXPECT_EQ(read_texture("@kept.png"), kept);
    EXPECT_EQ(read_texture("@start.png"), start);
    EXPECT_EQ(texture_memory_total, kept_bytes); // the permanent one is never charged again
    EXPECT_EQ(read_texture("@kept.png"), kept);
    EXPECT_EQ(texture_memory_total, kept_bytes); // once per generation
    settings.debug_level = 1;
    delete_textures(0);
    EXPECT_EQ(texture_count(), 2);
    EXPECT_EQ(get_texture_name(dropped), nullptr);
    EXPECT_EQ(fake_gl.textures.count(GLuint(dropped)), 0u);
    EXPECT_EQ(shown("deleting tid " + std::to_string(dropped) + " (@dropped.png)"), 1);
    // Three uploads for three files: finding a texture again in a later generation must not create
    // it a second time.
    EXPECT_EQ(fake_gl_count("glGenTextures("), 3);

    // With 1 the sweep takes everything, the permanent entry and those of the current generation
    // included.
    delete_textures(1);
    EXPECT_EQ(texture_count(), 0);
    EXPECT_EQ(fake_gl.textures.count(GLuint(start)), 0u);
}

// ---- decoded images ----

TEST_F(TextureTest, CachedImagesAreWidenedToFourChannelsAndFoundByName)
{
    std::vector<uint8_t> rgb = solid(4, 2, {10, 20, 30});
    put("img.img", v_image("V6", 4, 2, rgb, 3));
    put_png("img.png", 4, 4, 4, {1, 2, 3, 4});
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    ASSERT_EQ(read_image_cached("@img.img", &pixels, &width, &height), 1);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    // The widening has to cover the smaller levels too: a 4x2 chain has 8 + 2 + 1 = 11 pixels, and
    // each must have an opaque alpha.
    const size_t count = image_chain_pixels(4, 2);
    for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(pixels[i * 4 + 3], 255) << i;
    EXPECT_EQ(pixels[0], 10);
    EXPECT_STREQ(get_image_name(pixels), "@img.img");

    uint8_t* again = nullptr;
    ASSERT_EQ(read_image_cached("@IMG.img", &again, &width, &height), 1);
    EXPECT_EQ(again, pixels);
    EXPECT_EQ(shown("Warning: case mismatch on '@IMG.img'"), 1);
    ASSERT_EQ(read_image_cached("@img.png", &again, &width, &height), 1);
    // An image that already has four channels keeps its own alpha of 4 and is not filled with 255.
    EXPECT_EQ(again[3], 4);
    EXPECT_EQ(cached_image_count(), 2);
    EXPECT_EQ(read_image_cached("@none.png", &again, &width, &height), 0);
    EXPECT_EQ(fake_gl_count("glGenTextures("), 0);
}

TEST_F(TextureTest, CachedImagesOfAnEarlierGenerationAreSwept)
{
    put_png("one.png", 2, 2, 3, {1, 1, 1});
    texture_generation = 1;
    uint8_t* pixels;
    int width, height;
    ASSERT_EQ(read_image_cached("@one.png", &pixels, &width, &height), 1);
    texture_generation = 2;
    delete_textures(0);
    EXPECT_EQ(cached_image_count(), 0);
    // A pointer handed out earlier does not keep its image alive: after the sweep it no longer
    // names one, so callers must read the image again in each generation.
    EXPECT_EQ(get_image_name(pixels), nullptr);
}

// ---- number plates ----

class NumberTextureTest : public TextureTest {
protected:
    // The real number sheets are copied from the default data directory into the test's own one,
    // so that the "@" names resolve there. The base TearDown frees the fonts loaded here.
    void SetUp() override
    {
        TextureTest::SetUp();
        namespace fs = std::filesystem;
        for (const char* file : {"numbers.png", "numbers-condensed.png"})
            fs::copy_file(fs::path(TQ_DEFAULT_DATA_DIR) / file, data / file);
        load_font(&number_font, "@numbers.png", kNumberFontGlyphs);
        load_font(&condensed_number_font, "@numbers-condensed.png", kNumberFontGlyphs);
        ASSERT_NE(number_font.pixels, nullptr);
    }
};

TEST_F(NumberTextureTest, APlateTakesItsColoursAndAClearFrameOnEveryLevel)
{
    const uint8_t background[3] = {200, 10, 10}, foreground[3] = {10, 10, 200};
    int tid = make_number_texture("42", 128, 128, background, foreground);
    ASSERT_NE(tid, 0);
    // A 128x128 chain has 21845 pixels, at four bytes each 87380 bytes. The charge is made even
    // though the texture never enters the cache.
    EXPECT_EQ(texture_memory_total, 87380);
    EXPECT_EQ(texture_count(), 0); // the caller owns it
    const fake_gl_texture& t = gl_texture(tid);
    ASSERT_EQ(t.levels.size(), 8u);
    for (const auto& entry : t.levels) {
        // Named members, not a structured binding: clang 14 cannot capture
        // those in the lambda below.
        const int level = entry.first;
        const std::vector<uint8_t>& bytes = entry.second;
        const int side = 128 >> level;
        auto at = [&](int x, int y) { return &bytes[(size_t(y) * side + x) * 4]; };
        // Each step looks at one pixel on each of the four edges. On the 1x1 level all four are
        // the same pixel, so that level must be wholly clear. The frame is white under its zero
        // alpha.
        for (int i = 0; i < side; ++i)
            for (const uint8_t* p : {at(i, 0), at(i, side - 1), at(0, i), at(side - 1, i)}) {
                ASSERT_EQ(p[3], 0) << "level " << level;
                ASSERT_EQ(p[0], 255) << "level " << level;
            }
    }
    // The plate's middle: the glyphs in the foreground colour, the ground in
    // the background colour.
    const std::vector<uint8_t>& top = t.levels.at(0);
    int ink = 0, ground = 0;
    for (size_t i = 0; i < top.size(); i += 4) {
        // Red and blue tell the two colours apart; green is 10 in both and would prove nothing.
        // The alpha limit leaves out the blended rims of the glyphs.
        if (top[i] == 10 && top[i + 2] == 200 && top[i + 3] > 200)
            ++ink;
        if (top[i] == 200 && top[i + 2] == 10)
            ++ground;
    }
    EXPECT_GT(ink, 200);
    EXPECT_GT(ground, 10000);
    // The cache holds no entry for this texture, so the sweep in TearDown would not delete it.
    glDeleteTextures(1, reinterpret_cast<GLuint*>(&tid));
}

} // namespace

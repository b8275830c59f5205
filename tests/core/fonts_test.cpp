// Fonts and text on the fake GL: cutting the marker grid, the blank's
// advance, tabs, line breaks and widths, the colour escape codes (and two
// sequences back to back), the drop shadow's colours, texts that draw
// nothing, missing font images, and number text blitted into plate images
// with the switch to the condensed font.
#include "texture_fixture.h"
#include "tests/test_support.h"

#include <cstring>
#include <set>

namespace {

using namespace texture_test;

const std::vector<uint8_t> kMarker = {255, 0, 255, 255};

// An RGBA font image: opaque grey everywhere, the marker at each (x, y).
struct font_image {
    int width, height;
    std::vector<uint8_t> rgba;
    font_image(int w, int h) : width(w), height(h), rgba(size_t(w) * h * 4, 0)
    {
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 90, rgba[i + 3] = 255;
    }
    void mark(int x, int y) { std::copy(kMarker.begin(), kMarker.end(), rgba.begin() + (size_t(y) * width + x) * 4); }
    std::string png() const { return png_bytes(width, height, 4, rgba); }
};

// One row of cells of the given width, height h.
font_image cell_row(int cells, int cell_width, int h)
{
    font_image image(cells * cell_width, h);
    for (int i = 0; i < cells; ++i)
        image.mark(i * cell_width, 0);
    return image;
}

class FontTest : public TextureTest {
protected:
    // Installs a main font cut from the image with the glyph string, with a
    // texture as load_fonts gives it.
    void use_text_font(const font_image& image, const char* glyphs)
    {
        put("font.png", image.png());
        load_font(&text_font, "@font.png", glyphs);
        ASSERT_NE(text_font.pixels, nullptr);
        text_font.texture = upload_texture_prebuilt_mips(text_font.pixels, text_font.width, text_font.height, 4);
        checked_free(text_font.pixels);
        text_font.pixels = nullptr;
        fake_gl.draws.clear();
        fake_gl.calls.clear();
    }
    // Four cells of 5 x 10, "AB-C": every advance (the blank's too) is 0.5.
    void use_half_font() { use_text_font(cell_row(4, 5, 10), "AB-C"); }

    // The x positions of the last draw's vertices, and its colours.
    std::set<float> xs()
    {
        std::set<float> out;
        for (const auto& p : fake_gl.draws.back().attributes[0])
            out.insert(p[0]);
        return out;
    }
    std::array<float, 4> colour(size_t draw, size_t element) { return fake_gl.draws.at(draw).attributes[3].at(element); }
};

TEST_F(FontTest, CellsGoToTheGlyphsInReadingOrderAndStartOver)
{
    put("three.png", cell_row(3, 10, 10).png());
    font f{};
    load_font(&f, "@three.png", "ABCD");
    ASSERT_NE(f.pixels, nullptr);
    const float third = 1.0f / 3.0f, two_thirds = 2.0f / 3.0f;
    const struct {
        char c;
        float s0, s1;
    } expected[] = {{'A', 0, third}, {'B', third, two_thirds}, {'C', two_thirds, 1}, {'D', 0, third}};
    for (const auto& e : expected) {
        const float* g = f.glyphs[(unsigned char)e.c];
        EXPECT_FLOAT_EQ(g[0], e.s0) << e.c;
        EXPECT_FLOAT_EQ(g[2], e.s1) << e.c;
        EXPECT_FLOAT_EQ(g[1], 0.0f) << e.c;
        EXPECT_FLOAT_EQ(g[3], 1.0f) << e.c;
        EXPECT_FLOAT_EQ(f.advances[(unsigned char)e.c], 1.0f) << e.c;
    }
    EXPECT_FLOAT_EQ(f.advances[(unsigned char)'Z'], 2.0f / 3.0f); // no cell
    EXPECT_FLOAT_EQ(f.advances[(unsigned char)' '], 2.0f / 3.0f); // no "-" in the glyphs
    checked_free(f.pixels);
}

TEST_F(FontTest, RowsOfCellsAreFoundDownTheLeftColumnAndTheMarkersCleared)
{
    // Two rows: 4 high with cells at 0 and 6, then 6 high with cells at 0, 2, 5.
    font_image image(8, 10);
    for (int x : {0, 6})
        image.mark(x, 0);
    for (int x : {0, 2, 5})
        image.mark(x, 4);
    put("rows.png", image.png());
    font f{};
    load_font(&f, "@rows.png", "abcde-");
    ASSERT_NE(f.pixels, nullptr);
    EXPECT_FLOAT_EQ(f.advances[(unsigned char)'a'], 6.0f / 4.0f);
    EXPECT_FLOAT_EQ(f.advances[(unsigned char)'b'], 2.0f / 4.0f);
    EXPECT_FLOAT_EQ(f.advances[(unsigned char)'c'], 2.0f / 6.0f);
    EXPECT_FLOAT_EQ(f.glyphs[(unsigned char)'c'][1], 0.4f);
    EXPECT_FLOAT_EQ(f.advances[(unsigned char)'e'], 3.0f / 6.0f);
    EXPECT_FLOAT_EQ(f.advances[(unsigned char)'-'], 6.0f / 4.0f); // back to the first cell
    EXPECT_FLOAT_EQ(f.advances[(unsigned char)' '], f.advances[(unsigned char)'-']);
    for (int y : {0, 4})
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = f.pixels + (size_t(y) * 8 + x) * 4;
            ASSERT_NE(memcmp(p, kMarker.data(), 4), 0) << x << "," << y;
        }
    const uint8_t clear[4] = {255, 255, 255, 0};
    EXPECT_EQ(memcmp(f.pixels, clear, 4), 0);
    EXPECT_EQ(memcmp(f.pixels + (4 * 8 + 5) * 4, clear, 4), 0);
    EXPECT_EQ(f.pixels[(1 * 8 + 1) * 4 + 3], 255); // glyph pixels stay
    checked_free(f.pixels);
}

TEST_F(FontTest, AThreeChannelFontImageGetsRoomForItsWholeChain)
{
    font_image image = cell_row(2, 8, 8);
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        rgb.insert(rgb.end(), {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]});
    put("rgb.png", png_bytes(16, 8, 3, rgb));
    font f{};
    load_font(&f, "@rgb.png", "XY");
    ASSERT_NE(f.pixels, nullptr);
    EXPECT_FLOAT_EQ(f.advances[(unsigned char)'Y'], 1.0f);
    // The 1 x 1 level at the chain's end was built from level 0.
    const uint8_t* last = f.pixels + (image_chain_pixels(16, 8) - 1) * 4;
    EXPECT_GT(last[3], 200);
    checked_free(f.pixels);
}

TEST_F(FontTest, AMissingImageLeavesTheFontEmptyAndTextUndrawn)
{
    load_fonts();
    EXPECT_EQ(shown("Can't open font '@font.png'"), 1);
    EXPECT_EQ(shown("Can't open font '@numbers.png'"), 1);
    EXPECT_EQ(shown("Can't open font '@numbers-condensed.png'"), 1);
    EXPECT_EQ(text_font.texture, 0);
    fake_gl.calls.clear();
    draw_text(1, 1, 1, 1, "hello");
    draw_text_grey_shadow("hello");
    EXPECT_TRUE(fake_gl.calls.empty());
    std::vector<uint8_t> plate(16 * 16 * 4, 9);
    draw_number_into_image(plate.data(), 16, 16, 1, 1, 1, 1, "12");
    EXPECT_EQ(plate, std::vector<uint8_t>(16 * 16 * 4, 9));
}

TEST_F(FontTest, EmptyAndBlankTextsDrawNothing)
{
    use_half_font();
    for (const char* text : {"", " ", " \t\n\r ", "\n"}) {
        draw_text(1, 1, 1, 1, text);
        draw_text_shadow(1, 1, 1, 1, text);
        draw_text_centered(1, 1, 1, 1, 0, 10, text);
        draw_text_right_shadow(1, 1, 1, 1, 10, text);
    }
    EXPECT_TRUE(fake_gl.calls.empty());
    draw_text_white("A");
    EXPECT_EQ(fake_gl.draws.size(), 1u);
    EXPECT_EQ(get_shader_program(shader_unlit), fake_gl.draws[0].program);
}

TEST_F(FontTest, ATabGoesToTheNextMultipleOfEightBlanks)
{
    use_half_font();
    draw_text_white("AB\tC");
    EXPECT_EQ(xs(), (std::set<float>{0.0f, 0.5f, 1.0f, 4.0f, 4.5f}));
    draw_text_white("ABAB-ABA\tC"); // x = 4 already on a stop: a whole tab on
    EXPECT_EQ(*xs().rbegin(), 8.5f);
    EXPECT_FLOAT_EQ(text_width("A\tB"), 4.5f);
}

TEST_F(FontTest, LinesGoDownOneUnitAndTheWidestLineIsTheWidth)
{
    use_half_font();
    draw_text_white("AB\nC");
    std::set<float> ys;
    for (const auto& p : fake_gl.draws.back().attributes[0])
        ys.insert(p[1]);
    EXPECT_EQ(ys, (std::set<float>{-1.0f, 0.0f, 1.0f}));
    EXPECT_FLOAT_EQ(text_width("AB\nCCC"), 1.5f);
    EXPECT_FLOAT_EQ(text_width("AAAA\rB"), 2.0f);
    EXPECT_FLOAT_EQ(text_width("\x1b[31mAB"), 1.0f);
    EXPECT_FLOAT_EQ(text_width(""), 0.0f);
    // Characters without a cell advance by 2/3.
    EXPECT_FLOAT_EQ(text_width("zz"), 4.0f / 3.0f);
}

struct escape_case {
    const char* text;
    std::array<float, 4> colour; // of the last glyph drawn
};

class EscapeTest : public FontTest, public ::testing::WithParamInterface<escape_case> {};

TEST_P(EscapeTest, CodesSwitchTheColour)
{
    use_half_font();
    draw_text(0.2f, 0.4f, 0.6f, 0.8f, GetParam().text);
    ASSERT_FALSE(fake_gl.draws.empty());
    const auto& colours = fake_gl.draws.back().attributes[3];
    const std::array<float, 4>& got = colours.back();
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(got[size_t(k)], GetParam().colour[size_t(k)]) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, EscapeTest,
    ::testing::Values(escape_case{"A", {0.2f, 0.4f, 0.6f, 0.8f}}, escape_case{"\x1b[31mA", {0.75f, 0, 0, 0.8f}},
                      escape_case{"\x1b[1;31mA", {1, 0, 0, 0.8f}}, escape_case{"\x1b[31;1mA", {1, 0, 0, 0.8f}},
                      escape_case{"\x1b[31m\x1b[0mA", {0.75f, 0, 0, 0.8f}}, // the second ESC is a glyph
                      escape_case{"\x1b[31mB\x1b[0mA", {0.2f, 0.4f, 0.6f, 0.8f}},
                      escape_case{"\x1b[31mB\x1b[mA", {0.2f, 0.4f, 0.6f, 0.8f}},
                      escape_case{"\x1b[1mA", {0.45f, 0.65f, 0.85f, 0.8f}},
                      escape_case{"\x1b[1;36mB\x1b[22mA", {0, 0.75f, 0.75f, 0.8f}},
                      escape_case{"\x1b[44mA", {0.2f, 0.4f, 0.6f, 0.8f}}, // shadow colours only
                      escape_case{"\x1b[31xA", {0.2f, 0.4f, 0.6f, 0.8f}}, // not "m"
                      escape_case{"\x1b" "AB", {0.2f, 0.4f, 0.6f, 0.8f}},   // no "[": ESC A skipped
                      escape_case{"\x1b[37mA", {0.75f, 0.75f, 0.75f, 0.8f}}),
    [](const auto& info) { return case_name("%s", info.param.text); });

TEST_F(FontTest, TwoSequencesBackToBackDrawTheSecondAsText)
{
    use_half_font();
    draw_text(1, 1, 1, 1, "\x1b[31m\x1b[0mA");
    // ESC, "[", "0", "m" (no cells: 2/3 each) and A, all in red.
    const auto& colours = fake_gl.draws.back().attributes[3];
    for (const auto& c : colours)
        ASSERT_EQ(c, (std::array<float, 4>{0.75f, 0, 0, 1}));
    EXPECT_FLOAT_EQ(*xs().rbegin(), 4 * 2.0f / 3.0f + 0.5f);
    EXPECT_FLOAT_EQ(text_width("\x1b[31m\x1b[0mA"), 4 * 2.0f / 3.0f + 0.5f);
}

TEST_F(FontTest, TheShadowIsBlackAtHalfAlphaUnlessItsOwnCodesColourIt)
{
    use_half_font();
    draw_text_shadow(1, 1, 1, 0.8f, "\x1b[32mA");
    ASSERT_EQ(fake_gl.draws.size(), 2u);
    EXPECT_EQ(colour(0, 0), (std::array<float, 4>{0, 0, 0, 0.4f}));
    EXPECT_EQ(colour(1, 0), (std::array<float, 4>{0, 0.75f, 0, 0.8f}));
    fake_gl.draws.clear();
    draw_text_shadow(1, 1, 1, 1, "\x1b[41mA\x1b[32mB");
    ASSERT_EQ(fake_gl.draws.size(), 2u);
    EXPECT_EQ(colour(0, 0), (std::array<float, 4>{0.75f, 0, 0, 0.5f}));
    // 40-47 end the shadow pass, so the later 32 colours the shadow too.
    EXPECT_EQ(fake_gl.draws[0].attributes[3].back(), (std::array<float, 4>{0, 0.75f, 0, 0.5f}));
    EXPECT_EQ(colour(1, 0), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(matrix_stacks.depth[0], 0);
}

TEST_F(FontTest, AlignedTextRestoresTheMatrix)
{
    use_half_font();
    draw_text_centered(1, 1, 1, 1, 0, 10, "AB");
    draw_text_centered_shadow(1, 1, 1, 1, 0, 10, "AB");
    draw_text_right_shadow(1, 1, 1, 1, 10, "AB");
    EXPECT_EQ(fake_gl.draws.size(), 5u);
    EXPECT_EQ(matrix_stacks.depth[0], 0);
    EXPECT_FLOAT_EQ(matrix_top(0)[12], 0.0f);
}

TEST(TextEscape, SequencesAreMeasuredToTheirFinalByte)
{
    int flags = text_caller_colour;
    EXPECT_EQ(parse_text_escape("\x1b[1;31mX", &flags), 7);
    EXPECT_EQ(flags, 9);
    EXPECT_EQ(text_escape_length("\x1b[12"), 4); // the text ends first
    EXPECT_EQ(text_escape_length("\x1b" "A"), 2);
    EXPECT_EQ(text_escape_length("\x1b[;;;5~x"), 7);
    flags = text_caller_colour | text_shadow_pass;
    parse_text_escape("\x1b[0m", &flags);
    EXPECT_EQ(flags, text_caller_colour);
}

// ---- number text ----

class NumberTest : public FontTest {
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        // Cells 10 x 10 and condensed 5 x 10, every glyph pixel below the
        // marker row opaque black.
        for (auto [name, width] : {std::pair{"n.png", 10}, std::pair{"c.png", 5}}) {
            font_image image = cell_row(10, width, 10);
            for (size_t i = 0; i < image.rgba.size(); i += 4) {
                if (image.rgba[i] != 90)
                    continue; // a marker
                image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = 0;
                if (i < size_t(image.width) * 4)
                    image.rgba[i + 3] = 0; // the top row holds only the markers
            }
            put(name, image.png());
        }
        load_font(&number_font, "@n.png", kNumberFontGlyphs);
        load_font(&condensed_number_font, "@c.png", kNumberFontGlyphs);
        ASSERT_NE(number_font.pixels, nullptr);
        ASSERT_NE(condensed_number_font.pixels, nullptr);
    }
    std::vector<uint8_t> plate = std::vector<uint8_t>(16 * 16 * 4, 255);
    void clear_alpha()
    {
        for (size_t i = 3; i < plate.size(); i += 4)
            plate[i] = 0;
    }
    const uint8_t* at(int x, int y) { return plate.data() + (size_t(y) * 16 + x) * 4; }
    // The columns that got ink in row y.
    std::vector<int> inked(int y)
    {
        std::vector<int> out;
        for (int x = 0; x < 16; ++x)
            if (at(x, y)[0] == 0)
                out.push_back(x);
        return out;
    }
};

TEST_F(NumberTest, TheExtentSumsGlyphWidthsAndTakesTheTallest)
{
    int width, height;
    font_text_extent(&number_font, "123", &width, &height);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 10);
    font_text_extent(&number_font, "\x1b[31m7", &width, &height);
    EXPECT_EQ(width, 10);
}

TEST_F(NumberTest, ATextThatFitsIsCentredInTheNumbersFont)
{
    clear_alpha();
    draw_number_into_image(plate.data(), 16, 16, 1, 1, 1, 1, "1");
    // x from 8 - 5 = 3, y from 8 - 5 = 3; the cell's top row was the marker row.
    std::vector<int> expected;
    for (int x = 3; x < 13; ++x)
        expected.push_back(x);
    EXPECT_EQ(inked(4), expected);
    EXPECT_TRUE(inked(3).empty());
    EXPECT_EQ(at(3, 4)[3], 255);
    EXPECT_EQ(at(3, 3)[3], 0);
}

TEST_F(NumberTest, AWideTextSwitchesToTheCondensedFont)
{
    clear_alpha();
    // "12" is 20 pixels wide, more than 16 * 9 / 8 = 18: condensed, 10 wide.
    draw_number_into_image(plate.data(), 16, 16, 1, 1, 1, 1, "12");
    std::vector<int> expected;
    for (int x = 3; x < 13; ++x)
        expected.push_back(x);
    EXPECT_EQ(inked(5), expected);
}

TEST_F(NumberTest, GlyphsBlendByTheirAlphaAndAreClippedToTheImage)
{
    clear_alpha();
    draw_number_into_image(plate.data(), 16, 16, 1, 1, 1, 0.5f, "1");
    EXPECT_EQ(at(5, 5)[0], 127); // 255 * (1 - 0.5)
    EXPECT_EQ(at(5, 5)[3], 63);  // 255 * 0.5 * 0.5
    // "11111111" condensed is 40 wide on a 16 wide image: clipped both sides.
    draw_number_into_image(plate.data(), 16, 16, 1, 1, 1, 1, "11111111");
    EXPECT_EQ(inked(8).size(), 16u);
}

} // namespace

// The generated default data (tools/) read through the real loaders: every
// file in the data folder must load with no message shown and no warning
// logged, and the fonts must have the cells and sizes the game relies on.
// A generated file whose kind this test does not know fails it, so every
// new writer of the generator brings its check here; the track folders,
// shapes and object pictures are loaded by the terrain's and riders' tests.
#include "texture_fixture.h"

#include "core/images.h"

#include <algorithm>
#include <filesystem>

namespace {

using namespace texture_test;
namespace fs = std::filesystem;

class DefaultDataTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        ASSERT_NE(get_file_list(), nullptr);
    }
};

bool is_font(const std::string& name)
{
    return name == "font.png" || name == "numbers.png" || name == "numbers-condensed.png";
}

// The files of a track folder that the track loader reads with the terrain's
// own readers (the terrain tests load the generated tracks); the folder's
// other files are textures.
bool is_track_file(const fs::path& relative)
{
    static const char* const kTrackFiles[] = {
        "terrain.hf", "terrain.png", "shadows.pgm", "tilemap", "decals", "shading.ppm", "shadingx2.ppm",
        "tileinfo", "texturelist", "desc", "lighting", "timing_gates", "statues", "billboards", "flaggers",
        "cameras", "lines_novice", "lines_amateur", "lines_expert", "editor"};
    auto part = relative.begin();
    if (part == relative.end() || *part != "tracks")
        return false;
    const std::string leaf = relative.filename().string();
    for (const char* name : kTrackFiles)
        if (leaf == name)
            return true;
    return leaf.size() > 3 && leaf.compare(leaf.size() - 3, 3, ".js") == 0;
}

TEST_F(DefaultDataTest, EveryGeneratedFileLoadsWithoutAWarning)
{
    ASSERT_TRUE(fs::is_directory(TQ_DEFAULT_DATA_DIR)) << TQ_DEFAULT_DATA_DIR;
    int files = 0;
    for (const auto& item : fs::recursive_directory_iterator(TQ_DEFAULT_DATA_DIR)) {
        if (!item.is_regular_file())
            continue;
        const fs::path relative_path = fs::relative(item.path(), TQ_DEFAULT_DATA_DIR);
        const std::string relative = relative_path.generic_string();
        if (relative_path.filename().string()[0] == '.')
            continue; // the build's stamp
        if (is_track_file(relative_path))
            continue;
        ++files;
        const std::string name = "@" + relative;
        const std::string extension = item.path().extension().string();
        if (is_font(relative)) {
            continue; // load_fonts below
        } else if (relative.rfind("tracks/", 0) == 0 || extension == ".shp" || extension == ".ppm" ||
                   extension == ".series" || extension == ".braap" || extension == ".soundtable" ||
                   extension == ".raw") {
            // The track folders, the collision shapes and the track objects'
            // pictures are read back by the terrain's and the riders' tests,
            // the points series (which need the track catalogue) by the
            // race's, the engine sounds by the sound tests.
            continue;
        } else if (extension == ".png") {
            EXPECT_NE(read_texture(name.c_str()), 0) << name;
            uint8_t* pixels;
            int width, height;
            EXPECT_EQ(read_image_cached(name.c_str(), &pixels, &width, &height), 1) << name;
        } else if (extension == ".vm") {
            EXPECT_NE(load_model(name.c_str()), nullptr) << name;
        } else if (extension == ".seq") {
            EXPECT_NE(read_texture(name.c_str()), 0) << name;
        } else {
            ADD_FAILURE() << "no loader is known for the generated file " << name;
        }
    }
    EXPECT_GE(files, 4);
    load_fonts();
    EXPECT_NE(text_font.texture, 0);
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();
    EXPECT_EQ(log_text().find("Warning:"), std::string::npos) << log_text();
    EXPECT_EQ(log_text().find("Error:"), std::string::npos) << log_text();
}

TEST_F(DefaultDataTest, TheMainFontHasACellForEveryPrintableCharacter)
{
    load_fonts();
    ASSERT_NE(text_font.texture, 0);
    EXPECT_EQ(text_font.pixels, nullptr);
    const fake_gl_texture& t = gl_texture(text_font.texture);
    EXPECT_EQ(t.width, 512);
    EXPECT_EQ(t.height, 96);
    // Three rows of exactly 512 pixels hold the 94 glyphs in code order.
    float row_end = 0.0f;
    int rows = 0;
    for (int c = '!'; c <= '~'; ++c) {
        const float* g = text_font.glyphs[c];
        ASSERT_LT(g[0], g[2]) << char(c);
        ASSERT_FLOAT_EQ(g[3] - g[1], 1.0f / 3.0f) << char(c);
        if (g[0] == 0.0f)
            ++rows;
        row_end = g[2];
        if (g[2] == 1.0f) {
            ASSERT_FLOAT_EQ(g[3], rows / 3.0f) << char(c);
        }
        EXPECT_GT(text_font.advances[c], 0.1f) << char(c);
        EXPECT_LT(text_font.advances[c], 1.1f) << char(c);
    }
    EXPECT_EQ(rows, 3);
    EXPECT_FLOAT_EQ(row_end, 1.0f);
    EXPECT_FLOAT_EQ(text_font.advances[(unsigned char)' '], text_font.advances[(unsigned char)'-']);
    // A proportional font: "W" is wider than "i".
    EXPECT_GT(text_width("W"), 2.0f * text_width("i"));
    EXPECT_FLOAT_EQ(text_width("ab\ncde"), text_width("cde"));
}

TEST_F(DefaultDataTest, PlateNumbersSwitchToTheCondensedFontPastNineEighths)
{
    load_fonts();
    ASSERT_NE(number_font.pixels, nullptr);
    ASSERT_NE(condensed_number_font.pixels, nullptr);
    EXPECT_EQ(number_font.texture, 0);
    int width, height;
    font_text_extent(&number_font, "123", &width, &height);
    EXPECT_LE(width, 128 * 9 / 8); // three digits fit a plate
    EXPECT_EQ(height, 64);
    font_text_extent(&number_font, "1234", &width, &height);
    EXPECT_GT(width, 128 * 9 / 8);
    font_text_extent(&condensed_number_font, "1234", &width, &height);
    EXPECT_LE(width, 128);

    // Centred, the condensed "1234" leaves the plate's edge columns bare;
    // the wider font would run off both sides.
    std::vector<uint8_t> plate(128 * 128 * 4, 0);
    draw_number_into_image(plate.data(), 128, 128, 1, 1, 1, 1, "1234");
    int left_ink = 0, any_ink = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const uint8_t alpha = plate[(size_t(y) * 128 + x) * 4 + 3];
            any_ink += alpha > 128;
            if (x < 4 || x >= 124)
                left_ink += alpha > 0;
        }
    EXPECT_GT(any_ink, 1000);
    EXPECT_EQ(left_ink, 0);
}

// The picture of every dirt particle: a puff whose alpha falls to nothing
// before the square's edge, so particles never show as squares.
TEST_F(DefaultDataTest, TheRoostPuffIsClearOutsideItsCircle)
{
    uint8_t* pixels = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(read_image_rgba("@roost.png", &pixels, &w, &h), 1);
    ASSERT_GT(w, 8);
    ASSERT_EQ(w, h);
    auto alpha = [&](int x, int y) { return pixels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3]; };
    int edge_alpha = 0;
    for (int k = 0; k < w; ++k)
        edge_alpha = std::max({edge_alpha, int(alpha(k, 0)), int(alpha(k, h - 1)), int(alpha(0, k)),
                               int(alpha(w - 1, k))});
    EXPECT_EQ(edge_alpha, 0);
    EXPECT_GT(alpha(w / 2, h / 2), 200);
    // White, so the tile's roost colour alone gives the dirt its colour.
    const uint8_t* centre = &pixels[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4];
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 255);
    EXPECT_EQ(centre[2], 255);
    checked_free(pixels);
}

// The HUD shows the shifter cell of the rider's gear index; the gearbox has
// six ratios and no neutral, so the six cells of indices 0..5 carry a
// symbol, all drawn alike (no cell stands out as a neutral), and the rest
// are empty.
TEST_F(DefaultDataTest, TheShifterHasOneLikeSymbolForEachOfTheSixGears)
{
    uint8_t* pixels = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(read_image_rgba("@shifter.png", &pixels, &w, &h), 1);
    ASSERT_GE(w, 3);
    for (int cell = 0; cell < 9; ++cell) {
        SCOPED_TRACE(cell);
        const int x0 = (cell % 3) * w / 3, x1 = (cell % 3 + 1) * w / 3;
        const int y0 = (cell / 3) * h / 3, y1 = (cell / 3 + 1) * h / 3;
        int ink = 0, coloured = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
                if (p[3] < 250 || std::max({p[0], p[1], p[2]}) < 200)
                    continue; // outline, shadow or clear
                ++ink;
                coloured += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 40;
            }
        if (cell < 6) {
            EXPECT_GT(ink, 50);
        } else {
            EXPECT_EQ(ink, 0);
        }
        EXPECT_EQ(coloured, 0);
    }
    checked_free(pixels);
}

} // namespace

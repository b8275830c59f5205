// Image files through the streams: PPM, PGM, V6 and V7 from bytes, PNG files
// with their ".info" side files, and the writers read back.
#include "core/alloc.h"
#include "core/files.h"
#include "core/images.h"
#include "core/limits.h"
#include "core/mips.h"
#include "tests/core/image_fixtures.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace image_fixtures;

// Takes the characters without a closing zero, so a file made this way ends exactly where its text
// does. The tests of short data and of a lacking separator depend on that.
std::vector<uint8_t> bytes_of(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Puts raw sample bytes behind a text header. a is taken by value, so neither operand changes.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Result of one reader run over bytes held in memory.
struct decoded {
    // Stays 0, with both vectors empty, when the reader refuses the file.
    int ok = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // level 0 only
    std::vector<uint8_t> chain;  // the whole chain, when the reader gives one
};

enum class reader { ppm, pgm, v6, v7 };

// The file's first token is read as the texture cache does ("%15s"), except
// for read_pgm, which reads it itself.
decoded run_reader(reader which, const std::vector<uint8_t>& file)
{
    decoded out;
    file_stream* stream = file_open_bytes(file.data(), file.size(), 0);
    EXPECT_NE(stream, nullptr);
    uint8_t* pixels = nullptr;
    // Room for the 15 characters "%15s" can store and the closing zero.
    char token[16] = "";
    if (which != reader::pgm && file_scanf(stream, "%15s", token) != 1) {
        file_close(stream);
        return out;
    }
    // The value for PGM, which has one byte a pixel; the other readers set their own count below.
    int channels = 1;
    switch (which) {
    case reader::ppm:
        out.ok = read_ppm(token, stream, &pixels, &out.width, &out.height);
        channels = 3;
        break;
    case reader::pgm:
        out.ok = read_pgm(stream, &pixels, &out.width, &out.height);
        break;
    case reader::v6:
        out.ok = read_v6(token, stream, &pixels, &out.width, &out.height);
        channels = 3;
        break;
    case reader::v7:
        out.ok = read_v7(token, stream, &pixels, &out.width, &out.height);
        channels = 4;
        break;
    }
    // Closed before the result is looked at, so a refusal releases the stream too.
    file_close(stream);
    if (!out.ok)
        return out;
    size_t level0 = size_t(out.width) * out.height * channels;
    out.pixels.assign(pixels, pixels + level0);
    // read_pgm gives the picture alone, so copying a chain's length from it would run past its
    // buffer.
    if (which != reader::pgm)
        out.chain.assign(pixels, pixels + image_chain_bytes(out.width, out.height, channels));
    // The pixels belong to the caller once the reader succeeds. Both copies are made by now.
    checked_free(pixels);
    return out;
}

struct pnm_case {
    const char* what;
    reader which;
    std::vector<uint8_t> file;
    int width, height;
    std::vector<uint8_t> pixels;
};

TEST(ImageFiles, PnmFilesDecode)
{
    // With a maxval of 100, 50 scales to 127 and -1 to -2, stored as 254. The raw samples include
    // 9, 10 and 32, which are white space in a header but must count as data here. In the P5 case
    // one newline ends the header and the next is already the first sample, so it reads as 10.
    const pnm_case cases[] = {
        {"P3 text", reader::ppm, bytes_of("P3 2 1 255 1 2 3 250 251 252"), 2, 1, {1, 2, 3, 250, 251, 252}},
        {"P3 with comments everywhere", reader::ppm,
         bytes_of("P3\n# made by hand\n2 # width\n#\n1\n# height done\n255\n# samples\n1 2 3 #x\n250 251 252"), 2,
         1, {1, 2, 3, 250, 251, 252}},
        {"P3 scaled, signed samples", reader::ppm, bytes_of("P3 1 1 100 100 50 -1"), 1, 1,
         {255, 127, uint8_t(-255 / 100)}},
        {"P6 maxval 255 copied", reader::ppm, bytes_of("P6\n# c\n2 1\n255\n") + std::vector<uint8_t>{0, 9, 10, 32, 255, 128},
         2, 1, {0, 9, 10, 32, 255, 128}},
        {"P6 maxval 15 scaled", reader::ppm, bytes_of("P6 1 1 15 ") + std::vector<uint8_t>{15, 7, 1}, 1, 1,
         {255, 119, 17}},
        {"P5", reader::pgm, bytes_of("P5 3 1 255\n") + std::vector<uint8_t>{'\n', 0, 200}, 3, 1, {10, 0, 200}},
        {"P2 scaled", reader::pgm, bytes_of("P2 # c\n 2 1 1 1 0"), 2, 1, {255, 0}},
    };
    for (const auto& c : cases) {
        decoded d = run_reader(c.which, c.file);
        // Stops at the first refused file, naming its case, since size and pixels would mean
        // nothing.
        ASSERT_EQ(d.ok, 1) << c.what;
        EXPECT_EQ(d.width, c.width) << c.what;
        EXPECT_EQ(d.height, c.height) << c.what;
        EXPECT_EQ(d.pixels, c.pixels) << c.what;
    }
}

// A PPM or PGM of the image written the way other programs write them.
std::vector<uint8_t> write_pnm(const char* token, int w, int h, const std::vector<uint8_t>& samples)
{
    // Puts a comment between the token and the size, and sets maxval to 255 so the samples come
    // back unscaled.
    std::string header = std::string(token) + "\n# written by the test\n" + std::to_string(w) + " " +
                         std::to_string(h) + "\n255\n";
    // The digit decides the form: 5 and 6 are followed by raw bytes, 2 and 3 by decimal text.
    if (token[1] == '6' || token[1] == '5')
        return bytes_of(header) + samples;
    std::string text = header;
    // Breaks the line after every twelfth value, so the reader meets newlines as well as spaces
    // between samples.
    for (size_t i = 0; i < samples.size(); ++i)
        text += std::to_string(samples[i]) + (i % 12 == 11 ? "\n" : " ");
    return bytes_of(text);
}

TEST(ImageFiles, PnmRoundTrips)
{
    const int w = 23, h = 17;
    // One generator serves the four formats in turn, so they get different pictures, yet the same
    // ones on each run.
    std::mt19937 random(23);
    for (const char* token : {"P6", "P3", "P5", "P2"}) {
        // P5 and P2 carry one sample a pixel and go to the PGM reader; P6 and P3 carry three and
        // go to the PPM reader.
        const bool grey = token[1] == '5' || token[1] == '2';
        std::vector<uint8_t> samples(size_t(w) * h * (grey ? 1 : 3));
        for (auto& v : samples)
            v = uint8_t(random());
        decoded d = run_reader(grey ? reader::pgm : reader::ppm, write_pnm(token, w, h, samples));
        ASSERT_EQ(d.ok, 1) << token;
        EXPECT_EQ(d.width, w) << token;
        EXPECT_EQ(d.height, h) << token;
        EXPECT_EQ(d.pixels, samples) << token;
    }
}

TEST(ImageFiles, PpmCommentsReadLikeNoComments)
{
    std::string plain = "P3 3 2 255";
    std::string commented = "P3\n#a\n 3\n#b\n#c\n2 #d\n255";
    std::mt19937 random(11);
    // 18 samples make 3 x 2 pixels of three channels. Both texts get the same values, but the
    // commented one has a comment line before each, so a reader that took a digit from "# sample
    // 7" would give other pixels.
    for (int i = 0; i < 18; ++i) {
        std::string sample = " " + std::to_string(random() % 256);
        plain += sample;
        commented += "\n# sample " + std::to_string(i) + "\n" + sample;
    }
    decoded a = run_reader(reader::ppm, bytes_of(plain));
    decoded b = run_reader(reader::ppm, bytes_of(commented));
    ASSERT_EQ(a.ok, 1);
    ASSERT_EQ(b.ok, 1);
    // Compares the smaller levels along with the picture.
    EXPECT_EQ(a.chain, b.chain);
    // The chain's smaller levels are the box filter of level 0.
    ASSERT_EQ(a.chain.size(), size_t(7 * 3)); // 3 x 2, then 1 x 1
    // Halving 3 x 2 gives 1 x 1, made from the first two columns of both rows, while the third
    // column is left out. A row is 9 bytes, so the four pixels start at 0, 3, 9 and 12. The shift
    // by two divides their sum by four and drops the fraction.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(a.chain[18 + k], (a.pixels[k] + a.pixels[3 + k] + a.pixels[9 + k] + a.pixels[12 + k]) >> 2);
}

TEST(ImageFiles, BadPnmHeadersAndShortDataAreRefused)
{
    // The short cases lack a single item: 11 of the 12 raw bytes of a 2 x 2 picture, or 5 of 6
    // text samples. In "no separator" the file ends right after the maxval. The width 4294967295
    // doesn't fit a signed 32-bit int.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"maxval 0", bytes_of("P3 1 1 0 5 5 5")},
        {"raw maxval 0", bytes_of("P6 1 1 0 ") + std::vector<uint8_t>{5, 5, 5}},
        {"no maxval", bytes_of("P6 1 1 ")},
        {"negative width", bytes_of("P3 -1 1 255 1 2 3")},
        {"no width", bytes_of("P3 # just a comment\n")},
        {"zero height", bytes_of("P3 4 0 255")},
        {"too wide", bytes_of("P6 16385 1 255 ")},
        {"too high", bytes_of("P6 1 16385 255 ")},
        {"width beyond int", bytes_of("P6 4294967295 1 255 ")},
        {"short raw data", bytes_of("P6 2 2 255 ") + std::vector<uint8_t>(11, 7)},
        {"no separator", bytes_of("P6 1 1 255")},
        {"short text data", bytes_of("P3 2 1 255 1 2 3 4 5")},
        {"text sample not a number", bytes_of("P3 1 1 255 1 2 x")},
        {"huge raw header, no data", bytes_of("P6 16384 16384 255 ")},
    };
    for (const auto& [what, file] : cases)
        EXPECT_EQ(run_reader(reader::ppm, file).ok, 0) << what;
    // The PGM reader is held to the same rules: 3 of 4 raw bytes, a maxval of 0, and a file of
    // nothing but spaces.
    EXPECT_EQ(run_reader(reader::pgm, bytes_of("P5 2 2 255 ") + std::vector<uint8_t>(3, 7)).ok, 0);
    EXPECT_EQ(run_reader(reader::pgm, bytes_of("P2 1 1 0 1")).ok, 0);
    EXPECT_EQ(run_reader(reader::pgm, bytes_of("   ")).ok, 0);
}

// Builds a V6 or V7 file: token, comment, size, one newline, then the difference bytes. Unlike PNM
// there is no maxval. The size isn't checked against diffs, which lets tests make files that are
// too short.
std::vector<uint8_t> v_file(const char* token, int w, int h, const std::vector<uint8_t>& diffs)
{
    return bytes_of(std::string(token) + "\n# predictive\n" + std::to_string(w) + " " + std::to_string(h) + "\n") +
           diffs;
}

TEST(ImageFiles, V6AndV7ReadByEitherReader)
{
    const int w = 5, h = 3;
    std::mt19937 random(5);
    std::vector<uint8_t> rgba(w * h * 4), rgb;
    for (auto& v : rgba)
        v = uint8_t(random());
    // Keeps the first three bytes of each pixel, so rgb is the same picture without alpha.
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
    // The token in the file sets how many bytes a pixel takes there, while the reader sets how
    // many are kept. The four runs below pair both files with both readers.
    auto v7 = v_file("V7", w, h, encode_predictive(rgba, w, h, 4, 4));
    auto v6 = v_file("V6", w, h, encode_predictive(rgb, w, h, 3, 3));

    decoded a = run_reader(reader::v7, v7);
    ASSERT_EQ(a.ok, 1);
    EXPECT_EQ(a.pixels, rgba);
    decoded b = run_reader(reader::v6, v7); // four bytes a pixel consumed, three kept
    ASSERT_EQ(b.ok, 1);
    EXPECT_EQ(b.pixels, rgb);
    decoded c = run_reader(reader::v6, v6);
    ASSERT_EQ(c.ok, 1);
    EXPECT_EQ(c.pixels, rgb);
    decoded d = run_reader(reader::v7, v6);
    ASSERT_EQ(d.ok, 1);
    // The file has no alpha to give, so the fourth byte is 0 and the colours are unchanged.
    for (size_t i = 0; i < d.pixels.size(); i += 4) {
        EXPECT_EQ(0, memcmp(&d.pixels[i], &rgb[i / 4 * 3], 3));
        EXPECT_EQ(d.pixels[i + 3], 0);
    }

    // The smaller levels: V7 with the alpha-weighted filter, V6 with the box.
    std::vector<uint8_t> expect(a.pixels);
    // The vector has to grow to the full chain first, because the filter writes the smaller levels
    // behind level 0 in the same buffer.
    expect.resize(image_chain_bytes(w, h, 4));
    build_rgba_mips(expect.data(), w, h);
    EXPECT_EQ(a.chain, expect);
    std::vector<uint8_t> expect3(c.pixels);
    expect3.resize(image_chain_bytes(w, h, 3));
    build_rgb_mips(expect3.data(), w, h);
    EXPECT_EQ(c.chain, expect3);
}

TEST(ImageFiles, SpecimenV6AndItsFailures)
{
    // Differences with values in the first channel alone: 10, then 10 + 5 = 15, then 10 + 3 = 13,
    // then 13 + 15 - 10 = 18.
    auto ok = v_file("V6", 2, 2, {10, 0, 0, 5, 0, 0, 3, 0, 0, 0, 0, 0});
    decoded d = run_reader(reader::v6, ok);
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ((std::vector<uint8_t>{d.pixels[0], d.pixels[3], d.pixels[6], d.pixels[9]}),
              (std::vector<uint8_t>{10, 15, 13, 18}));

    // One byte less than the 12 that 2 x 2 pixels of three bytes need; the V7 file after it has 15
    // of 16.
    EXPECT_EQ(run_reader(reader::v6, v_file("V6", 2, 2, std::vector<uint8_t>(11, 0))).ok, 0);
    EXPECT_EQ(run_reader(reader::v7, v_file("V7", 2, 2, std::vector<uint8_t>(15, 0))).ok, 0);
    // The data would be long enough, but the token is neither V6 nor V7.
    EXPECT_EQ(run_reader(reader::v6, bytes_of("P6 2 2 255\n") + std::vector<uint8_t>(12, 0)).ok, 0);
    EXPECT_EQ(run_reader(reader::v7, v_file("V7", 0, 2, {})).ok, 0);
    // All the bytes for 16385 pixels are present, so the width is what gets it refused.
    EXPECT_EQ(run_reader(reader::v7, v_file("V7", 16385, 1, std::vector<uint8_t>(16385 * 4, 0))).ok, 0);
    EXPECT_EQ(run_reader(reader::v6, bytes_of("V6 1 1")).ok, 0); // no separator
}

// ---- PNG files ----

class PngFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A random number in the name keeps tests running at the same time out of each other's
        // folder.
        dir = std::filesystem::temp_directory_path() / ("tq_images_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const char* name) const { return (dir / name).string(); }

    // Writes through the same stream layer the readers use. The file is closed before returning,
    // so its bytes are there when a reader opens it. A failed assertion ends this helper but not
    // the test that called it.
    void write_file(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        file_stream* s = file_open(name.c_str(), "wb");
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(file_write(s, bytes.data(), bytes.size()), bytes.size());
        ASSERT_EQ(file_close(s), 0);
    }

    std::filesystem::path dir;
};

png_recipe rgba_spec(int w, int h)
{
    png_recipe recipe;
    recipe.width = w;
    recipe.height = h;
    recipe.colour = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int i = 0; i < w * h; ++i) {
        // Pixel i holds i, 3i, 255 - i and an alpha that is 255 for each fourth pixel and 0
        // otherwise, all cut to a byte. Pixel 64 is 64, 192, 191, 255. In a 2 x 2 image pixel 0 is
        // the one opaque pixel.
        recipe.samples.insert(recipe.samples.end(), {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), uint8_t(i % 4 ? 0 : 255)});
    }
    return recipe;
}

TEST_F(PngFiles, Grey16RoundTripsThroughWritePngAndReadImage)
{
    const int w = 19, h = 7;
    std::vector<uint16_t> samples(w * h);
    std::mt19937 random(1);
    for (auto& s : samples)
        s = uint16_t(random());
    std::string name = path("terrain.png");
    ASSERT_EQ(write_png(name.c_str(), samples.data(), w, h), 1);
    uint16_t* got = nullptr;
    int gw = 0, gh = 0;
    ASSERT_EQ(read_image(name.c_str(), &got, &gw, &gh), 1);
    EXPECT_EQ(gw, w);
    EXPECT_EQ(gh, h);
    EXPECT_EQ(std::vector<uint16_t>(got, got + w * h), samples);
    // Freed here because got is reused for the second file.
    checked_free(got);

    // An 8-bit grey height PNG widens each sample v to v * 257.
    png_recipe grey;
    grey.width = 2;
    grey.height = 1;
    grey.colour = PNG_COLOR_TYPE_GRAY;
    grey.samples = {200, 1};
    write_file(path("grey8.png"), make_png(grey));
    ASSERT_EQ(read_image(path("grey8.png").c_str(), &got, &gw, &gh), 1);
    // 200 * 257 = 51400.
    EXPECT_EQ(got[0], 51400);
    EXPECT_EQ(got[1], 257);
    checked_free(got);
}

TEST_F(PngFiles, Rgb8RoundTripsThroughWritePngFileAndReadPng)
{
    const int w = 4, h = 2;
    std::vector<uint8_t> frame(w * h * 3);
    // The last byte is 23 * 11 = 253, so nothing wraps and the 24 bytes all differ. Swapped rows
    // or channels can't go unnoticed.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i * 11);
    std::string name = path("shot.png");
    ASSERT_EQ(write_png_file(name.c_str(), frame.data(), w, h), 1);
    uint8_t* pixels;
    int gw, gh, channels;
    char* info;
    ASSERT_EQ(read_png(name.c_str(), &pixels, &gw, &gh, &channels, &info), 1);
    EXPECT_EQ(channels, 3);
    // A file from write_png_file carries no text, and this one has no side file.
    EXPECT_EQ(info, nullptr);
    // The file's first row is the buffer's last.
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 12), std::vector<uint8_t>(frame.begin() + 12, frame.end()));
    // A row is 4 * 3 = 12 bytes, so the file's second row is the buffer's first.
    EXPECT_EQ(std::vector<uint8_t>(pixels + 12, pixels + 24), std::vector<uint8_t>(frame.begin(), frame.begin() + 12));
    checked_free(pixels);
    // A folder that cannot be made: a plain file stands in its place.
    write_file(path("plain"), {1});
    EXPECT_EQ(write_png_file(path("plain/shot.png").c_str(), frame.data(), w, h), 0);
}

TEST_F(PngFiles, InfoTextIsChunksThenTheSideFile)
{
    png_recipe recipe = rgba_spec(2, 2);
    recipe.texts_before = {"one"};
    recipe.texts_after = {"two"};
    std::string name = path("bike.png");
    write_file(name, make_png(recipe));
    // The side file's name is the full picture name with ".info" added, so it becomes
    // "bike.png.info".
    write_file(name + ".info", bytes_of("[numberbackground: 1 2 3]"));
    uint8_t* pixels;
    int w, h, channels;
    char* info = nullptr;
    ASSERT_EQ(read_png(name.c_str(), &pixels, &w, &h, &channels, &info), 1);
    ASSERT_NE(info, nullptr);
    // The pieces are joined with nothing between them: the text before the image, the one after
    // it, then the side file.
    EXPECT_STREQ(info, "onetwo[numberbackground: 1 2 3]");
    checked_free(info);
    checked_free(pixels);

    // The side file is optional; without texts there is no info at all.
    png_recipe bare = rgba_spec(2, 2);
    write_file(path("bare.png"), make_png(bare));
    ASSERT_EQ(read_png(path("bare.png").c_str(), &pixels, &w, &h, &channels, &info), 1);
    // info still held the freed string of the first picture, so a null here shows that the reader
    // sets it itself.
    EXPECT_EQ(info, nullptr);
    checked_free(pixels);
}

TEST_F(PngFiles, SideFileFlagsShapeTheChain)
{
    // 2 x 2 RGBA where only pixel (0, 0) is opaque.
    png_recipe recipe = rgba_spec(2, 2);
    // The four alphas are 255, 0, 0, 0. Their mean truncates to 63, while the flag makes the
    // smaller level take the largest.
    struct {
        const char* side;
        int alpha;
    } cases[] = {{nullptr, 63}, {"[mip_max_alpha]", 255}};
    for (auto c : cases) {
        // Separate names keep the side file of one case away from the picture of the other.
        std::string name = path(c.side ? "max.png" : "mean.png");
        write_file(name, make_png(recipe));
        if (c.side)
            write_file(name + ".info", bytes_of(c.side));
        uint8_t* pixels;
        int w, h, channels;
        char* info;
        ASSERT_EQ(read_png(name.c_str(), &pixels, &w, &h, &channels, &info), 1);
        EXPECT_EQ(channels, 4);
        // Level 0 takes 2 * 2 * 4 = 16 bytes, so this is the alpha of the 1 x 1 level.
        EXPECT_EQ(pixels[16 + 3], c.alpha) << (c.side ? c.side : "no side file");
        checked_free(pixels);
        checked_free(info);
    }

    // "[mip_custom]": an 8 x 12 image gives an 8 x 8 chain of its own levels.
    png_recipe custom = rgba_spec(8, 12);
    std::string name = path("custom.png");
    write_file(name, make_png(custom));
    write_file(name + ".info", bytes_of("x [mip_custom] y"));
    uint8_t* pixels;
    int w, h, channels;
    char* info;
    ASSERT_EQ(read_png(name.c_str(), &pixels, &w, &h, &channels, &info), 1);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    // Level 1 comes from (0, 8) of the image: pixel 64 of the file.
    EXPECT_EQ(0, memcmp(pixels + 64 * 4, &custom.samples[64 * 4], 4));
    checked_free(pixels);
    checked_free(info);
}

TEST_F(PngFiles, ReadImageRgbaWidensAndFallsBackToV7)
{
    png_recipe rgb;
    rgb.width = 2;
    rgb.height = 2;
    rgb.samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    write_file(path("rgb.png"), make_png(rgb));
    uint8_t* pixels;
    int w, h;
    ASSERT_EQ(read_image_rgba(path("rgb.png").c_str(), &pixels, &w, &h), 1);
    // Each pixel gets an alpha of 255, as the file has none.
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 16),
              (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
    checked_free(pixels);

    // The alphas 6 and 2 must come back as stored, so a V7 file isn't made opaque the way an RGB
    // picture is.
    std::vector<uint8_t> rgba = {9, 8, 7, 6, 5, 4, 3, 2};
    write_file(path("font.v7"), v_file("V7", 2, 1, encode_predictive(rgba, 2, 1, 4, 4)));
    ASSERT_EQ(read_image_rgba(path("font.v7").c_str(), &pixels, &w, &h), 1);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 8), rgba);
    checked_free(pixels);

    // A PPM that read_ppm would accept, but this reader takes neither its content nor its name.
    write_file(path("text.txt"), bytes_of("P3 1 1 255 1 2 3"));
    EXPECT_EQ(read_image_rgba(path("text.txt").c_str(), &pixels, &w, &h), 0);
    EXPECT_EQ(read_image_rgba(path("missing.png").c_str(), &pixels, &w, &h), 0);
}

TEST_F(PngFiles, TruncatedAndForeignFilesAreRefused)
{
    auto file = make_png(rgba_spec(16, 16));
    // Keeps the signature and header, so the failure comes after decoding has begun.
    write_file(path("cut.png"), std::vector<uint8_t>(file.begin(), file.begin() + file.size() / 2));
    // The name ends in .png but the content is a PPM, so the refusal rests on the bytes.
    write_file(path("ppm.png"), bytes_of("P6 1 1 255 abc"));
    uint8_t* pixels;
    uint16_t* samples;
    int w, h, channels;
    char* info;
    // "missing.png" is never written, so it covers a file that can't be opened.
    for (const char* name : {"cut.png", "ppm.png", "missing.png"}) {
        EXPECT_EQ(read_png(path(name).c_str(), &pixels, &w, &h, &channels, &info), 0) << name;
        EXPECT_EQ(read_image(path(name).c_str(), &samples, &w, &h), 0) << name;
    }
}

// Every picture is bound by its use before anything is allocated: textures
// by the largest side the renderer uploads (a PNG with its own levels half
// again as high), terrain pictures by the largest field.
TEST_F(PngFiles, PicturesPastTheBoundOfTheirUseAreRefused)
{
    // One grey byte a pixel and a complete image, so the size is the one thing a reader can object
    // to.
    auto grey = [](int w, int h) {
        png_recipe recipe;
        recipe.width = w;
        recipe.height = h;
        recipe.colour = PNG_COLOR_TYPE_GRAY;
        recipe.samples.assign(size_t(w) * size_t(h), 90);
        return recipe;
    };
    // Each row sits on a limit or one past it, and the two results tell the texture bound from the
    // terrain bound. The rows need kMaxTextureSide to be less than kMaxTerrainImageSide, and that
    // to be less than kMaxTexturePictureHeight. For example, a picture kMaxTerrainImageSide + 1
    // high is refused as terrain but accepted as a texture.
    const struct {
        int width, height;
        int texture_ok, height_ok;
    } cases[] = {
        {kMaxTextureSide, 1, 1, 1},
        {kMaxTextureSide + 1, 1, 0, 1},
        {1, kMaxTexturePictureHeight, 1, 0},
        {1, kMaxTexturePictureHeight + 1, 0, 0},
        {kMaxTerrainImageSide, 1, 0, 1},
        {kMaxTerrainImageSide + 1, 1, 0, 0},
        {1, kMaxTerrainImageSide + 1, 1, 0},
    };
    for (const auto& c : cases) {
        std::string name = path("picture.png");
        write_file(name, make_png(grey(c.width, c.height)));
        // A new capture for each case, so a message from an earlier picture can't satisfy the
        // search below.
        log_capture log;
        // Set to null because the frees at the end run whichever of the two readers refused.
        uint8_t* pixels = nullptr;
        uint16_t* samples = nullptr;
        int w = 0, h = 0, channels = 0;
        char* info = nullptr;
        EXPECT_EQ(read_png(name.c_str(), &pixels, &w, &h, &channels, &info), c.texture_ok) << c.width << "x" << c.height;
        EXPECT_EQ(read_image(name.c_str(), &samples, &w, &h), c.height_ok) << c.width << "x" << c.height;
        // One refusal is enough to require the message. It is libpng's own wording for a size past
        // the limits it was given.
        if (!c.texture_ok || !c.height_ok) {
            EXPECT_NE(log.text().find("exceeds user limit"), std::string::npos) << log.text();
        }
        checked_free(pixels);
        checked_free(info);
        checked_free(samples);
    }

    // The text formats: texture readers to the texture side, the PGM shadow
    // map to the largest field.
    const std::string side = std::to_string(kMaxTextureSide);
    const std::string past = std::to_string(kMaxTextureSide + 1);
    // These files carry the full data for their size, so those past the limit are refused for the
    // size and not for being short.
    EXPECT_EQ(run_reader(reader::ppm, bytes_of("P6 " + side + " 1 255 ") + std::vector<uint8_t>(kMaxTextureSide * 3, 1)).ok, 1);
    EXPECT_EQ(run_reader(reader::ppm, bytes_of("P6 1 " + past + " 255 ") + std::vector<uint8_t>((kMaxTextureSide + 1) * 3, 1)).ok, 0);
    EXPECT_EQ(run_reader(reader::v7, v_file("V7", 1, kMaxTextureSide, std::vector<uint8_t>(kMaxTextureSide * 4, 0))).ok, 1);
    EXPECT_EQ(run_reader(reader::v6, v_file("V6", kMaxTextureSide + 1, 1, std::vector<uint8_t>((kMaxTextureSide + 1) * 3, 0))).ok, 0);
    const std::string field = std::to_string(kMaxTerrainImageSide);
    const std::string past_field = std::to_string(kMaxTerrainImageSide + 1);
    EXPECT_EQ(run_reader(reader::pgm, bytes_of("P5 " + field + " 1 255 ") + std::vector<uint8_t>(kMaxTerrainImageSide, 1)).ok, 1);
    EXPECT_EQ(run_reader(reader::pgm, bytes_of("P5 1 " + past_field + " 255 ") + std::vector<uint8_t>(kMaxTerrainImageSide + 1, 1)).ok, 0);
}

// Chunks other than the image data are held to kMaxPngChunkBytes each, text
// inflated from a zTXt chunk included, and to kMaxPngStoredChunks texts; a
// file past either is refused with the reader's message.
TEST_F(PngFiles, TextChunksPastTheChunkLimitsAreRefused)
{
    // One byte past the limit. A run of equal letters also compresses to very little, which the
    // second case below relies on.
    const std::string big(size_t(kMaxPngChunkBytes) + 1, 'a');
    const struct {
        const char* what;
        std::vector<std::string> texts; // even ones stored plain, odd ones compressed
        int ok;
    } cases[] = {
        {"a plain text past the chunk limit", {big}, 0},
        {"a compressed text inflating past it", {"[compress]", big}, 0},
        {"texts up to the stored limit", std::vector<std::string>(size_t(kMaxPngStoredChunks), "[x]"), 1},
        {"one text more", std::vector<std::string>(size_t(kMaxPngStoredChunks) + 1, "[x]"), 0},
    };
    for (const auto& c : cases) {
        png_recipe recipe = rgba_spec(2, 2);
        recipe.texts_before = c.texts;
        std::string name = path("texts.png");
        write_file(name, make_png(recipe));
        log_capture log;
        uint8_t* pixels = nullptr;
        int w, h, channels;
        char* info = nullptr;
        EXPECT_EQ(read_png(name.c_str(), &pixels, &w, &h, &channels, &info), c.ok) << c.what;
        if (c.ok) {
            ASSERT_NE(info, nullptr) << c.what;
            // "[x]" has three characters and the texts are joined without separators, so the
            // length shows that none was dropped.
            EXPECT_EQ(strlen(info), c.texts.size() * 3) << c.what;
        } else {
            // The message names the file, which tells a refusal by the PNG reader from a failure
            // to open it.
            EXPECT_NE(log.text().find("PNG error in '" + name + "': "), std::string::npos) << c.what << ": " << log.text();
        }
        checked_free(pixels);
        checked_free(info);
    }
}

} // namespace

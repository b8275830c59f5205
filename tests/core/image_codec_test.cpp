// The byte-level image work: the V6/V7 predictive decoder against a small
// encoder, PNM scaling, and PNG decoding and encoding over memory.
#include "core/alloc.h"
#include "core/images_local.h"
#include "core/mips.h"
#include "tests/core/image_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace image_fixtures;

// Decodes a whole image one row at a time, top to bottom, because each row is predicted from the
// decoded row above it. The input moves on by width * file_bytes a row and the output by width *
// channels, so a file pixel may be wider or narrower than an image pixel. Row 0 has nothing above
// it and passes null. diffs must hold width * height * file_bytes bytes.
std::vector<uint8_t> decode_all(const std::vector<uint8_t>& diffs, int width, int height, int file_bytes,
                                int channels)
{
    std::vector<uint8_t> image(size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
        decode_predictive_row(diffs.data() + size_t(y) * width * file_bytes, file_bytes,
                              image.data() + size_t(y) * width * channels,
                              y == 0 ? nullptr : image.data() + size_t(y - 1) * width * channels, width, channels);
    return image;
}

TEST(PredictiveDecoder, SpecimenRowsAndBlack)
{
    // Pixels (0,0), (1,0), (0,1), (1,1) in file order.
    std::vector<uint8_t> diffs = {10, 0, 0, 5, 0, 0, 3, 0, 0, 0, 0, 0};
    // Only the first channel carries values. Pixel (1,0) is 10 from the left plus 5, and (0,1) is
    // 10 from above plus 3. Pixel (1,1) has a difference of 0, so it shows the bare prediction
    // from its three neighbours.
    auto image = decode_all(diffs, 2, 2, 3, 3);
    EXPECT_EQ(image[0], 10);
    EXPECT_EQ(image[3], 15);
    EXPECT_EQ(image[6], 13);
    EXPECT_EQ(image[9], 18); // 13 + 15 - 10

    // Differences of zero keep the starting prediction of 0 through the first row, the first
    // column and the inner pixels alike.
    auto black = decode_all(std::vector<uint8_t>(5 * 4 * 3, 0), 5, 4, 3, 3);
    EXPECT_TRUE(std::all_of(black.begin(), black.end(), [](uint8_t v) { return v == 0; }));
}

TEST(PredictiveDecoder, PredictionClampsToBytes)
{
    // left 250, above 250, above-left 0: predicted 500 clamps to 255.
    std::vector<uint8_t> image = {0, 250, 250, 255};
    auto diffs = encode_predictive(image, 2, 2, 1, 1);
    // 255 less the clamped 255 is stored as 0. Without the clamp the encoder would store 255 - 500
    // as the byte 11, and a decoder adding 0 to 500 would give 244. The round trip below therefore
    // needs both sides to clamp alike.
    EXPECT_EQ(diffs[3], 0);
    EXPECT_EQ(decode_all(diffs, 2, 2, 1, 1), image);
}

TEST(PredictiveDecoder, RoundTripsThroughTheEncoderForEveryPairing)
{
    // A fixed seed gives the same image on each run, so a failure can be repeated.
    std::mt19937 random(7);
    const int w = 13, h = 9;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (auto& v : rgba)
        v = uint8_t(random());
    // The same pixels without their alpha bytes: what a three-channel decode of the four-channel
    // file has to give.
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);

    // V7 file into four channels and into three (alpha bytes read and dropped).
    auto v7 = encode_predictive(rgba, w, h, 4, 4);
    EXPECT_EQ(decode_all(v7, w, h, 4, 4), rgba);
    // Dropping alpha can't disturb the colours, since a channel is predicted from that same
    // channel of the neighbouring pixels.
    EXPECT_EQ(decode_all(v7, w, h, 4, 3), rgb);
    // V6 file into three channels and into four (alpha 0 everywhere).
    auto v6 = encode_predictive(rgb, w, h, 3, 3);
    EXPECT_EQ(decode_all(v6, w, h, 3, 3), rgb);
    auto wide = decode_all(v6, w, h, 3, 4);
    // i walks the four-channel result, and i / 4 * 3 is the same pixel in the three-channel one:
    // byte 8 is pixel 2, found at byte 6.
    for (size_t i = 0; i < wide.size(); i += 4) {
        EXPECT_EQ(0, memcmp(&wide[i], &rgb[i / 4 * 3], 3));
        EXPECT_EQ(wide[i + 3], 0);
    }
}

TEST(PnmScaling, RawAndTextSamples)
{
    std::vector<uint8_t> raw = {0, 1, 7, 15, 200};
    scale_pnm_samples(raw.data(), raw.size(), 15);
    // A sample becomes sample * 255 / maxval in integers, so 7 of 15 gives 119. A sample above
    // maxval isn't clamped but keeps its low byte: 200 gives 3400, stored as 72.
    EXPECT_EQ(raw, (std::vector<uint8_t>{0, 17, 119, 255, uint8_t(200 * 255 / 15)}));
    std::vector<uint8_t> same = {0, 1, 128, 255};
    // With a maxval of 255 the samples come through unchanged.
    scale_pnm_samples(same.data(), same.size(), 255);
    EXPECT_EQ(same, (std::vector<uint8_t>{0, 1, 128, 255}));
    EXPECT_EQ(scale_pnm_sample(1000, 1000), 255);
    // The exact value is 127.5, and the division drops the fraction.
    EXPECT_EQ(scale_pnm_sample(500, 1000), 127);
    // The product doesn't fit in 32 bits. The expected value is worked out in 64 bits and cut to
    // its low byte, which is 1.
    EXPECT_EQ(scale_pnm_sample(2147483647, 1), uint8_t(int64_t(2147483647) * 255));
    // A negative sample wraps as well: -1 * 255 / 255 is -1, which is 255 as a byte.
    EXPECT_EQ(scale_pnm_sample(-1, 255), 255);
}

// ---- PNG over memory ----

// Decodes a whole PNG from memory as the texture reader does.
int decode_texture(const std::vector<uint8_t>& file, png_texture* out)
{
    // The size is tested first, so the signature compare has its 8 bytes to read. png_sig_cmp
    // returns nonzero on a mismatch.
    if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8))
        return 0;
    // Reading starts at byte 8, since the signature has already been looked at.
    memory_source src = {file.data(), file.size(), 8};
    *out = {};
    return png_decode_texture(source_read, &src, "test.png", out);
}

TEST(PngTexture, PaletteWithTransparencyReadsAsFourChannels)
{
    png_recipe recipe;
    recipe.width = 2;
    recipe.height = 1;
    recipe.colour = PNG_COLOR_TYPE_PALETTE;
    // The samples pick entry 1 and then entry 0, and trns gives the alpha of the palette entry at
    // the same index. The first pixel is therefore 40, 50, 60 with alpha 255 and the second 10,
    // 20, 30 with alpha 0.
    recipe.palette = {{10, 20, 30}, {40, 50, 60}};
    recipe.trns = {0, 255};
    recipe.samples = {1, 0};
    png_texture t;
    // An assertion, not an expectation: after a refusal there would be no pixels to compare.
    ASSERT_EQ(decode_texture(make_png(recipe), &t), 1);
    EXPECT_EQ(t.channels, 4);
    const uint8_t want[] = {40, 50, 60, 255, 10, 20, 30, 0};
    EXPECT_EQ(0, memcmp(t.pixels, want, 8));
    // The recipe has no texts, so no info string is made.
    EXPECT_EQ(t.info, nullptr);
    // The decoded pixels belong to the caller, who gives them back with checked_free.
    checked_free(t.pixels);
}

TEST(PngTexture, GreyReadsAsThreeEqualChannels)
{
    // want lists one value a pixel, which all three channels must repeat. The 1-bit byte 0xA0
    // starts with bits 1, 0, 1, so it widens to 255, 0, 255. A 16-bit sample keeps its high byte:
    // 0xAB12 becomes 0xAB, where rounding to the nearest 8-bit value would give 0xAA.
    struct {
        int depth;
        std::vector<uint8_t> samples;
        std::vector<uint8_t> want;
    } cases[] = {
        {8, {0, 90, 255}, {0, 90, 255}},
        {1, {0xA0}, {255, 0, 255}},
        {16, {0x12, 0xAB, 0x00, 0x01, 0xFF, 0xFF}, {0xAB, 0x01, 0xFF}}, // low byte first in memory (swapped)
    };
    for (const auto& c : cases) {
        png_recipe recipe;
        recipe.width = 3;
        recipe.height = 1;
        recipe.depth = c.depth;
        recipe.colour = PNG_COLOR_TYPE_GRAY;
        recipe.samples = c.samples;
        png_texture t;
        ASSERT_EQ(decode_texture(make_png(recipe), &t), 1) << c.depth;
        EXPECT_EQ(t.channels, 3);
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(t.pixels[x * 3 + k], c.want[x]) << "depth " << c.depth << " x " << x;
        checked_free(t.pixels);
    }
}

TEST(PngTexture, InterlacedRgbaDecodesLikeTheImage)
{
    png_recipe recipe;
    recipe.width = 9;
    recipe.height = 7;
    recipe.colour = PNG_COLOR_TYPE_RGB_ALPHA;
    recipe.interlace = true;
    // The image has 252 bytes, and multiples of 37 don't repeat modulo 256 before 256 steps. No
    // two bytes are equal, so a byte put in the wrong place by the interlace passes shows up.
    for (int i = 0; i < 9 * 7 * 4; ++i)
        recipe.samples.push_back(uint8_t(i * 37));
    png_texture t;
    ASSERT_EQ(decode_texture(make_png(recipe), &t), 1);
    EXPECT_EQ(t.channels, 4);
    // Compares just the first samples.size() bytes, which is the full-size image.
    EXPECT_EQ(std::vector<uint8_t>(t.pixels, t.pixels + recipe.samples.size()), recipe.samples);
    checked_free(t.pixels);
}

TEST(PngTexture, TextsBeforeTheImageComeFirst)
{
    png_recipe recipe;
    // 36 bytes fill the recipe's default size of 4 x 3 RGB pixels.
    recipe.samples.assign(4 * 3 * 3, 9);
    // The flag is split over two chunks, so it is recognised only if the texts are joined with
    // nothing in between. make_png stores the second of each pair compressed, which covers both
    // kinds of text chunk.
    recipe.texts_before = {"[mip_", "max_alpha]"};
    recipe.texts_after = {" after1", " after2"};
    png_texture t;
    ASSERT_EQ(decode_texture(make_png(recipe), &t), 1);
    ASSERT_NE(t.info, nullptr);
    EXPECT_STREQ(t.info, "[mip_max_alpha] after1 after2");
    EXPECT_EQ(png_info_flags(t.info), png_flag_mip_max_alpha);
    checked_free(t.info);
    checked_free(t.pixels);
}

TEST(PngTexture, RefusesOversizedTruncatedAndCorrupt)
{
    // The file is well formed and has its full image data, so its width is the reason for the
    // refusal.
    png_recipe wide;
    wide.width = 16385;
    wide.height = 1;
    wide.colour = PNG_COLOR_TYPE_GRAY;
    wide.samples.assign(16385, 1);
    png_texture t;
    EXPECT_EQ(decode_texture(make_png(wide), &t), 0);

    png_recipe ok;
    ok.samples.assign(4 * 3 * 3, 200);
    auto file = make_png(ok);
    // The cuts fall inside the header chunk, near the middle, and one byte before the closing
    // 12-byte IEND chunk. The last one takes away just the final checksum byte of the image data
    // and must still be refused.
    for (size_t cut : {size_t(20), file.size() / 2, file.size() - 13}) {
        std::vector<uint8_t> shortened(file.begin(), file.begin() + cut);
        EXPECT_EQ(decode_texture(shortened, &t), 0) << cut;
    }
    auto corrupt = file;
    // The signature and header chunk take 33 bytes and the next chunk's length and type 8 more, so
    // byte 45 is the fifth byte of compressed data.
    corrupt[45] ^= 0x55; // inside the image data: its checksum fails
    EXPECT_EQ(decode_texture(corrupt, &t), 0);
}

TEST(PngTexture, FinishBuildsLevelsOrUnpacksCustomOnes)
{
    // Four-channel 2 x 2 with one opaque pixel: mean or largest alpha.
    for (auto [info, alpha] : {std::pair{"", 63}, {"x[mip_max_alpha]y", 255}}) {
        // The chain is 16 bytes for the 2 x 2 level followed by 4 for the 1 x 1 level, whose alpha
        // is byte 16 + 3.
        png_texture t = {alloc_image_chain(2, 2, 4), 2, 2, 4, nullptr};
        // The twelve bytes not listed are zero, so the alphas are 255, 0, 0, 0. Their mean is 63
        // after truncation and their largest is 255.
        const uint8_t level0[16] = {255, 0, 0, 255};
        memcpy(t.pixels, level0, 16);
        // info points at a string literal here, so only the pixels are freed below.
        t.info = const_cast<char*>(info);
        finish_png_texture("t.png", &t);
        EXPECT_EQ(t.pixels[16 + 3], alpha) << info;
        checked_free(t.pixels);
    }
    // "[mip_custom]" 2 x 3: level 0 is the top 2 x 2, level 1 sits under it.
    png_texture c = {alloc_image_chain(2, 3, 3), 2, 3, 3, const_cast<char*>("[mip_custom]")};
    // Each byte holds its own offset, so a value seen later tells where it came from.
    for (int i = 0; i < 18; ++i)
        c.pixels[i] = uint8_t(i);
    finish_png_texture("c.png", &c);
    EXPECT_EQ(c.height, 2);
    // Level 0 takes 2 * 2 * 3 = 12 bytes, so level 1 starts at byte 12. That is also the first
    // pixel of the picture's third row.
    EXPECT_EQ(c.pixels[12], 12);
    checked_free(c.pixels);
}

// ---- 16-bit grey ----

int decode_grey(const std::vector<uint8_t>& file, std::vector<uint16_t>* out, int* w, int* h)
{
    // Starts past the signature without testing it, so the caller has to pass a file that begins
    // with one.
    memory_source src = {file.data(), file.size(), 8};
    uint16_t* samples = nullptr;
    if (!png_decode_grey16(source_read, &src, "h.png", &samples, w, h))
        return 0;
    // Copies the samples out so that the decoder's buffer can be freed here and the tests hold
    // just a vector.
    out->assign(samples, samples + size_t(*w) * *h);
    checked_free(samples);
    return 1;
}

TEST(PngGrey16, NarrowSamplesWidenAndWideOnesStay)
{
    // Samples narrower than 16 bits are stretched to the full range: 8-bit values by 257, so 200
    // gives 51400, and 2-bit values by 0x5555. The byte 0x1B holds the pairs 00, 01, 10, 11, of
    // which a 3-pixel row uses the first three. Alpha and transparency leave the grey values
    // alone.
    struct {
        const char* what;
        int depth, colour;
        std::vector<uint8_t> samples;
        std::vector<png_color> palette;
        std::vector<uint16_t> want;
        // Last and with a default, so the rows without transparency can leave it out.
        std::vector<uint8_t> trns = {};
    } cases[] = {
        {"8-bit grey", 8, PNG_COLOR_TYPE_GRAY, {200, 0, 255}, {}, {51400, 0, 65535}},
        {"2-bit grey", 2, PNG_COLOR_TYPE_GRAY, {0x1B}, {}, {0, 0x5555, 0xAAAA}},
        {"8-bit grey with alpha", 8, PNG_COLOR_TYPE_GRAY_ALPHA, {10, 0, 20, 99, 30, 255}, {}, {2570, 5140, 7710}},
        {"grey palette", 8, PNG_COLOR_TYPE_PALETTE, {0, 1, 0}, {{7, 7, 7}, {250, 250, 250}}, {1799, 64250, 1799}},
        {"grey palette with transparency", 8, PNG_COLOR_TYPE_PALETTE, {0, 1, 0}, {{7, 7, 7}, {250, 250, 250}},
         {1799, 64250, 1799}, {0, 128}},
        {"2-bit grey with transparency", 2, PNG_COLOR_TYPE_GRAY, {0x1B}, {}, {0, 0x5555, 0xAAAA}, {0, 1}},
        {"16-bit grey", 16, PNG_COLOR_TYPE_GRAY, {0x34, 0x12, 0xFF, 0xFF, 0x01, 0x00}, {}, {0x1234, 0xFFFF, 1}},
        {"16-bit rgb", 16, PNG_COLOR_TYPE_RGB, {0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0},
         {}, {0x1234, 0, 1}},
    };
    for (const auto& c : cases) {
        png_recipe recipe;
        recipe.width = 3;
        recipe.height = 1;
        recipe.depth = c.depth;
        recipe.colour = c.colour;
        recipe.samples = c.samples;
        recipe.palette = c.palette;
        recipe.trns = c.trns;
        std::vector<uint16_t> got;
        int w = 0, h = 0;
        ASSERT_EQ(decode_grey(make_png(recipe), &got, &w, &h), 1) << c.what;
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 1);
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST(PngGrey16, EncodedSamplesReadBackUnchanged)
{
    const int w = 37, h = 11;
    std::vector<uint16_t> samples(size_t(w) * h);
    // The samples cover both bytes of a 16-bit value, so swapped bytes on either the writing or
    // the reading side would show.
    std::mt19937 random(3);
    for (auto& s : samples)
        s = uint16_t(random());
    memory_sink sink;
    ASSERT_EQ(png_encode_grey16(sink_write, sink_flush, &sink, "h.png", samples.data(), w, h), 1);
    std::vector<uint16_t> got;
    int rw, rh;
    // The sink holds the file from its signature on, which is what decode_grey skips.
    ASSERT_EQ(decode_grey(sink.bytes, &got, &rw, &rh), 1);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(got, samples);
}

TEST(PngRgb8, BottomUpBufferBecomesTopDownFile)
{
    const int w = 3, h = 2;
    const uint8_t frame[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}; // row 0 is the bottom
    memory_sink sink;
    ASSERT_EQ(png_encode_rgb8_bottom_up(sink_write, sink_flush, &sink, "shot.png", frame, w, h), 1);
    png_texture t;
    ASSERT_EQ(decode_texture(sink.bytes, &t), 1);
    EXPECT_EQ(t.channels, 3);
    // A row is 3 * 3 = 9 bytes. The file's top row is the buffer's second one, from byte 9, and
    // its bottom row is the buffer's first.
    EXPECT_EQ(0, memcmp(t.pixels, frame + 9, 9));
    EXPECT_EQ(0, memcmp(t.pixels + 9, frame, 9));
    checked_free(t.pixels);
    // A width of zero is refused with 0.
    EXPECT_EQ(png_encode_rgb8_bottom_up(sink_write, sink_flush, &sink, "shot.png", frame, 0, 2), 0);
}

} // namespace

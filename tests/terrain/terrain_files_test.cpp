// Loading and saving the terrain files: the header checks, raw and image
// heights, the tile table and tile map, the round trip through a save, and
// the GL objects of a load.
#include "terrain/terrain_files.h"
#include "terrain/tileinfo.h"
#include "terrain_fixture.h"
#include "track_folder.h"

#include "core/digest.h"
#include "core/fake_gl.h"
#include "core/gl.h"
#include "core/images.h"
#include "core/settings.h"
#include "platform/log.h"

#include <cmath>
#include <cstring>

namespace {

float stored(float lo, float hi, unsigned v)
{
    return (float)((double)lo + (double)(hi - lo) * (1.0 / 65535.0) * (double)v);
}

// The state that a failed load and free_terrain must both leave behind. It is not all zero:
// detail_texture_size goes back to its default of 128 and ring_centre[0] to the unplaced marker,
// so clearing the record to zeros would not pass.
bool record_is_empty(const terrain* t)
{
    return !t->heights && !t->tile_map && !t->lod_thresholds && t->size == 0 && t->detail_texture_size == 128 &&
           t->ring_centre[0] == ring_centre_unplaced;
}

TEST(TerrainLoad, RawHeightsTilesAndTileMap)
{
    message_capture capture;
    track_folder folder;
    small_track track;
    track.write(folder);
    terrain_ptr t = empty_terrain();
    ASSERT_EQ(load_terrain_files(t.get(), folder.path()), 1);
    EXPECT_TRUE(capture.messages.empty()) << capture.messages.front();
    EXPECT_EQ(t->order, 6);
    // Order 6 gives 2^(6+1) + 1 = 129 samples a side. At a spacing of 2 the 128 gaps make the
    // extent 256, and a tile cell spans two gaps, hence 4.
    EXPECT_EQ(t->size, 129);
    EXPECT_EQ(t->spacing, 2.0f);
    EXPECT_EQ(t->extent, 256.0f);
    EXPECT_EQ(t->tile_cell_size, 4.0f);
    EXPECT_EQ(t->min_height, -10.0f);
    EXPECT_EQ(t->max_height, 30.0f);
    // 37 shares no factor with the row length of 129, so the checked samples wander over the
    // columns instead of staying in a few of them.
    for (size_t s = 0; s < track.samples.size(); s += 37)
        ASSERT_EQ(t->heights[s], stored(-10.0f, 30.0f, track.samples[s])) << s;
    EXPECT_EQ(memcmp(t->heights, t->loaded_heights, track.samples.size() * sizeof(float)), 0);
    EXPECT_EQ(t->tile_count, 2);
    EXPECT_EQ(t->tile_map[0], 1);
    EXPECT_EQ(t->tile_map[1], 0);
    EXPECT_EQ(t->rebuild_state, 1);
    EXPECT_EQ(t->change_count, 1);
    EXPECT_EQ(t->low_detail_count, 1);
    EXPECT_EQ(t->edit_flags, 0);
    EXPECT_STREQ(t->folder, folder.path());
    // Every sample fully lit and its normal packed.
    EXPECT_EQ(t->packed_normals[1], 255);
    float n[3];
    terrain_vertex_normal(t.get(), 40, 50, n);
    // The three packed bytes of a sample are x of the normal, its light, and a third one not
    // checked here. The cast to int truncates towards zero before 128 is added, so a component of
    // 0 packs to 128, 1 to 255 and -1 to 1.
    EXPECT_EQ(t->packed_normals[3 * (40 + 50 * 129)], (uint8_t)((int)(n[0] * 127.0f) + 128));
    // The exact order of the load: heights, shadows, tile table, tile map, then normals. The tile
    // map needs the tile count to hold its bytes in range, and the packed normals carry the light
    // taken from the shadows, so neither step can move ahead of what it reads.
    std::vector<std::string> steps = {"Loading terrain", "Loading heights...done", "Loading terrain...done",
                                      "Loading shadows", "Loading shadows...done", "Loading tileinfo",
                                      "Loading tileinfo...done", "Loading tilemap", "Loading tilemap...done",
                                      "Creating terrain normals", "Creating terrain normals...done"};
    EXPECT_EQ(capture.statuses, steps);
}

// One bad header line and the messages it must cause, in order: the particular reason first, then
// the general failure to read heights.
struct header_case {
    const char* name;
    const char* header;
    std::vector<std::string> messages;
};

// Found by googletest through the argument's namespace, so it has to stay beside header_case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const header_case& c, std::ostream* os)
{
    *os << c.name;
}

// The rows after the three malformed ones spoil a single field each and keep the others valid, so
// the message shows which check fired. 1e999 and 1e400 are beyond the range of a double and are
// read as infinity, which a plain test for a positive spacing would let through.
const header_case header_cases[] = {
    {"ThreeNumbers", "6 1.0 0\n", {"Bad height field parameters", "Error reading heights"}},
    {"NotANumber", "six 1 0 10\n", {"Bad height field parameters", "Error reading heights"}},
    {"Empty", "", {"Bad height field parameters", "Error reading heights"}},
    {"OrderTooSmall", "5 1 0 10\n", {"Height field size 5 is outside 6..11", "Error reading heights"}},
    {"OrderTooLarge", "12 1 0 10\n", {"Height field size 12 is outside 6..11", "Error reading heights"}},
    {"OrderNegative", "-2147483648 1 0 10\n",
     {"Height field size -2147483648 is outside 6..11", "Error reading heights"}},
    {"SpacingZero", "6 0 0 10\n", {"Height field spacing 0 is not a positive number", "Error reading heights"}},
    {"SpacingNegative", "6 -2 0 10\n", {"Height field spacing -2 is not a positive number", "Error reading heights"}},
    {"SpacingInfinite", "6 1e999 0 10\n",
     {"Height field spacing inf is not a positive number", "Error reading heights"}},
    {"MinAboveMax", "6 1 10 0\n", {"Height field bounds 10..0 are not a range", "Error reading heights"}},
    {"MaxInfinite", "6 1 0 1e400\n", {"Height field bounds 0..inf are not a range", "Error reading heights"}},
};

class TerrainHeader : public ::testing::TestWithParam<header_case> {};

TEST_P(TerrainHeader, IsCheckedBeforeAnythingIsSized)
{
    message_capture capture;
    track_folder folder;
    small_track track;
    track.write(folder);
    // Replaces the good header after the rest of the track is in place, so the header is the only
    // thing that can make the load fail.
    folder.write("terrain.hf", GetParam().header);
    terrain_ptr t = empty_terrain();
    EXPECT_EQ(load_terrain_files(t.get(), folder.path()), 0);
    EXPECT_EQ(capture.messages, GetParam().messages);
    EXPECT_TRUE(record_is_empty(t.get()));
}

// The lambda uses the name of the case as the test's suffix. Googletest accepts only letters,
// digits and underscores there, and the names must differ from one another.
INSTANTIATE_TEST_SUITE_P(Headers, TerrainHeader, ::testing::ValuesIn(header_cases),
                         [](const ::testing::TestParamInfo<header_case>& info) { return info.param.name; });

TEST(TerrainLoad, ShortRawHeightsFailWithAMessage)
{
    message_capture capture;
    track_folder folder;
    small_track track;
    track.write(folder);
    std::string body = raw_samples(track.samples);
    // The colon after the header announces raw samples in the same file. The full body is 2 *
    // 16641 = 33282 bytes; without the last 3 there are 33279, which is 16639 whole samples and
    // one odd byte. The message counts whole samples only.
    folder.write("terrain.hf", track.header + ":" + body.substr(0, body.size() - 3));
    terrain_ptr t = empty_terrain();
    EXPECT_EQ(load_terrain_files(t.get(), folder.path()), 0);
    EXPECT_EQ(capture.messages, (std::vector<std::string>{"Height data ends after 16639 of 16641 samples",
                                                           "Error reading heights"}));
    EXPECT_TRUE(record_is_empty(t.get()));
}

// The map has one byte for each of 64 * 64 = 4096 cells. It is read after the heights and the tile
// table, so this failure also shows that what was already loaded is released again.
TEST(TerrainLoad, ShortTileMapFailsWithAMessage)
{
    message_capture capture;
    track_folder folder;
    small_track track;
    track.write(folder);
    folder.write("tilemap", track.tilemap.substr(0, 4000));
    terrain_ptr t = empty_terrain();
    EXPECT_EQ(load_terrain_files(t.get(), folder.path()), 0);
    EXPECT_EQ(capture.messages, (std::vector<std::string>{"Tile map ends after 4000 of 4096 cells"}));
    EXPECT_TRUE(record_is_empty(t.get()));
}

// Takes away a file read at the start of the load and one read near its end. A missing header
// gives the one message with the path, without the "Error reading heights" that follows a
// malformed header.
TEST(TerrainLoad, MissingFilesNameTheirPath)
{
    for (const char* missing : {"terrain.hf", "tilemap"}) {
        message_capture capture;
        track_folder folder;
        small_track().write(folder);
        folder.remove(missing);
        terrain_ptr t = empty_terrain();
        EXPECT_EQ(load_terrain_files(t.get(), folder.path()), 0);
        EXPECT_EQ(capture.messages, (std::vector<std::string>{"Can't open '" + std::string(folder.path()) + "/" +
                                                               missing + "'"}));
        EXPECT_TRUE(record_is_empty(t.get()));
    }
}

// The older of the two loads finds neither tile file, and its message names the fallback,
// texturelist, not tileinfo. The second load reuses the same record, which works because a failed
// load leaves it empty.
TEST(TerrainLoad, TexturelistWhenThereIsNoTileinfo)
{
    message_capture capture;
    track_folder folder;
    small_track().write(folder);
    folder.remove("tileinfo");
    terrain_ptr t = empty_terrain();
    EXPECT_EQ(load_terrain_files(t.get(), folder.path()), 0);
    EXPECT_EQ(capture.messages,
              (std::vector<std::string>{"Can't open '" + std::string(folder.path()) + "/texturelist'"}));

    folder.write("texturelist", "grass.png\n0.8 4 12 dirt.png\n");
    // Drops the message of the first load, so that the check for silence below speaks of the
    // second load alone.
    capture.messages.clear();
    EXPECT_EQ(load_terrain_files(t.get(), folder.path()), 1);
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(t->tile_count, 2);
    EXPECT_EQ(t->friction_value[1][0], 0.8f);
}

TEST(TerrainLoad, TileMapBytesAreHeldToTheTiles)
{
    message_capture capture;
    track_folder folder;
    small_track track;
    std::string tiles;
    // A tile comes into being at addtile, not at name; twelve of them make 11 the highest valid
    // index.
    for (int n = 0; n < 12; ++n)
        tiles += "name t" + std::to_string(n) + "\naddtile\n";
    track.tileinfo = tiles;
    // 200 does not fit a signed char and is negative where char is signed. The loader has to read
    // the byte as unsigned to bring it down to 11; read as -56 it would not exceed the limit. The
    // 11 in the next cell is the largest value that passes unchanged.
    track.tilemap[5] = (char)200;
    track.tilemap[6] = (char)11;
    track.write(folder);
    terrain_ptr t = empty_terrain();
    ASSERT_EQ(load_terrain_files(t.get(), folder.path()), 1);
    EXPECT_EQ(t->tile_map[5], 11);
    EXPECT_EQ(t->tile_map[6], 11);

    // A table that defines no tile holds every cell at 0.
    folder.write("tileinfo", "name nothing\n");
    // Empties the record before it is loaded a second time, so the arrays of the first load are
    // released.
    free_terrain(t.get());
    ASSERT_EQ(load_terrain_files(t.get(), folder.path()), 1);
    EXPECT_EQ(t->tile_count, 0);
    for (size_t c = 0; c < track.tilemap.size(); ++c)
        ASSERT_EQ(t->tile_map[c], 0);
}

TEST(TerrainSave, RawRoundTripKeepsHeightsWithinTheQuantisation)
{
    message_capture capture;
    // The fixed seed gives the same field on each run, so a failing sample can be reproduced.
    test_random rnd(5);
    terrain_ptr t = make_terrain(6, 1.5f, [&](int i, int j) { return 0.1f * i - 0.05f * j + rnd.uniform(-3.0f, 3.0f); });
    track_folder folder;
    // Supplies the tile table and tile map that the load needs. It has to come before the save,
    // because it also writes a terrain.hf of its own that would replace the saved heights.
    small_track().write(folder);
    // The last argument of 1 asks for the samples inside terrain.hf, after a colon, instead of
    // leaving the heights to an image.
    ASSERT_EQ(write_terrain_hf(t.get(), folder.path(), 1), 1);
    terrain_ptr u = empty_terrain();
    ASSERT_EQ(load_terrain_files(u.get(), folder.path()), 1);
    EXPECT_TRUE(capture.messages.empty());
    // Half a step of the 16-bit values, and the rounding of the single-
    // precision product the values are made from.
    float step = (t->max_height - t->min_height) / 131070.0f * 1.05f;
    size_t samples = (size_t)t->size * t->size;
    for (size_t s = 0; s < samples; ++s)
        ASSERT_NEAR(u->heights[s], t->heights[s], step) << s;
    EXPECT_EQ(memcmp(u->heights, u->loaded_heights, samples * sizeof(float)), 0);
    EXPECT_EQ(u->spacing, 1.5f);
}

// Minimum and maximum are equal here, so scaling by the range would divide by zero; the save
// stores 0 for the samples instead. The load then computes 7.25 + 0 and gets the height back
// exactly. It also shows that the header check accepts equal bounds and rejects only a minimum
// above the maximum.
TEST(TerrainSave, FlatFieldStoresZeroAndLoadsFlat)
{
    message_capture capture;
    terrain_ptr t = make_terrain(6, 1.0f, [](int, int) { return 7.25f; });
    track_folder folder;
    small_track().write(folder);
    ASSERT_EQ(write_terrain_hf(t.get(), folder.path(), 1), 1);
    std::string hf = folder.read("terrain.hf");
    size_t colon = hf.find(':');
    ASSERT_NE(colon, std::string::npos);
    EXPECT_EQ(hf.substr(0, colon), "6 1.000000 7.250000 7.250000\n");
    std::string body = hf.substr(colon + 1);
    EXPECT_EQ(body, std::string(2 * 129 * 129, '\0'));
    terrain_ptr u = empty_terrain();
    ASSERT_EQ(load_terrain_files(u.get(), folder.path()), 1);
    for (size_t s = 0; s < 129u * 129u; ++s)
        ASSERT_EQ(u->heights[s], 7.25f);
}

// A path below a plain file cannot be created by any user, so the failure does not depend on
// permissions. The single message shows that the save stops at its first file instead of trying
// the others.
TEST(TerrainSave, AFileThatCannotBeCreatedEndsTheSave)
{
    message_capture capture;
    terrain_ptr t = make_terrain(6, 1.0f, [](int i, int) { return (float)i; });
    track_folder folder;
    folder.write("plain", "a file, not a folder");
    std::string inside_a_file = std::string(folder.path()) + "/plain/track";
    EXPECT_EQ(save_terrain_to(t.get(), inside_a_file.c_str()), 0);
    EXPECT_EQ(capture.messages, (std::vector<std::string>{"Can't open 'terrain.hf'"}));
}

// Runs the GL part of a load against a fake that records calls and objects, so no graphics context
// is needed.
class TerrainLoadGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_gl_reset();
        // The loader must be in place before tqglInit, which is to work with the fake's functions.
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        // Forgets the calls made during initialisation, so the counts in a test cover its own
        // calls only.
        fake_gl.calls.clear();
    }
    void TearDown() override
    {
        // A GL error recorded by the fake at any point of the test fails it here, even if the
        // test's own checks passed.
        EXPECT_TRUE(fake_gl.errors.empty()) << fake_gl.errors.front();
        gl_set_loader(nullptr);
    }
};

// Uses load_terrain, which makes the GL objects on top of the file loading; the tests with
// load_terrain_files need no GL at all.
TEST_F(TerrainLoadGl, MakesThePatchBufferAndFramebufferAndFreesThem)
{
    message_capture capture;
    track_folder folder;
    small_track().write(folder);
    terrain_ptr t = empty_terrain();
    ASSERT_EQ(load_terrain(t.get(), folder.path()), 1);
    ASSERT_NE(t->patch_vertex_array, 0u);
    ASSERT_NE(t->patch_buffer, 0u);
    ASSERT_NE(t->render_framebuffer, 0);
    EXPECT_EQ(t->detail_texture_size, 128);
    ASSERT_EQ(fake_gl.buffers.count(t->patch_buffer), 1u);
    // 256 vertices of 20 bytes: three 4-byte components at offset 0 for attribute 0 and two at
    // offset 12 for attribute 8. The stride, offsets and sizes below have to agree with this
    // layout.
    EXPECT_EQ(fake_gl.buffers[t->patch_buffer].size(), 5120u);
    const fake_gl_vertex_array& va = fake_gl.vertex_arrays[t->patch_vertex_array];
    EXPECT_TRUE(va.attributes[0].enabled);
    EXPECT_EQ(va.attributes[0].size, 3);
    EXPECT_EQ(va.attributes[0].stride, 20);
    EXPECT_EQ(va.attributes[0].offset, 0u);
    EXPECT_TRUE(va.attributes[8].enabled);
    EXPECT_EQ(va.attributes[8].size, 2);
    EXPECT_EQ(va.attributes[8].offset, 12u);
    EXPECT_EQ(va.attributes[8].buffer, t->patch_buffer);
    // Copied first, because the record is reset by free_terrain and the name is still needed to
    // look the buffer up in the fake.
    GLuint buffer = t->patch_buffer;
    free_terrain(t.get());
    EXPECT_EQ(fake_gl.buffers.count(buffer), 0u);
    EXPECT_EQ(fake_gl_count("glDeleteFramebuffers("), 1);
    EXPECT_EQ(fake_gl_count("glDeleteVertexArrays("), 1);
    EXPECT_TRUE(record_is_empty(t.get()));
}

} // namespace

namespace {

std::string path_in(const track_folder& f, const char* name)
{
    return std::string(f.path()) + "/" + name;
}

TEST(TerrainSave, PngRoundTripKeepsHeightsWithinTheQuantisation)
{
    message_capture capture;
    test_random rnd(9);
    terrain_ptr t = make_terrain(6, 2.0f, [&](int i, int j) { return 20.0f * std::sin(i * 0.1f) + rnd.uniform(0.0f, 1.0f) - 0.3f * j; });
    // 1 is the highest index that the two tiles of the small track allow, so the load does not
    // clamp it and the value can be compared after the round trip.
    t->tile_map[17] = 1;
    track_folder folder;
    small_track().write(folder);
    ASSERT_EQ(save_terrain_to(t.get(), folder.path()), 1);
    EXPECT_TRUE(capture.messages.empty());
    for (const char* name : {"terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm", "tilemap"})
        EXPECT_TRUE(folder.exists(name)) << name;
    std::string hf = folder.read("terrain.hf");
    // No colon means no raw samples, which sends the next load to terrain.png for the heights.
    EXPECT_EQ(hf.find(':'), std::string::npos);
    EXPECT_EQ(folder.read("tilemap").size(), 4096u);
    EXPECT_EQ(folder.read("tilemap")[17], 1);

    terrain_ptr u = empty_terrain();
    ASSERT_EQ(load_terrain_files(u.get(), folder.path()), 1);
    EXPECT_TRUE(capture.messages.empty());
    // The same tolerance as in the raw round trip. For a range of 40 it is 40 / 131070 * 1.05,
    // about 0.00032.
    float step = (t->max_height - t->min_height) / 131070.0f * 1.05f;
    for (size_t s = 0; s < 129u * 129u; ++s)
        ASSERT_NEAR(u->heights[s], t->heights[s], step) << s;
    EXPECT_EQ(memcmp(u->heights, u->loaded_heights, 129u * 129u * sizeof(float)), 0);
    EXPECT_EQ(u->tile_map[17], 1);
}

// Mind the names: shadingx2.ppm holds the values of terrain_shading_at as they are, at half
// intensity, and shading.ppm holds them doubled. A value of 100 becomes 200, while 128 and above
// stop at 255, where a plain byte would wrap round to 0.
TEST(TerrainSave, ShadingImagesAreFullAndHalfIntensity)
{
    message_capture capture;
    terrain_ptr t = make_terrain(6, 1.0f, [](int i, int j) { return 0.5f * i + 0.25f * j; });
    // A high value in shadows means dark: 200 leaves only 55 of 255 as light.
    t->shadows[3 + 4 * 129] = 200;
    track_folder folder;
    ASSERT_EQ(save_terrain_to(t.get(), folder.path()), 1);
    std::string half = folder.read("shadingx2.ppm");
    std::string full = folder.read("shading.ppm");
    std::string head = "P6\n129 129\n255\n";
    ASSERT_EQ(half.size(), head.size() + 3u * 129 * 129);
    ASSERT_EQ(full.size(), half.size());
    EXPECT_EQ(half.substr(0, head.size()), head);
    for (int z : {0, 4, 100})
        for (int x : {0, 3, 128}) {
            unsigned char rgb[3];
            terrain_shading_at(t.get(), x, z, rgb);
            // Pixels follow the header row by row, three bytes each. For x = 3, z = 4 that is 15 +
            // 3 * 519 = 1572.
            size_t at = head.size() + 3 * ((size_t)x + (size_t)z * 129);
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ((unsigned char)half[at + c], rgb[c]);
                EXPECT_EQ((unsigned char)full[at + c], rgb[c] >= 128 ? 255 : 2 * rgb[c]);
            }
        }
    // A shadowed sample is darker than its lit neighbour on the same plane.
    unsigned char lit[3], dark[3];
    // The field is a plane, so both samples have the same normal and their shading differs through
    // the shadow alone.
    terrain_shading_at(t.get(), 4, 4, lit);
    terrain_shading_at(t.get(), 3, 4, dark);
    EXPECT_LT(dark[0], lit[0]);
    // The ambient light alone: (0 + 0.5) * 0.5 * 255.
    EXPECT_GE(dark[0], 63);
}

TEST(TerrainLoad, ASmallerHeightImageRepeatsItsLastColumnAndRow)
{
    message_capture capture;
    track_folder folder;
    small_track track;
    track.write(folder);
    // Bounds of 0..65535 make each height equal to its stored sample, so the image values can be
    // compared directly.
    folder.write("terrain.hf", "6 1 0 65535\n");
    std::vector<uint16_t> image(100 * 90);
    for (int z = 0; z < 90; ++z)
        for (int x = 0; x < 100; ++x)
            image[x + z * 100] = (uint16_t)(x * 600 + z);
    // The largest value is 99 * 600 + 89 = 59489, which fits 16 bits. Each pixel is unique to its
    // column and row, so a height tells which pixel it came from; at (120, 7) that is column 99,
    // the last of the image.
    ASSERT_EQ(write_png(path_in(folder, "terrain.png").c_str(), image.data(), 100, 90), 1);
    terrain_ptr t = empty_terrain();
    ASSERT_EQ(load_terrain_files(t.get(), folder.path()), 1);
    auto h = [&](int x, int z) { return t->heights[x + z * 129]; };
    EXPECT_EQ(h(5, 7), 5 * 600 + 7);
    EXPECT_EQ(h(120, 7), 99 * 600 + 7);
    EXPECT_EQ(h(5, 128), 5 * 600 + 89);
    EXPECT_EQ(h(128, 128), 99 * 600 + 89);
}

// Unlike a missing terrain.hf, a missing terrain.png is no error and gives no message. The header
// here also lacks its final newline and is still accepted.
TEST(TerrainLoad, WithoutAHeightImageTheFieldIsFlatAtTheMinimum)
{
    message_capture capture;
    track_folder folder;
    small_track().write(folder);
    folder.write("terrain.hf", "6 1 -4.5 10");
    terrain_ptr t = empty_terrain();
    ASSERT_EQ(load_terrain_files(t.get(), folder.path()), 1);
    EXPECT_TRUE(capture.messages.empty());
    for (size_t s = 0; s < 129u * 129u; ++s)
        ASSERT_EQ(t->heights[s], -4.5f);
}

TEST(TerrainLoad, RawAndPngHeightsGiveTheSameDigest)
{
    message_capture capture;
    track_folder raw, png;
    small_track track;
    track.write(raw);
    track.write(png);
    // Leaves only the header, without colon and samples, so this folder takes its heights from the
    // image while the other reads them raw.
    png.write("terrain.hf", track.header);
    ASSERT_EQ(write_png(path_in(png, "terrain.png").c_str(), track.samples.data(), 129, 129), 1);
    terrain_ptr a = empty_terrain(), b = empty_terrain();
    ASSERT_EQ(load_terrain_files(a.get(), raw.path()), 1);
    ASSERT_EQ(load_terrain_files(b.get(), png.path()), 1);
    EXPECT_EQ(memcmp(a->heights, b->heights, 129u * 129u * sizeof(float)), 0);
    // PNG keeps 16-bit samples high byte first and the raw file low byte first, so equal digests
    // also show that both loads hash one common byte order.
    EXPECT_EQ(memcmp(a->height_digest, b->height_digest, 20), 0);
    // The digest is that of the stored samples, two bytes each, low first.
    ripemd160_context ctx;
    ripemd160_init(&ctx);
    std::string bytes = raw_samples(track.samples);
    ripemd160_update(&ctx, bytes.data(), (int)bytes.size());
    ripemd160_final(&ctx);
    EXPECT_EQ(memcmp(a->height_digest, ctx.digest, 20), 0);
}

// In the file a high byte means light, in the shadows array it means shadow. Sample 300 has the
// byte 300 % 256 = 44: the array keeps 255 - 44 = 211, and the packed normal gets the 44 back as
// its light.
TEST(TerrainLoad, ShadowsAreKeptInverted)
{
    message_capture capture;
    track_folder folder;
    small_track().write(folder);
    std::string pgm = "P5\n129 129\n255\n";
    for (int n = 0; n < 129 * 129; ++n)
        pgm.push_back((char)(n % 256));
    folder.write("shadows.pgm", pgm);
    terrain_ptr t = empty_terrain();
    ASSERT_EQ(load_terrain_files(t.get(), folder.path()), 1);
    EXPECT_EQ(t->shadows[0], 255);
    EXPECT_EQ(t->shadows[300], 255 - 300 % 256);
    EXPECT_EQ(t->packed_normals[3 * 300 + 1], 300 % 256);
}

TEST(TerrainLoad, BadShadowsFailTheLoad)
{
    {
        message_capture capture;
        track_folder folder;
        small_track().write(folder);
        // 144 bytes are just what 12x12 needs, so the image is complete and only its size, which
        // must match the 129x129 field, is wrong.
        folder.write("shadows.pgm", "P5\n12 12\n255\n" + std::string(144, 'x'));
        terrain_ptr t = empty_terrain();
        EXPECT_EQ(load_terrain_files(t.get(), folder.path()), 0);
        EXPECT_TRUE(capture.messages.empty()); // only logged
        EXPECT_TRUE(record_is_empty(t.get()));
    }
    {
        message_capture capture;
        track_folder folder;
        small_track().write(folder);
        // Here the size is right, but 5 bytes follow where 16641 are due. This failure reaches the
        // user as a message, unlike the wrong size above.
        folder.write("shadows.pgm", "P5\n129 129\n255\nshort");
        terrain_ptr t = empty_terrain();
        EXPECT_EQ(load_terrain_files(t.get(), folder.path()), 0);
        EXPECT_EQ(capture.messages, (std::vector<std::string>{"Error reading shadows"}));
        EXPECT_TRUE(record_is_empty(t.get()));
    }
}

} // namespace

namespace {

// Search directories in a fresh folder: the home folder and the data folder.
class TerrainSearchDirs : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::path(folder.path());
        std::filesystem::create_directories(root / "xdg");
        std::filesystem::create_directories(root / "data" / "tracks" / "hill");
        setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
        setenv("TQ_HOME", (root / "data").c_str(), 1);
        // Comes last, once the folders and both variables are set, so lookups do not rely on what
        // was found under earlier directories.
        file_index_reset();
    }
    // The variables belong to the whole process, so they are removed and the index is reset again
    // before other tests run.
    void TearDown() override
    {
        file_index_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("TQ_HOME");
    }
    track_folder folder;
    std::filesystem::path root;
};

// The track starts out in the data folder only. The save takes just the record, goes by the folder
// name the load kept in it, and writes below the home folder; the second load of the same name
// must then prefer that copy.
TEST_F(TerrainSearchDirs, SaveWritesTheHomeCopyThatTheNextLoadFinds)
{
    message_capture capture;
    small_track track;
    folder.write("data/tracks/hill/terrain.hf", track.header + ":" + raw_samples(track.samples));
    folder.write("data/tracks/hill/tileinfo", track.tileinfo);
    folder.write("data/tracks/hill/tilemap", track.tilemap);
    terrain_ptr t = empty_terrain();
    ASSERT_EQ(load_terrain_files(t.get(), "@tracks/hill"), 1);
    EXPECT_TRUE(capture.messages.empty());
    // 99 lies far above the track's maximum of 30, so a second load that still found the data
    // folder's copy could not pass the checks at the end. The edit also raises the maximum, which
    // has to reach the saved header.
    terrain_set_height(t.get(), 10, 10, 99.0f);
    ASSERT_EQ(save_terrain(t.get()), 1);
    EXPECT_TRUE(std::filesystem::exists(root / "xdg" / "Tarnhill" / "tracks" / "hill" / "terrain.png"));
    EXPECT_TRUE(std::filesystem::exists(root / "xdg" / "Tarnhill" / "tracks" / "hill" / "tilemap"));

    terrain_ptr u = empty_terrain();
    ASSERT_EQ(load_terrain_files(u.get(), "@tracks/hill"), 1);
    EXPECT_NEAR(u->heights[10 + 10 * 129], 99.0f, 0.01f);
    EXPECT_EQ(u->max_height, 99.0f);
}

} // namespace

namespace {

TEST(TerrainLoad, SuperDebugLogsTheHeightDigest)
{
    message_capture capture;
    track_folder folder;
    small_track().write(folder);
    std::string log_path = std::string(folder.path()) + "/log.txt";
    setenv("VEMB_LOGFILE", log_path.c_str(), 1);
    // The log is reset after each change of the variable, here to start using the new file and
    // below to let go of it before it is read.
    log_reset();
    // The settings are global, so the whole record is kept and put back after the load; otherwise
    // later tests would run at debug level 2.
    settings_record saved = settings;
    settings.debug_level = 2;
    terrain_ptr t = empty_terrain();
    ASSERT_EQ(load_terrain_files(t.get(), folder.path()), 1);
    settings = saved;
    log_reset();
    unsetenv("VEMB_LOGFILE");
    // 20 digest bytes make 40 hex digits, plus the terminating zero.
    char hex[41];
    ripemd160_hex(t->height_digest, hex);
    std::string log = folder.read("log.txt");
    // The "] " ends the prefix of a log line and the newline follows the digits, so the digest
    // must be the whole text of its line.
    EXPECT_NE(log.find(std::string("] ") + hex + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("1x1 low detail textures needed for 129x129 field\n"), std::string::npos);
}

} // namespace

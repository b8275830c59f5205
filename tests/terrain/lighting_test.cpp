// The "lighting" file: keywords and their arguments, clamps and the sun's
// normalisation, the sky defaults, lens flares, the fog of the shader
// programs, and reading back what the writer wrote.
#include "terrain/lighting.h"
#include "track_fixture.h"

#include "core/fake_gl.h"
#include "core/gl.h"
#include "tests/test_support.h"

#include <cmath>

namespace {

// Writes the text to a file and parses it through an open stream, without passing a name for
// messages. The results land in the globals track_light and track_sky, and the hooks record
// textures, messages and statuses. An ASSERT that fails in load leaves only load, not the test
// that called it.
class LightingTest : public TrackTest {
protected:
    void load(const std::string& text)
    {
        write("lighting", text);
        file_stream* s = file_open(path("lighting").c_str(), "rb");
        ASSERT_NE(s, nullptr);
        read_lighting_stream(s);
        file_close(s);
    }
};

TEST_F(LightingTest, AMissingFileLeavesTheDefaultsAsTheyAre)
{
    // Moves the globals off their defaults first, so that the second read has something to reset.
    load("fog [0.5 0.6 0.7] 0.02\nsky_n @tracks/a/north.png\nsun_vector [ 3 0 4 ]\n");
    EXPECT_FLOAT_EQ(track_sky.fog_density, 0.02f);
    // Drops what the first read recorded. The empty lists checked below then speak for the null
    // stream alone.
    hooks.textures.clear();
    hooks.statuses.clear();
    read_lighting_stream(nullptr);
    EXPECT_EQ(track_sky.fog_density, 0.0f);
    // The sun is the default as it stands, not normalised.
    for (float c : track_light.sun_vector)
        EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(track_light.near_plane, 0.25f);
    // The previous track's sky is gone and no default sky is loaded.
    EXPECT_TRUE(hooks.textures.empty());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(track_sky.sky_textures[i], 0);
        EXPECT_EQ(track_sky.sky_names[i], nullptr);
    }
    EXPECT_EQ(track_sky.lens_flares.count, 0);
    EXPECT_TRUE(hooks.statuses.empty());
}

// A file whose values are dropped or held to range says so once, with its
// name; a sound file says nothing.
TEST_F(LightingTest, ASpoiledFileSaysSoOnceWithItsName)
{
    // A value that is merely clamped counts as spoiled: near_plane 5 is out of range although a
    // usable plane results. Normalising is no fault, so the sound row may hold a sun vector of
    // length 5.
    struct row {
        const char* name;
        const char* text;
        bool spoiled;
    } rows[] = {
        {"sound", "sun_vector [ 3 0 4 ]\nnear_plane 0.5\nfar_plane 4000\nfog [0.5 0.6 0.7] 0.02\ndynamic_lighting 1\n",
         false},
        {"a vector cut short", "sun_color [ 1 0.5 ]\n", true},
        {"a vector out of reach", "ambient [ 1 1e30 1 ]\n", true},
        {"a plane that is no number", "near_plane near\n", true},
        {"a plane held to range", "near_plane 5\n", true},
        {"a far plane beyond reach", "far_plane 1e9\n", true},
        {"a fog cut short", "fog [0.5 0.6] 0.02\n", true},
        {"a sun of no length", "sun_vector [ 0 0 0 ]\n", true},
        {"a flare element cut short", "flare_element [ 1 2 ] [ 1 1 1 ]\n", true},
        {"dynamic lighting that is no number", "dynamic_lighting yes\n", true},
    };
    for (const row& r : rows) {
        hooks.messages.clear();
        write("lighting", r.text);
        file_stream* s = file_open(path("lighting").c_str(), "rb");
        ASSERT_NE(s, nullptr);
        // The name is passed along with the stream here, since the message has to contain it.
        read_lighting_stream(s, path("lighting").c_str());
        file_close(s);
        int naming = 0;
        // Counts the messages that hold both the phrase and the path. Other messages may appear
        // without upsetting the count.
        for (const std::string& m : hooks.messages)
            naming += m.find("bad entries") != std::string::npos && m.find(path("lighting")) != std::string::npos;
        EXPECT_EQ(naming, r.spoiled ? 1 : 0) << r.name;
    }
}

// The named sky is loaded as its line is read and the defaults follow in slot order: n, e, s, w,
// u, env. Slot 0 is taken by the file, so defaults[i] belongs to slot i + 1.
TEST_F(LightingTest, AFileLoadsTheDefaultSkiesItDoesNotName)
{
    load("sky_n @tracks/a/north.png\n");
    const char* defaults[] = {"@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm"};
    ASSERT_EQ(hooks.textures.size(), 6u);
    EXPECT_EQ(hooks.textures[0], "@tracks/a/north.png");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(hooks.textures[i + 1], defaults[i]);
        EXPECT_EQ(track_sky.sky_textures[i + 1], hooks.texture_id(defaults[i]));
    }
}

// A uniform's value belongs to its program in OpenGL, so the density has to be set in each of the
// three. The fake loader must be in place before the GL entry points are fetched, and those before
// the shaders are made.
TEST_F(LightingTest, FogReachesTheThreeProgramsOnlyFromAFile)
{
    fake_gl_reset();
    gl_set_loader(fake_gl_proc_address);
    tqglInit();
    ASSERT_EQ(create_shaders(), 1);
    // Gives -2 if the program has no such uniform and -1 if it has one that was never set. Neither
    // can be mistaken for a density.
    auto density = [](int program) {
        for (auto& [location, u] : fake_gl.programs[get_shader_program(program)].uniforms)
            if (u.name == "u_fog_density")
                return u.values.empty() ? -1.0f : u.values[0];
        return -2.0f;
    };
    write("lighting", "fog [0.5 0.6 0.7] 0.02\n");
    read_lighting(path("lighting").c_str());
    for (int p : {shader_norm_spec_lit, shader_terrain, shader_unlit})
        EXPECT_FLOAT_EQ(density(p), 0.02f) << p;
    // Setting the uniforms switches programs, and the reader must end with the unlit one current.
    EXPECT_EQ(shader_programs.current, shader_unlit);
    // A path that cannot be opened sends no fog to the programs, so they still hold the value of
    // the file before.
    read_lighting(path("no-such-file").c_str());
    for (int p : {shader_norm_spec_lit, shader_terrain, shader_unlit})
        EXPECT_FLOAT_EQ(density(p), 0.02f) << p; // not changed
    delete_shaders();
    // The loader is global, so it is set to null to keep the fake from reaching later tests.
    gl_set_loader(nullptr);
}

// Each row gives the whole expected outcome, so a line that disturbs a value it does not name
// fails too.
struct lighting_case {
    const char* text;
    float near_plane, far_plane;
    float sun[3];
    int dynamic;
};

// LightingTest already derives from the GoogleTest base class. The parameter therefore comes in
// through WithParamInterface, as TestWithParam would bring in a second such base.
class LightingValues : public LightingTest, public ::testing::WithParamInterface<lighting_case> {};

TEST_P(LightingValues, ClampsAndNormalises)
{
    const lighting_case& k = GetParam();
    load(k.text);
    EXPECT_FLOAT_EQ(track_light.near_plane, k.near_plane) << k.text;
    EXPECT_FLOAT_EQ(track_light.far_plane, k.far_plane) << k.text;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(track_light.sun_vector[i], k.sun[i], 1e-6f) << k.text;
    EXPECT_EQ(track_light.dynamic_lighting, k.dynamic) << k.text;
}

// The default vector (1, 1, 1) is normalised at the end of a read, which gives 1 / sqrt(3) for
// each component.
constexpr float d = 0.57735026918962576f; // the default sun component
// The near plane is held to 1/1024..0.875, and the far plane to no less than the near plane and no
// more than 1048576. "[ 2 ]" leaves (2, 1, 1), which divided by sqrt(6) gives 0.816 and 0.408. "[
// 0 3 x 4 ]" stops at x and leaves (0, 3, 1) over sqrt(10). A word after dynamic_lighting turns it
// off even after a 2, whereas a far plane that is no number keeps the old value.
INSTANTIATE_TEST_SUITE_P(
    Table, LightingValues,
    ::testing::Values(lighting_case{"near_plane 0\n", 0.0009765625f, 5000, {d, d, d}, 0},
                      lighting_case{"near_plane 2\n", 0.875f, 5000, {d, d, d}, 0},
                      lighting_case{"near_plane 0.5\nfar_plane 0.1\n", 0.5f, 0.5f, {d, d, d}, 0},
                      lighting_case{"far_plane 5000000\n", 0.25f, 1048576, {d, d, d}, 0},
                      lighting_case{"sun_vector [ 3 0 4 ]\n", 0.25f, 5000, {0.6f, 0, 0.8f}, 0},
                      // A sun of length 0 keeps the default direction.
                      lighting_case{"sun_vector [ 0 0 0 ]\n", 0.25f, 5000, {d, d, d}, 0},
                      // A partly scanned vector keeps the old values it did not reach.
                      lighting_case{"sun_vector [ 2 ]\n", 0.25f, 5000, {0.81649658f, 0.40824829f, 0.40824829f}, 0},
                      // However the scan ends, the components it read stay.
                      lighting_case{"sun_vector [ 3 0 4\n", 0.25f, 5000, {0.6f, 0, 0.8f}, 0},
                      lighting_case{"sun_vector [ 3 0 4 x ]\n", 0.25f, 5000, {0.6f, 0, 0.8f}, 0},
                      lighting_case{"sun_vector [ 0 3 x 4 ]\n", 0.25f, 5000, {0, 0.94868330f, 0.31622777f}, 0},
                      lighting_case{"dynamic_lighting 2\n", 0.25f, 5000, {d, d, d}, 1},
                      lighting_case{"dynamic_lighting 2\ndynamic_lighting -1\n", 0.25f, 5000, {d, d, d}, 0},
                      lighting_case{"dynamic_lighting 2\ndynamic_lighting on\n", 0.25f, 5000, {d, d, d}, 0},
                      lighting_case{"  \n\t\n\n  near_plane   0.5  \n", 0.5f, 5000, {d, d, d}, 0},
                      // A number too large for a float is no number.
                      lighting_case{"far_plane 1e60\n", 0.25f, 5000, {d, d, d}, 0}),
    [](const auto& info) { return case_name("%zu %s", info.index, info.param.text); });

TEST_F(LightingTest, UnknownKeywordStopsTheReadingAfterItsMessage)
{
    // "sun" is only the beginning of real keywords, so this also shows that keywords must match in
    // full. The line before it keeps its effect, and far_plane after it is not reached.
    load("near_plane 0.5\nsun [ 1 0 0 ]\nfar_plane 100\n");
    EXPECT_EQ(hooks.messages.size(), 1u);
    EXPECT_EQ(hooks.messages[0], "Error reading lighting: Unknown identifier 'sun'\n");
    EXPECT_FLOAT_EQ(track_light.near_plane, 0.5f);
    EXPECT_FLOAT_EQ(track_light.far_plane, 5000.0f);
    // The last steps still ran: the default skies are there.
    EXPECT_EQ(hooks.textures.size(), 6u);
    EXPECT_EQ(hooks.statuses.back(), "Loading lighting...done");
}

// Elements gather until a flare_point or flare_vector line closes them into a flare, of kind 0 or
// 1. The next flare starts again with none.
TEST_F(LightingTest, FlaresCollectUpToEightElements)
{
    std::string text;
    // The first placement number is the element's index, so placement[7][0] == 7 shows that the
    // eighth element sits in the last slot.
    for (int i = 0; i < 9; ++i)
        text += "flare_element [ " + std::to_string(i) + " 1 ] [ 1 0.5 0.25 ] 2 @flare" + std::to_string(i) + ".png\n";
    text += "flare_point [ 10 20 30 ]\nflare_vector [ 0 1 0 ]\n";
    // The colour has two numbers instead of three, so no element is added. The flare_vector after
    // it becomes a third flare with a count of 0.
    text += "flare_element [ 1 1 ] [ 1 1 ] 2 @short.png\n"; // needs all seven fields
    text += "flare_vector [ 1 0 0 ]\n";
    load(text);
    ASSERT_EQ(track_sky.lens_flares.count, 3);
    const lens_flare* f = track_flare(0);
    EXPECT_EQ(f->count, 8);
    EXPECT_EQ(f->kind, 0);
    EXPECT_FLOAT_EQ(f->position[2], 30);
    EXPECT_FLOAT_EQ(f->placement[7][0], 7);
    EXPECT_FLOAT_EQ(f->colour[3][2], 0.25f);
    EXPECT_EQ(f->texture[2], hooks.texture_id("@flare2.png"));
    // An id of 0 means that the texture was never asked for, so the ninth element is dropped
    // before its picture is loaded.
    EXPECT_EQ(hooks.texture_id("@flare8.png"), 0); // the ninth is dropped
    EXPECT_EQ(f->visibility, 0.0f);
    // A flare with no elements is still a flare.
    EXPECT_EQ(track_flare(1)->count, 0);
    EXPECT_EQ(track_flare(1)->kind, 1);
    EXPECT_EQ(track_flare(2)->count, 0);
    // The size is still 1, not the 2 of the line that was cut short.
    EXPECT_FLOAT_EQ(track_flare(2)->size[0], 1.0f);
}

TEST_F(LightingTest, EveryVectorKeepsTheComponentsAScanThatEndsEarlyRead)
{
    // What follows the break must not spoil the next line. The rest of "x ]" is passed over
    // instead of being taken for a keyword, and global_ambient is still recognised after a vector
    // without its closing bracket.
    load("ambient [ 0.1 0.2 0.3 x ]\nsun_color [ 0.5 0.25\nglobal_ambient [ 0.3 0.4 0.6\n"
         "flare_point [ 10 20 30 stray ]\nflare_vector [ 1 2\n");
    // The sun colour's third value is not in the file: 1 is the default that the short scan left
    // alone.
    const float ambient[3] = {0.1f, 0.2f, 0.3f}, sun[3] = {0.5f, 0.25f, 1.0f}, global[3] = {0.3f, 0.4f, 0.6f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(track_light.ambient[i], ambient[i]) << i;
        EXPECT_FLOAT_EQ(track_light.sun_colour[i], sun[i]) << i;
        EXPECT_FLOAT_EQ(track_light.global_ambient[i], global[i]) << i;
    }
    ASSERT_EQ(track_sky.lens_flares.count, 2);
    EXPECT_FLOAT_EQ(track_flare(0)->position[2], 30);
    EXPECT_FLOAT_EQ(track_flare(1)->position[0], 1);
    EXPECT_FLOAT_EQ(track_flare(1)->position[1], 2);
    EXPECT_FLOAT_EQ(track_flare(1)->position[2], 0); // not reached: the new flare's 0
}

TEST_F(LightingTest, SkyNamesPassTheNameCheck)
{
    // A path that climbs out with "..", an absolute path and the word null all end in the default
    // for their slot. Names that start with "@" or "!@" are taken as written.
    load("sky_n @tracks/a/north.png\nsky_e ../../etc/passwd\nsky_s /tmp/south.png\nsky_w !@tracks/a/west.png\n"
         "sky_u null\n");
    EXPECT_EQ(track_sky.sky_textures[0], hooks.texture_id("@tracks/a/north.png"));
    EXPECT_EQ(track_sky.sky_textures[1], hooks.texture_id("@sky-e.ppm"));
    EXPECT_EQ(track_sky.sky_textures[2], hooks.texture_id("@sky-s.ppm"));
    EXPECT_EQ(track_sky.sky_textures[3], hooks.texture_id("!@tracks/a/west.png"));
    EXPECT_EQ(track_sky.sky_textures[4], hooks.texture_id("@sky-u.ppm"));
    // A refused name must not be handed to the texture loader at all, so every requested name is
    // searched, not only the ids that ended up in the slots.
    for (const std::string& name : hooks.textures)
        EXPECT_TRUE(name.find("passwd") == std::string::npos && name.find("/tmp") == std::string::npos) << name;
}

TEST_F(LightingTest, WrittenFileReadsBackToTheSameFile)
{
    // The first output is compared with the second, not with this text, because the writer has its
    // own number format and the sun vector is normalised on reading.
    load("sun_vector [ 0.3 0.8 -0.5 ]\nsun_color [ 1 0.95 0.8 ]\nambient [ 0.4 0.42 0.45 ]\n"
         "global_ambient [ 0.1 0.1 0.12 ]\nnear_plane 0.5\nfar_plane 8000\ndynamic_lighting 1\n"
         "fog [ 0.7 0.75 0.8 ] 0.0004\nsky_n @tracks/a/n.png\nsky_env @tracks/a/env.png\n"
         "flare_element [ 0.2 1 ] [ 1 0.9 0.6 ] 0.3 @flare.png\nflare_element [ -0.5 1 ] [ 0.5 0.5 1 ] 0.1 null\n"
         "flare_vector [ 0.3 0.8 -0.5 ]\n");
    ASSERT_EQ(write_lighting(path("written").c_str()), 1);
    std::string first = read("written");
    load(first);
    ASSERT_EQ(write_lighting(path("again").c_str()), 1);
    EXPECT_EQ(read("again"), first);
    // A line the writer left out would be missing from both outputs and the comparison would still
    // pass, so two lines are looked for directly.
    EXPECT_NE(first.find("sky_env @tracks/a/env.png\n"), std::string::npos);
    // An element without a picture is written as null. The elements must stand before their
    // flare_vector line, since that line closes the flare when the file is read back.
    EXPECT_NE(first.find("0.100000 null\nflare_vector"), std::string::npos);
    EXPECT_TRUE(hooks.messages.empty());
}

} // namespace

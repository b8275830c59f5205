// Model drawing on the fake GL: the level of detail by distance, scale and
// bias; the opaque pass up to the first reflection layer with the lit and
// self-lit uniforms; the translucent pass; wireframes; the reflections
// switch; the view test that leaves out parts outside the frame's view; and
// the POV-Ray text, also under a locale that writes decimal
// commas.
#include "texture_fixture.h"
#include "tests/test_support.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace texture_test;

// A mesh block of n vertices on a fan, n - 2 triangles.
std::string fan_block(float shininess, std::vector<float> colour, int n, float alpha = 0.5f)
{
    // The header line reads shininess, alpha, red, green, blue, vertex count, triangle count.
    // colour must hold at least three numbers, since they are indexed without a check.
    std::string text = std::to_string(shininess) + " " + std::to_string(alpha) + " " + std::to_string(colour[0]) +
                       " " + std::to_string(colour[1]) + " " + std::to_string(colour[2]) + " " + std::to_string(n) +
                       " " + std::to_string(n - 2) + "\n";
    for (int i = 0; i < n; ++i) {
        // Vertices sit half a radian apart on the unit circle, vertex 0 at (1, 0, 0). The tests
        // use at most six, an arc of 2.5 radians, so no two coincide and no triangle collapses; a
        // dropped triangle would upset the counts the tests compare.
        const float a = 0.5f * float(i);
        text += std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0 0 0 1 " +
                std::to_string(0.1f * float(i)) + " 0.5\n";
    }
    // The fan turns about vertex 0, which lies on the rim. Four vertices give (0,1,2) and (0,2,3),
    // the n - 2 triangles the header promised.
    for (int i = 1; i + 1 < n; ++i)
        text += "0 " + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
    return text;
}

// Ties each draw to one known shader program, so a test can draw a model and then read back the
// uniforms the draw left in that program.
class ModelDrawTest : public TextureTest {
protected:
    GLuint program = 0;
    void SetUp() override
    {
        TextureTest::SetUp();
        // The shader is put in use before any test draws, and its program id is kept because
        // uniform() looks values up by program.
        tqglUseShader(shader_norm_spec_lit);
        program = get_shader_program(shader_norm_spec_lit);
    }
    // Writes the text as a file and loads it through the model cache. The cache goes by name, so
    // two different models in one test need different names.
    model* load(const std::string& text, const char* name = "m.vm")
    {
        put(name, text);
        return load_model((std::string("@") + name).c_str());
    }
    // Returns the numbers last sent to the named uniform, so it must be called before a later draw
    // overwrites them.
    std::vector<float> uniform(const char* name) { return fake_gl_uniform_values(program, name); }
};

// One row of the level test. Each level's mesh has a different vertex count, so the count alone
// tells which level was picked.
struct lod_case {
    float distance;
    float scale;
    float bias;
    int vertices; // identifies the level: 3 level 0, 4 at distance 2, 5 at 8
};

class LevelOfDetailTest : public ModelDrawTest, public ::testing::WithParamInterface<lod_case> {};

TEST_P(LevelOfDetailTest, TheDistanceChoosesTheLevel)
{
    // The siblings are written before get_file_list and the model is loaded after it, so that
    // load_model can find them. The suffixes give switch distances of 2 for _lod1 and 8 for _lod3.
    put("bike_lod1.vm", "VM1\n" + fan_block(32, {1, 1, 1}, 4));
    put("bike_lod3.vm", "VM1\n" + fan_block(32, {1, 1, 1}, 5));
    put("bike.vm", "VM1\n" + fan_block(32, {1, 1, 1}, 3));
    get_file_list();
    model* m = load_model("@bike.vm");
    ASSERT_NE(m, nullptr);
    settings.lod_scale = GetParam().scale;
    settings.lod_bias = GetParam().bias;
    // Camera and part share x = 10, so the distance between them is purely the y value. A part at
    // distance 1 lies about 10.05 from the origin, past the switch at 8, so measuring from the
    // origin would wrongly give five vertices.
    model_draw_scene.camera_position[0] = 10.0f;
    const float position[3] = {10.0f, GetParam().distance, 0.0f};
    EXPECT_EQ(choose_model_level(m, position)->vertex_count, GetParam().vertices);
    // The draw must arrive at the same level as choose_model_level; the render counters show what
    // was really submitted.
    draw_model_opaque_at(m, position);
    EXPECT_EQ(render_vertex_count, GetParam().vertices);
    EXPECT_EQ(render_triangle_count, GetParam().vertices - 2);
}

// Scale multiplies the distance: 5 * 0.25 = 1.25 stays below 2, while 5 * 4 = 20 passes 8. Bias
// adds to it: 1 + 3 = 4 is level 4 vertices, 4.9 + 3 = 7.9 just misses the switch at 8, and 5 + 3
// = 8 takes the coarser level, so a level starts at its switch distance exactly.
INSTANTIATE_TEST_SUITE_P(Distances, LevelOfDetailTest,
                         ::testing::Values(lod_case{1, 1, 0, 3}, lod_case{5, 1, 0, 4}, lod_case{20, 1, 0, 5},
                                           lod_case{1, 1, 3, 4}, lod_case{4.9f, 1, 3, 4}, lod_case{5, 1, 3, 5},
                                           lod_case{5, 0.25f, 0, 3}, lod_case{5, 4, 0, 5}),
                         [](const auto& info) {
                             // GoogleTest needs a different name for each case; the three numbers
                             // together differ in all eight rows.
                             const lod_case& c = info.param;
                             return case_name("distance_%g_scale_%g_bias_%g", c.distance, c.scale, c.bias);
                         });

// The view test of the frame's parts: an eye at the origin looking along -z
// (rotation the identity, so columns right x, up y, backward z), half sizes
// 1 and 0.5 at unit depth, the far plane at 100 ft.
struct view_case {
    // A bounding sphere, the scene's culling switch, and the answer expected from model_in_view.
    float x, y, z, radius;
    int culls;
    int in_view;
};

TEST(ModelInView, SpheresWhollyOutsideTheViewAreOutOnlyWhileTheSceneCulls)
{
    // This test has no fixture and edits the global scene, so it copies the scene first and puts
    // it back at the end.
    const model_scene kept = model_draw_scene;
    const float nan = std::nanf("");
    // What counts is the distance to the slanted side plane, not the offset in x. At depth 10 the
    // side is at x = 10: x = 13 lies 3 / sqrt(2) = 2.12 outside it, more than the radius 1, but x
    // = 10.5 lies only 0.35 outside. For the top, y = 7 gives 2 / sqrt(1.25) = 1.79, which is out.
    // In the last row a radius of 1 would be out, so the NaN alone makes it drawn.
    const view_case cases[] = {
        {0, 0, -10, 1, 1, 1},    // straight ahead
        {0, 0, 10, 1, 1, 0},     // behind the eye
        {0, 0, 0.5f, 1, 1, 1},   // round the eye
        {0, 0, 10, 1, 0, 1},     // behind, but the scene does not cull
        {0, 0, -102, 1, 1, 0},   // past the far plane
        {0, 0, -100.5f, 1, 1, 1}, // across it
        {13, 0, -10, 1, 1, 0},   // beyond the right side (at x = 10)
        {10.5f, 0, -10, 1, 1, 1}, // across it
        {-13, 0, -10, 1, 1, 0},  // beyond the left
        {0, 7, -10, 1, 1, 0},    // above the top (at y = 5)
        {0, -5.5f, -10, 1, 1, 1}, // across the bottom
        {nan, 0, -10, 1, 1, 1},  // not a number: drawn
        {0, 0, 10, nan, 1, 1},
    };
    model_draw_scene.camera_position[0] = model_draw_scene.camera_position[1] = model_draw_scene.camera_position[2] = 0;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(model_draw_scene.view_rotation, identity, sizeof identity);
    model_draw_scene.half_width = 1.0f;
    model_draw_scene.half_height = 0.5f;
    model_draw_scene.far_plane = 100.0f;
    // The checks are EXPECT and not ASSERT, so a failing row neither hides the later ones nor
    // skips the restore below.
    for (const view_case& c : cases) {
        model_draw_scene.culls = c.culls;
        const float centre[3] = {c.x, c.y, c.z};
        EXPECT_EQ(model_in_view(centre, c.radius), c.in_view) << c.x << " " << c.y << " " << c.z << " " << c.radius;
    }
    model_draw_scene = kept;
}

TEST_F(ModelDrawTest, TheOpaquePassStopsAtTheFirstReflectionLayer)
{
    // Vertex counts of 3, 4 and 5 tell the meshes apart in the draw records. Shininess -1 makes
    // the middle one the reflection layer.
    model* m = load("VM1\n" + fan_block(16, {0.5f, 0.25f, 1}, 3) + fan_block(-1, {1, 0.5f, 0}, 4, 0.5f) +
                    fan_block(8, {1, 1, 1}, 5));
    ASSERT_NE(m, nullptr);
    // The three channels differ, so a swapped or repeated channel would show. Of the ambient terms
    // only red is set here, which is why only ambient[0] and the constant fourth component are
    // checked below.
    model_draw_scene.sun_colour[0] = 0.8f;
    model_draw_scene.sun_colour[1] = 0.6f;
    model_draw_scene.sun_colour[2] = 0.4f;
    model_draw_scene.ambient[0] = 0.1f;
    model_draw_scene.global_ambient[0] = 0.05f;
    const float at[3] = {0, 0, 0};
    fake_gl.draws.clear();
    draw_model_opaque_at(m, at);
    // A single draw of three indices means the first mesh alone was drawn: the pass ended at the
    // second and did not resume with the third.
    ASSERT_EQ(fake_gl.draws.size(), 1u);
    EXPECT_EQ(fake_gl.draws[0].elements.size(), 3u);
    EXPECT_EQ(fake_gl.draws[0].program, program);
    std::vector<float> ambient = uniform("u_ambient");
    ASSERT_EQ(ambient.size(), 4u);
    // The scene's two ambient terms are added: 0.1 + 0.05.
    EXPECT_FLOAT_EQ(ambient[0], 0.15f);
    EXPECT_FLOAT_EQ(ambient[3], 1.0f);
    EXPECT_EQ(uniform("u_diffuse"), (std::vector<float>{0.8f, 0.6f, 0.4f}));
    EXPECT_EQ(uniform("u_specular_color"), (std::vector<float>{0.4f, 0.15f, 0.4f})); // sun times mesh colour
    EXPECT_EQ(uniform("u_shininess"), std::vector<float>{16.0f});
    EXPECT_EQ(uniform("u_nbones"), std::vector<float>{0.0f});

    // With a specular map bound, the mesh colour drops out of the product and the sun colour goes
    // to the shader unchanged.
    specular_map_bound = 1;
    draw_model_opaque_at(m, at);
    EXPECT_EQ(uniform("u_specular_color"), (std::vector<float>{0.8f, 0.6f, 0.4f}));

    // The record is emptied so that the single draw counted next belongs to the translucent pass.
    fake_gl.draws.clear();
    draw_model_alpha_at(m, at);
    ASSERT_EQ(fake_gl.draws.size(), 1u);
    EXPECT_EQ(fake_gl.draws[0].elements.size(), 6u); // the second mesh's two triangles
    EXPECT_EQ(uniform("u_specular_color"), (std::vector<float>{0.5f, 0.25f, 0.0f})); // colour times alpha
    // The counter adds up over the three draws: two opaque passes of 3 vertices and one
    // translucent pass of 4. The third mesh's 5 vertices appear in neither pass.
    EXPECT_EQ(render_vertex_count, 3 + 3 + 4);
}

TEST_F(ModelDrawTest, ASelfLitMeshShowsItsColourAsAmbientOnly)
{
    // Shininess -2 marks the mesh as self-lit, not as a reflection layer, so the opaque pass does
    // draw it.
    model* m = load("VM1\n" + fan_block(-2, {0.2f, 0.4f, 0.6f}, 3));
    ASSERT_NE(m, nullptr);
    const float at[3] = {0, 0, 0};
    draw_model_opaque_at(m, at);
    EXPECT_EQ(uniform("u_ambient"), (std::vector<float>{0.2f, 0.4f, 0.6f, 1.0f}));
    EXPECT_EQ(uniform("u_diffuse"), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(uniform("u_specular_color"), (std::vector<float>{0, 0, 0}));
    // The negative marker must not reach the shader as an exponent; 1 is sent in its place.
    EXPECT_EQ(uniform("u_shininess"), std::vector<float>{1.0f});
}

TEST_F(ModelDrawTest, AVeryLowShininessIsRaisedToAnEighth)
{
    // Zero is not negative, so the mesh is not taken for self-lit, which would have sent 1; the
    // exponent is raised to 0.125 instead.
    model* m = load("VM1\n" + fan_block(0, {1, 1, 1}, 3));
    ASSERT_NE(m, nullptr);
    const float at[3] = {0, 0, 0};
    draw_model_opaque_at(m, at);
    EXPECT_EQ(uniform("u_shininess"), std::vector<float>{0.125f});
}

TEST_F(ModelDrawTest, BonesGoToTheSkinningUniforms)
{
    model* m = load("VM1\n" + fan_block(32, {1, 1, 1}, 3));
    ASSERT_NE(m, nullptr);
    const float at[3] = {0, 0, 0};
    // Two bones take three floats each for centre and translation and nine for rotation. Both
    // rotations are the identity.
    const float centres[6] = {1, 2, 3, 4, 5, 6}, translations[6] = {0}, rotations[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1,
                                                                                        1, 0, 0, 0, 1, 0, 0, 0, 1};
    draw_model_opaque(m, at, 2, centres, translations, rotations);
    EXPECT_EQ(uniform("u_nbones"), std::vector<float>{2.0f});
    std::vector<float> c = uniform("u_bone_c");
    // The uniform array may be longer than two bones need, so only a lower bound is checked. Index
    // 5 is the z of the second bone's centre, the last number that had to be copied.
    ASSERT_GE(c.size(), 6u);
    EXPECT_EQ(c[5], 6.0f);
}

TEST_F(ModelDrawTest, AWireframeDrawsEveryEdgeOfTheCoarsestLevel)
{
    // The fine level has six vertices and the coarse one four, so the number of lines shows which
    // was drawn: 4 * 3 = 12 for the fine, 2 * 3 = 6 for the coarse.
    put("w_lod2.vm", "VM1\n" + fan_block(32, {1, 1, 1}, 4));
    put("w.vm", "VM1\n" + fan_block(32, {1, 1, 1}, 6));
    get_file_list();
    model* m = load_model("@w.vm");
    ASSERT_NE(m, nullptr);
    tqglUseShader(shader_unlit);
    fake_gl.draws.clear();
    draw_model_wireframe(m);
    ASSERT_EQ(fake_gl.draws.size(), 1u);
    // The edge from 0 to 2 belongs to both triangles and is drawn twice; without repeats there
    // would be five lines.
    EXPECT_EQ(fake_gl_lines(fake_gl.draws[0]).size(), 6u); // two triangles, three edges each
    // The first edge runs from vertex 0 to vertex 1 of the coarse level.
    const model* coarse = m->next_level;
    // Location 0 carries positions. Three floats per vertex put the x of vertex 1 at positions[3].
    EXPECT_FLOAT_EQ(fake_gl.draws[0].attributes[0][1][0], coarse->positions[3]);
}

TEST_F(ModelDrawTest, ReflectionsShowOnlyWhenSwitchedOnAndPresent)
{
    // The two models differ only in the second mesh, whose shininess of -1 makes it a reflection
    // layer.
    model* shiny = load("VM1\n" + fan_block(32, {1, 1, 1}, 3) + fan_block(-1, {1, 1, 1}, 3), "shiny.vm");
    model* dull = load("VM1\n" + fan_block(32, {1, 1, 1}, 3), "dull.vm");
    ASSERT_NE(shiny, nullptr);
    ASSERT_NE(dull, nullptr);
    settings.reflections_enabled = 1;
    EXPECT_EQ(model_has_alpha(shiny), 1);
    EXPECT_EQ(model_has_alpha(dull), 0);
    // The switch is read at each call, so a model already loaded changes its answer without a
    // reload.
    settings.reflections_enabled = 0;
    EXPECT_EQ(model_has_alpha(shiny), 0);
}

// ---- POV-Ray ----

const char* const kTwoMeshes = "VM1\n"
                               "32 1 1 1 1 3 1\n"
                               "0 0 0 0 0 1 0 0\n"
                               "-1.5 0.25 2 0 1 0 1 0\n"
                               "0 1 0 0 0 -1 0.5 0.75\n"
                               "0 1 2\n"
                               "-1 1 1 1 1 3 1\n"
                               "1 2 3 1 0 0 0.125 1\n"
                               "4 5 6 1 0 0 0 0\n"
                               "7 8 9.5 1 0 0 1 1\n"
                               "2 1 0\n";

// The second texture coordinate is written as the loader stores it, 1 - t: the file's 0 becomes 1
// and 0.75 becomes 0.25. Colour, shininess and alpha are not written, the reflection mesh is
// exported like the other, and the last item of a list has no comma.
const char* const kTwoMeshesPov = "union {\n"
                                  "mesh2 {\n"
                                  "\tvertex_vectors {\n\t\t3\n"
                                  "\t\t<0.000000,0.000000,0.000000>,\n"
                                  "\t\t<-1.500000,0.250000,2.000000>,\n"
                                  "\t\t<0.000000,1.000000,0.000000>\n"
                                  "\t}\n"
                                  "\tnormal_vectors {\n\t\t3\n"
                                  "\t\t<0.000000,0.000000,1.000000>,\n"
                                  "\t\t<0.000000,1.000000,0.000000>,\n"
                                  "\t\t<0.000000,0.000000,-1.000000>\n"
                                  "\t}\n"
                                  "\tuv_vectors {\n\t\t3\n"
                                  "\t\t<0.000000,1.000000>,\n"
                                  "\t\t<1.000000,1.000000>,\n"
                                  "\t\t<0.500000,0.250000>\n"
                                  "\t}\n"
                                  "\tface_indices {\n\t\t1\n"
                                  "\t\t<0,1,2>\n"
                                  "\t}\n"
                                  "}\n"
                                  "mesh2 {\n"
                                  "\tvertex_vectors {\n\t\t3\n"
                                  "\t\t<1.000000,2.000000,3.000000>,\n"
                                  "\t\t<4.000000,5.000000,6.000000>,\n"
                                  "\t\t<7.000000,8.000000,9.500000>\n"
                                  "\t}\n"
                                  "\tnormal_vectors {\n\t\t3\n"
                                  "\t\t<1.000000,0.000000,0.000000>,\n"
                                  "\t\t<1.000000,0.000000,0.000000>,\n"
                                  "\t\t<1.000000,0.000000,0.000000>\n"
                                  "\t}\n"
                                  "\tuv_vectors {\n\t\t3\n"
                                  "\t\t<0.125000,0.000000>,\n"
                                  "\t\t<0.000000,1.000000>,\n"
                                  "\t\t<1.000000,0.000000>\n"
                                  "\t}\n"
                                  "\tface_indices {\n\t\t1\n"
                                  "\t\t<2,1,0>\n"
                                  "\t}\n"
                                  "}\n"
                                  "}\n";

class PovTest : public ModelDrawTest {
protected:
    // Exports to a file in the test's own folder and returns its contents.
    std::string export_text(const model* m)
    {
        const std::string out = (root / "scene.pov").native();
        file_stream* stream = file_open(out.c_str(), "wb");
        EXPECT_NE(stream, nullptr);
        // ASSERT cannot be used in a function that returns a value, so a failed open is recorded
        // above and the function leaves here before using the null stream.
        if (!stream)
            return {};
        write_model_pov(m, stream);
        // The stream is closed before the file is read back, so buffered text has reached the
        // disk.
        EXPECT_EQ(file_close(stream), 0);
        return files_test::slurp(out);
    }
};

TEST_F(PovTest, TwoMeshesAreAUnionOfTwoMesh2Blocks)
{
    model* m = load(kTwoMeshes);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(export_text(m), kTwoMeshesPov);
}

TEST_F(PovTest, OneMeshIsABareMesh2Block)
{
    // Cuts the input just before the second mesh's header line, which leaves a complete one-mesh
    // file.
    model* m = load(std::string(kTwoMeshes).substr(0, std::string(kTwoMeshes).find("-1 1 1 1 1 3 1")));
    ASSERT_NE(m, nullptr);
    std::string expected = std::string(kTwoMeshesPov).substr(8); // without "union {\n"
    // Searching from position 5 steps over the "mesh2" that opens the text and finds the second
    // block. Cutting there also removes the closing brace of the union.
    expected = expected.substr(0, expected.find("mesh2", 5));
    EXPECT_EQ(export_text(m), expected);
}

TEST_F(PovTest, NumbersAreWrittenWithAPointWhateverTheLocale)
{
    // A locale whose decimal separator is a comma, compiled into the test's
    // folder so the machine needs none installed.
    const std::string locales = (root / "locales").native();
    const std::string command = "localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' >/dev/null 2>&1";
    // A failing exit status alone does not skip the test: if the compiled locale is there all the
    // same, the test goes on.
    if (system(("mkdir -p '" + locales + "' && " + command).c_str()) != 0 &&
        !files_test::fs::exists(locales + "/de_DE.UTF-8"))
        GTEST_SKIP() << "localedef or the de_DE locale source is missing";
    // The C library looks in LOCPATH when setlocale runs, so the variable has to be set first.
    setenv("LOCPATH", locales.c_str(), 1);
    const char* set = setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!set) {
        // Skipping returns from the test at once, so the environment is put back before it.
        unsetenv("LOCPATH");
        GTEST_SKIP() << "the compiled locale does not load";
    }
    char probe[32];
    // Without this check the test could pass under a locale that writes points and prove nothing.
    snprintf(probe, sizeof probe, "%f", 1.5);
    EXPECT_STREQ(probe, "1,500000"); // the locale is in force
    // The file is read under the comma locale too, so the reader must also take "-1.5" and "0.25"
    // with a point for the text to match.
    model* m = load(kTwoMeshes);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(export_text(m), kTwoMeshesPov);
    // Locale and environment belong to the whole process and would otherwise carry over into later
    // tests.
    setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
}

} // namespace

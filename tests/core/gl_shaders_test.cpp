// The GL layer's start-up and programs against the recording fake GL:
// driver strings and version, the extension list of a core context, the
// default textures, both shader dialects, build failures, program selection,
// the uniform setters (and the values they do not send again) and the bone
// limit.
#include "gl_test_support.h"

#include <algorithm>
#include <set>

namespace {

// Tests that don't call start() work on what the base fixture has prepared, with the five programs
// already built. A later start() replaces the recorded GL state, so program names must be asked
// for again after it.
class ShaderTest : public fake_gl_test {};

// The second argument of start() decides whether the programs are built. Callers that only need
// gl_info pass false, and those that inspect shaders leave it out.
fake_gl_config with_version(const char* version)
{
    fake_gl_config c;
    c.version = version;
    c.extensions = "GL_EXT_fake"; // read when the version is below 3
    return c;
}

TEST_F(ShaderTest, EveryEntryPointIsLoadedByName)
{
    // The struct is walked as a plain array of pointers. That holds only while its members are all
    // pointers of the size of void*; a member of another kind would be read as an entry.
    const void* const* entries = reinterpret_cast<const void* const*>(&gl_entry_points);
    size_t count = sizeof gl_entry_points / sizeof(void*);
    // A lower bound, so new entry points can be added without touching the test, and the loop
    // still checks them because count comes from the struct's size.
    EXPECT_GE(count, 41u);
    for (size_t i = 0; i < count; ++i)
        EXPECT_NE(entries[i], nullptr) << "entry " << i;
}

TEST_F(ShaderTest, VersionTextGivesNumbersAndTheEsFlag)
{
    // The numbers are taken from the start of the text or after "OpenGL ES ", and what follows is
    // ignored: "4.5 (Core Profile) Mesa 22.3.6" gives 4 and 5, not 22 and 3. The "ES-CM" text does
    // not match either form, so even its es flag stays 0.
    const struct {
        const char* text;
        int major, minor, es;
    } cases[] = {
        {"3.2 fake", 3, 2, 0},
        {"4.5 (Core Profile) Mesa 22.3.6", 4, 5, 0},
        {"OpenGL ES 3.0 Mesa 22.3.6", 3, 0, 1},
        {"OpenGL ES 3.2 Mesa", 3, 2, 1},
        {"2.1 Mesa", 2, 1, 0},
        {"OpenGL ES-CM 1.1", 0, 0, 0},
        {"nonsense", 0, 0, 0},
    };
    for (const auto& c : cases) {
        start(with_version(c.text), false);
        EXPECT_EQ(gl_info.major, c.major) << c.text;
        EXPECT_EQ(gl_info.minor, c.minor) << c.text;
        EXPECT_EQ(gl_info.is_es, c.es) << c.text;
        // The text is kept whole even when no number could be read from it.
        EXPECT_STREQ(gl_info.version, c.text);
    }
}

TEST_F(ShaderTest, CoreContextListsExtensionsOneByOne)
{
    fake_gl_config c;
    c.indexed_extensions = {"GL_ARB_one", "GL_EXT_two", "GL_KHR_three"};
    start(c, false);
    // Names are joined by one space, with none after the last, so the comparison is exact.
    EXPECT_STREQ(gl_info.extensions, "GL_ARB_one GL_EXT_two GL_KHR_three");
    EXPECT_STREQ(gl_info.vendor, "Tarnhill");
    EXPECT_STREQ(gl_info.renderer, "fake GL");
    // An empty list is an empty text, not "NULL".
    c.indexed_extensions.clear();
    // The second start must replace the earlier list; text left over from the first would show
    // here.
    start(c, false);
    EXPECT_STREQ(gl_info.extensions, "");
}

TEST_F(ShaderTest, OldContextReadsTheExtensionStringAndMissingTextsAreNull)
{
    fake_gl_config c;
    c.version = "2.1 old";
    c.extensions = "GL_ARB_multitexture GL_ARB_shader_objects";
    // A null from the driver becomes the text "NULL", so gl_info.vendor can still be read as a
    // string.
    c.vendor = nullptr;
    start(c, false);
    EXPECT_STREQ(gl_info.extensions, "GL_ARB_multitexture GL_ARB_shader_objects");
    EXPECT_STREQ(gl_info.vendor, "NULL");
    // Below OpenGL 3 the batch makes its objects at the first tqglBegin.
    EXPECT_EQ(imm_batch.set_up, 0);
    // The fake already counts one vertex array before the batch makes its own, so the evidence of
    // set-up is the growth from 1 to 2.
    EXPECT_TRUE(fake_gl.vertex_arrays.size() == 1);
    tqglBegin(GL_POINTS);
    EXPECT_EQ(imm_batch.set_up, 1);
    EXPECT_EQ(fake_gl.vertex_arrays.size(), 2u);
}

TEST_F(ShaderTest, DefaultTexturesAreCompleteOneByOneTextures)
{
    // White leaves a colour unchanged when multiplied by it. The texel 128, 128, 255 decodes by
    // value / 255 * 2 - 1 to about 0.004, 0.004, 1, a normal pointing almost straight out of the
    // surface.
    const struct {
        GLuint name;
        std::vector<uint8_t> rgba;
    } cases[] = {{blank_texture, {255, 255, 255, 255}}, {flat_normal_texture, {128, 128, 255, 255}}};
    EXPECT_NE(blank_texture, flat_normal_texture);
    for (const auto& c : cases) {
        // Checked before the subscript below, which would insert an empty texture for an unknown
        // name.
        ASSERT_TRUE(fake_gl.textures.count(c.name));
        const fake_gl_texture& t = fake_gl.textures[c.name];
        EXPECT_EQ(t.width, 1);
        EXPECT_EQ(t.height, 1);
        EXPECT_EQ(t.format, GLenum(GL_RGBA));
        EXPECT_EQ(t.pixels, c.rgba);
        // at() throws when the parameter was not set, so relying on a GL default fails the test
        // too.
        EXPECT_EQ(t.parameters.at(GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(t.parameters.at(GL_TEXTURE_WRAP_T), GL_REPEAT);
        // Not a mipmapping filter, or the single level would be incomplete.
        EXPECT_EQ(t.parameters.at(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    }
    // Making the textures must leave unit 0 with nothing bound.
    EXPECT_EQ(fake_gl.bound_textures[0], 0u);
}

TEST_F(ShaderTest, SourcesBeginWithTheDialectOfTheContext)
{
    const struct {
        const char* version;
        const char* head;
    } cases[] = {
        {"3.2 fake", "#version 150\n#define MAX_BONE 32\n"},
        {"OpenGL ES 3.0 fake", "#version 300 es\n//#version 150\n#define MAX_BONE 32\n"},
    };
    for (const auto& c : cases) {
        start(with_version(c.version));
        // Five programs with a vertex and a fragment shader each.
        ASSERT_EQ(fake_gl.shaders.size(), 10u) << c.version;
        for (const auto& [name, shader] : fake_gl.shaders) {
            // rfind with position 0 can match only at the start, so this is a prefix test. The
            // order matters because GLSL wants #version before anything but comments and white
            // space, which is why the desktop line is commented out in the ES text.
            EXPECT_EQ(shader.source.rfind(c.head, 0), 0u) << c.version << "\n" << shader.source;
            bool fragment = shader.type == GL_FRAGMENT_SHADER;
            // The precision block belongs to fragment shaders alone and is there in both dialects;
            // its own #ifdef makes it inactive on desktop GL.
            EXPECT_EQ(shader.source.find("#ifdef GL_ES\nprecision mediump float;\n#endif\n") != std::string::npos,
                      fragment);
        }
    }
}

std::set<std::string> uniform_names(int index)
{
    // The fake keys uniforms by location. Collecting only the names in a set makes the comparison
    // independent of how locations were handed out.
    std::set<std::string> names;
    for (const auto& [location, u] : fake_gl.programs[get_shader_program(index)].uniforms)
        names.insert(u.name);
    return names;
}

TEST_F(ShaderTest, ProgramsHaveTheirUniformsAttributesAndSamplerUnits)
{
    const std::set<std::string> skinned = {"u_nbones", "u_bone_c", "u_bone_t", "u_bone_r", "u_projection", "u_modelview"};
    // Both sets are taken by value, so skinned stays as it is for its second use.
    auto with = [](std::set<std::string> a, std::set<std::string> b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    // Indexed by program number. Entry 0 stands for no program and is skipped by the loop, which
    // starts at 1.
    const std::set<std::string> expected[] = {
        {},
        {"u_projection", "u_modelview", "u_texture0", "u_tex", "u_fog_color", "u_fog_density"},
        with(skinned, {"u_envmat", "u_tex", "u_nmap", "u_specular_color"}),
        with(skinned, {"u_tex", "u_nmap", "u_smap", "u_fog_color", "u_fog_density", "u_light_position", "u_ambient",
                       "u_diffuse", "u_shininess", "u_specular_color"}),
        {"u_projection", "u_modelview", "u_texture1", "u_tex", "u_base"},
        {"u_projection", "u_modelview", "u_tex", "u_nmap", "u_smap", "u_fog_color", "u_fog_density",
         "u_light_position", "u_ambient", "u_diffuse", "u_specular_color"},
    };
    // Every program must have this same full map, including attributes it does not use, so one
    // vertex layout fits whichever program is selected.
    const std::map<std::string, GLuint> attributes = {
        {"vattr_position", 0}, {"vattr_normal", 2},   {"vattr_color", 3},  {"vattr_texcoord", 8},
        {"vattr_tangent", 9},  {"vattr_weights", 10}, {"vattr_bones", 11},
    };
    for (int i = 1; i < shader_count; ++i) {
        EXPECT_EQ(uniform_names(i), expected[i]) << "program " << i;
        const fake_gl_program& p = fake_gl.programs[get_shader_program(i)];
        EXPECT_EQ(p.attribute_locations, attributes) << "program " << i;
        EXPECT_EQ(p.shaders.size(), 2u);
    }
    EXPECT_EQ(fake_gl.programs[get_shader_program(shader_norm_env)].uniforms.rbegin()->second.size, 1);
    // Only samplers that read a unit other than 0 are listed. A sampler uniform starts at 0, so
    // these are the ones that need setting after the link.
    const struct {
        int program;
        const char* sampler;
        float unit;
    } units[] = {
        {shader_norm_env, "u_nmap", 1},    {shader_norm_spec_lit, "u_nmap", 1}, {shader_norm_spec_lit, "u_smap", 2},
        {shader_terrain_normals, "u_base", 1}, {shader_terrain, "u_nmap", 1},     {shader_terrain, "u_smap", 2},
    };
    for (const auto& u : units)
        EXPECT_EQ(fake_gl_uniform_values(get_shader_program(u.program), u.sampler), std::vector<float>{u.unit})
            << u.program << " " << u.sampler;
    // Setting sampler units needs a program in use, so the build has to put the selection back to
    // none, both in its own record and in GL.
    EXPECT_EQ(shader_programs.current, shader_none);
    EXPECT_EQ(fake_gl.current_program, 0u);
    EXPECT_EQ(get_shader_program(0), 0u);
    // Valid programs are 1 to 5; one past the end and a negative index both give 0 instead of
    // reading outside the table.
    EXPECT_EQ(get_shader_program(6), 0u);
    EXPECT_EQ(get_shader_program(-1), 0u);
}

TEST_F(ShaderTest, FailedBuildLogsWhyAndDeletesEverything)
{
    // Each marker is text that picks the stage to refuse. u_shininess belongs to norm_spec_lit,
    // the third program, so three "Creating" lines are expected: the build stops at the first
    // failure and does not go on to terrain_normals.
    const struct {
        const char* compile_marker;
        const char* link_marker;
        const char* log_line;
        int programs_tried;
    } cases[] = {
        {"u_shininess", nullptr, "fragment shader status for norm_spec_lit:\n0:1(1): error: refused by the fake GL\n", 3},
        {"vec4 q = u_texture1", nullptr, "vertex shader status for terrain_normals:\n", 4},
        {nullptr, "u_base", "link status for terrain_normals:\n0:1(1): error: refused by the fake GL\n", 4},
        {"vattr_color", nullptr, "vertex shader status for unlit:\n", 1},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so the counts below cover one build only.
        log_capture log;
        fake_gl_config config;
        config.fail_compile = c.compile_marker;
        config.fail_link = c.link_marker;
        start(config, false);
        EXPECT_EQ(create_shaders(), 0) << c.log_line;
        EXPECT_EQ(log.count(c.log_line), 1) << log.text();
        EXPECT_EQ(log.count("Creating \""), c.programs_tried) << log.text();
        EXPECT_EQ(log.count("] Creating \"unlit\" shader\n"), 1);
        // Programs finished before the failure must go as well: when norm_spec_lit is refused,
        // unlit and norm_env were already complete.
        EXPECT_TRUE(fake_gl.shaders.empty()) << c.log_line;
        EXPECT_TRUE(fake_gl.programs.empty()) << c.log_line;
        for (int i = 0; i < shader_count; ++i)
            EXPECT_EQ(get_shader_program(i), 0u);
    }
}

TEST_F(ShaderTest, InfoLogOfASuccessfulBuildIsLogged)
{
    log_capture log;
    fake_gl_config config;
    // The build succeeds here, so this shows that a driver's warnings are logged whatever the
    // status.
    config.info_log = "0:3(1): warning: unused";
    start(config, false);
    EXPECT_EQ(create_shaders(), 1);
    EXPECT_EQ(log.count("] vertex shader status for unlit:\n0:3(1): warning: unused\n"), 1);
    EXPECT_EQ(log.count("fragment shader status for terrain:\n"), 1);
    EXPECT_EQ(log.count("link status for norm_env:\n"), 1);
}

TEST_F(ShaderTest, DeleteShadersLeavesNothing)
{
    delete_shaders();
    EXPECT_TRUE(fake_gl.shaders.empty());
    EXPECT_TRUE(fake_gl.programs.empty());
    // Two shaders are detached from each of the five programs. GL keeps a deleted shader alive
    // while it is attached to a program.
    EXPECT_EQ(fake_gl_count("glDetachShader("), 10);
}

TEST_F(ShaderTest, UseShaderCountsRealSwitchesOnly)
{
    // Used as a base, so the test does not depend on what the counter held before.
    int switches = shader_programs.shader_switch_count;
    for (int bad : {6, -1, 100}) {
        tqglUseShader(bad);
        EXPECT_EQ(shader_programs.current, shader_none) << bad;
    }
    EXPECT_EQ(shader_programs.shader_switch_count, switches);
    EXPECT_EQ(fake_gl_count("glUseProgram("), 0);
    // Cleared by hand so that the bits seen after the switch come from the switch alone. Uniform
    // values belong to a program, so the newly selected one needs the matrices sent again.
    matrix_stacks.dirty_mask = 0;
    tqglUseShader(shader_terrain);
    EXPECT_EQ(shader_programs.current, shader_terrain);
    EXPECT_EQ(fake_gl.current_program, get_shader_program(shader_terrain));
    EXPECT_EQ(matrix_stacks.dirty_mask, 0x3ffu);
    EXPECT_EQ(shader_programs.shader_switch_count, switches + 1);
    tqglUseShader(shader_terrain);
    EXPECT_EQ(shader_programs.shader_switch_count, switches + 1);
    // Selecting no program is a real switch too and is counted.
    tqglUseShader(shader_none);
    EXPECT_EQ(fake_gl.current_program, 0u);
    EXPECT_EQ(shader_programs.shader_switch_count, switches + 2);
}

TEST_F(ShaderTest, EnvMatrixSetsTheTransposeAndLeavesUnlitSelected)
{
    // Nine different values make the transpose visible: m[1], which is 2, must arrive at index 3.
    const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    int switches = shader_programs.shader_switch_count;
    tqglEnvMatrix(m);
    EXPECT_EQ(shader_programs.current, shader_unlit);
    EXPECT_EQ(fake_gl.current_program, get_shader_program(shader_unlit));
    // One switch goes to norm_env, whose uniform is being set, and one to unlit, which stays
    // selected.
    EXPECT_EQ(shader_programs.shader_switch_count, switches + 2);
    EXPECT_EQ(fake_gl_uniform_values(get_shader_program(shader_norm_env), "u_envmat"),
              (std::vector<float>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
}

TEST_F(ShaderTest, SettersReachTheCurrentProgramOnly)
{
    tqglFogColor(0.1f, 0.2f, 0.3f); // no program: nothing happens
    EXPECT_TRUE(fake_gl.calls.empty());

    tqglUseShader(shader_norm_spec_lit);
    tqglFogColor(0.1f, 0.2f, 0.3f);
    tqglFogDensity(0.5f);
    tqglAmbient(0.1f, 0.2f, 0.3f, 0.9f);
    tqglDiffuse(0.4f, 0.5f, 0.6f);
    tqglShininess(12);
    tqglSpecularColor(0.7f, 0.8f, 0.9f);
    tqglLightPosition(0, 1, 0);
    GLuint p = get_shader_program(shader_norm_spec_lit);
    const struct {
        const char* name;
        std::vector<float> values;
    } expected[] = {
        {"u_fog_color", {0.1f, 0.2f, 0.3f}}, {"u_fog_density", {0.5f}},           {"u_ambient", {0.1f, 0.2f, 0.3f, 0.9f}},
        {"u_diffuse", {0.4f, 0.5f, 0.6f}},   {"u_shininess", {12}},                {"u_specular_color", {0.7f, 0.8f, 0.9f}},
        {"u_light_position", {0, 1, 0}},
    };
    for (const auto& e : expected)
        EXPECT_EQ(fake_gl_uniform_values(p, e.name), e.values) << e.name;

    // Found locations are kept: a second round looks nothing up.
    fake_gl.calls.clear();
    // Both values differ from those sent above; equal ones would be held back and the count of two
    // would not be reached.
    tqglFogDensity(0.25f);
    tqglDiffuse(1, 1, 1);
    EXPECT_EQ(fake_gl_count("glGetUniformLocation("), 0);
    // Without a bracket the name matches every glUniform variant, whatever its suffix.
    EXPECT_EQ(fake_gl_count("glUniform"), 2);

    // A uniform the program lacks has no effect and is looked up each time.
    tqglUseShader(shader_unlit);
    fake_gl.calls.clear();
    tqglAmbient(1, 1, 1, 1);
    tqglAmbient(1, 1, 1, 1);
    EXPECT_EQ(fake_gl_count("glGetUniformLocation("), 2);
    EXPECT_EQ(fake_gl_count("glUniform"), 0);
}

// A setter value the current program already holds is not sent again; a
// changed value (bit for bit: -0 after 0 is a change), another program's
// first value and every value after the programs are built again are.
TEST_F(ShaderTest, SettersSendOnlyWhatTheProgramDoesNotHold)
{
    // This name is good only until delete_shaders() further down; after that the test looks at
    // call counts alone.
    const GLuint program = get_shader_program(shader_norm_spec_lit);
    tqglUseShader(shader_norm_spec_lit);
    fake_gl.calls.clear();
    const struct {
        float value;
        int sent; // glUniform calls the setter makes
    } shininess[] = {{12, 1}, {12, 0}, {13, 1}, {12, 1}, {0.0f, 1}, {-0.0f, 1}, {-0.0f, 0}};
    // Only the last value is remembered, not a history: 12 is sent again after 13. The value check
    // cannot tell -0 from 0, since they compare equal, so the sign change is proved by the sent
    // count.
    for (const auto& c : shininess) {
        const int before = fake_gl_count("glUniform");
        tqglShininess(c.value);
        EXPECT_EQ(fake_gl_count("glUniform") - before, c.sent) << c.value;
        EXPECT_EQ(fake_gl_uniform_values(program, "u_shininess"), std::vector<float>{c.value});
    }

    // Every setter of a material, twice over: the second round sends nothing.
    auto material = [] {
        tqglAmbient(0.1f, 0.2f, 0.3f, 1.0f);
        tqglDiffuse(0.4f, 0.5f, 0.6f);
        tqglSpecularColor(0.7f, 0.8f, 0.9f);
        tqglFogDensity(0.01f);
        tqglBones(0, nullptr, nullptr, nullptr);
    };
    fake_gl.calls.clear();
    material();
    // One call for each setter: with a count of 0, tqglBones sends u_nbones and none of the three
    // arrays.
    EXPECT_EQ(fake_gl_count("glUniform"), 5);
    material();
    EXPECT_EQ(fake_gl_count("glUniform"), 5);
    // One component changed is a change.
    tqglAmbient(0.1f, 0.2f, 0.3f, 0.5f);
    EXPECT_EQ(fake_gl_count("glUniform"), 6);
    EXPECT_EQ(fake_gl_uniform_values(program, "u_ambient"), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.5f}));

    // The other skinned program holds values of its own.
    tqglUseShader(shader_norm_env);
    fake_gl.calls.clear();
    tqglSpecularColor(0.7f, 0.8f, 0.9f);
    tqglBones(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(fake_gl_count("glUniform"), 2);
    // Switching away and back must not lose what this program holds, so the same colour adds
    // nothing to the two calls counted for norm_env.
    tqglUseShader(shader_norm_spec_lit);
    tqglSpecularColor(0.7f, 0.8f, 0.9f);
    EXPECT_EQ(fake_gl_count("glUniform"), 2);

    // Programs built again start with nothing held.
    delete_shaders();
    ASSERT_EQ(create_shaders(), 1);
    tqglUseShader(shader_norm_spec_lit);
    fake_gl.calls.clear();
    material();
    EXPECT_EQ(fake_gl_count("glUniform"), 5);
}

TEST_F(ShaderTest, BoneCountsAreClampedToTheShaderLimit)
{
    // Room for 40 bones, so the counts above the limit still point at valid memory. A count of 40
    // must send 32 bones: 96 floats each for centres and translations, 288 for rotations.
    std::vector<float> centres(3 * 40), translations(3 * 40), rotations(9 * 40);
    for (size_t i = 0; i < centres.size(); ++i)
        centres[i] = float(i);
    const struct {
        int count;
        float nbones;
        size_t entries;
    } cases[] = {{1, 1, 1}, {32, 32, 32}, {33, 32, 32}, {40, 32, 32}, {0, 0, 0}, {-5, 0, 0}};
    for (const auto& c : cases) {
        // Needed for the counts of 0 and -5, where empty arrays show that nothing was sent; values
        // from a larger case would hide that.
        start(); // a fresh fake: no values left from the case before
        tqglUseShader(shader_norm_spec_lit);
        GLuint p = get_shader_program(shader_norm_spec_lit);
        tqglBones(c.count, centres.data(), translations.data(), rotations.data());
        EXPECT_EQ(fake_gl_uniform_values(p, "u_nbones"), std::vector<float>{c.nbones}) << c.count;
        EXPECT_EQ(fake_gl_uniform_values(p, "u_bone_c").size(), 3 * c.entries) << c.count;
        EXPECT_EQ(fake_gl_uniform_values(p, "u_bone_t").size(), 3 * c.entries) << c.count;
        EXPECT_EQ(fake_gl_uniform_values(p, "u_bone_r").size(), 9 * c.entries) << c.count;
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(fake_gl.errors.empty()) << c.count << ": " << fake_gl.errors.front();
    }
    // Only with a program selected.
    tqglUseShader(shader_none);
    // Selecting no program calls GL itself, so the record is cleared before checking that
    // tqglBones adds nothing.
    fake_gl.calls.clear();
    tqglBones(2, centres.data(), translations.data(), rotations.data());
    EXPECT_TRUE(fake_gl.calls.empty());
    // The four locations are looked up together, once.
    tqglUseShader(shader_norm_env);
    fake_gl.calls.clear();
    tqglBones(2, centres.data(), translations.data(), rotations.data());
    tqglBones(2, centres.data(), translations.data(), rotations.data());
    EXPECT_EQ(fake_gl_count("glGetUniformLocation("), 4);
}

TEST_F(ShaderTest, SkinnedVertexStageClampsBoneIndices)
{
    // The bone index is clamped before it indexes the uniform arrays.
    const std::string& source = fake_gl.shaders[shader_programs.programs[shader_norm_env].vertex_shader].source;
    // The fake does not run shaders, so the source text itself is checked and must be updated here
    // if that line is reworded. With MAX_BONE at 32, an index of 99 becomes 31 and a negative one
    // becomes 0.
    EXPECT_NE(source.find("int b = int(clamp(vattr_bones[i], 0.0, float(MAX_BONE - 1)));"), std::string::npos);
}

} // namespace

// The five programs on a real context: they compile and link on an OpenGL
// 3.2 core context and on an OpenGL ES 3.0 context, and pixels read back from
// a 64x64 framebuffer show what each computes (unlit colour and texture,
// fog, lighting with the shininess fallback, the alpha cut-out, identity
// skinning, the bone index clamp, the environment colour, ground lighting).
// The context comes straight from SDL; without a display the tests skip.
// Run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1.
#include <SDL.h>

#include "gl_test_support.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSize = 64;

struct context_kind {
    const char* name;
    int profile; // SDL_GL_CONTEXT_PROFILE_*
    int major;
    int minor;
    int is_es;
};

const context_kind kContexts[] = {
    {"Core32", SDL_GL_CONTEXT_PROFILE_CORE, 3, 2, 0},
    {"Es30", SDL_GL_CONTEXT_PROFILE_ES, 3, 0, 1},
};

void PrintTo(const context_kind& kind, std::ostream* out)
{
    *out << kind.name;
}

struct rgba {
    int r, g, b, a;
};

// Vertex of the model programs (norm_env, norm_spec_lit): position, normal,
// tangent, texture coordinate, four bone weights and four bone indices.
struct model_vertex {
    float position[3];
    float normal[3];
    float tangent[3];
    float texcoord[2];
    float weights[4];
    float bones[4];
};

class RenderTest : public ::testing::TestWithParam<context_kind> {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display: run under xvfb-run";
        // Video stays up for the rest of the process: quitting would unload
        // the GL driver, and its start-up allocations would then be reported
        // by the leak checker against frames it can no longer name.
        static const bool video_up = SDL_Init(SDL_INIT_VIDEO) == 0;
        ASSERT_TRUE(video_up) << SDL_GetError();
        const context_kind& kind = GetParam();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kind.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kind.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kind.minor);
        window_ = SDL_CreateWindow("gl layer test", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(context_, nullptr) << SDL_GetError();

        fatal_record::install();
        gl_set_loader(nullptr); // the window's own lookup
        tqglInit();
        ASSERT_EQ(create_shaders(), 1) << "the programs did not build on " << gl_info.version;

        ASSERT_TRUE(make_render_target(kSize, kSize, &target_, &framebuffer_));
        clear(0, 1, 0);
        bind_textures(blank_texture, flat_normal_texture, blank_texture);
    }

    void TearDown() override
    {
        if (context_) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            EXPECT_EQ(fatal_record::calls, 0);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer_);
            glDeleteTextures(1, &target_);
            for (GLuint t : made_)
                glDeleteTextures(1, &t);
            for (GLuint b : buffers_)
                glDeleteBuffers(1, &b);
            for (GLuint a : arrays_)
                glDeleteVertexArrays(1, &a);
            delete_shaders();
            SDL_GL_DeleteContext(context_);
        }
        if (window_)
            SDL_DestroyWindow(window_);
        set_core_hooks(nullptr);
    }

    void clear(float r, float g, float b)
    {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    GLuint texture_1x1(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        const uint8_t px[4] = {r, g, b, a};
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glBindTexture(GL_TEXTURE_2D, 0);
        made_.push_back(t);
        return t;
    }

    void bind_textures(GLuint unit0, GLuint unit1, GLuint unit2)
    {
        const GLuint t[3] = {unit0, unit1, unit2};
        for (int u = 2; u >= 0; --u) {
            tqglActiveTexture(GLenum(GL_TEXTURE0 + u));
            glBindTexture(GL_TEXTURE_2D, t[u]);
        }
    }

    rgba pixel(int x, int y)
    {
        uint8_t p[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }

    std::vector<uint8_t> image()
    {
        std::vector<uint8_t> p(kSize * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }

    // Two triangles through the batch covering the square at depth z.
    void batch_square(float x0, float y0, float x1, float y1, float z)
    {
        tqglBegin(GL_QUADS);
        tqglVertex3f(x0, y0, z);
        tqglVertex3f(x1, y0, z);
        tqglVertex3f(x1, y1, z);
        tqglVertex3f(x0, y1, z);
        tqglEnd();
    }

    // Draws triangles of model vertices through the draw wrapper.
    void draw_model(const std::vector<model_vertex>& v)
    {
        GLuint vao = 0, vbo = 0;
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        arrays_.push_back(vao);
        buffers_.push_back(vbo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(model_vertex)), v.data(), GL_STATIC_DRAW);
        const struct {
            GLuint location;
            GLint size;
            size_t offset;
        } layout[] = {
            {0, 3, offsetof(model_vertex, position)}, {2, 3, offsetof(model_vertex, normal)},
            {9, 3, offsetof(model_vertex, tangent)},  {8, 2, offsetof(model_vertex, texcoord)},
            {10, 4, offsetof(model_vertex, weights)}, {11, 4, offsetof(model_vertex, bones)},
        };
        for (const auto& a : layout) {
            glEnableVertexAttribArray(a.location);
            glVertexAttribPointer(a.location, a.size, GL_FLOAT, GL_FALSE, sizeof(model_vertex),
                                  reinterpret_cast<const void*>(a.offset));
        }
        tqglDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    // A square of model vertices facing the viewer (normal +z, tangent +x),
    // every vertex weighted to the given bones.
    static std::vector<model_vertex> model_square(float x0, float y0, float x1, float y1, float z,
                                                  const float (&weights)[4], const float (&bones)[4])
    {
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
        std::vector<model_vertex> out;
        for (const auto& c : corners) {
            model_vertex v = {{c[0], c[1], z}, {0, 0, 1}, {1, 0, 0}, {0.5f, 0.5f}, {}, {}};
            for (int i = 0; i < 4; ++i) {
                v.weights[i] = weights[i];
                v.bones[i] = bones[i];
            }
            out.push_back(v);
        }
        return out;
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    GLuint framebuffer_ = 0;
    GLuint target_ = 0;
    std::vector<GLuint> made_, buffers_, arrays_;
};

// 8-bit read-backs of software rendering: a couple of steps of rounding.
constexpr int kTolerance = 3;

void expect_colour(rgba got, double r, double g, double b, const char* what)
{
    EXPECT_NEAR(got.r, r * 255, kTolerance) << what;
    EXPECT_NEAR(got.g, g * 255, kTolerance) << what;
    EXPECT_NEAR(got.b, b * 255, kTolerance) << what;
}

TEST_P(RenderTest, AllFiveProgramsBuildInTheContextsDialect)
{
    EXPECT_EQ(gl_info.is_es, GetParam().is_es) << gl_info.version;
    EXPECT_GE(gl_info.major, 3);
    for (int i = 1; i < shader_count; ++i)
        EXPECT_NE(get_shader_program(i), 0u) << i;
    EXPECT_STRNE(gl_info.extensions, "NULL");
    EXPECT_NE(strstr(gl_info.extensions, "GL_"), nullptr);
    EXPECT_NE(blank_texture, 0u);
    EXPECT_NE(flat_normal_texture, 0u);
}

TEST_P(RenderTest, UnlitIsVertexColourTimesTexture)
{
    bind_textures(texture_1x1(255, 128, 255, 255), flat_normal_texture, blank_texture);
    tqglUseShader(shader_unlit);
    tqglFogDensity(0);
    imm_color[0] = 1;
    imm_color[1] = 0.5f;
    imm_color[2] = 0.25f;
    imm_color[3] = 1;
    batch_square(-1, -1, 1, 1, 0);
    imm_color[0] = imm_color[1] = imm_color[2] = 1;
    expect_colour(pixel(32, 32), 1, 0.5 * 128 / 255, 0.25, "centre");
    expect_colour(pixel(1, 62), 1, 0.5 * 128 / 255, 0.25, "corner");
}

TEST_P(RenderTest, FogBlendsByEyeDistance)
{
    // The square sits 2 in front of the eye in a frustum with near 1, far 10:
    // window depth 5/9 over 1/w = 1/2 gives a fog distance of 10/9.
    const double distance = 10.0 / 9.0;
    imm_color[0] = 1;
    imm_color[1] = imm_color[2] = 0;
    for (float density : {0.0f, 0.5f, 2.0f}) {
        clear(0, 1, 0);
        tqglMatrixMode(GL_PROJECTION);
        tqglLoadIdentity();
        tqglFrustum(-1, 1, -1, 1, 1, 10);
        tqglMatrixMode(GL_MODELVIEW);
        tqglUseShader(shader_unlit);
        tqglFogColor(0, 0, 1);
        tqglFogDensity(density);
        batch_square(-2, -2, 2, 2, -2);
        double f = std::exp(-double(density) * distance);
        expect_colour(pixel(32, 32), f, 0, 1 - f, "fog");
    }
    imm_color[1] = imm_color[2] = 1;
}

// What norm_spec_lit gives at a pixel of the facing square at z = -1 under
// ortho(-1, 1, -1, 1, 0.5, 10), with the flat normal map and blank colour and
// specular maps.
double lit_reference(int channel, int x, int y, const float (&ambient)[4], const float (&diffuse)[3],
                     const float (&specular)[3], float shininess)
{
    double n[3] = {128.0 / 255 * 2 - 1, 128.0 / 255 * 2 - 1, 1};
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& c : n)
        c /= len;
    const double light[3] = {0, 0, 1};
    double d = n[2];
    double v[3] = {(x + 0.5) / kSize * 2 - 1, (y + 0.5) / kSize * 2 - 1, -1};
    double vl = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (double& c : v)
        c /= vl;
    double nv = n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
    double reflected_z = v[2] - 2 * nv * n[2];
    double r = std::max(reflected_z * light[2], 0.0);
    return ambient[channel] + diffuse[channel] * d + specular[channel] * std::pow(r, double(shininess));
}

TEST_P(RenderTest, LitProgramAddsDiffuseAndAShininessHighlight)
{
    tqglMatrixMode(GL_PROJECTION);
    tqglOrtho(-1, 1, -1, 1, 0.5, 10);
    tqglMatrixMode(GL_MODELVIEW);
    tqglUseShader(shader_norm_spec_lit);
    const float ambient[4] = {0.1f, 0.1f, 0.1f, 1};
    const float diffuse[3] = {0.5f, 0.25f, 0};
    const float specular[3] = {0.2f, 0.2f, 0.2f};
    tqglAmbient(ambient[0], ambient[1], ambient[2], ambient[3]);
    tqglDiffuse(diffuse[0], diffuse[1], diffuse[2]);
    tqglSpecularColor(specular[0], specular[1], specular[2]);
    tqglShininess(8); // the blank specular map's alpha of 1 hands the exponent over
    tqglLightPosition(0, 0, 1);
    tqglFogDensity(0);
    tqglBones(0, nullptr, nullptr, nullptr);
    draw_model(model_square(-1, -1, 1, 1, -1, {1, 0, 0, 0}, {0, 0, 0, 0}));
    for (const auto& at : {std::array<int, 2>{32, 32}, {5, 50}, {60, 3}}) {
        rgba got = pixel(at[0], at[1]);
        int x = at[0], y = at[1];
        expect_colour(got, lit_reference(0, x, y, ambient, diffuse, specular, 8),
                      lit_reference(1, x, y, ambient, diffuse, specular, 8),
                      lit_reference(2, x, y, ambient, diffuse, specular, 8), "lit");
    }
    // The highlight falls off away from the centre.
    EXPECT_GT(pixel(32, 32).b, pixel(2, 2).b + 5);
}

TEST_P(RenderTest, LitFragmentsBelowThreeQuartersAlphaAreDiscarded)
{
    const struct {
        float alpha;
        bool drawn;
    } cases[] = {{0.5f, false}, {0.74f, false}, {0.8f, true}, {1.0f, true}};
    for (const auto& c : cases) {
        clear(0, 1, 0);
        tqglUseShader(shader_norm_spec_lit);
        tqglAmbient(1, 0, 0, c.alpha);
        tqglDiffuse(0, 0, 0);
        tqglSpecularColor(0, 0, 0);
        tqglLightPosition(0, 0, 1);
        tqglFogDensity(0);
        draw_model(model_square(-1, -1, 1, 1, 0, {1, 0, 0, 0}, {0, 0, 0, 0}));
        rgba got = pixel(32, 32);
        if (c.drawn)
            expect_colour(got, 1, 0, 0, "kept");
        else
            expect_colour(got, 0, 1, 0, "discarded");
    }
}

TEST_P(RenderTest, IdentitySkinningLandsWhereTheUnskinnedVertexWould)
{
    const float quarter[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    const float zero_bones[4] = {0, 0, 0, 0};
    auto shape = model_square(-0.6f, -0.3f, 0.45f, 0.7f, 0, quarter, zero_bones);
    shape[1].position[0] = 0.8f; // not symmetric, so a mirrored result shows
    tqglUseShader(shader_norm_spec_lit);
    tqglAmbient(1, 1, 0, 1);
    tqglDiffuse(0, 0, 0);
    tqglSpecularColor(0, 0, 0);
    tqglFogDensity(0);
    tqglBones(0, nullptr, nullptr, nullptr);
    draw_model(shape);
    std::vector<uint8_t> unskinned = image();

    clear(0, 1, 0);
    const float centre[3] = {0, 0, 0}, translation[3] = {0, 0, 0};
    const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    tqglBones(1, centre, translation, rotation);
    draw_model(shape);
    std::vector<uint8_t> skinned = image();
    int differing = 0;
    for (size_t i = 0; i < skinned.size(); ++i)
        differing += std::abs(int(skinned[i]) - int(unskinned[i])) > 1;
    EXPECT_EQ(differing, 0);
    int covered = 0;
    for (size_t i = 0; i < skinned.size(); i += 4)
        covered += skinned[i] > 200;
    EXPECT_GT(covered, 400); // the shape was drawn at all
}

TEST_P(RenderTest, BoneIndexAtOrPastTheLimitUsesTheLastBone)
{
    // Bone 31 moves by +1 in x; every other bone stays put. A vertex naming
    // bone 99 must take bone 31 rather than read past the arrays.
    std::vector<float> centres(3 * MAX_BONE, 0), translations(3 * MAX_BONE, 0), rotations(9 * MAX_BONE, 0);
    for (int b = 0; b < MAX_BONE; ++b)
        rotations[size_t(b) * 9] = rotations[size_t(b) * 9 + 4] = rotations[size_t(b) * 9 + 8] = 1;
    translations[31 * 3] = 1;
    tqglUseShader(shader_norm_spec_lit);
    tqglAmbient(1, 0, 1, 1);
    tqglDiffuse(0, 0, 0);
    tqglSpecularColor(0, 0, 0);
    tqglFogDensity(0);
    tqglBones(40, centres.data(), translations.data(), rotations.data()); // clamped to 32
    draw_model(model_square(-1, -1, 0, 1, 0, {1, 0, 0, 0}, {99, 0, 0, 0}));
    expect_colour(pixel(48, 32), 1, 0, 1, "moved by bone 31");
    expect_colour(pixel(16, 32), 0, 1, 0, "left empty");
}

TEST_P(RenderTest, EnvironmentProgramTintsItsMapBySpecularColour)
{
    const float identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    tqglEnvMatrix(identity3);
    EXPECT_EQ(shader_programs.current, shader_unlit);
    tqglUseShader(shader_norm_env);
    tqglSpecularColor(0.5f, 0.25f, 1);
    tqglBones(0, nullptr, nullptr, nullptr);
    draw_model(model_square(-1, -1, 1, 1, -1, {1, 0, 0, 0}, {0, 0, 0, 0}));
    expect_colour(pixel(20, 40), 0.5, 0.25, 1, "environment");
}

TEST_P(RenderTest, GroundProgramLightsByItsNormalTexture)
{
    // Normal texel (128, 255, 128): straight up, full length.
    bind_textures(blank_texture, texture_1x1(128, 255, 128, 255), texture_1x1(0, 0, 0, 255));
    tqglUseShader(shader_terrain);
    tqglAmbient(0.1f, 0.2f, 0.3f, 1);
    tqglDiffuse(0.5f, 0.5f, 0.5f);
    tqglSpecularColor(1, 1, 1); // the black specular map keeps it off
    tqglLightPosition(0, 1, 0);
    tqglFogDensity(0);
    batch_square(-1, -1, 1, 1, 0);
    expect_colour(pixel(32, 32), 0.6, 0.7, 0.8, "lit ground");
    // Light from below the ground leaves the ambient only.
    clear(0, 1, 0);
    tqglLightPosition(0, -1, 0);
    batch_square(-1, -1, 1, 1, 0);
    expect_colour(pixel(32, 32), 0.1, 0.2, 0.3, "ground in shadow");
}

INSTANTIATE_TEST_SUITE_P(Contexts, RenderTest, ::testing::ValuesIn(kContexts),
                         [](const ::testing::TestParamInfo<context_kind>& info) { return info.param.name; });

} // namespace


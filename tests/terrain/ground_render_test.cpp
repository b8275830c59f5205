// The default track's ground on a real context: a window from the platform
// library (under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1; skipped without a
// display), the track loaded from the generated data folder with its
// pictures in the texture cache, and the ground drawn from fixed cameras as the frame
// renderer draws it. The pictures read back must show textured ground
// wherever the ground is in view, without holes, and the decals where they
// lie. One view is kept as "ground_view.png" in the build's test-artifacts
// folder for people to look at.
#include "ground_fixture.h"
#include "tests/render_picture.h"

#include "terrain/height_brush.h"
#include "terrain/lighting.h"

#include "core/file_index.h"
#include "core/files.h"
#include "core/images.h"
#include "core/texture_upload.h"
#include "core/textures.h"
#include "platform/gl_context.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int view_width = 320, view_height = 240;
constexpr float vertical_fov_degrees = 45.0f;
constexpr float near_plane = 0.5f, far_plane = 5000.0f;

// The game's services for the terrain: the texture cache for textures and
// their names; messages collected.
class cache_textures {
public:
    cache_textures()
    {
        active = this;
        terrain_hooks h = {};
        h.show_message = [](const char* text) { active->messages.push_back(text); };
        h.read_texture = read_texture;
        h.texture_name = get_texture_name;
        terrain_set_hooks(&h);
    }
    ~cache_textures()
    {
        delete_textures(1);
        terrain_set_hooks(nullptr);
        active = nullptr;
    }
    cache_textures(const cache_textures&) = delete;
    cache_textures& operator=(const cache_textures&) = delete;

    std::vector<std::string> messages;

private:
    static inline cache_textures* active = nullptr;
};

struct vec3 {
    float x, y, z;
};

vec3 operator-(vec3 a, vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float dot(vec3 a, vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
vec3 unit(vec3 a)
{
    float l = std::sqrt(dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

struct rgb {
    int r, g, b;
};

struct picture {
    std::vector<uint8_t> pixels; // rows from the bottom, as read back
    rgb at(int x, int y) const
    {
        const uint8_t* p = &pixels[3 * ((size_t)y * view_width + (size_t)x)];
        return {p[0], p[1], p[2]};
    }
};

bool is_background(rgb c)
{
    return c.r > 240 && c.g < 16 && c.b > 240;
}

// Road paint: bright and nearly colourless (dirt's pebbles are bright but
// brown).
bool is_paint(rgb c)
{
    return c.r > 170 && c.g > 0.9f * c.r && c.b > 0.85f * c.r;
}

class GroundRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display: run under xvfb-run";
        saved_settings = settings;
        settings.ground_texture_size = 128;
        settings.ground_texture_reduction = 1;
        settings.ground_mipmaps = 1;
        ground_driver_workaround = -1;
        home = std::filesystem::path(::testing::TempDir()) / ("ground_render_home_" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();

        w = window_open_gl("ground render test", view_width, view_height, 32, 0, 24, 0, 0);
        ASSERT_NE(w, nullptr);
        gl_set_loader(nullptr);
        tqglInit();
        ASSERT_EQ(create_shaders(), 1) << gl_info.version;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        textures = std::make_unique<cache_textures>();
        // The track's own light, read before its ground as a track load does.
        read_lighting("@tracks/ridgeback/lighting");
        // The texture memory figure starts again at each load, as a track
        // load starts it: one program runs many loads.
        texture_memory_total = 0;
        ground = empty_terrain();
        ASSERT_EQ(load_terrain(ground.get(), "@tracks/ridgeback"), 1);
        ASSERT_TRUE(textures->messages.empty()) << textures->messages.front();
        ASSERT_GT(decal_count(ground.get()), 2);
    }
    void TearDown() override
    {
        if (!w)
            return;
        ground.reset();
        textures.reset();
        lighting_defaults(&track_light);
        delete_shaders();
        window_close_gl(w);
        gl_set_loader(nullptr);
        file_index_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("TQ_HOME");
        std::filesystem::remove_all(home);
        settings = saved_settings;
        ground_driver_workaround = -1;
    }

    // Model-view and projection of a camera at eye looking at a point.
    void set_camera(vec3 eye, vec3 target)
    {
        load_look_at(&eye.x, &target.x, vertical_fov_degrees, near_plane, far_plane, view_width, view_height, view,
                     projection);
    }

    // Frames as the frame renderer draws them; the last one read back.
    picture draw(vec3 eye, vec3 target, int frames)
    {
        terrain* t = ground.get();
        vec3 f = unit(target - eye);
        const float v[6] = {eye.x, eye.y, eye.z, f.x, f.y, f.z};
        memcpy(t->terrain_view, v, sizeof v);
        picture out;
        out.pixels.resize((size_t)view_width * view_height * 3);
        for (int k = 0; k < frames; ++k) {
            frame_info* frame = window_begin_frame(w);
            EXPECT_NE(frame, nullptr);
            tqglMatrixMode(GL_MODELVIEW);
            tqglLoadIdentity();
            draw_terrain(t);
            glViewport(0, 0, view_width, view_height);
            glClearColor(1, 0, 1, 1);
            glDepthMask(GL_TRUE);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            set_camera(eye, target);
            glEnable(GL_DEPTH_TEST);
            const float* sun = track_light.sun_vector;
            tqglUseShader(shader_terrain);
            tqglLightPosition(view[0] * sun[0] + view[4] * sun[1] + view[8] * sun[2],
                              view[1] * sun[0] + view[5] * sun[1] + view[9] * sun[2],
                              view[2] * sun[0] + view[6] * sun[1] + view[10] * sun[2]);
            tqglFogDensity(0.0f);
            tqglUseShader(shader_unlit);
            draw_terrain_near(t);
            if (k + 1 == frames)
                glReadPixels(0, 0, view_width, view_height, GL_RGB, GL_UNSIGNED_BYTE, out.pixels.data());
            if (frame)
                window_end_frame(w);
        }
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        return out;
    }

    // Where a world point lands on the picture (rows from the bottom).
    bool project(vec3 p, float* x, float* y) const
    {
        return project_to_window(view, projection, view_width, view_height, p.x, p.y, p.z, x, y);
    }

    vec3 on_ground(float x, float z, float above = 0) const
    {
        return {x, terrain_height_at(ground.get(), x, z) + above, z};
    }

    // Shows or hides the decals and renders every ground texture again.
    void set_decals_hidden(int hidden)
    {
        terrain* t = ground.get();
        t->decals_hidden = hidden;
        decal_rebuild_all(t);
        int slots = 1 << (2 * (t->order - detail_slot_level));
        for (int s = 0; s < slots; ++s)
            t->detail_slot_stamps[s] = -1;
        t->ring_centre[0] = ring_centre_unplaced;
    }

    // Ground below a row: every pixel from the bottom up to it is ground,
    // not the background, lit and textured (no grey placeholder squares).
    void expect_ground_up_to(const picture& p, int top_row, const char* what)
    {
        long long r = 0, g = 0, b = 0, n = 0, holes = 0, dark = 0;
        int lo_green = 255, hi_green = 0;
        for (int y = 0; y < top_row; ++y)
            for (int x = 0; x < view_width; ++x) {
                rgb c = p.at(x, y);
                if (is_background(c)) {
                    ++holes;
                    continue;
                }
                if (c.r + c.g + c.b < 45)
                    ++dark;
                r += c.r;
                g += c.g;
                b += c.b;
                ++n;
                lo_green = std::min(lo_green, c.g);
                hi_green = std::max(hi_green, c.g);
            }
        EXPECT_EQ(holes, 0) << what << ": background shows through the ground";
        EXPECT_LT(dark, n / 200 + 1) << what << ": unlit or black placeholder pixels";
        ASSERT_GT(n, 0);
        // Grass and dirt both have more red and green than blue; the grey
        // placeholders have none.
        EXPECT_GT((double)(g - b) / n, 10.0) << what;
        EXPECT_GT(hi_green - lo_green, 30) << what << ": a flat colour, not a texture";
    }

    const decal* start_box() const
    {
        for (int i = 0; i < decal_count(ground.get()); ++i) {
            const decal* d = decal_at(ground.get(), i);
            const char* name = get_texture_name(d->colour_texture);
            if (name && strstr(name, "start_box"))
                return d;
        }
        return nullptr;
    }

    window* w = nullptr;
    terrain_ptr ground;
    std::unique_ptr<cache_textures> textures;
    std::filesystem::path home;
    settings_record saved_settings;
    float view[16];
    float projection[16];
};

TEST_F(GroundRender, GroundFillsEveryViewLookingDownOnTheField)
{
    struct view_case {
        const char* name;
        vec3 eye;
        float target_x, target_z;
    };
    // Each looks down steeply enough that its top edge still meets the
    // field (vertical field of view 45 degrees, 4:3).
    const view_case cases[] = {
        {"overview", {512, 300, 300}, 512, 480},
        {"near_corner", {180, 150, 120}, 200, 220},
        {"far_corner", {880, 150, 900}, 860, 800},
        {"straight_down_near_the_edge", {960, 80, 500}, 960.01f, 500.01f},
    };
    for (const view_case& c : cases) {
        picture p = draw(c.eye, on_ground(c.target_x, c.target_z), 20);
        expect_ground_up_to(p, view_height, c.name);
    }
}

TEST_F(GroundRender, LowViewsShowGroundBelowTheHorizon)
{
    struct view_case {
        const char* name;
        float x, z, look_x, look_z;
    };
    const view_case cases[] = {
        {"along_the_start", 250, 150, 450, 160},
        {"across_the_middle", 500, 500, 700, 380},
        {"towards_the_near_edge", 600, 300, 600, -200},
    };
    for (const view_case& c : cases) {
        // 6 ft up, looking 8 degrees down: the lower 40% of the picture
        // sees the ground within some 30 ft.
        vec3 eye = on_ground(c.x, c.z, 6.0f);
        float dx = c.look_x - c.x, dz = c.look_z - c.z, len = std::sqrt(dx * dx + dz * dz);
        vec3 target = {eye.x + dx / len, eye.y - std::tan(8.0f * (float)M_PI / 180.0f), eye.z + dz / len};
        picture p = draw(eye, target, 20);
        expect_ground_up_to(p, view_height * 2 / 5, c.name);
    }
}

// From the grass 45 ft inside the bank, a rider's eye looking level at the
// field's edge sees earth, not sky, up to three quarters of the picture:
// the bank's two walls rise some 18 ft above the eye there. The view is kept
// as "bank_view.png" for people to look at.
TEST_F(GroundRender, TheBankRoundTheFieldFillsTheViewOfARiderFacingIt)
{
    vec3 eye = on_ground(600.0f, 55.0f, 5.0f);
    vec3 target = {eye.x, eye.y, eye.z - 1.0f};
    picture p = draw(eye, target, 20);
    expect_ground_up_to(p, view_height * 3 / 4, "facing the bank");
    keep_picture(p.pixels.data(), view_width, view_height, "bank_view.png");
}

TEST_F(GroundRender, DecalsShowWhereTheyLie)
{
    const decal* box = start_box();
    ASSERT_NE(box, nullptr);
    vec3 centre = on_ground(box->x, box->z);
    vec3 eye = {box->x - 10.0f, centre.y + 110.0f, box->z - 60.0f};
    picture with = draw(eye, centre, 20);

    // The box's painted lines: nothing else on the ground is paint.
    auto paint_near_box = [&](const picture& p) {
        int count = 0;
        for (int y = 0; y < view_height; ++y)
            for (int x = 0; x < view_width; ++x)
                count += is_paint(p.at(x, y));
        return count;
    };
    int painted = paint_near_box(with);
    EXPECT_GT(painted, 200);
    expect_ground_up_to(with, view_height, "start box");

    set_decals_hidden(1);
    picture without = draw(eye, centre, 20);
    EXPECT_LT(paint_near_box(without), painted / 10 + 1);

    // A tyre mark darkens the ground where it lies.
    set_decals_hidden(0);
    const decal* mark = nullptr;
    for (int i = 0; i < decal_count(ground.get()) && !mark; ++i)
        if (decal_at(ground.get(), i) != box)
            mark = decal_at(ground.get(), i);
    ASSERT_NE(mark, nullptr);
    vec3 spot = on_ground(mark->x, mark->z);
    vec3 above = {mark->x + 0.01f, spot.y + 25.0f, mark->z + 0.01f};
    auto brightness_at_mark = [&](const picture& p) {
        float cx = 0, cy = 0;
        EXPECT_TRUE(project(spot, &cx, &cy));
        long long sum = 0, n = 0;
        for (int y = (int)cy - 4; y <= (int)cy + 4; ++y)
            for (int x = (int)cx - 4; x <= (int)cx + 4; ++x) {
                rgb c = p.at(x, y);
                sum += c.r + c.g + c.b;
                ++n;
            }
        return (double)sum / (double)n;
    };
    picture marked = draw(above, spot, 20);
    set_decals_hidden(1);
    picture bare = draw(above, spot, 20);
    EXPECT_LT(brightness_at_mark(marked), 0.8 * brightness_at_mark(bare));

    // The view people look at: the start box from above and behind.
    set_decals_hidden(0);
    picture kept = draw(eye, centre, 20);
    keep_picture(kept.pixels.data(), view_width, view_height, "ground_view.png");
}

// The texels of one level of a texture, read through a framebuffer of the
// test's own (RGBA rows from the bottom).
std::vector<uint8_t> texture_level(int texture, int level, int side)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, (GLuint)texture, level);
    std::vector<uint8_t> texels((size_t)side * side * 4);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return texels;
}

int largest_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int most = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
        if (k % 4 != 3)
            most = std::max(most, std::abs((int)a[k] - (int)b[k]));
    return most;
}

TEST_F(GroundRender, TexturesRenderedThroughTheAtlasMatchRendersStraightIntoThem)
{
    terrain* t = ground.get();
    ASSERT_NE(t->render_atlas, 0);
    const decal* box = start_box();
    ASSERT_NE(box, nullptr);
    vec3 centre = on_ground(box->x, box->z);
    draw({box->x - 10.0f, centre.y + 110.0f, box->z - 60.0f}, centre, 1);
    // The slot under the start box: tile cells are two cells.
    int slot = (((int)(box->z * t->inv_spacing) >> 7) << (t->order - detail_slot_level)) +
               ((int)(box->x * t->inv_spacing) >> 7);
    const int d = t->detail_texture_size;
    const int textures[3] = {t->slot_colour[slot], t->slot_normal[slot], t->slot_specular[slot]};
    std::vector<uint8_t> atlas[3][2];
    for (int k = 0; k < 3; ++k) {
        atlas[k][0] = texture_level(textures[k], 0, d);
        atlas[k][1] = texture_level(textures[k], 3, d >> 3);
    }

    // The same slot rendered straight into its textures, mipmapped by the GL.
    terrain_release_render_atlas(t);
    t->detail_slot_stamps[slot] = -1;
    draw({box->x - 10.0f, centre.y + 110.0f, box->z - 60.0f}, centre, 1);
    const char* names[3] = {"colour", "normal", "specular"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(largest_difference(atlas[k][0], texture_level(textures[k], 0, d)), 0) << names[k];
        // The 2 x 2 box filter and the GL's own may round apart by a little.
        EXPECT_LE(largest_difference(atlas[k][1], texture_level(textures[k], 3, d >> 3)), 8) << names[k];
    }
    // The start box's paint reached the colour texture (not a placeholder).
    int bright = 0;
    for (size_t k = 0; k + 3 < atlas[0][0].size(); k += 4)
        bright += atlas[0][0][k] > 170 && atlas[0][0][k + 1] > 150;
    EXPECT_GT(bright, 20);
}

TEST_F(GroundRender, AHollowDugAfterTheFirstFramesShowsInTheGroundTextures)
{
    terrain* t = ground.get();
    ASSERT_NE(t->render_atlas, 0);
    const float x = 0.5f * t->extent + 37.0f, z = 0.5f * t->extent - 21.0f;
    vec3 spot = on_ground(x, z);
    vec3 eye = {x + 0.01f, spot.y + 40.0f, z + 0.01f};
    draw(eye, spot, 20);
    int slot = (((int)(z * t->inv_spacing) >> 7) << (t->order - detail_slot_level)) + ((int)(x * t->inv_spacing) >> 7);
    const int d = t->detail_texture_size;
    std::vector<uint8_t> before = texture_level(t->slot_normal[slot], 0, d);

    // A deep hollow: its slopes turn the shading normals.
    terrain_add_bump(t, x, z, 6.0f, -4.0f);
    for (int k = 0; k < t->low_detail_count * t->low_detail_count; ++k)
        terrain_refresh_blocks(t);
    EXPECT_NE(t->detail_slot_stamps[slot], 0);
    // One texture set a frame, the oldest request first: the block's slots
    // and every ring tile over it wait their turn.
    for (int f = 0; f < 400 && t->detail_slot_stamps[slot] != 0; ++f)
        draw(eye, spot, 1);
    EXPECT_EQ(t->detail_slot_stamps[slot], 0);
    std::vector<uint8_t> after = texture_level(t->slot_normal[slot], 0, d);
    EXPECT_GE(largest_difference(before, after), 20);
    // The picture still shows ground all over.
    expect_ground_up_to(draw(eye, spot, 1), view_height, "over the hollow");
}

} // namespace

// The default bike and rider on a real context, as the view draws them in a
// frame: a window from the platform library (under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1; skipped without a display), every model of the "cr125" row loaded from the generated data
// through the model and texture caches and drawn at the start pose as the
// rider drawer places them: rigid parts on their bodies, the body and back
// number skinned with the nine bones at rest, the plates with a number
// texture. The pictures read back must show the tyres dark and round where
// the wheels are, the make's colour on the bodywork, the rider above the
// seat and nothing where the bike is not. The side and three-quarter views,
// the bike alone and the rider's back with its number are kept as
// "bike_side.png", "bike_view.png", "bike_alone.png" and "bike_rear.png" in
// the build's artifacts folder for people to look at.
#include "riders/bike_table.h"

#include "core/file_index.h"
#include "core/fonts.h"
#include "core/gl.h"
#include "core/hooks.h"
#include "core/images.h"
#include "core/models.h"
#include "core/textures.h"
#include "platform/gl_context.h"

#include "tests/render_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int view_width = 400, view_height = 300;
constexpr float vertical_fov_degrees = 40.0f;

struct v3 {
    float x, y, z;
};
v3 operator+(v3 a, v3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
float dot(v3 a, v3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
v3 unit(v3 a)
{
    float l = std::sqrt(dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}
v3 at(const float p[3])
{
    return {p[0], p[1], p[2]};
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
    return c.r == 0 && c.g > 250 && c.b > 250;
}

std::vector<std::string> messages;

// A plate colour of the bike texture's info text, as rider building reads it.
bool plate_colour(const char* info, const char* key, uint8_t out[3])
{
    const char* at = strstr(info, key);
    float c[3];
    if (!at || sscanf(at + strlen(key), "%f,%f,%f", &c[0], &c[1], &c[2]) != 3)
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = (uint8_t)(std::min(std::max(c[i], 0.0f), 1.0f) * 255.0f);
    return true;
}

class BikeRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display: run under xvfb-run";
        home = std::filesystem::path(::testing::TempDir()) / ("bike_render_home_" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        core_hooks hooks{};
        hooks.show_message = [](const char* text) { messages.push_back(text); };
        set_core_hooks(&hooks);
        messages.clear();

        w = window_open_gl("bike render test", view_width, view_height, 32, 0, 24, 0, 0);
        ASSERT_NE(w, nullptr);
        gl_set_loader(nullptr);
        tqglInit();
        ASSERT_EQ(create_shaders(), 1) << gl_info.version;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        load_fonts();
        row = bike_model_find("cr125");
        ASSERT_NE(row, nullptr);
        for (int i = 0; i < bike_file_count; ++i) {
            const char* name = row->files[i];
            size_t n = strlen(name);
            if (n > 3 && strcmp(name + n - 3, ".vm") == 0) {
                models[i] = load_model(name);
                ASSERT_NE(models[i], nullptr) << name;
            } else if (n > 4 && strcmp(name + n - 4, ".png") == 0) {
                textures[i] = read_texture(name);
                ASSERT_NE(textures[i], 0) << name;
            }
        }
        // The plate colours come from the bike texture's info text.
        const char* info = get_texture_info(textures[bike_file_bike_texture]);
        ASSERT_NE(info, nullptr);
        uint8_t background[3] = {255, 255, 255}, foreground[3] = {0, 0, 0};
        ASSERT_TRUE(plate_colour(info, "[numberbackground:", background)) << info;
        ASSERT_TRUE(plate_colour(info, "[numberforeground:", foreground)) << info;
        plate = make_number_texture("23", 128, 128, background, foreground);
        ASSERT_NE(plate, 0);
        EXPECT_TRUE(messages.empty()) << messages.front();
        model_draw_scene = {{0, 0, 0}, {0.9f, 0.9f, 0.85f}, {0.35f, 0.35f, 0.38f}, {0.05f, 0.05f, 0.05f}, 0, {}, 0, 0, 0};
    }

    void TearDown() override
    {
        if (!w)
            return;
        GLuint t = (GLuint)plate;
        glDeleteTextures(1, &t);
        delete_models(1);
        delete_textures(1);
        free_fonts();
        delete_shaders();
        window_close_gl(w);
        gl_set_loader(nullptr);
        set_core_hooks(nullptr);
        file_index_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("TQ_HOME");
        std::filesystem::remove_all(home);
    }

    void set_camera(v3 eye, v3 target)
    {
        load_look_at(&eye.x, &target.x, vertical_fov_degrees, 0.5, 200.0, view_width, view_height, view, projection);
        memcpy(model_draw_scene.camera_position, &eye, sizeof eye);
    }

    void bind(int colour)
    {
        tqglActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, blank_texture);
        tqglActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, flat_normal_texture);
        tqglActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, (GLuint)colour);
    }

    // A rigid model on a body at its table position, identity rotation.
    void rigid(int file, const float position[3])
    {
        const model* m = models[file];
        ASSERT_NE(m, nullptr);
        tqglPushMatrix();
        tqglTranslatef(position[0], position[1], position[2]);
        draw_model_opaque_at(m, position);
        tqglPopMatrix();
    }

    // A skinned model at the torso with the nine bones at their rest pose.
    void skinned(int file)
    {
        const model* m = models[file];
        ASSERT_NE(m, nullptr);
        const bike_body_points& b = row->body_points;
        float rotations[9][9] = {};
        for (auto& r : rotations)
            r[0] = r[4] = r[8] = 1.0f;
        tqglPushMatrix();
        tqglTranslatef(row->torso_pos[0], row->torso_pos[1], row->torso_pos[2]);
        draw_model_opaque(m, row->torso_pos, 9, &b.rest_bones[0][0], &b.rest_bones[0][0], &rotations[0][0]);
        tqglPopMatrix();
    }

    picture draw(v3 eye, v3 target, bool with_rider)
    {
        picture out;
        out.pixels.resize((size_t)view_width * view_height * 3);
        for (int frame = 0; frame < 2; ++frame) {
            frame_info* f = window_begin_frame(w);
            EXPECT_NE(f, nullptr);
            glViewport(0, 0, view_width, view_height);
            glClearColor(0, 1, 1, 1);
            glDepthMask(GL_TRUE);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            set_camera(eye, target);
            tqglUseShader(shader_norm_spec_lit);
            const v3 sun = unit({0.4f, 0.8f, -0.45f});
            tqglLightPosition(view[0] * sun.x + view[4] * sun.y + view[8] * sun.z,
                              view[1] * sun.x + view[5] * sun.y + view[9] * sun.z,
                              view[2] * sun.x + view[6] * sun.y + view[10] * sun.z);
            tqglFogDensity(0.0f);
            bind(textures[bike_file_bike_texture]);
            rigid(bike_file_frame_model, row->frame_pos);
            rigid(bike_file_upper_fork_model, row->upper_fork_pos);
            rigid(bike_file_lower_fork_model, row->lower_fork_pos);
            rigid(bike_file_swingarm_model, row->swingarm_pos);
            bind(textures[bike_file_wheels_texture]);
            rigid(bike_file_front_wheel_model, row->front_wheel.centre);
            rigid(bike_file_rear_wheel_model, row->rear_wheel.centre);
            if (with_rider) {
                bind(textures[bike_file_body_texture]);
                skinned(bike_file_body_model);
                bind(textures[bike_file_head_texture]);
                float head[3] = {row->torso_pos[0] + row->body_points.head[0],
                                 row->torso_pos[1] + row->body_points.head[1],
                                 row->torso_pos[2] + row->body_points.head[2]};
                rigid(bike_file_head_model, head);
            }
            bind(plate);
            rigid(bike_file_front_plate_model, row->upper_fork_pos);
            rigid(bike_file_side_plates_model, row->frame_pos);
            if (with_rider)
                skinned(bike_file_rider_plate_model);
            tqglUseShader(shader_none);
            if (frame == 1)
                glReadPixels(0, 0, view_width, view_height, GL_RGB, GL_UNSIGNED_BYTE, out.pixels.data());
            if (f)
                window_end_frame(w);
        }
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        return out;
    }

    bool project(v3 p, float* x, float* y) const
    {
        return project_to_window(view, projection, view_width, view_height, p.x, p.y, p.z, x, y);
    }

    rgb seen(const picture& p, v3 point) const
    {
        float x = 0, y = 0;
        EXPECT_TRUE(project(point, &x, &y));
        return p.at(std::min(std::max((int)x, 0), view_width - 1), std::min(std::max((int)y, 0), view_height - 1));
    }

    void keep(const picture& p, const char* leaf)
    {
        keep_picture(p.pixels.data(), view_width, view_height, leaf);
    }

    std::filesystem::path home;
    window* w = nullptr;
    const bike_model* row = nullptr;
    model* models[bike_file_count] = {};
    int textures[bike_file_count] = {};
    int plate = 0;
    float view[16], projection[16];
};

TEST_F(BikeRender, TheSideViewShowsTyresBodyworkAndRider)
{
    // From the bike's right, level with the seat.
    v3 target = {0.0f, 2.6f, 3.6f};
    picture side = draw({14.0f, 2.8f, 3.6f}, target, true);
    keep(side, "bike_side.png");

    // Each tyre's lowest point and the middle of its tread are dark rubber;
    // its hub's sides are not sky.
    for (const bike_wheel* wheel : {&row->front_wheel, &row->rear_wheel}) {
        v3 c = at(wheel->centre);
        float outer = wheel->ring_radius + wheel->tube_radius * 0.6f;
        // (The top of the front tyre is behind the fork leg.)
        for (v3 edge : {v3{0, -outer, 0}, v3{0, 0, -outer}, v3{0, 0, outer}}) {
            rgb tyre = seen(side, c + edge);
            EXPECT_LT(tyre.r + tyre.g + tyre.b, 150) << "tyre at " << edge.y << "," << edge.z;
        }
        EXPECT_FALSE(is_background(seen(side, c)));
        // Just outside the tyre is sky.
        EXPECT_TRUE(is_background(seen(side, c + v3{0, 0, -(wheel->ring_radius + wheel->tube_radius + 0.15f)})));
    }
    // Under the engine, between the wheels, the ground would show.
    EXPECT_TRUE(is_background(seen(side, {0.0f, 0.4f, 3.6f})));
    // The red shroud ahead of the seat, the rider's helmet above it.
    rgb shroud = seen(side, {0.45f, 2.75f, 2.75f});
    EXPECT_GT(shroud.r, 2 * shroud.g) << shroud.r << " " << shroud.g << " " << shroud.b;
    v3 head = at(row->torso_pos) + at(row->body_points.head);
    EXPECT_FALSE(is_background(seen(side, head)));
    EXPECT_TRUE(is_background(seen(side, head + v3{0, 0.8f, 0})));

    // The picture is mostly sky with the bike in it: neither empty nor full.
    long bike = 0;
    for (int y = 0; y < view_height; ++y)
        for (int x = 0; x < view_width; ++x)
            bike += !is_background(side.at(x, y));
    EXPECT_GT(bike, view_width * view_height / 10);
    EXPECT_LT(bike, view_width * view_height * 3 / 4);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(BikeRender, TheThreeQuarterViewIsKept)
{
    picture p = draw({9.0f, 6.5f, -4.5f}, {0.0f, 2.4f, 3.6f}, true);
    keep(p, "bike_view.png");
    // The front number plate faces the camera: its panel shows the plate's
    // red and the white number on it.
    int white = 0, red = 0;
    float cx = 0, cy = 0;
    ASSERT_TRUE(project(at(row->upper_fork_pos) + v3{0, 0.1f, -0.3f}, &cx, &cy));
    const int reach = 12 * view_width / 400; // the plate's half width on screen, about
    for (int y = (int)cy - reach; y <= (int)cy + reach; ++y)
        for (int x = (int)cx - reach; x <= (int)cx + reach; ++x) {
            rgb c = p.at(x, y);
            white += c.r > 170 && c.g > 170 && c.b > 170;
            red += c.r > 120 && c.g < 60 && c.b < 60;
        }
    EXPECT_GT(white, 5 * reach * reach / 144);
    EXPECT_GT(red, 50 * reach * reach / 144);
    picture bare = draw({9.0f, 6.5f, -4.5f}, {0.0f, 2.4f, 3.6f}, false);
    keep(bare, "bike_alone.png");
    keep(draw({-1.5f, 6.0f, 8.5f}, {0.0f, 4.2f, 4.2f}, true), "bike_rear.png");
}

} // namespace

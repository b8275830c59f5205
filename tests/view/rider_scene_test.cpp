// Riders on the default track on a real context (under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1; skipped without a display): the track's ground
// loaded and drawn as the frame renderer draws it, three "cr125" riders built
// with their models, skins and number plates, stood on their tyres at the
// first starting gates and posed from their own state frames as replayed
// riders are, then drawn by draw_rider with their limbs placed on the bars
// and pegs. Where the first bike stands the picture must show its dark
// tyres, its red bodywork and its rider above the seat, in pixels that are
// ground when the riders are not drawn, and the ground just beside the bike
// must be unchanged. The picture is kept as "rider_scene.png" (and a close
// view as "rider_close.png") in the build's artifacts folder for people to
// look at.
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/rider_draw.h"
#include "riders/rider_frames.h"
#include "riders/rider_kinematic.h"
#include "riders/ground_contacts.h"
#include "riders/sphere_set.h"

#include "core/file_index.h"
#include "core/fonts.h"
#include "core/gl.h"
#include "core/hooks.h"
#include "core/images.h"
#include "core/models.h"
#include "core/settings.h"
#include "core/textures.h"
#include "platform/gl_context.h"
#include "terrain/ground.h"
#include "terrain/lighting.h"
#include "terrain/terrain.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_hooks.h"
#include "terrain/timing_gates.h"
#include "terrain/track.h"

#include "tests/render_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int view_width = 480, view_height = 320;
constexpr float vertical_fov_degrees = 45.0f;
constexpr float near_plane = 0.5f, far_plane = 5000.0f;
constexpr int rider_count = 3;

std::vector<std::string> messages;

struct rgb {
    int r, g, b;
};

struct picture {
    std::vector<uint8_t> pixels; // rows from the bottom, as read back
    rgb at(int x, int y) const
    {
        x = std::min(std::max(x, 0), view_width - 1);
        y = std::min(std::max(y, 0), view_height - 1);
        const uint8_t* p = &pixels[3 * ((size_t)y * view_width + (size_t)x)];
        return {p[0], p[1], p[2]};
    }
};

int difference(rgb a, rgb b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

vec3 unit(vec3 a)
{
    float l = std::sqrt(length_sq(a));
    return {a.x / l, a.y / l, a.z / l};
}

class RiderScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no display: run under xvfb-run";
        saved_settings = settings;
        settings.ground_texture_size = 256;
        settings.ground_texture_reduction = 1;
        settings.ground_mipmaps = 1;
        home = std::filesystem::path(::testing::TempDir()) / ("rider_scene_home_" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
        file_index_reset();
        messages.clear();
        core_hooks hooks{};
        hooks.show_message = [](const char* text) { messages.push_back(text); };
        set_core_hooks(&hooks);
        terrain_hooks th = {};
        th.show_message = [](const char* text) { messages.push_back(text); };
        th.read_texture = read_texture;
        th.texture_name = get_texture_name;
        sphere_set_terrain_hooks(&th);
        terrain_set_hooks(&th);

        w = window_open_gl("rider scene test", view_width, view_height, 32, 0, 24, 0, 0);
        ASSERT_NE(w, nullptr);
        gl_set_loader(nullptr);
        tqglInit();
        ASSERT_EQ(create_shaders(), 1) << gl_info.version;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        load_fonts(); // the number plates are drawn in the numbers font

        ground = new terrain;
        terrain_reset(ground);
        ASSERT_EQ(load_terrain(ground, "@tracks/ridgeback"), 1);
        read_lighting(TQ_DEFAULT_DATA_DIR "/tracks/ridgeback/lighting");
        read_timing_gates(TQ_DEFAULT_DATA_DIR "/tracks/ridgeback/timing_gates");
        ASSERT_GE(track.starting_gate_count, rider_count);
        rider_ground = ground;
        for (int i = 0; i < 3; ++i) {
            model_draw_scene.sun_colour[i] = track_light.sun_colour[i];
            model_draw_scene.ambient[i] = track_light.ambient[i];
            model_draw_scene.global_ambient[i] = track_light.global_ambient[i];
        }

        ASSERT_TRUE(physics_create());
        rider_slots_clear();
        rider_set_headless(0);
        const char* numbers[rider_count] = {"7", "23", "411"};
        for (int i = 0; i < rider_count; ++i) {
            // Gates 0, 2 and 4: a bike's width between neighbours.
            riders[i] = create_rider("cr125", i, 0, numbers[i], nullptr, nullptr, nullptr, nullptr);
            ASSERT_NE(riders[i], nullptr);
            rider_slots[i] = riders[i];
            stand_at_gate(riders[i], 2 * i);
        }
        for (const std::string& m : messages)
            if (m.find("Warning") != std::string::npos || m.find("rror") != std::string::npos)
                ADD_FAILURE() << m;
    }

    void TearDown() override
    {
        if (!w)
            return;
        for (int s = 0; s < rider_slot_count; ++s)
            if (rider_slots[s])
                rider_free(rider_slots[s]);
        rider_slots_clear();
        physics_destroy();
        rider_ground = nullptr;
        rider_set_headless(0);
        free_sphere_sets();
        free_terrain(ground);
        delete ground;
        track_free_timing();
        delete_models(1);
        delete_textures(1);
        free_fonts();
        delete_shaders();
        window_close_gl(w);
        gl_set_loader(nullptr);
        terrain_set_hooks(nullptr);
        set_core_hooks(nullptr);
        file_index_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("TQ_HOME");
        std::filesystem::remove_all(home);
        settings = saved_settings;
    }

    // Upright at the gate's heading with the lower tyre on the ground, then
    // posed from its own frame as a replayed rider (kinematic, lifted out of
    // the ground by the rear tyre).
    void stand_at_gate(rider* r, int gate)
    {
        const bike_model& row = *rider_get_bike_model(r);
        float heading = track.starting_gate_heading[gate];
        float x = track.starting_gate_x[gate], z = track.starting_gate_z[gate];
        rider_place_at_start(r);
        rider_rotate(r, 0, 1, 0, heading);
        rider_translate(r, x - 0.0f, 0.0f, z);
        float lift = -1e9f;
        for (const bike_wheel* wheel : {&row.front_wheel, &row.rear_wheel}) {
            dBodyID b = wheel == &row.front_wheel ? r->bodies[body_front_wheel] : r->bodies[body_rear_wheel];
            const dReal* c = dBodyGetPosition(b);
            float bottom = (float)c[1] - wheel->ring_radius - wheel->tube_radius;
            lift = std::max(lift, terrain_height_at(ground, (float)c[0], (float)c[2]) - bottom);
        }
        rider_translate(r, 0.0f, lift, 0.0f);
        rider_set_kinematic(r);
        uint8_t frame[state_frame_bytes];
        rider_pack_frame(r, frame);
        rider_apply_frames(r, frame, frame, frame, 1, 5);
    }

    void set_camera(vec3 eye, vec3 target)
    {
        load_look_at(&eye.x, &target.x, vertical_fov_degrees, near_plane, far_plane, view_width, view_height, view,
                     projection);
        memcpy(model_draw_scene.camera_position, &eye, sizeof eye);
    }

    void light(int program)
    {
        const float* sun = track_light.sun_vector;
        tqglUseShader(program);
        tqglLightPosition(view[0] * sun[0] + view[4] * sun[1] + view[8] * sun[2],
                          view[1] * sun[0] + view[5] * sun[1] + view[9] * sun[2],
                          view[2] * sun[0] + view[6] * sun[1] + view[10] * sun[2]);
        tqglFogDensity(0.0f);
    }

    picture draw(vec3 eye, vec3 target, bool with_riders)
    {
        const vec3 f = unit(target - eye);
        const float v[6] = {eye.x, eye.y, eye.z, f.x, f.y, f.z};
        memcpy(ground->terrain_view, v, sizeof v);
        picture out;
        out.pixels.resize((size_t)view_width * view_height * 3);
        for (int k = 0; k < 12; ++k) {
            frame_info* frame = window_begin_frame(w);
            EXPECT_NE(frame, nullptr);
            tqglMatrixMode(GL_MODELVIEW);
            tqglLoadIdentity();
            draw_terrain(ground);
            glViewport(0, 0, view_width, view_height);
            glClearColor(0.55f, 0.7f, 0.9f, 1);
            glDepthMask(GL_TRUE);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            set_camera(eye, target);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE); // as the program runs

            light(shader_terrain);
            tqglUseShader(shader_unlit);
            draw_terrain_near(ground);
            if (with_riders) {
                light(shader_norm_spec_lit);
                light(shader_norm_env);
                for (rider* r : riders)
                    draw_rider(r, rider_draw_all, nullptr);
            }
            if (k == 11)
                glReadPixels(0, 0, view_width, view_height, GL_RGB, GL_UNSIGNED_BYTE, out.pixels.data());
            if (frame)
                window_end_frame(w);
        }
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        return out;
    }

    bool project(vec3 p, float* x, float* y) const
    {
        return project_to_window(view, projection, view_width, view_height, p.x, p.y, p.z, x, y);
    }

    rgb seen(const picture& p, vec3 point) const
    {
        float x = 0, y = 0;
        EXPECT_TRUE(project(point, &x, &y));
        return p.at((int)x, (int)y);
    }

    vec3 body_point(const rider* r, int body, vec3 local) const
    {
        dVector3 out;
        dBodyGetRelPointPos(r->bodies[body], local.x, local.y, local.z, out);
        return {(float)out[0], (float)out[1], (float)out[2]};
    }

    void keep(const picture& p, const char* leaf)
    {
        keep_picture(p.pixels.data(), view_width, view_height, leaf);
    }

    settings_record saved_settings;
    std::filesystem::path home;
    window* w = nullptr;
    terrain* ground = nullptr;
    rider* riders[rider_count] = {};
    float view[16], projection[16];
};

TEST_F(RiderScene, RidersStandOnTheTrackWithTheirBikesSkinsAndPlates)
{
    rider* r = riders[0];
    const bike_model& row = *rider_get_bike_model(r);
    // From the first bike's left (the other gates are to its right) and a
    // little ahead, at head height.
    vec3 frame = body_point(r, body_frame, {0, 0, 0});
    vec3 right = body_point(r, body_frame, {1, 0, 0}) - frame;
    vec3 ahead = body_point(r, body_frame, {0, 0, -1}) - frame;
    vec3 target = frame + vec3{0, 0.6f, 0} + right * 3.0f;
    vec3 eye = frame - right * 11.0f + ahead * 5.0f + vec3{0, 3.5f, 0};
    picture with = draw(eye, target, true);
    keep(with, "rider_scene.png");
    picture without = draw(eye, target, false);

    // The tyres: dark rubber at the middle of the tread, ahead of and
    // behind each hub, and at the bottom where the bike stands.
    for (int wheel : {body_front_wheel, body_rear_wheel}) {
        const bike_wheel& wh = wheel == body_front_wheel ? row.front_wheel : row.rear_wheel;
        float outer = wh.ring_radius + wh.tube_radius * 0.5f;
        for (vec3 edge : {vec3{0, 0, -outer}, vec3{0, 0, outer}}) {
            vec3 at = body_point(r, body_frame, {0, 0, 0});
            vec3 c = body_point(r, wheel, {0, 0, 0});
            vec3 p = c + (body_point(r, body_frame, edge) - at);
            rgb tyre = seen(with, p);
            EXPECT_LT(tyre.r + tyre.g + tyre.b, 180) << "tyre " << wheel << " at " << edge.z;
            EXPECT_GT(difference(tyre, seen(without, p)), 40);
        }
    }
    // Standing: the lower point of each tyre within a few hundredths of a
    // foot of the ground, the lower one on it.
    float gaps[2];
    for (int k = 0; k < 2; ++k) {
        const bike_wheel& wh = k == 0 ? row.front_wheel : row.rear_wheel;
        vec3 c = body_point(r, k == 0 ? body_front_wheel : body_rear_wheel, {0, 0, 0});
        gaps[k] = c.y - wh.ring_radius - wh.tube_radius - terrain_height_at(ground, c.x, c.z);
    }
    EXPECT_NEAR(std::min(gaps[0], gaps[1]), 0.0f, 0.01f);
    EXPECT_LT(std::max(gaps[0], gaps[1]), 0.1f) << gaps[0] << " " << gaps[1];
    // Red bodywork on the shroud ahead of the seat, where there was ground.
    vec3 shroud = body_point(r, body_frame, {0.45f, 2.75f - row.frame_pos[1], 2.75f - row.frame_pos[2]});
    rgb red = seen(with, shroud);
    EXPECT_GT(red.r, 2 * red.g) << red.r << " " << red.g << " " << red.b;
    // The rider's helmet, above the seat, in front of the ground or sky.
    vec3 head = body_point(r, body_torso, {row.body_points.head[0], row.body_points.head[1], row.body_points.head[2]});
    EXPECT_GT(difference(seen(with, head), seen(without, head)), 40);
    // Just beside the bike, the ground is as it was: nothing is drawn off
    // the bike, and the ground itself is drawn (not the clear colour).
    vec3 beside = body_point(r, body_frame, {0, 0, -6.0f});
    beside.y = terrain_height_at(ground, beside.x, beside.z) + 0.1f;
    rgb g = seen(with, beside);
    EXPECT_LT(difference(g, seen(without, beside)), 12);
    EXPECT_GT(difference(g, {140, 178, 229}), 40);
    // The bike is a good part of the picture, not all of it.
    long changed = 0;
    for (int y = 0; y < view_height; ++y)
        for (int x = 0; x < view_width; ++x)
            changed += difference(with.at(x, y), without.at(x, y)) > 30;
    EXPECT_GT(changed, view_width * view_height / 20);
    EXPECT_LT(changed, view_width * view_height / 2);
    for (const std::string& m : messages)
        if (m.find("Warning") != std::string::npos || m.find("rror") != std::string::npos)
            ADD_FAILURE() << m;
}

TEST_F(RiderScene, TheCloseViewShowsThePosedRider)
{
    rider* r = riders[0];
    vec3 frame = body_point(r, body_frame, {0, 0, 0});
    vec3 right = body_point(r, body_frame, {1, 0, 0}) - frame;
    vec3 ahead = body_point(r, body_frame, {0, 0, -1}) - frame;
    vec3 target = frame + vec3{0, 1.2f, 0};
    picture p = draw(frame - right * 6.0f + ahead * 5.0f + vec3{0, 3.0f, 0}, target, true);
    keep(p, "rider_close.png");
    // Both hands are at the grips: the glove colour differs from the
    // ground there, and the knees are out of the frame's way.
    rider_skeleton s;
    rider_build_skeleton(r, &s);
    picture bare = draw(frame - right * 6.0f + ahead * 5.0f + vec3{0, 3.0f, 0}, target, false);
    EXPECT_GT(difference(seen(p, s.grips[0]), seen(bare, s.grips[0])), 30);
    EXPECT_GT(difference(seen(p, s.knees[0]), seen(bare, s.knees[0])), 30);
    EXPECT_GT(difference(seen(p, s.elbows[0]), seen(bare, s.elbows[0])), 30);
}

TEST_F(RiderScene, TheFrontPlateCarriesTheNumber)
{
    rider* r = riders[0];
    vec3 frame = body_point(r, body_frame, {0, 0, 0});
    vec3 right = body_point(r, body_frame, {1, 0, 0}) - frame;
    vec3 ahead = body_point(r, body_frame, {0, 0, -1}) - frame;
    vec3 plate = body_point(r, body_upper_fork, {0, 0.1f, -0.3f});
    picture p = draw(plate + ahead * 3.0f - right * 0.5f + vec3{0, 0.4f, 0}, plate, true);
    keep(p, "rider_front.png");
    // The plate's panel shows the plate colour and the light number on it.
    float cx = 0, cy = 0;
    ASSERT_TRUE(project(plate, &cx, &cy));
    // The panel stands above the point, between the fork legs.
    int light = 0, coloured = 0;
    for (int y = (int)cy - 10; y <= (int)cy + 60; ++y)
        for (int x = (int)cx - 30; x <= (int)cx + 30; ++x) {
            rgb c = p.at(x, y);
            light += c.r > 170 && c.g > 170 && c.b > 170;
            coloured += c.r > 120 && c.g < 70 && c.b < 70;
        }
    EXPECT_GT(light, 10) << cx << "," << cy;
    EXPECT_GT(coloured, 600);
}

} // namespace

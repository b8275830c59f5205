// The default track loaded as the program loads it, for the frame tests and
// the frame benchmark: a window and context from the platform library, the
// program's services, the shaders and fonts, the track catalogue, the
// physics world and load_track with a line-up of computer riders. Needs a
// display (xvfb-run) and the generated data in data_dir.
#pragma once
#include "core/file_index.h"
#include "core/fonts.h"
#include "core/gl.h"
#include "core/hooks.h"
#include "core/models.h"
#include "core/textures.h"
#include "game/game.h"
#include "game/program.h"
#include "game/projection.h"
#include "game/race_start.h"
#include "game/setting_widgets.h"
#include "platform/gl_context.h"
#include "race/session.h"
#include "race/track_load.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/vec3.h"
#include "terrain/lighting.h"
#include "terrain/track.h"
#include "terrain/track_catalogue.h"
#include "view/frame.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace race_scene {

struct scene {
    window* w = nullptr;
    std::string home;
    bool loaded = false;
    int width = 0, height = 0;
};

inline scene& state()
{
    static scene s;
    return s;
}

// Opens the window and loads the default track (or the named one) with
// `riders` computer riders at the first gates; with `player` the first of
// them is the local player instead. False when any step fails.
inline bool open(const char* data_dir, int width, int height, int riders, bool player = false,
                 const char* folder = "tracks/ridgeback")
{
    scene& s = state();
    s.home = std::filesystem::temp_directory_path() / ("race_scene_home_" + std::to_string(getpid()));
    std::filesystem::create_directories(s.home);
    setenv("XDG_DATA_HOME", s.home.c_str(), 1);
    setenv("TQ_HOME", data_dir, 1);
    file_index_reset();
    reset_setting_widgets();
    s.w = window_open_gl("frame test", width, height, 32, 0, 24, 0, 0);
    if (!s.w)
        return false;
    s.width = width, s.height = height;
    gl_set_loader(nullptr);
    tqglInit();
    if (create_shaders() != 1)
        return false;
    // The GL state the program's first frame leaves: back faces culled.
    glEnable(GL_CULL_FACE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    load_fonts();
    install_program_services();
    program.main_window = s.w;
    lighting_defaults(&track_light);
    if (!scan_tracks() || !physics_create())
        return false;
    int index = -1;
    for (int i = 0; i < track_catalogue.count; ++i)
        if (strcmp(track_catalogue.folders[i], folder) == 0)
            index = i;
    if (index < 0)
        return false;
    for (int& gate : game.lineup)
        gate = 0;
    for (int k = 0; k < riders && k < rider_slot_count; ++k)
        game.lineup[k] = 2;
    if (player)
        game.lineup[0] = 1;
    install_race_services();
    set_track_load_seed(12345);
    track_state.selected_track = index;
    load_track(game.lineup, 0, 0, 0, 1000, 0);
    s.loaded = track_state.loaded != 0;
    game.window_width = width, game.window_height = height;
    return s.loaded;
}

inline void close()
{
    scene& s = state();
    if (s.loaded) {
        shutdown_race();
        s.loaded = false;
    }
    physics_destroy();
    free_track_catalogue();
    // The shown name points into the catalogue just freed: a later test of
    // the same program draws the folder's name instead.
    track_state.long_name = nullptr;
    delete_models(1);
    delete_textures(1);
    free_fonts();
    delete_shaders();
    program.main_window = nullptr;
    if (s.w)
        window_close_gl(s.w);
    s.w = nullptr;
    gl_set_loader(nullptr);
    set_core_hooks(nullptr);
    file_index_reset();
    unsetenv("XDG_DATA_HOME");
    unsetenv("TQ_HOME");
    if (!s.home.empty())
        std::filesystem::remove_all(s.home);
}

// A pose behind the first gate's rider and out to one side (by default 10 ft
// back, 8 ft out and 6 ft up), looking at the line of the first `riders`
// riders 60% along it, so that all of them are in view.
inline void line_pose(int riders, float eye[3], float m[9], float back = 10.0f, float out = 8.0f, float up_by = 6.0f)
{
    const dReal* p = dBodyGetPosition(rider_get_frame_body(rider_slots[0]));
    const dReal* q = dBodyGetPosition(rider_get_frame_body(rider_slots[riders - 1]));
    const vec3 a = {float(p[0]), float(p[1]), float(p[2])}, b = {float(q[0]), float(q[1]), float(q[2])};
    auto unit = [](vec3 v) { return v * (1.0f / std::sqrt(dot(v, v))); };
    const vec3 up = {0, 1, 0};
    const vec3 along = unit(b - a), side = unit(cross(along, up));
    const vec3 from = a - along * back + side * out + up * up_by;
    const vec3 forward = unit(a + (b - a) * 0.6f - from);
    const vec3 right = unit(cross(forward, up));
    const vec3 columns[3] = {right, cross(right, forward), -forward};
    for (int c = 0; c < 3; ++c) {
        m[c] = columns[c].x;
        m[3 + c] = columns[c].y;
        m[6 + c] = columns[c].z;
    }
    eye[0] = from.x, eye[1] = from.y, eye[2] = from.z;
}

// Draws one frame from the pose into the back buffer and reads it back
// (RGB rows from the bottom) when pixels is not null, and its depth buffer
// (0..1 window depths) when depth is not null.
inline void draw(const float eye[3], const float rotation[9], float fov, std::vector<uint8_t>* pixels,
                 std::vector<float>* depth = nullptr, int first_person_slot = -1)
{
    scene& s = state();
    frame_info* f = window_begin_frame(s.w);
    if (!f)
        return;
    game.window_width = f->width, game.window_height = f->height;
    glDepthMask(GL_TRUE);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    render_frame(eye, rotation, fov, first_person_slot);
    tqglUseShader(shader_none);
    if (pixels) {
        pixels->resize(size_t(f->width) * size_t(f->height) * 3);
        glReadPixels(0, 0, f->width, f->height, GL_RGB, GL_UNSIGNED_BYTE, pixels->data());
    }
    if (depth) {
        depth->resize(size_t(f->width) * size_t(f->height));
        glReadPixels(0, 0, f->width, f->height, GL_DEPTH_COMPONENT, GL_FLOAT, depth->data());
    }
    window_end_frame(s.w);
}

// Draws `frames` frames with a 90 degree projection, each painted by
// paint(f) over a clear to `clear` (RGB; not cleared when null), and reads
// the last one back (RGB rows from the bottom). Empty when a frame could
// not begin.
template <class Paint>
inline std::vector<uint8_t> draw_frames(int frames, const float* clear, Paint paint)
{
    scene& s = state();
    std::vector<uint8_t> p;
    for (int i = 0; i < frames; ++i) {
        frame_info* f = window_begin_frame(s.w);
        if (!f)
            return {};
        game.window_width = f->width, game.window_height = f->height;
        set_projection(f->width, f->height, 90.0f);
        if (clear) {
            glDepthMask(GL_TRUE);
            glClearColor(clear[0], clear[1], clear[2], 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        paint(f);
        tqglUseShader(shader_none);
        if (i == frames - 1) {
            p.resize(size_t(f->width) * size_t(f->height) * 3);
            glReadPixels(0, 0, f->width, f->height, GL_RGB, GL_UNSIGNED_BYTE, p.data());
        }
        window_end_frame(s.w);
    }
    return p;
}

} // namespace race_scene

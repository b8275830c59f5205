// A window for the menu picture tests (needs a display: xvfb-run): the
// default data as the second search directory, a home folder of the test's
// own, shaders and fonts; a screen drawn with draw_menu over a plain clear
// colour and read back.
#pragma once
#include "tests/test_support.h"

#include "core/file_index.h"
#include "core/fonts.h"
#include "core/gl.h"
#include "core/textures.h"
#include "game/game.h"
#include "game/projection.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "view/menus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace menu_window {

struct state {
    window* w = nullptr;
    bool ready = false;
    int width = 0, height = 0;
};

inline state& current()
{
    static state s;
    return s;
}

// Opens the window (nothing without a display); ready() tells whether the
// shaders came up.
inline void open(const char* title, const char* home_name, int width, int height)
{
    state& s = current();
    if (!getenv("DISPLAY"))
        return;
    setenv("TQ_HOME", TQ_DEFAULT_DATA_DIR, 1);
    setenv("XDG_DATA_HOME", temp_path(home_name).c_str(), 1);
    file_index_reset();
    set_gl_version(3, 2, gl_profile_core);
    s.w = window_open_gl(title, width, height, 24, 0, 16, 0, 0);
    if (!s.w)
        return;
    s.width = width, s.height = height;
    tqglInit();
    s.ready = create_shaders() == 1;
    load_fonts();
}

inline bool ready()
{
    return current().ready;
}

inline void close()
{
    state& s = current();
    if (!s.w)
        return;
    free_fonts();
    delete_textures(1);
    window_close_gl(s.w);
    s = {};
    file_index_reset();
    unsetenv("TQ_HOME");
    unsetenv("XDG_DATA_HOME");
}

// The screen with that row selected, RGB rows from the bottom; empty when
// the frame could not begin.
inline std::vector<uint8_t> draw(int screen, int selection)
{
    state& s = current();
    std::vector<uint8_t> p;
    current_menu = screen;
    menu_selection = selection;
    frame_info* f = window_begin_frame(s.w);
    if (!f)
        return p;
    EXPECT_EQ(f->width, s.width);
    EXPECT_EQ(f->height, s.height);
    game.window_width = f->width, game.window_height = f->height;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    set_projection(f->width, f->height, 90.0f);
    glClearColor(0.25f, 0.35f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_menu();
    tqglUseShader(shader_none);
    p.resize(size_t(s.width) * size_t(s.height) * 3);
    glReadPixels(0, 0, s.width, s.height, GL_RGB, GL_UNSIGNED_BYTE, p.data());
    window_end_frame(s.w);
    return p;
}

} // namespace menu_window

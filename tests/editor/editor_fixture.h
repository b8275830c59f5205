// A small field made in memory for the editor tests: a terrain record of
// 33 x 33 samples (order 4) with its heights and nothing else, the window
// size and cursor the editor reads, the named keys and mouse buttons, and
// the editor started on the field with its settings at their defaults.
#pragma once

#include "editor/editor.h"
#include "game/game.h"
#include "game/program.h"
#include "terrain/terrain.h"
#include "tests/view/menu_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace editor_test {

using menu_test_keys::kDown;
using menu_test_keys::kLeft;
using menu_test_keys::kRight;
using menu_test_keys::kUp;
constexpr uint32_t kLeftButton = menu_test_keys::kClick, kRightButton = 0x2001;

// A terrain record over heights owned by the fixture; only the fields the
// editor and the height setter read are set.
struct small_field {
    terrain t;
    std::vector<float> heights;

    small_field(int order, float spacing, const std::function<float(int, int)>& f)
    {
        terrain_reset(&t);
        t.order = order;
        t.size = (1 << (order + 1)) + 1;
        t.spacing = spacing;
        t.inv_spacing = 1.0f / spacing;
        t.extent = float(t.size - 1) * spacing;
        t.tile_cell_size = 2.0f * spacing;
        heights.resize(size_t(t.size) * size_t(t.size));
        float lo = 1e30f, hi = -1e30f;
        for (int j = 0; j < t.size; ++j)
            for (int i = 0; i < t.size; ++i) {
                float h = f(i, j);
                heights[size_t(i) + size_t(j) * size_t(t.size)] = h;
                lo = std::fmin(lo, h);
                hi = std::fmax(hi, h);
            }
        t.heights = heights.data();
        t.min_height = lo;
        t.max_height = hi;
    }
    float& at(int i, int j) { return heights[size_t(i) + size_t(j) * size_t(t.size)]; }
};

// A field with an uneven surface the smoothing has something to do with.
inline float bumpy(int i, int j)
{
    return 3.0f * std::sin(0.7f * float(i)) + 2.0f * std::cos(1.3f * float(j)) + 0.25f * float((i * 7 + j * 13) % 5);
}

class editor_fixture : public ::testing::Test {
protected:
    std::unique_ptr<small_field> field;

    void SetUp() override
    {
        field = std::make_unique<small_field>(4, 1.0f, [](int, int) { return 0.0f; });
        start();
    }
    void TearDown() override
    {
        editor_free();
        editor_reset_widgets();
    }

    void start()
    {
        editor_reset_widgets();
        game.window_width = 640;
        game.window_height = 480;
        menu_test_keys::install_menu_keys();
        program.named_keys[named_key_cursor_right] = kRightButton;
        cursor(320, 240);
        editor_init(&field->t);
    }
    // A new field of the editor's, started as track loading would.
    void use_field(int order, float spacing, const std::function<float(int, int)>& f)
    {
        editor_free();
        field = std::make_unique<small_field>(order, spacing, f);
        start();
    }

    void cursor(float x, float y)
    {
        program.cursor_x = x;
        program.cursor_y = y;
    }
    // The cursor over world point (x, z).
    void cursor_at_world(float x, float z)
    {
        float k = editor_world_per_pixel();
        cursor(float(game.window_width / 2) + (x - editor.view_x) / k,
               float(game.window_height / 2) + (z - editor.view_z) / k);
    }
    // Brush settings: the radius in feet at the current zoom, the focus and
    // the strength as 2^strength.
    void brush(float radius_feet, double focus, double strength)
    {
        editor_radius_slider.value = radius_feet / editor_world_per_pixel();
        editor_focus_slider.value = focus;
        editor_strength_slider.value = strength;
    }
    // The left button pressed, held for one tic at a new spot, released;
    // a key pressed and released with the cursor at a world point.
    void press_at(float x, float z)
    {
        cursor_at_world(x, z);
        editor_key(kLeftButton, 1);
    }
    void drag_to(float x, float z)
    {
        cursor_at_world(x, z);
        editor_frame();
    }
    void release() { editor_key(kLeftButton, 0); }
    void key_at(uint32_t code, float x, float z)
    {
        cursor_at_world(x, z);
        editor_key(code, 1);
        editor_key(code, 0);
    }
    float h(int i, int j) { return field->at(i, j); }
    terrain* ground() { return &field->t; }
};

} // namespace editor_test

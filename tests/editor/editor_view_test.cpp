// The editor's view of the default track drawn through the real GL: the
// panel's rows and their rectangles, only the current mode's group
// hoverable, the top-down ground under the cursor and the brush outline.
// Pictures go to the build's artifacts folder. Needs a display (xvfb-run).
#include "core/images.h"
#include "core/settings.h"
#include "editor/editor.h"
#include "game/projection.h"
#include "tests/view/race_scene_suite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;

class EditorView : public race_scene::suite<> {
protected:
    static void SetUpTestSuite()
    {
        settings.editor_mode = 1;
        open_scene(TQ_DEFAULT_DATA_DIR, kWidth, kHeight, 1);
        ready = ready && editor.ground;
    }
    static void TearDownTestSuite()
    {
        suite::TearDownTestSuite();
        settings.editor_mode = 0;
        editor_reset_widgets();
    }

    // Frames of the editor view; the last read back (RGB rows from the
    // bottom) and kept under the name when one is given.
    std::vector<uint8_t> draw(int frames, const char* keep = nullptr)
    {
        std::vector<uint8_t> pixels = race_scene::draw_frames(frames, nullptr, [](frame_info*) { editor_draw(); });
        if (keep) {
            std::filesystem::create_directories(TQ_ARTIFACT_DIR);
            std::string path = std::string(TQ_ARTIFACT_DIR) + "/" + keep;
            EXPECT_EQ(write_png_file(path.c_str(), pixels.data(), game.window_width, game.window_height), 1);
        }
        return pixels;
    }
    const uint8_t* pixel(const std::vector<uint8_t>& p, int x, int y) const
    {
        return &p[(size_t(game.window_height - 1 - y) * size_t(game.window_width) + size_t(x)) * 3];
    }
    static bool shown(const hit_rect& r) { return r.x1 > r.x0 && r.y1 > r.y0; }
};

TEST_F(EditorView, ThePanelRowsStandInOrderDownTheLeftEdge)
{
    editor_set_mode(editor_raise);
    program.cursor_x = 800, program.cursor_y = 360;
    draw(3, "editor_panel_raise.png");
    // A row every 1.5 of 64 units of the window height, 20 units wide from
    // half a unit in; the background rectangle covers 20 units.
    const float unit = float(kHeight) / 64.0f;
    for (int m = 0; m < editor_mode_count; ++m) {
        const hit_rect& r = editor_mode_buttons[m].rect;
        EXPECT_EQ(r.x0, int(0.5f * unit)) << m;
        EXPECT_NEAR(r.y1, (1.5f * float(m + 1)) * unit, 1.0f) << m;
        EXPECT_NEAR(r.x1 - r.x0, 20.0f * unit, 1.0f) << m;
    }
    EXPECT_GT(editor_radius_slider.rect.y0, editor_zoom_slider.rect.y0);
    EXPECT_EQ(editor_background_rect.x1, int(20.0f * unit));
    EXPECT_EQ(editor_background_rect.y1, kHeight);
    // No group: every group widget is cleared.
    EXPECT_FALSE(shown(editor_tile_slider.rect));
    EXPECT_FALSE(shown(editor_billboard_spacing_slider.rect));
    EXPECT_FALSE(shown(editor_level_choice.rect));
}

struct group_case {
    const char* name;
    int mode;
    menu_slider* slider; // a widget of the group, slider or choice
    menu_choice* choice;
};

class EditorGroups : public EditorView, public ::testing::WithParamInterface<group_case> {};

TEST_P(EditorGroups, OnlyTheCurrentModesGroupCanBeHovered)
{
    const group_case& c = GetParam();
    editor_set_mode(c.mode);
    program.cursor_x = 800, program.cursor_y = 360;
    draw(2, (std::string("editor_panel_") + c.name + ".png").c_str());
    const hit_rect& r = c.slider ? c.slider->rect : c.choice->rect;
    ASSERT_TRUE(shown(r));
    // Hovering it finds it; in another mode the same place finds nothing
    // but the background.
    program.cursor_x = float((r.x0 + r.x1) / 2), program.cursor_y = float((r.y0 + r.y1) / 2);
    editor.hover_x = -1;
    editor_frame();
    int item = editor.hovered_item;
    EXPECT_GE(item, panel_billboard_spacing);
    EXPECT_LT(item, panel_background);
    editor_set_mode(c.mode == editor_decals ? editor_tilemap : editor_decals);
    draw(1);
    editor.hover_x = -1;
    editor_frame();
    EXPECT_NE(editor.hovered_item, item);
}

const group_case kGroupCases[] = {
    {"tiles", editor_tilemap, &editor_tile_slider, nullptr},
    {"billboards", editor_billboards, &editor_billboard_height_slider, nullptr},
    {"statues", editor_statues, nullptr, &editor_collidable_choice},
    {"decals", editor_decals, nullptr, &editor_level_choice},
    {"gradient_edit", editor_gradient_edit, &editor_granularity_slider, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Modes, EditorGroups, ::testing::ValuesIn(kGroupCases),
                         [](const ::testing::TestParamInfo<group_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(EditorView, TheBrushOutlineFollowsTheCursorInWhite)
{
    editor_set_mode(editor_raise);
    editor_zoom_slider.value = 1.0;
    editor_radius_slider.value = 64.0;
    editor_focus_slider.value = 0.0; // the outer circle only
    program.cursor_x = 800, program.cursor_y = 360;
    std::vector<uint8_t> p = draw(3, "editor_outline.png");
    // The circle's rightmost point lies 64 pixels right of the cursor.
    bool white = false;
    for (int dx = -2; dx <= 2 && !white; ++dx)
        for (int dy = -2; dy <= 2 && !white; ++dy) {
            const uint8_t* q = pixel(p, 864 + dx, 360 + dy);
            white = q[0] > 230 && q[1] > 230 && q[2] > 230;
        }
    EXPECT_TRUE(white);
    // The centre is ground, not the outline.
    const uint8_t* centre = pixel(p, 800, 360);
    EXPECT_FALSE(centre[0] > 230 && centre[1] > 230 && centre[2] > 230);
}

} // namespace

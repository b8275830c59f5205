// Customize Controls (screen 10): its drawing, the row drawer and the keys.
// Row 0 is the back button; rows 1-20 are the bindings in "@config" order.
#include "view/menu_controls.h"

#include "core/gl.h"
#include "view/menus_local.h"

#include <cstdio>

namespace {

// Line units: the row's full width, the label column and the gap to the
// first row below the back button (a half step more than the usual step).
constexpr float kRowWidth = 41.99667f;
constexpr float kLabelColumn = 10.499167f;
constexpr float kTextWidth = 31.4975f;
constexpr float kFirstRowGap = 1.875f;

menu_button controls_back = {"Back to Main Menu", {}};

const hit_rect* controls_list[kControlsLastRow + 2];

} // namespace

void binding_row_text(const control_binding* b, char* out)
{
    constexpr size_t kRoom = 1024;
    if (capture.binding == b)
        snprintf(out, kRoom, "<<PRESS A KEY>>");
    else if (b->key_name)
        snprintf(out, kRoom, "%.1023s", b->key_name);
    else if (b->axis_name)
        snprintf(out, kRoom, "%.1000s %s", b->axis_name, b->range_high < 0.0f ? "(Negative)" : "(Positive)");
    else
        snprintf(out, kRoom, "None");
}

void draw_binding_row(control_binding* b, int highlighted, const pen2& pen, const pen2& scale)
{
    const float border = frame_border;
    b->rect = widget_rect(pen, scale, kRowWidth);
    draw_text_box(b->label, menu_palette.label.text, menu_palette.label.frame, kLabelColumn - border, 0.0f);
    char text[1024];
    binding_row_text(b, text);
    const colour_pair& pair = highlighted ? menu_palette.highlighted : menu_palette.normal;
    tqglPushMatrix();
    tqglTranslatef(kLabelColumn + border, 0.0f, 0.0f);
    draw_text_box(text, pair.text, pair.frame, kTextWidth - border, 0.0f);
    tqglPopMatrix();
}

const hit_rect* const* controls_rows()
{
    if (!controls_list[0]) {
        controls_list[0] = &controls_back.rect;
        for (int i = 0; i < binding_count; ++i)
            controls_list[i + 1] = &control_bindings[i].rect;
    }
    return controls_list;
}

void reset_controls_menu()
{
    controls_back.rect = {};
}

void draw_controls_menu()
{
    pen2 pen, scale;
    begin_titled_screen("Customize Controls", &controls_back, &pen, &scale);
    for (int i = 0; i < binding_count; ++i) {
        advance_text_pen(&pen, 0.0f, i == 0 ? -kFirstRowGap : -kMenuRowStep);
        draw_binding_row(&control_bindings[i], menu_selection == i + 1, pen, scale);
    }
    end_overlay_2d();
}

void controls_menu_key(uint32_t code)
{
    int row = menu_select_clamped(menu_candidate(code), kControlsLastRow);
    if (row == 0) {
        if (button_key(&controls_back, code))
            menu_go(menu_main);
        return;
    }
    watch_axes(&control_bindings[row - 1], code);
}

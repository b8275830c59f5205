// The in-race overlay's read-out column and message lines.
#include "view/race_overlay.h"

#include "core/fonts.h"
#include "core/gl.h"
#include "game/frame_loop.h"
#include "game/game.h"
#include "game/messages.h"
#include "view/widgets.h"

#include <cstdio>

namespace {

constexpr float kOverlayLines = 50.0f;

void next_line()
{
    tqglTranslatef(0.0f, -1.0f, 0.0f);
}

} // namespace

void draw_race_overlay(int)
{
    begin_overlay_2d(kOverlayLines);

    // The longest step since the last overlay gives the frame rate shown.
    double longest = max_step;
    int fps = longest > 0.0 ? int(1.0 / longest) : 0;
    max_step = 0.0;
    min_step = 1.0;

    char line[64];
    if (game.draw_fps) {
        snprintf(line, sizeof line, "FPS - %d", fps);
        draw_text_grey_shadow(line);
        next_line();
    }

    // The newest shown lines, oldest first.
    for (int age = message_lines_to_show() - 1; age >= 0; --age) {
        draw_text_grey_shadow(message_line(age));
        next_line();
    }

    end_overlay_2d();
}

// The title screen: background, the 2:1 title picture, caption and stamp.
#include "view/loading_screen.h"

#include "core/fonts.h"
#include "core/gl.h"
#include "game/projection.h"
#include "view/widgets.h"

int title_texture = 0;

namespace {

constexpr float kCaptionLines = 25.0f;
// The caption stands half a caption line in from the window's left and top
// edges, clear of both, rather than touching the corner.
constexpr float kCaptionMargin = 0.5f;
constexpr float kStampScale = 0.0625f; // of the view's half height: 32 stamp lines per window
constexpr float kStampGrey = 0.75f;

} // namespace

void draw_textured_quad(int texture, float x0, float y0, float x1, float y1)
{
    tqglUseShader(shader_unlit);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
    tqglBegin(GL_QUADS);
    imm_in_primitive = 1;
    imm_texcoord[0] = 0.0f;
    imm_texcoord[1] = 0.0f;
    tqglVertex2f(x0, y0);
    imm_texcoord[1] = 1.0f;
    tqglVertex2f(x0, y1);
    imm_texcoord[0] = 1.0f;
    tqglVertex2f(x1, y1);
    imm_texcoord[1] = 0.0f;
    tqglVertex2f(x1, y0);
    imm_in_primitive = 0;
    tqglEnd();
    imm_texcoord[0] = 0.0f;
    glBindTexture(GL_TEXTURE_2D, 0);
}

void draw_loading_screen(const char* caption)
{
    const float g = view_half_width, h = view_half_height;
    tqglMatrixMode(GL_MODELVIEW);
    tqglLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    tqglPushMatrix();
    tqglTranslatef(0.0f, 0.0f, -1.0f);
    draw_quad(0.0f, 0.0f, 0.0f, 1.0f, -g, h, g, -h);
    // The picture is 2:1 and covers the window, cut at the sides of a
    // narrower window and at the top and bottom of a wider one.
    if (g > 2.0f * h)
        draw_textured_quad(title_texture, -g, g * 0.5f, g, -g * 0.5f);
    else
        draw_textured_quad(title_texture, -2.0f * h, h, 2.0f * h, -h);
    tqglPopMatrix();

    if (caption && caption[0] != '\0') {
        begin_overlay_2d(kCaptionLines);
        tqglTranslatef(kCaptionMargin, -kCaptionMargin, 0.0f);
        draw_text(1.0f, 1.0f, 1.0f, 1.0f, caption);
        end_overlay_2d();
    }

    tqglLoadIdentity();
    tqglTranslatef(g, -h, -1.0f);
    tqglScalef(h * kStampScale, h * kStampScale, h * kStampScale);
    draw_text_right_shadow(kStampGrey, kStampGrey, kStampGrey, 1.0f, 0.0f, kBuildStamp);
}

// The text-line overlay and the filled rectangle.
#include "view/widgets.h"

#include "core/gl.h"
#include "game/projection.h"

void begin_overlay_2d(float lines)
{
    float line = 2.0f * view_half_height / lines;
    tqglMatrixMode(GL_MODELVIEW);
    tqglPushMatrix();
    tqglLoadIdentity();
    tqglTranslatef(-view_half_width, view_half_height - line, -1.0f);
    tqglScalef(line, line, line);
}

void end_overlay_2d()
{
    tqglMatrixMode(GL_MODELVIEW);
    tqglPopMatrix();
}

void draw_quad(float r, float g, float b, float a, float x0, float y0, float x1, float y1)
{
    tqglUseShader(shader_unlit);
    glBindTexture(GL_TEXTURE_2D, blank_texture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    imm_solid_quad(r, g, b, a, x0, y0, x1, y1);
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
    glDisable(GL_BLEND);
}

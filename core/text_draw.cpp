// Text drawing in the main font: the one string drawer behind every variant
// (plain, white, drop shadow, centred, right-aligned), the colour escape
// codes and the width of a text.
#include "core/fonts.h"

#include "core/gl.h"

#include <cctype>
#include <cmath>

// Eight dim colours, then their bright forms in the same order: entry 1 is dim red and entry 9
// full red. Black is the same in both halves.
const float kTextColours[16][3] = {
    {0, 0, 0},       {0.75f, 0, 0},    {0, 0.75f, 0}, {0.75f, 0.75f, 0}, {0, 0, 0.75f}, {0.75f, 0, 0.75f},
    {0, 0.75f, 0.75f}, {0.75f, 0.75f, 0.75f}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
    {0, 0, 1},       {1, 0, 1},        {0, 1, 1},     {1, 1, 1},
};

namespace {

// Numbers past this many in one sequence are ignored.
constexpr int kMaxEscapeNumbers = 64;
// In units of the line height, which is 1.
constexpr float kShadowOffset = 0.0625f;

// True also for text of blanks alone, which would give no quads. The drawing functions ask this
// first, so a null text never reaches text_width and no GL state is touched for nothing.
bool nothing_to_draw(const char* text)
{
    if (!text || text_font.texture == 0)
        return true;
    for (const char* p = text; *p; ++p)
        if (!isspace((unsigned char)*p))
            return false;
    return true;
}

float blank_advance()
{
    return text_font.advances[(unsigned char)' '];
}

// The pen after a tab: the next multiple of eight blanks, a whole tab on.
float tab_stop(float x)
{
    const float tab = 8.0f * blank_advance();
    // With blanks 0.25 wide a tab is 2: a pen at 1.5 goes to 2, and one already at 2 goes to 4.
    return (std::floor(x / tab) + 1.0f) * tab;
}

// A table colour replaces the caller's red, green and blue but not the alpha, so coloured words
// fade together with the rest of the text.
void glyph_colour(int flags, float red, float green, float blue, float alpha, float out[4])
{
    if (flags & text_caller_colour) {
        // Brightening adds 0.25 and stops at full: 0.5 becomes 0.75, and 0.9 becomes 1.
        const bool bright = flags & text_bright;
        out[0] = bright ? std::fmin(red + 0.25f, 1.0f) : red;
        out[1] = bright ? std::fmin(green + 0.25f, 1.0f) : green;
        out[2] = bright ? std::fmin(blue + 0.25f, 1.0f) : blue;
    } else {
        const float* c = kTextColours[flags & text_colour_mask];
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
    }
    out[3] = alpha;
}

// Vertices lie in the plane z = 0; the matrix in force places and scales the text.
void emit(float x, float y, float s, float t)
{
    imm_texcoord[0] = s;
    imm_texcoord[1] = t;
    imm_texcoord[2] = 0.0f;
    imm_texcoord[3] = 1.0f;
    imm_emit(x, y, 0.0f, 1.0f);
}

// Draws from the origin with y pointing up, so callers position the text through the matrix. The
// shader, blending and font texture stay set afterwards.
void draw_string(float red, float green, float blue, float alpha, const char* text, bool shadow)
{
    tqglUseShader(shader_unlit);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, GLuint(text_font.texture));
    tqglBegin(GL_QUADS);
    imm_in_primitive = 1;

    int flags = shadow ? (text_caller_colour | text_shadow_pass) : text_caller_colour;
    float x = 0.0f, y = 0.0f;
    for (const char* p = text; *p; ++p) {
        if (*p == 27) {
            // The byte right after a sequence is always an ordinary one.
            p += parse_text_escape(p, &flags);
            // A sequence may end the text. Without this break the loop's ++p would step over the
            // terminating 0 and read on past it.
            if (!*p)
                break;
        }
        const auto c = (unsigned char)*p;
        // These characters only move the pen; each continue goes on with the next character of the
        // text. A "\r" returns to the line's start without going down.
        switch (c) {
        case ' ': x += blank_advance(); continue;
        case '\r': x = 0.0f; continue;
        case '\n':
            x = 0.0f;
            y -= 1.0f;
            continue;
        case '\t': x = tab_stop(x); continue;
        default: break;
        }
        glyph_colour(flags, red, green, blue, alpha, imm_color);
        const float* g = text_font.glyphs[c];
        const float w = text_font.advances[c];
        // The corners run top left, bottom left, bottom right, top right. A glyph's four numbers
        // are the left, top, right and bottom texture edges, and its quad is as wide as its
        // advance.
        emit(x, y + 1.0f, g[0], g[1]);
        emit(x, y, g[0], g[3]);
        emit(x + w, y, g[2], g[3]);
        emit(x + w, y + 1.0f, g[2], g[1]);
        x += w;
    }

    imm_in_primitive = 0;
    tqglEnd();
}

void draw_shadowed(float red, float green, float blue, float alpha, const char* text)
{
    // The shadow comes first so that the text blends over it. The push and pop confine the offset,
    // right and down, to the shadow.
    tqglPushMatrix();
    tqglTranslatef(kShadowOffset, -kShadowOffset, 0.0f);
    draw_string(0.0f, 0.0f, 0.0f, alpha * 0.5f, text, true);
    tqglPopMatrix();
    draw_string(red, green, blue, alpha, text, false);
}

} // namespace

// Returns the number of bytes to skip, also for sequences that change nothing; the flags change
// only for those that start with "[" and end in "m".
int parse_text_escape(const char* text, int* flags)
{
    const int length = text_escape_length(text);
    if (text[1] != '[')
        return length;
    int numbers[kMaxEscapeNumbers];
    int count = 0;
    const char* p = text + 2;
    // A field without digits ends the list: "31;;1" yields only 31.
    while (count < kMaxEscapeNumbers && isdigit((unsigned char)*p)) {
        int value = 0;
        // Further digits are still consumed once the value reaches 1000000, but no longer added.
        // It stays below 10000000, so a long run of digits cannot overflow.
        for (; isdigit((unsigned char)*p); ++p)
            if (value < 1000000)
                value = value * 10 + (*p - '0');
        numbers[count++] = value;
        if (*p != ';')
            break;
        ++p;
    }
    if (length < 3 || text[length - 1] != 'm')
        return length;
    // A sequence without numbers acts like a single 0: back to the caller's colour, not bright.
    if (count == 0) {
        *flags = text_caller_colour;
        return length;
    }
    // Numbers apply from left to right, and a colour keeps the bright bit set before it. In the
    // plain pass "1;31" gives colour 1 with bright, while "1;0;31" gives it without.
    for (int i = 0; i < count; ++i) {
        const int n = numbers[i];
        if (n == 0)
            *flags = text_caller_colour;
        else if (n == 1)
            *flags |= text_bright;
        else if (n == 22)
            *flags &= ~text_bright;
        else if (n >= 30 && n <= 37 && !(*flags & text_shadow_pass))
            *flags = (n - 30) | (*flags & text_bright);
        else if (n >= 40 && n <= 47 && (*flags & text_shadow_pass))
            *flags = (n - 40) | (*flags & text_bright);
    }
    return length;
}

// The width of the widest line. The pen moves by the same advances and tab stops as in
// draw_string; the two must stay in step or centred and right-aligned text would shift.
float text_width(const char* text)
{
    float x = 0.0f, widest = 0.0f;
    for (const char* p = text; *p; ++p) {
        if (*p == 27) {
            p += text_escape_length(p);
            if (!*p)
                break;
        }
        switch (*p) {
        case '\r':
        case '\n': x = 0.0f; break;
        case '\t': x = tab_stop(x); break;
        default: x += text_font.advances[(unsigned char)*p]; break;
        }
        // Checked after each step, because a line break sets the pen back to 0. Trailing blanks
        // count as width.
        if (x > widest)
            widest = x;
    }
    return widest;
}

void draw_text(float red, float green, float blue, float alpha, const char* text)
{
    if (nothing_to_draw(text))
        return;
    draw_string(red, green, blue, alpha, text, false);
}

void draw_text_white(const char* text)
{
    draw_text(1.0f, 1.0f, 1.0f, 1.0f, text);
}

void draw_text_shadow(float red, float green, float blue, float alpha, const char* text)
{
    if (nothing_to_draw(text))
        return;
    draw_shadowed(red, green, blue, alpha, text);
}

void draw_text_grey_shadow(const char* text)
{
    // The full alpha here gives a shadow of 0.5.
    draw_text_shadow(0.75f, 0.75f, 0.75f, 1.0f, text);
}

void draw_text_centered(float red, float green, float blue, float alpha, float left, float right, const char* text)
{
    if (nothing_to_draw(text))
        return;
    tqglPushMatrix();
    // From 2 to 10 a text 4 wide starts at 4. One wider than the span sticks out equally on both
    // sides. Several lines move as one block, sharing a left edge.
    tqglTranslatef((right - left - text_width(text)) / 2.0f + left, 0.0f, 0.0f);
    draw_string(red, green, blue, alpha, text, false);
    tqglPopMatrix();
}

void draw_text_centered_shadow(float red, float green, float blue, float alpha, float left, float right,
                               const char* text)
{
    if (nothing_to_draw(text))
        return;
    // This matrix wraps the one draw_shadowed pushes, so shadow and text move together. The
    // shadow's offset is not part of the measured width.
    tqglPushMatrix();
    tqglTranslatef((right - left - text_width(text)) / 2.0f + left, 0.0f, 0.0f);
    draw_shadowed(red, green, blue, alpha, text);
    tqglPopMatrix();
}

void draw_text_right_shadow(float red, float green, float blue, float alpha, float right, const char* text)
{
    if (nothing_to_draw(text))
        return;
    tqglPushMatrix();
    // With right at 10, a text 4 wide starts at 6. Of several lines only the widest reaches the
    // right edge, as all start at the same x.
    tqglTranslatef(right - text_width(text), 0.0f, 0.0f);
    draw_shadowed(red, green, blue, alpha, text);
    tqglPopMatrix();
}

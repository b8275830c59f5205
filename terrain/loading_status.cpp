// The loading status line with its step timing and progress dots, and the
// busy indicator.
#include "terrain/loading_status.h"

#include "terrain/terrain_hooks.h"

#include "core/gl.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Redraws the screen between steps of long work and times the gaps between captions. show_status,
// loading_progress_dots and loading_done all go through set_loading_status, which charges the time
// since the last shown caption to that caption. The busy indicator keeps its own record and leaves
// the step timing alone. The dots and the indicator drop calls that come too soon, so a work loop
// can call them on each pass. Both records start zeroed, and their zero flags let the first call
// through whatever the clock says.
loading_status_record loading_status;
busy_indicator_record busy_state;

namespace {

constexpr double kDotsInterval = 0.125;     // seconds between dots updates
constexpr double kBusyInterval = 0.0625;    // seconds between indicator redraws
constexpr double kFadeInDelay = 0.25;       // seconds before the squares show
constexpr double kFadeInRate = 4.0;         // full in a quarter second after that
constexpr int kSquares = 32;
constexpr double kPi = 3.14159265358979323846;

double wall_seconds()
{
    int seconds, microseconds;
    get_time(&seconds, &microseconds);
    return seconds + microseconds * 0.000001;
}

void copy_status_text(char* target, const char* text)
{
    // The text goes through "%s", so a percent sign in a caption stays plain text.
    snprintf(target, kStatusTextRoom, "%s", text);
}

} // namespace

void set_loading_status(const char* text)
{
    const terrain_hooks* hooks = terrain_get_hooks();
    hooks->discard_input_events();
    hooks->release_controls();
    float half_width, half_height;
    // Returning here leaves last_update alone, so the time goes on counting for the caption last
    // shown.
    if (!hooks->begin_status_frame(&half_width, &half_height))
        return;
    hooks->draw_loading_screen(text);
    hooks->end_status_frame();

    // The step that ends now ran since the previous status.
    double now = wall_seconds();
    // For the first caption last_update is 0, so this is the whole clock reading and becomes the
    // slowest time, with an empty text, until loading_status_clear_slowest drops it.
    double took = now - loading_status.last_update;
    if (took > loading_status.slowest_seconds) {
        loading_status.slowest_seconds = took;
        // The old caption must be saved before the new one replaces it below.
        copy_status_text(loading_status.slowest_text, loading_status.text);
    }
    loading_status.last_update = now;
    copy_status_text(loading_status.text, text);
}

void show_status(const char* text)
{
    set_loading_status(text);
    if (text[0] != '\0')
        log_printf("%s\n", text);
}

void loading_status_reset(const char* text)
{
    show_status(text);
    // Only the dot count restarts; last_dots stays, so dots shown just before still delay the next
    // update.
    loading_status.dots = 0;
}

void loading_progress_dots(const char* text)
{
    double now = wall_seconds();
    if (loading_status.dots_shown && now - loading_status.last_dots <= kDotsInterval)
        return;
    static const char* const kDots[4] = {"", ".", "..", "..."};
    char line[kStatusTextRoom];
    // 64 characters and three dots make 67, which fits the 80 of the line. The result is a caption
    // like any other, so each dots update also ends a timed step, but it is not logged.
    snprintf(line, sizeof line, "%.64s%s", text, kDots[loading_status.dots & 3]);
    set_loading_status(line);
    loading_status.dots = (loading_status.dots + 1) % 4;
    loading_status.last_dots = now;
    loading_status.dots_shown = 1;
}

void loading_done(const char* text)
{
    char line[kStatusTextRoom];
    snprintf(line, sizeof line, "%.64s...done", text);
    show_status(line);
}

void loading_status_clear_slowest()
{
    loading_status.slowest_seconds = 0.0;
    loading_status.slowest_text[0] = '\0';
}

void busy_indicator()
{
    const terrain_hooks* hooks = terrain_get_hooks();
    ++busy_state.counter;
    hooks->discard_input_events();
    double now = wall_seconds();
    if (busy_state.redrawn && now - busy_state.last_draw < kBusyInterval)
        return;
    // Set before the frame is tried, so a frame that cannot begin also waits out the interval.
    busy_state.last_draw = now;
    busy_state.redrawn = 1;
    float half_width, half_height;
    if (!hooks->begin_status_frame(&half_width, &half_height))
        return;
    draw_busy_indicator(busy_state.counter, half_width, half_height);
    hooks->end_status_frame();
}

void draw_busy_indicator(uint32_t value, float half_width, float half_height)
{
    float hx = half_width, hy = half_height;
    tqglUseShader(shader_unlit);
    tqglMatrixMode(GL_MODELVIEW);
    tqglLoadIdentity();
    tqglTranslatef(0.0f, 0.0f, -1.0f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, blank_texture);
    imm_texcoord[0] = imm_texcoord[1] = imm_texcoord[2] = 0.0f;
    imm_texcoord[3] = 1.0f;

    imm_solid_quad(0.25f, 0.25f, 0.25f, 1.0f, -hx, hy, hx, -hy);
    // A soft light in the middle: a fan out to twice the view's half height.
    tqglBegin(GL_TRIANGLE_FAN);
    imm_in_primitive = 1;
    imm_color[0] = imm_color[1] = imm_color[2] = 0.5f;
    imm_color[3] = 1.0f;
    tqglVertex2f(0.0f, 0.0f);
    imm_color[0] = imm_color[1] = imm_color[2] = 0.25f;
    // 17 points in steps of 22.5 degrees: the last repeats the first and closes the circle. Its
    // rim has the background's grey, so no edge shows.
    for (int k = 0; k <= 16; ++k) {
        double angle = k * kPi / 8.0;
        tqglVertex2f(float(2.0 * hy * cos(angle)), float(2.0 * hy * sin(angle)));
    }
    imm_in_primitive = 0;
    tqglEnd();

    double now = wall_seconds();
    double half_cycles = now / 2.0;
    // Runs from 0 to 63 every 2 s. At phase 8 squares 24 to 31, the leftmost eight, are large; at
    // 32 all are; at 40 only 0 to 23.
    int phase = int(floor((half_cycles - floor(half_cycles)) * 64.0));
    double fade = 0.0;
    if (!busy_state.started) {
        busy_state.first_draw = now;
        busy_state.started = 1;
    } else {
        // Stays 0 for the first 0.25 s, so short work shows no squares; at 0.375 s it is 4 * 0.125
        // = 0.5, and from 0.5 s on it is held at 1.
        fade = kFadeInRate * (now - busy_state.first_draw - kFadeInDelay);
        fade = fade < 0.0 ? 0.0 : fade > 1.0 ? 1.0 : fade;
    }
    float alpha = float(fade);
    float shadow_alpha = 0.1f * alpha;

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int j = 0; j < kSquares; ++j) {
        float x = hy - hy * 0.0625f * float(j);
        // A wave of larger squares runs through the row, one cycle every 2 s.
        bool large = ((j + phase) & 32) != 0;
        // These are half sizes: the widest shadow spans about 0.047 hy, under the 0.0625 hy
        // between centres, so neighbours never touch.
        float shadow = (large ? 0.0234375f : 0.017578125f) * hy;
        float square = (large ? 0.017578125f : 0.01318359375f) * hy;
        imm_solid_quad(0.0f, 0.0f, 0.0f, shadow_alpha, x - shadow, shadow, x + shadow, -shadow);
        // Bit 0 is the rightmost square, so the row reads as a binary number: value 5 lightens
        // squares 0 and 2.
        float grey = (value >> j) & 1u ? 0.875f : 0.75f;
        imm_solid_quad(grey, grey, grey, alpha, x - square, square, x + square, -square);
    }
    glDisable(GL_BLEND);
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
}

void loading_status_forget()
{
    loading_status = loading_status_record{};
    busy_state = busy_indicator_record{};
}

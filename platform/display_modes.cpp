// SDL's video start, the display-mode list, the fullscreen size choice, the
// switches between fullscreen and windowed, and the display-scaling switch.
// Modes are SDL's modes of the first display; SDL's desktop mode stands in for
// the registry mode, and leaving fullscreen is how the display returns to it.
#include "platform/log.h"
#include "platform/window.h"
#include "platform/window_local.h"

#include <SDL.h>

#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_video_mutex;
int g_video_state = 0; // 0 not tried, 1 running, -1 failed
uint32_t g_message_type = 0;

std::once_flag g_scaling_once;

std::mutex g_modes_mutex;
display_mode* g_modes = nullptr;

bool usable_depth(int bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

reported_mode from_sdl(const SDL_DisplayMode& m)
{
    return {m.w, m.h, int(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
}

} // namespace

int video_init()
{
    std::lock_guard lock(g_video_mutex);
    if (g_video_state == 0) {
        // Closing the window is a request (0xDEAD) that the game answers, not
        // a quit of its own; SIGINT and SIGTERM still arrive as SDL_QUIT.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // The window code minimises a fullscreen window itself when it loses
        // the focus, so SDL must not do it a second time.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // SDL keeps the screen saver and display power-off away while its
        // video layer runs, which is what the game wants while it is shown.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            g_video_state = 1;
            g_message_type = SDL_RegisterEvents(1);
        } else {
            log_printf("Can't start SDL video: %s\n", SDL_GetError());
            g_video_state = -1;
        }
    }
    return g_video_state == 1;
}

uint32_t window_message_type()
{
    return g_message_type;
}

void disable_display_scaling()
{
    std::call_once(g_scaling_once, [] { log_printf("Display scaling not needed: X11 does not scale windows\n"); });
}

int registry_size(int* w, int* h)
{
    SDL_DisplayMode mode;
    if (video_init() && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *w = mode.w;
        *h = mode.h;
        return 1;
    }
    *w = 640;
    *h = 480;
    return 0;
}

int make_mode_list(const reported_mode* registry, const reported_mode* modes, int count, display_mode* out)
{
    int n = 0;
    if (registry) {
        if (usable_depth(registry->bits_per_pixel)) {
            log_printf("Registry mode is %dx%dx%d@%dhz\n", registry->width, registry->height, registry->bits_per_pixel,
                       registry->refresh_hz);
            out[n++] = {registry->width, registry->height, registry->bits_per_pixel};
        } else {
            log_printf("Registry mode is %dx%dx%d@%dhz (ignored)\n", registry->width, registry->height,
                       registry->bits_per_pixel, registry->refresh_hz);
        }
    }
    for (int i = 0; i < count; i++) {
        const reported_mode& m = modes[i];
        if (!usable_depth(m.bits_per_pixel)) {
            log_printf("Found mode %dx%dx%d@%dhz (ignored)\n", m.width, m.height, m.bits_per_pixel, m.refresh_hz);
            continue;
        }
        bool listed = false;
        for (int j = 0; j < n && !listed; j++)
            listed = out[j].width == m.width && out[j].height == m.height && out[j].bits_per_pixel == m.bits_per_pixel;
        // Modes that differ only in refresh rate collapse into one row.
        if (listed)
            continue;
        out[n++] = {m.width, m.height, m.bits_per_pixel};
        log_printf("Found mode %dx%dx%d@%dhz\n", m.width, m.height, m.bits_per_pixel, m.refresh_hz);
    }
    out[n] = {0, 0, 0};
    return n;
}

const display_mode* get_display_modes()
{
    disable_display_scaling();
    std::lock_guard lock(g_modes_mutex);
    if (g_modes)
        return g_modes;
    int count = 0;
    reported_mode* reported = nullptr;
    reported_mode registry{};
    bool have_registry = false;
    if (video_init()) {
        count = SDL_GetNumDisplayModes(0);
        if (count < 0)
            count = 0;
        reported = static_cast<reported_mode*>(calloc(size_t(count) + 1, sizeof *reported));
        if (!reported)
            return nullptr;
        int got = 0;
        for (int i = 0; i < count; i++) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(0, i, &m) != 0)
                break;
            reported[got++] = from_sdl(m);
        }
        count = got;
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
            registry = from_sdl(desktop);
            have_registry = true;
        }
    }
    g_modes = static_cast<display_mode*>(calloc(size_t(count) + 2, sizeof *g_modes));
    if (g_modes)
        make_mode_list(have_registry ? &registry : nullptr, reported, count, g_modes);
    free(reported);
    return g_modes;
}

int choose_fullscreen_size(const display_mode* list, int registry_ok, int registry_w, int registry_h, int w, int h,
                           int* out_w, int* out_h)
{
    *out_w = registry_w;
    *out_h = registry_h;
    if (w == 0 || h == 0)
        return 1;
    const display_mode* best = nullptr;
    for (const display_mode* m = list; m && m->width != 0; m++) {
        if (m->width >= w && m->height >= h && (!best || m->width + m->height < best->width + best->height))
            best = m;
    }
    if (best) {
        *out_w = best->width;
        *out_h = best->height;
    }
    return registry_ok && *out_w == registry_w && *out_h == registry_h;
}

void go_fullscreen(window* w, int width, int height)
{
    w->flags &= uint8_t(~window_fullscreen);
    int registry_w, registry_h;
    int registry_ok = registry_size(&registry_w, &registry_h);
    int fw, fh;
    int restore = choose_fullscreen_size(get_display_modes(), registry_ok, registry_w, registry_h, width, height, &fw, &fh);
    w->fullscreen_width = fw;
    w->fullscreen_height = fh;
    // The window first covers the fullscreen size itself: the fullscreen
    // request is carried out by the window manager, and without one (a bare
    // X server) nothing would size the window while SDL already reports the
    // new size, so frames would be laid out for a window larger than the
    // one shown.
    SDL_SetWindowPosition(w->handle, 0, 0);
    SDL_SetWindowSize(w->handle, fw, fh);
    // A failed switch is not reported: the window keeps its style and size.
    if (restore) {
        // The desktop's own size needs no mode change: cover the desktop.
        SDL_SetWindowFullscreen(w->handle, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_DisplayMode mode{};
        mode.w = fw;
        mode.h = fh;
        SDL_SetWindowDisplayMode(w->handle, &mode);
        SDL_SetWindowFullscreen(w->handle, SDL_WINDOW_FULLSCREEN);
    }
    SDL_ShowWindow(w->handle);
    w->flags |= window_fullscreen;
}

void go_windowed(window* w, int width, int height)
{
    // Leaving fullscreen returns the display to the desktop mode. The
    // windowed style is resizable, whichever style the window was made with.
    SDL_SetWindowFullscreen(w->handle, 0);
    SDL_SetWindowResizable(w->handle, SDL_TRUE);
    if (width == 0 || height == 0) {
        // The whole desktop, frame included, as the outer size.
        registry_size(&width, &height);
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(w->handle, &top, &left, &bottom, &right) == 0 && width > left + right &&
            height > top + bottom) {
            width -= left + right;
            height -= top + bottom;
        }
    }
    SDL_SetWindowSize(w->handle, width, height);
    SDL_SetWindowPosition(w->handle, 0, 0);
    SDL_SetWindowAlwaysOnTop(w->handle, SDL_FALSE);
    SDL_ShowWindow(w->handle);
}

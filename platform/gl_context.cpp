// The window's OpenGL context through SDL's GL attributes and
// SDL_GL_CreateContext, and the frame pair that brackets every drawn frame
// with the surface mutex and the buffer swap.
#include "platform/gl_context.h"

#include "platform/gl_request.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/window.h"
#include "platform/window_local.h"

#include <SDL.h>

#include <cstdlib>

// The GL state of a window; its presence marks the window as drawable.
struct gl_state {
    SDL_GLContext context;
    gl_pixel_request pixels; // what was asked for
    int pixel_format;        // SDL's pixel format of the window
    gl_context_request request;
    int frame_held; // frames begun and not yet ended: the surface mutex is held once for each
};

namespace {

// The requested version, process-wide.
int g_major = 3;
int g_minor = 2;
int g_profile = gl_profile_core;

int profile_option_default(int profile)
{
    return g_profile == profile ? 1 : 0;
}

const char* profile_name(int mask)
{
    switch (mask) {
    case gl_mask_core:
        return "core";
    case gl_mask_es:
        return "ES";
    default:
        return "compatibility";
    }
}

void set_pixel_attributes(const gl_pixel_request& p)
{
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, p.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, p.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, p.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, p.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, p.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, p.stencil);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, p.accum_red);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, p.accum_green);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, p.accum_blue);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, p.accum_alpha);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

void set_context_attributes(const gl_context_request& r)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, r.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, r.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, r.profile_mask);
}

SDL_GLContext create_context(window* w, const gl_context_request& r)
{
    log_printf("Asking SDL_GL_CreateContext for a %d.%d %s context\n", r.major, r.minor, profile_name(r.profile_mask));
    set_context_attributes(r);
    return SDL_GL_CreateContext(w->handle);
}

// Frames are refused at once, without the mutex, while nothing of the window
// can be seen.
bool invisible(window* w)
{
    if (w->hidden.load() || w->lost.load())
        return true;
    // SDL's flags belong to the thread that handles the window's messages.
    if (!(w->flags & window_threaded)) {
        uint32_t f = SDL_GetWindowFlags(w->handle);
        if (f & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN))
            return true;
    }
    return false;
}

} // namespace

gl_pixel_request gl_pixel_format(int colour_bits, int alpha_bits, int depth_bits, int stencil_bits, int accum_bits)
{
    gl_pixel_request p{};
    if (colour_bits == 32)
        colour_bits = 24;
    if (colour_bits >= 24) {
        p.red = p.green = p.blue = 8;
    } else if (colour_bits == 16) {
        p.red = 5;
        p.green = 6;
        p.blue = 5;
    } else if (colour_bits == 15) {
        p.red = p.green = p.blue = 5;
    } else if (colour_bits > 0) {
        p.red = 3;
        p.green = 3;
        p.blue = 2;
    }
    p.alpha = alpha_bits;
    p.depth = depth_bits;
    p.stencil = stencil_bits;
    p.accum_red = p.accum_green = p.accum_blue = p.accum_alpha = accum_bits / 4;
    return p;
}

int gl_es_wanted()
{
    return option_bool("gles", profile_option_default(gl_profile_es));
}

gl_context_request gl_es_request()
{
    option_bool("glcore", profile_option_default(gl_profile_core));
    return {option_int("glmajor", g_major), option_int("glminor", g_minor), gl_mask_es};
}

gl_context_request gl_desktop_request()
{
    int core = option_bool("glcore", profile_option_default(gl_profile_core));
    return {option_int("glmajor", g_major), option_int("glminor", g_minor),
            core ? gl_mask_core : gl_mask_compatibility};
}

void set_gl_version(int major, int minor, int profile)
{
    g_major = major;
    g_minor = minor;
    g_profile = profile;
}

window* window_open_gl(const char* title, int width, int height, int flags, int alpha_bits, int depth_bits,
                       int stencil_bits, int accum_bits)
{
    // SDL takes the GL attributes when it makes the window (the X visual is
    // chosen then), so the request is settled before the window opens.
    if (!video_init())
        return nullptr;
    gl_pixel_request pixels = gl_pixel_format(flags & 0xFF, alpha_bits, depth_bits, stencil_bits, accum_bits);
    int es = gl_es_wanted();
    gl_context_request request = es ? gl_es_request() : gl_desktop_request();
    SDL_GL_ResetAttributes();
    set_pixel_attributes(pixels);
    set_context_attributes(request);

    window* w = window_open(title, width, height, flags);
    if (!w)
        return nullptr;
    gl_state* gl = static_cast<gl_state*>(calloc(1, sizeof(gl_state)));
    if (!gl) {
        window_destroy(w);
        return nullptr;
    }
    gl->pixels = pixels;
    log_printf("Choosing pixel format\n");
    gl->pixel_format = int(SDL_GetWindowPixelFormat(w->handle));
    if (gl->pixel_format == int(SDL_PIXELFORMAT_UNKNOWN)) {
        log_printf("No suitable pixel formats found\n");
        free(gl);
        window_destroy(w);
        return nullptr;
    }
    log_printf("Setting pixel format %d\n", gl->pixel_format);

    log_printf("Creating OpenGL context\n");
    SDL_GLContext context = create_context(w, request);
    if (!context && es) {
        log_printf("Can't create OpenGL ES context with SDL_GL_CreateContext: %s\n", SDL_GetError());
        request = gl_desktop_request();
        context = create_context(w, request);
    }
    if (!context) {
        log_printf("Couldn't create OpenGL context with attributes\n");
        log_printf("SDL_GL_CreateContext: %s\n", SDL_GetError());
        free(gl);
        window_destroy(w);
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->handle, context);
    gl->context = context;
    gl->request = request;
    w->gl.store(gl);
    return w;
}

void window_close_gl(window* w)
{
    if (!w)
        return;
    if (gl_state* gl = w->gl.exchange(nullptr)) {
        if (gl->context) {
            log_printf("Deleting OpenGL context\n");
            // A window SDL destroyed behind our back must not be named again.
            SDL_GL_MakeCurrent(w->lost.load() ? nullptr : w->handle, nullptr);
            SDL_GL_DeleteContext(gl->context);
        }
        for (; gl->frame_held > 0; --gl->frame_held)
            w->surface_mutex.unlock();
        free(gl);
    }
    window_destroy(w);
}

frame_info* window_begin_frame(window* w)
{
    gl_state* gl = w ? w->gl.load() : nullptr;
    if (!gl || invisible(w))
        return nullptr;
    w->surface_mutex.lock();
    if (w->busy) {
        w->surface_mutex.unlock();
        return nullptr;
    }
    int width = w->client_width;
    int height = w->client_height;
    // The drawable's own size, read as the frame begins, threaded or not: a
    // size message can come before there is a context to keep it for (the
    // opening fullscreen switch of a threaded window). SDL answers this from
    // the size it keeps in its window record, so any thread may ask.
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(w->handle, &dw, &dh);
    if (dw > 0 && dh > 0) {
        width = dw;
        height = dh;
    }
    w->frame = {nullptr, width, height, 0};
    ++gl->frame_held;
    return &w->frame;
}

int window_end_frame(window* w)
{
    gl_state* gl = w ? w->gl.load() : nullptr;
    if (!gl)
        return 0;
    int swapped = !w->lost.load();
    if (swapped)
        SDL_GL_SwapWindow(w->handle);
    // Only a granted frame holds the mutex; a stray end must not release it.
    if (gl->frame_held > 0) {
        --gl->frame_held;
        w->surface_mutex.unlock();
    }
    return swapped;
}

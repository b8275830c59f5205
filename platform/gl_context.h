// The game window's OpenGL context: the requested version, opening and closing
// the drawable window, the per-frame take and release of the drawing surface,
// and GL entry points by name.
#pragma once

struct window;

// What window_begin_frame grants for one frame. pixels is always null and
// pitch always 0: drawing goes through OpenGL.
struct frame_info {
    void* pixels;
    int width;
    int height;
    int pitch;
};

enum : int {
    gl_profile_compatibility = 0,
    gl_profile_core = 1,
    gl_profile_es = 2,
};

// Stores the version asked for by the next window_open_gl. Until it is
// called the request is 3.2 core: the desktop shaders are GLSL 1.50, which
// needs OpenGL 3.2, and a strict driver refuses them on a 3.1 context.
void set_gl_version(int major, int minor, int profile);

// Opens the window with a current context. flags: bits 0-7 colour bits, 0x200
// fullscreen. Null after logging why.
window* window_open_gl(const char* title, int width, int height, int flags, int alpha_bits, int depth_bits,
                       int stencil_bits, int accum_bits);
void window_close_gl(window* w);

// Takes the surface for one frame, or null when the frame must not be drawn
// (minimised, hidden, busy). A non-null result is followed by exactly one
// window_end_frame. Frames nest: a frame begun and shown while another is
// held (a loading screen drawn from the race tic) swaps on its own and
// leaves the outer one held until its own end.
frame_info* window_begin_frame(window* w);
int window_end_frame(window* w); // non-zero on success

// Address of a GL entry point by name, or null. The window is not used.
void* gl_get_proc_address(window* w, const char* name);

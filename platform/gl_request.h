// What the GL context code asks SDL for: the pixel format and the context's
// version and profile, worked out from set_gl_version and the platform
// options. Shared by the context code and its tests.
#pragma once

// The pixel format asked for, in SDL's per-channel attribute terms.
struct gl_pixel_request {
    int red, green, blue, alpha;
    int depth, stencil;
    int accum_red, accum_green, accum_blue, accum_alpha;
};

// colour_bits is the open flags' low byte; 32 is asked as 24 colour bits
// (alpha is asked for separately). Accumulation bits are a total, shared out
// over the four channels.
gl_pixel_request gl_pixel_format(int colour_bits, int alpha_bits, int depth_bits, int stencil_bits, int accum_bits);

// A context request; profile_mask uses the values of SDL's (and WGL's)
// profile masks: 1 core, 2 compatibility, 4 OpenGL ES.
struct gl_context_request {
    int major;
    int minor;
    int profile_mask;
};

enum : int {
    gl_mask_core = 1,
    gl_mask_compatibility = 2,
    gl_mask_es = 4,
};

// The option "gles": on by default exactly when set_gl_version asked for ES.
int gl_es_wanted();
// The ES request: "glmajor" and "glminor" default to the requested version
// ("glcore" is read but means nothing for ES).
gl_context_request gl_es_request();
// The desktop request: "glcore" (on by default when core was asked for)
// picks core over compatibility; "glmajor" and "glminor" as for ES.
gl_context_request gl_desktop_request();

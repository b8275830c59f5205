// The GLSL sources of the five programs, each written once for both dialects:
// it begins "#version 300 es" / "//#version 150" / "#define MAX_BONE 32", and
// desktop OpenGL skips the first 18 characters so the text begins
// "#version 150". Private to the GL layer.
#pragma once

struct shader_source_pair {
    const char* name; // as logged: "Creating \"%s\" shader"
    const char* vertex;
    const char* fragment;
};

// Indexed like shader_programs; [0] is empty.
extern const shader_source_pair kShaderSources[6];

// The text to hand to the driver: the whole source on OpenGL ES, the source
// past its ES version line on desktop OpenGL.
const char* shader_source_for_dialect(const char* source, int is_es);

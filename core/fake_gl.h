// A recording fake OpenGL: a null driver that stands in for a context in
// tests and benchmarks. Install it with gl_set_loader(fake_gl_proc_address)
// before tqglInit. It keeps the calls made, the objects made (shaders with
// their sources, programs with their uniforms, buffers with their bytes,
// vertex arrays, textures), every draw with the vertices it would read, and
// a list of misuses that a driver would reject.
#pragma once

#include "core/gl_api.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct fake_gl_config {
    const char* vendor = "Tarnhill";
    const char* renderer = "fake GL";
    const char* version = "3.2 fake";     // "OpenGL ES 3.0 fake" makes an ES context
    const char* extensions = nullptr;     // glGetString(GL_EXTENSIONS); null as on a core context
    std::vector<std::string> indexed_extensions = {"GL_ARB_fake_one", "GL_ARB_fake_two"}; // glGetStringi
    const char* fail_compile = nullptr;   // a shader whose source holds this text does not compile
    const char* fail_link = nullptr;      // a program with a shader holding this text does not link
    const char* info_log = nullptr;       // info log of every shader and program when set
    bool record_calls = true;             // keep fake_gl.calls
    bool capture_draws = true;            // keep the vertices of every draw
    GLenum sticky_error = GL_NO_ERROR;    // when set, every glGetError returns it (a lost context)
    bool compress_generic = true;         // false: GL_COMPRESSED_RGB(A) levels are kept uncompressed
    GLenum framebuffer_status = GL_FRAMEBUFFER_COMPLETE; // what glCheckFramebufferStatus answers
};

struct fake_gl_draw {
    std::string call; // "glDrawArrays", "glDrawElements" or "glDrawRangeElements"
    GLenum mode;
    GLuint program;
    std::vector<GLuint> elements; // vertex numbers in drawing order
    // Per attribute location, the value of every element (enabled float and
    // int attributes, ints converted; missing components from (0, 0, 0, 1)).
    std::array<std::vector<std::array<float, 4>>, 16> attributes;
    // The program's "u_modelview" as it stood at the draw (column-major),
    // empty when the program has none: where the vertices end up.
    std::vector<float> modelview;
};

struct fake_gl_shader {
    GLenum type;
    std::string source;
    bool compiled;
};

struct fake_gl_uniform {
    std::string name;
    int size; // array length, 1 for a plain uniform
    std::vector<float> values; // as last set (ints converted)
};

struct fake_gl_program {
    std::vector<GLuint> shaders;
    std::map<std::string, GLuint> attribute_locations;
    std::map<GLint, fake_gl_uniform> uniforms; // by location
    bool linked;
};

struct fake_gl_attribute {
    bool enabled;
    GLint size;
    GLenum type;
    GLsizei stride;
    size_t offset;
    GLuint buffer;
};

struct fake_gl_vertex_array {
    GLuint element_buffer;
    std::vector<uint8_t>* element_storage; // the bytes of element_buffer, kept by the fake
    fake_gl_attribute attributes[16];
};

struct fake_gl_texture {
    int width;
    int height;
    GLenum format;
    std::vector<uint8_t> pixels; // level 0 as uploaded, unsigned bytes only
    std::map<GLenum, GLint> parameters;
    std::vector<float> border_colour;              // as last set, empty when never
    std::map<int, std::vector<uint8_t>> levels;    // every level as uploaded, by level
    std::map<int, GLint> internal_formats;         // by level
};

struct fake_gl_state {
    fake_gl_config config;
    std::vector<std::string> calls;  // "glUseProgram(3)", in order
    std::vector<fake_gl_draw> draws;
    std::vector<std::string> errors; // misuses a driver would reject
    std::vector<GLenum> pending_errors; // what glGetError reports next, oldest first
    GLuint next_name;
    std::map<GLuint, fake_gl_shader> shaders;
    std::map<GLuint, fake_gl_program> programs;
    std::map<GLuint, std::vector<uint8_t>> buffers;
    std::map<GLuint, fake_gl_vertex_array> vertex_arrays; // [0] is the unbound state
    std::map<GLuint, fake_gl_texture> textures;
    GLuint current_program;
    GLuint array_buffer;
    GLuint vertex_array;
    int active_unit;
    GLuint bound_textures[32];
};

extern fake_gl_state fake_gl;

// Forgets every object and record and takes the configuration.
void fake_gl_reset(const fake_gl_config& config = fake_gl_config());

// Every entry point of gl_entry_points by name; null for other names.
void* fake_gl_proc_address(const char* name);

// Number of recorded calls whose text begins with the prefix ("glUseProgram(").
int fake_gl_count(const char* prefix);

// The values last set for a uniform of a program; empty when never set or
// when the program lacks it.
std::vector<float> fake_gl_uniform_values(GLuint program, const char* name);

// The triangles a draw of GL_TRIANGLES, GL_TRIANGLE_STRIP or GL_TRIANGLE_FAN
// makes, as positions in the draw's element list, in GL's vertex order.
std::vector<std::array<int, 3>> fake_gl_triangles(const fake_gl_draw& draw);

// The line segments of a draw of GL_LINES, GL_LINE_STRIP or GL_LINE_LOOP.
std::vector<std::array<int, 2>> fake_gl_lines(const fake_gl_draw& draw);

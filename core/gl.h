// The GL layer: the entry-point table and driver strings, the five shader
// programs with their uniform setters, the draw wrappers that send the
// emulated matrices first, and the two 1x1 default textures. Drawing code
// includes this header alone; it brings the matrix stacks (core/gl_matrix.h)
// and the immediate-mode batch (core/gl_batch.h).
#pragma once

#include "core/gl_api.h"
#include "core/gl_batch.h"
#include "core/gl_matrix.h"

// What the driver says about itself. A text the driver does not give is "NULL".
struct gl_driver_info {
    const char* vendor;
    const char* renderer;
    const char* version;
    const char* extensions; // space-separated names
    int major;
    int minor;
    int is_es; // the version text began "OpenGL ES"
};

extern gl_driver_info gl_info;

// 1x1 RGBA textures with repeat wrapping: white, the default colour and
// specular map; (128, 128, 255, 255), a normal map that leaves normals as
// they are.
extern GLuint blank_texture;
extern GLuint flat_normal_texture;

// Program indices (0: none).
enum : int {
    shader_none = 0,
    shader_unlit = 1,
    shader_norm_env = 2,
    shader_norm_spec_lit = 3,
    shader_terrain_normals = 4,
    shader_terrain = 5,
    shader_count = 6,
};

constexpr int MAX_BONE = 32; // bone slots in the skinned programs

// The uniforms set through the tqgl setters, by cache slot.
enum : int {
    setter_fog_color,
    setter_fog_density,
    setter_ambient,
    setter_diffuse,
    setter_shininess,
    setter_specular_color,
    setter_light_position,
    setter_nbones,
    setter_bone_c,
    setter_bone_t,
    setter_bone_r,
    setter_count,
};

struct shader_program {
    GLuint program;
    GLuint vertex_shader;
    GLuint fragment_shader;
    GLint matrix_locations[kMatrixStackCount]; // -2 not looked up yet, -1 absent
    GLint setter_locations[setter_count];      // -1 not looked up yet, or absent
    // The values last sent to the setters up to u_nbones, bit s of
    // setter_sent set once setter s has one: a value the program already
    // holds is not sent again (a software GL re-validates its constants
    // after every uniform call, which costs a model's draw more than its
    // triangles).
    float setter_values[setter_nbones + 1][4];
    unsigned setter_sent;
};

struct shader_program_table {
    shader_program programs[shader_count]; // [0] stays empty
    GLint envmat_location;                 // u_envmat of norm_env; -1 not looked up or absent
    int current;                           // index of the selected program
    int shader_switch_count;               // program switches, for the render statistics
};

extern shader_program_table shader_programs;

// Loads the entry points, reads the driver strings and version, sets up the
// immediate-mode batch (OpenGL 3 and later), makes the two 1x1 textures and
// resets the matrix stacks. Needs a current context (or the fake GL). Starts
// the layer afresh when called again for a new context.
void tqglInit();

// Builds the five programs and sets their sampler units. 0 after any failure,
// with everything built so far deleted and the reasons in the log.
int create_shaders();

// Builds one program into the three slots from a vertex and a fragment
// source, binding the attribute locations. 0 on failure (every shader and
// program deleted, the info logs in the log).
int build_shader(GLuint* program, GLuint* vertex_shader, GLuint* fragment_shader, const char* vertex_source,
                 const char* fragment_source, const char* name);

// Detaches and deletes every shader and deletes every program made so far.
void delete_shaders();

// Sets one sampler uniform of a program to a texture unit; leaves no
// program selected.
void bind_samplers(int index, const char* sampler, int unit);

// Selects program 0..5; other values and the current index change nothing.
void tqglUseShader(int index);

// GL name of program 1..5; 0 for any other index.
GLuint get_shader_program(int index);

// Uniform setters of the current program; no effect with no program or when
// the program lacks the uniform.
void tqglFogColor(float r, float g, float b);
void tqglFogDensity(float density);
void tqglAmbient(float r, float g, float b, float a);
void tqglDiffuse(float r, float g, float b);
void tqglShininess(float shininess);
void tqglSpecularColor(float r, float g, float b);
void tqglLightPosition(float x, float y, float z); // direction towards the light, eye space

// u_nbones and, for count >= 1, count bone centres (3 floats each),
// translations (3 floats) and rotations (9 floats, column-major). The count
// is clamped to 0..MAX_BONE.
void tqglBones(int count, const float* centres, const float* translations, const float* rotations);

// Sets u_envmat of norm_env to the transpose of the 3x3 matrix (9 floats);
// leaves unlit selected.
void tqglEnvMatrix(const float* m);

// glDrawArrays, glDrawElements and glDrawRangeElements after upload_matrices.
// With no program selected: fatal_fixed_shader, and no draw.
void tqglDrawArrays(GLenum mode, GLint first, GLsizei count);
void tqglDrawElements(GLenum mode, GLsizei count, GLenum type, const void* offset);
void tqglDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* offset);

// Logs "Error: Fixed shader used\n", writes it to standard error and ends the
// program with status 1 through the core hooks' fatal_end (which only a
// test's hook returns from).
void fatal_fixed_shader();

// Building, selecting and feeding the five shader programs. Uniform locations
// are looked up on first use and kept per program; switches are counted for
// the render statistics and make every matrix dirty.
#include "core/gl.h"

#include "core/alloc.h"
#include "core/gl_shader_sources.h"
#include "platform/log.h"

#include <cstring>
#include <initializer_list>

// Builds each program from its entry in kShaderSources, keeps the GL names and uniform records in
// one shared table, and sends uniform values to the selected program. create_shaders fills the
// table and assigns texture units; after that tqglUseShader chooses the program that the tqgl
// setters act on. A setter resolves its location, compares the value with the last one sent to
// that program and calls GL only on a change. Selection has to go through tqglUseShader, because
// the setters trust shader_programs.current to match what GL has in use.
shader_program_table shader_programs;

namespace {

// Attribute locations shared by every program and by the vertex layouts of
// the batch and the models.
struct attribute_location {
    GLuint location;
    const char* name;
};
constexpr attribute_location kAttributeLocations[] = {
    {0, "vattr_position"}, {2, "vattr_normal"},   {3, "vattr_color"},  {8, "vattr_texcoord"},
    {9, "vattr_tangent"},  {10, "vattr_weights"}, {11, "vattr_bones"},
};

// Indexed by setter number, so the order here must follow the setter enumeration.
constexpr const char* kSetterNames[setter_count] = {
    "u_fog_color", "u_fog_density",    "u_ambient", "u_diffuse", "u_shininess", "u_specular_color",
    "u_light_position", "u_nbones", "u_bone_c",  "u_bone_t",  "u_bone_r",
};

// Logs "<what> for <name>:\n<log>\n" when the object's info log is not
// empty. get_iv and get_log are the shader or the program queries.
void log_info_log(GLuint object, PFNGLGETSHADERIVPROC get_iv, PFNGLGETSHADERINFOLOGPROC get_log, const char* what,
                  const char* name)
{
    GLint length = 0;
    get_iv(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating zero in this length, so 1 also means an empty log.
    if (length <= 1)
        return;
    char small[1024];
    char* text = static_cast<char*>(checked_malloc(size_t(length)));
    GLsizei room = length;
    if (!text) { // a long log is cut rather than lost
        text = small;
        room = sizeof small;
    }
    GLsizei written = 0;
    get_log(object, room, &written, text);
    // written leaves out the terminator. The clamp keeps the index inside the buffer: with room
    // 1024, a written of 1024 or more puts the zero at 1023.
    text[written < room ? written : room - 1] = 0;
    if (text[0])
        log_printf("%s for %s:\n%s\n", what, name, text);
    if (text != small)
        checked_free(text);
}

bool compile(GLuint shader, const char* source, const char* what, const char* name)
{
    const GLchar* text = shader_source_for_dialect(source, gl_info.is_es);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    // Logged before the status is checked, so warnings from a successful compile appear too.
    log_info_log(shader, glGetShaderiv, glGetShaderInfoLog, what, name);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok != 0;
}

shader_program* current_program()
{
    int i = shader_programs.current;
    return i > 0 && i < shader_count ? &shader_programs.programs[i] : nullptr;
}

// Location of a setter uniform in the current program, or -1. An absent
// uniform is looked up again next time, as the cache cannot tell it from one
// not looked up.
GLint setter_location(shader_program* p, int setter)
{
    // A reference into the program's record, so the lookup below is also the caching.
    GLint& location = p->setter_locations[setter];
    if (location < 0)
        location = glGetUniformLocation(p->program, kSetterNames[setter]);
    return location;
}

// The same for the program in use; -1 when none is.
GLint current_setter_location(int setter)
{
    shader_program* p = current_program();
    return p ? setter_location(p, setter) : -1;
}

// True when the current program's setter already holds these values (the
// bits, so -0 and NaN are told apart); otherwise records them as sent.
bool holds(int setter, const float* values, int count)
{
    // Callers check the location first, so nothing is recorded for a uniform the program lacks.
    // After a false result the caller must send the values, since they are already marked as sent.
    shader_program* p = current_program();
    if (!p)
        return false;
    float* held = p->setter_values[setter];
    const unsigned bit = 1u << setter;
    if ((p->setter_sent & bit) && std::memcmp(held, values, sizeof(float) * size_t(count)) == 0)
        return true;
    std::memcpy(held, values, sizeof(float) * size_t(count));
    p->setter_sent |= bit;
    return false;
}

void set_vec3(int setter, float x, float y, float z)
{
    GLint location = current_setter_location(setter);
    const float v[3] = {x, y, z};
    if (location >= 0 && !holds(setter, v, 3))
        glUniform3fv(location, 1, v);
}

void set_float(int setter, float x)
{
    GLint location = current_setter_location(setter);
    if (location >= 0 && !holds(setter, &x, 1))
        glUniform1f(location, x);
}

// Forgets the GL names without deleting the objects. Location 0 is valid in GL, so unknown
// locations need negative marks; -2 for matrices also differs from the -1 GL returns for an absent
// uniform. Old setter_values may stay, because holds ignores them once setter_sent is 0.
void reset_program_record(shader_program& p)
{
    p.program = p.vertex_shader = p.fragment_shader = 0;
    for (GLint& l : p.matrix_locations)
        l = -2;
    for (GLint& l : p.setter_locations)
        l = -1;
    p.setter_sent = 0;
}

// Deletes everything; slots outside the program table are cleaned up too.
int fail_build(GLuint* program, GLuint* vertex_shader, GLuint* fragment_shader)
{
    // When the three pointers lead into the table, this call has already zeroed them and the rest
    // does nothing. Otherwise the code below deletes the objects. A nonzero program here has both
    // shaders attached, as build_shader creates it only after both compile.
    delete_shaders();
    if (*program) {
        glDetachShader(*program, *vertex_shader);
        glDetachShader(*program, *fragment_shader);
        glDeleteProgram(*program);
    }
    for (GLuint* shader : {vertex_shader, fragment_shader})
        if (*shader)
            glDeleteShader(*shader);
    *program = *vertex_shader = *fragment_shader = 0;
    return 0;
}

} // namespace

void delete_shaders()
{
    // GL puts off deleting a program that is in use, so it is deselected first.
    if (shader_programs.current != shader_none)
        tqglUseShader(shader_none);
    for (int i = 1; i < shader_count; ++i) {
        shader_program& p = shader_programs.programs[i];
        for (GLuint* shader : {&p.vertex_shader, &p.fragment_shader}) {
            if (!*shader)
                continue;
            // A shader still attached to a program would only be flagged for deletion.
            if (p.program)
                glDetachShader(p.program, *shader);
            glDeleteShader(*shader);
            *shader = 0;
        }
        if (p.program)
            glDeleteProgram(p.program);
        reset_program_record(p);
    }
    shader_programs.envmat_location = -1;
}

// Returns 1 on success. On failure it returns 0 with the three outputs zeroed, and the programs
// already in the table are deleted as well.
int build_shader(GLuint* program, GLuint* vertex_shader, GLuint* fragment_shader, const char* vertex_source,
                 const char* fragment_source, const char* name)
{
    log_printf("Creating \"%s\" shader\n", name);
    *program = 0;
    *vertex_shader = glCreateShader(GL_VERTEX_SHADER);
    *fragment_shader = glCreateShader(GL_FRAGMENT_SHADER);
    if (!compile(*vertex_shader, vertex_source, "vertex shader status", name) ||
        !compile(*fragment_shader, fragment_source, "fragment shader status", name))
        return fail_build(program, vertex_shader, fragment_shader);
    *program = glCreateProgram();
    glAttachShader(*program, *vertex_shader);
    glAttachShader(*program, *fragment_shader);
    // Bound locations take effect at link time, so this must come before glLinkProgram.
    for (const attribute_location& a : kAttributeLocations)
        glBindAttribLocation(*program, a.location, a.name);
    glLinkProgram(*program);
    log_info_log(*program, glGetProgramiv, glGetProgramInfoLog, "link status", name);
    GLint ok = 0;
    glGetProgramiv(*program, GL_LINK_STATUS, &ok);
    if (!ok)
        return fail_build(program, vertex_shader, fragment_shader);
    return 1;
}

int create_shaders()
{
    // Every slot is cleared before the first build, so that a failure partway lets delete_shaders
    // skip the slots not yet built. Programs from an earlier call must be removed with
    // delete_shaders beforehand, or their names are lost here.
    for (shader_program& p : shader_programs.programs)
        reset_program_record(p);
    shader_programs.envmat_location = -1;
    for (int i = 1; i < shader_count; ++i) {
        shader_program& p = shader_programs.programs[i];
        const shader_source_pair& s = kShaderSources[i];
        if (!build_shader(&p.program, &p.vertex_shader, &p.fragment_shader, s.vertex, s.fragment, s.name))
            return 0; // build_shader has deleted everything
    }
    // Samplers start at unit 0 after linking, so only those on other units are set. The setting
    // stays with the program and is needed once per build.
    bind_samplers(shader_norm_env, "u_nmap", 1);
    bind_samplers(shader_norm_spec_lit, "u_nmap", 1);
    bind_samplers(shader_norm_spec_lit, "u_smap", 2);
    bind_samplers(shader_terrain_normals, "u_base", 1);
    bind_samplers(shader_terrain, "u_nmap", 1);
    bind_samplers(shader_terrain, "u_smap", 2);
    return 1;
}

void bind_samplers(int index, const char* sampler, int unit)
{
    if (index <= 0 || index >= shader_count)
        return;
    // glUniform1i writes to the program in use, so it must be selected first. The selection the
    // caller had is not restored.
    tqglUseShader(index);
    GLint location = glGetUniformLocation(shader_programs.programs[index].program, sampler);
    if (location >= 0)
        glUniform1i(location, unit);
    tqglUseShader(shader_none);
}

void tqglUseShader(int index)
{
    if (index < 0 || index >= shader_count || index == shader_programs.current)
        return;
    shader_programs.current = index;
    // Uniforms belong to a program, so the newly selected one may still hold matrices from its
    // last use.
    mark_all_matrices_dirty();
    glUseProgram(index ? shader_programs.programs[index].program : 0);
    ++shader_programs.shader_switch_count;
}

GLuint get_shader_program(int index)
{
    return index > 0 && index < shader_count ? shader_programs.programs[index].program : 0;
}

// These setters reach only the current program. With none selected the value is dropped, not kept
// for later, so it must be set again after selecting a program.
void tqglFogColor(float r, float g, float b) { set_vec3(setter_fog_color, r, g, b); }
void tqglFogDensity(float density) { set_float(setter_fog_density, density); }
void tqglDiffuse(float r, float g, float b) { set_vec3(setter_diffuse, r, g, b); }
void tqglShininess(float shininess) { set_float(setter_shininess, shininess); }
void tqglSpecularColor(float r, float g, float b) { set_vec3(setter_specular_color, r, g, b); }
void tqglLightPosition(float x, float y, float z) { set_vec3(setter_light_position, x, y, z); }

void tqglAmbient(float r, float g, float b, float a)
{
    GLint location = current_setter_location(setter_ambient);
    const float v[4] = {r, g, b, a};
    if (location >= 0 && !holds(setter_ambient, v, 4))
        glUniform4fv(location, 1, v);
}

// Reads 3 floats per bone from centres and translations and 9 from rotations, so 2 bones need 6, 6
// and 18.
void tqglBones(int count, const float* centres, const float* translations, const float* rotations)
{
    shader_program* p = current_program();
    if (!p)
        return;
    // The shaders hold MAX_BONE bones; more would write past the uniform arrays.
    if (count < 0)
        count = 0;
    if (count > MAX_BONE)
        count = MAX_BONE;
    // The location of u_nbones stands for all four: while it is negative, the whole group is
    // looked up again.
    if (p->setter_locations[setter_nbones] < 0)
        for (int s : {setter_nbones, setter_bone_c, setter_bone_t, setter_bone_r})
            p->setter_locations[s] = glGetUniformLocation(p->program, kSetterNames[s]);
    const GLint* l = p->setter_locations;
    // holds compares floats, so the count is recorded as one, though it is sent as an integer.
    float held_count = float(count);
    if (l[setter_nbones] >= 0 && !holds(setter_nbones, &held_count, 1))
        glUniform1i(l[setter_nbones], count);
    if (count < 1)
        return;
    // The bone arrays are not compared with earlier values; they are sent on every call with at
    // least one bone.
    if (l[setter_bone_c] >= 0)
        glUniform3fv(l[setter_bone_c], count, centres);
    if (l[setter_bone_t] >= 0)
        glUniform3fv(l[setter_bone_t], count, translations);
    if (l[setter_bone_r] >= 0)
        glUniformMatrix3fv(l[setter_bone_r], count, GL_FALSE, rotations);
}

// Leaves shader_unlit selected, whatever was selected before.
void tqglEnvMatrix(const float* m)
{
    tqglUseShader(shader_norm_env);
    GLint& location = shader_programs.envmat_location;
    if (location < 0)
        location = glGetUniformLocation(shader_programs.programs[shader_norm_env].program, "u_envmat");
    if (location >= 0) {
        // GL reads the nine values column by column, so the rows of m are turned into columns
        // here: m[1] moves to index 3 and m[3] to index 1.
        const float transposed[9] = {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
        glUniformMatrix3fv(location, 1, GL_FALSE, transposed);
    }
    tqglUseShader(shader_unlit);
}

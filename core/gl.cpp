// Start-up of the GL layer (driver strings, version, entry points, the batch,
// the default textures, the matrices), the draw wrappers and the fatal end of
// a draw with no program.
#include "core/gl.h"

#include "core/hooks.h"
#include "platform/log.h"

#include <cstdio>
#include <cstring>
#include <string>

gl_driver_info gl_info;
GLuint blank_texture = 0;
GLuint flat_normal_texture = 0;

namespace {

// The list joined from glGetStringi. It lives for the run (gl_info points
// into it), so it is kept out of the checked allocations that are listed as
// leaks at exit.
std::string g_joined_extensions;

const char* driver_text(GLenum name)
{
    const GLubyte* text = glGetString ? glGetString(name) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "NULL";
}

void parse_version()
{
    gl_info.major = gl_info.minor = 0;
    gl_info.is_es = 0;
    if (sscanf(gl_info.version, "OpenGL ES %d.%d", &gl_info.major, &gl_info.minor) == 2) {
        gl_info.is_es = 1;
        return;
    }
    gl_info.major = gl_info.minor = 0;
    if (sscanf(gl_info.version, "%d.%d", &gl_info.major, &gl_info.minor) != 2)
        gl_info.major = gl_info.minor = 0;
}

// A core context has no GL_EXTENSIONS string: from OpenGL 3 on the names are
// listed one by one and joined here with blanks.
const char* read_extensions()
{
    if (gl_info.major < 3 || !glGetStringi || !glGetIntegerv)
        return driver_text(GL_EXTENSIONS);
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    g_joined_extensions.clear();
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* name = glGetStringi(GL_EXTENSIONS, GLuint(i));
        if (!name)
            continue;
        if (!g_joined_extensions.empty())
            g_joined_extensions += ' ';
        g_joined_extensions += reinterpret_cast<const char*>(name);
    }
    return g_joined_extensions.c_str();
}

// Level 0 only, with a minifying filter that needs no mipmaps, so the texture
// is complete and samples as exactly its colour.
GLuint make_1x1_texture(const unsigned char (&rgba)[4])
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

// True when a program is selected; otherwise the fatal end.
bool program_selected()
{
    if (shader_programs.current != shader_none)
        return true;
    fatal_fixed_shader();
    return false;
}

} // namespace

void tqglInit()
{
    gl_load_entry_points();
    gl_info.vendor = driver_text(GL_VENDOR);
    gl_info.renderer = driver_text(GL_RENDERER);
    gl_info.version = driver_text(GL_VERSION);
    parse_version();
    gl_info.extensions = read_extensions();

    // A new context starts with no program and no batch objects.
    shader_programs.current = shader_none;
    shader_programs.shader_switch_count = 0;
    imm_reset();
    if (gl_info.major > 2)
        imm_init();

    static const unsigned char kWhite[4] = {255, 255, 255, 255};
    static const unsigned char kFlatNormal[4] = {128, 128, 255, 255};
    blank_texture = make_1x1_texture(kWhite);
    flat_normal_texture = make_1x1_texture(kFlatNormal);
    reset_matrix_stacks();
}

void fatal_fixed_shader()
{
    static const char kText[] = "Error: Fixed shader used\n";
    log_printf("%s", kText);
    fputs(kText, stderr);
    get_core_hooks().fatal_end(kText, 1);
}

void tqglDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    if (!program_selected())
        return;
    upload_matrices();
    glDrawArrays(mode, first, count);
}

void tqglDrawElements(GLenum mode, GLsizei count, GLenum type, const void* offset)
{
    if (!program_selected())
        return;
    upload_matrices();
    glDrawElements(mode, count, type, offset);
}

void tqglDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* offset)
{
    if (!program_selected())
        return;
    upload_matrices();
    glDrawRangeElements(mode, start, end, count, type, offset);
}

// The recording fake GL. Built without the GL name macros: its functions are
// named fake_<GL name> and handed out by name, and the table is checked
// against gl_entry_points at compile time (every entry needs a fake of the
// exact signature).
#define TQ_GL_NO_NAME_MACROS
#include "core/fake_gl.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Models enough of GL in memory for callers to run without a driver and be checked afterwards.
// fake_gl_reset comes first: it installs the configuration and points the cached vertex array at
// object 0, which later calls dereference. Callers then fetch functions through
// fake_gl_proc_address; these log their calls when asked, update the objects held here, and note
// misuse in the errors list instead of stopping. With capture on, a draw copies out the vertices
// it would read. The query functions at the end turn the call log, uniforms and captured draws
// into counts, values, triangles and lines.
fake_gl_state fake_gl;

namespace {

// Shared by the call log and the error list. The fixed buffer cuts an entry at 511 characters; the
// caller still owns args and ends it.
void append_formatted(std::vector<std::string>* list, const char* format, va_list args)
{
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    list->emplace_back(text);
}

// The attribute makes GCC and Clang check the arguments against the format. It sits on a separate
// declaration because GCC refuses it after the declarator of a definition.
void record_call(const char* format, ...) __attribute__((format(printf, 1, 2)));
void record_call(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    append_formatted(&fake_gl.calls, format, args);
    va_end(args);
}

// Tested before the call, so a benchmark with recording off pays no
// formatting or argument passing.
#define record(...)                              \
    do {                                         \
        if (fake_gl.config.record_calls)         \
            record_call(__VA_ARGS__);            \
    } while (0)

// Notes misuse found by the fake itself, whether or not calls are recorded. These texts stay apart
// from pending_errors, the codes glGetError hands out, so a program polling glGetError does not
// see them.
void error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    append_formatted(&fake_gl.errors, format, args);
    va_end(args);
}

// One counter serves all kinds of object, so a shader name passed where a program is wanted is not
// found instead of hitting another object. Names are not reused after a delete, and 0 stays free
// to mean no object because the count starts at 1.
GLuint new_name()
{
    return fake_gl.next_name++;
}

// The bound vertex array and the storage of the bound buffers, kept at bind
// time so the per-draw calls look nothing up (map nodes do not move).
fake_gl_vertex_array* g_vertex_array = nullptr;
// Points at the vector, not at its bytes, so glBufferData may resize the storage without making
// this stale. Erasing the buffer does make it stale, so glDeleteBuffers clears it first.
std::vector<uint8_t>* g_array_storage = nullptr;

// Needs fake_gl_reset to have run, since the pointer is null before that. Afterwards it stays set:
// deleting the bound array falls back to array 0, and binding an unknown one creates it.
fake_gl_vertex_array& bound_vertex_array()
{
    return *g_vertex_array;
}

// Gives null both for name 0 and for an unknown name; a caller that must tell them apart tests the
// name as well.
std::vector<uint8_t>* storage_of(GLuint buffer)
{
    auto it = fake_gl.buffers.find(buffer);
    return buffer && it != fake_gl.buffers.end() ? &it->second : nullptr;
}

// The buffer bound to a target, or null (with the error) when none is.
std::vector<uint8_t>* target_buffer(GLenum target, const char* call)
{
    std::vector<uint8_t>* storage = nullptr;
    // The array buffer is a binding of the whole context, while the element buffer belongs to the
    // bound vertex array, so the two come from different places.
    if (target == GL_ARRAY_BUFFER)
        storage = g_array_storage;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        storage = bound_vertex_array().element_storage;
    else
        error("%s: target 0x%x not faked", call, target);
    // An unfaked target also arrives here with null storage, so it logs two lines.
    if (!storage)
        error("%s: no buffer bound to 0x%x", call, target);
    return storage;
}

// The result points into the map and holds until that program is deleted. Name 0 is not handed
// out, so it gives null like an unknown name.
fake_gl_program* program_of(GLuint name)
{
    auto it = fake_gl.programs.find(name);
    return it == fake_gl.programs.end() ? nullptr : &it->second;
}

// A null part matches nothing, so leaving fail_compile or fail_link null in the configuration
// makes no shader fail on that account.
bool contains(const std::string& text, const char* part)
{
    return part && text.find(part) != std::string::npos;
}

// ---- shader source scanning, enough for the program's own shaders ----

std::string identifier_at(const std::string& s, size_t* i)
{
    // The position is moved past what is read, so repeated calls walk along a line: "uniform mat4
    // u_modelview;" yields uniform, mat4 and u_modelview, and leaves the position at the
    // semicolon. Only blanks and tabs are skipped; any other character in the way gives an empty
    // result.
    while (*i < s.size() && (s[*i] == ' ' || s[*i] == '\t'))
        ++*i;
    size_t b = *i;
    // The cast matters because isalnum is undefined for negative values, which a plain char above
    // 127 may have.
    while (*i < s.size() && (isalnum(static_cast<unsigned char>(s[*i])) || s[*i] == '_'))
        ++*i;
    return s.substr(b, *i - b);
}

// Reads the text between the brackets of an array declaration, either a number or the name of a
// macro defined in the same shader source. With "#define N 8" in the source, "[N]" gives 8; a name
// that is not found counts as 1.
int array_length(const std::string& inside, const std::string& source)
{
    if (!inside.empty() && isdigit(static_cast<unsigned char>(inside[0])))
        return atoi(inside.c_str());
    // The closing space keeps N from matching the definition of a longer name such as N2. It also
    // means that the definition must be written with single spaces.
    std::string define = "#define " + inside + " ";
    size_t at = source.find(define);
    return at == std::string::npos ? 1 : atoi(source.c_str() + at + define.size());
}

// Gives every "uniform [precision] type name[N];" of the program's shaders a
// location; an array takes as many locations as elements, as in GL.
void assign_uniforms(fake_gl_program& p)
{
    // A new link starts over: the earlier locations go, and with them the values set through them.
    p.uniforms.clear();
    GLint next = 0;
    // A uniform declared in both the vertex and the fragment shader is one uniform and gets one
    // location; the declaration met first sets its size.
    std::map<std::string, bool> seen;
    for (GLuint s : p.shaders) {
        const std::string& src = fake_gl.shaders[s].source;
        size_t line = 0;
        while (line < src.size()) {
            size_t end = src.find('\n', line);
            // A last line without a newline runs to the end of the source; line then lands one
            // past the size, which ends the loop.
            if (end == std::string::npos)
                end = src.size();
            std::string text = src.substr(line, end - line);
            line = end + 1;
            size_t i = 0;
            // The word must come first on its line, apart from blanks, and just one name is taken
            // from the line. Declarations that begin with a layout qualifier are passed over.
            if (identifier_at(text, &i) != "uniform")
                continue;
            std::string type = identifier_at(text, &i);
            if (type == "lowp" || type == "mediump" || type == "highp")
                type = identifier_at(text, &i);
            std::string name = identifier_at(text, &i);
            int size = 1;
            // The bracket must follow the name directly, or the uniform counts as a single
            // element.
            if (i < text.size() && text[i] == '[') {
                size_t close = text.find(']', i);
                size = array_length(text.substr(i + 1, close - i - 1), src);
            }
            // The empty name is tested first so that it does not enter the map; seen[name] inserts
            // false for a name met for the first time.
            if (name.empty() || seen[name])
                continue;
            seen[name] = true;
            // Keyed by the location of the first element, with no values until one is set. An
            // array of 3 followed by a single uniform gets locations 0 and 3; 1 and 2 are taken
            // but are not keys, so uniform_at reports them.
            p.uniforms[next] = {name, size, {}};
            next += size;
        }
    }
}

// The uniform a location names in the current program, or null with the error.
fake_gl_uniform* uniform_at(GLint location, GLsizei count, const char* call)
{
    if (location == -1)
        return nullptr; // ignored, as GL does
    // Looked up by name on each call, because the program may have been deleted since it was made
    // current.
    fake_gl_program* p = program_of(fake_gl.current_program);
    if (!p) {
        error("%s: no program in use", call);
        return nullptr;
    }
    auto it = p->uniforms.find(location);
    if (it == p->uniforms.end()) {
        error("%s: location %d is not a uniform of program %u", call, location, fake_gl.current_program);
        return nullptr;
    }
    // Stricter than GL, which ignores elements past the end of an array: here the whole write is
    // refused and the old values stay.
    if (count < 1 || count > it->second.size) {
        error("%s: count %d for %s[%d]", call, count, it->second.name.c_str(), it->second.size);
        return nullptr;
    }
    return &it->second;
}

// Replaces all values of the uniform with count times components floats, so two vec4 elements
// leave 8 values and a later write of one element leaves 4. The component count is not compared
// with the declared type, which is not kept.
void set_uniform(GLint location, GLsizei count, int components, const float* v, const char* call)
{
    if (fake_gl_uniform* u = uniform_at(location, count, call))
        u->values.assign(v, v + size_t(count) * size_t(components));
}

// ---- draws ----

void capture(const char* call, GLenum mode, std::vector<GLuint>&& elements)
{
    // A missing program or vertex array is noted but does not stop the capture, so the caller
    // finds both the error and the draw.
    if (!program_of(fake_gl.current_program) || !program_of(fake_gl.current_program)->linked)
        error("%s: no linked program in use", call);
    // A core profile context refuses to draw without a vertex array object. Array 0 exists here
    // only to keep the cached pointer valid, so drawing with it is reported.
    if (fake_gl.vertex_array == 0)
        error("%s: no vertex array object bound", call);
    // The vertex values are copied now, so later uploads or deletes do not change a recorded draw.
    fake_gl_draw draw;
    draw.call = call;
    draw.mode = mode;
    draw.program = fake_gl.current_program;
    const fake_gl_vertex_array& vao = bound_vertex_array();
    // The same limit of 16 guards the index in the calls that set attributes up.
    for (int a = 0; a < 16; ++a) {
        const fake_gl_attribute& at = vao.attributes[a];
        // A disabled attribute leaves its list in the draw empty instead of filling it with
        // defaults.
        if (!at.enabled)
            continue;
        // Integers given to glVertexAttribPointer reach the shader as
        // floats (not normalised), as the model bone indices do.
        if (at.type != GL_FLOAT && at.type != GL_INT) {
            error("%s: attribute %d is neither float nor int", call, a);
            continue;
        }
        // The attribute holds a buffer name, not a pointer, so a buffer deleted since then is
        // found missing here instead of being read.
        auto it = fake_gl.buffers.find(at.buffer);
        if (it == fake_gl.buffers.end()) {
            error("%s: attribute %d has no buffer", call, a);
            continue;
        }
        // A stride of 0 means tightly packed. Both accepted types take 4 bytes, so 3 components
        // give a stride of 12.
        size_t stride = at.stride ? size_t(at.stride) : size_t(at.size) * 4;
        for (GLuint e : elements) {
            // Components the buffer does not supply keep these defaults, as in GL: a 2-component
            // position (5, 7) is recorded as (5, 7, 0, 1).
            std::array<float, 4> v = {0, 0, 0, 1};
            // With an offset of 12 and a stride of 32, element 2 starts at byte 76; three
            // components then need the buffer to hold at least 88 bytes.
            size_t at_byte = at.offset + size_t(e) * stride;
            if (at_byte + size_t(at.size) * 4 > it->second.size()) {
                error("%s: element %u reads past the buffer of attribute %d", call, e, a);
            } else {
                if (at.type == GL_INT) {
                    int32_t ints[4];
                    // Copied instead of read through a cast pointer, since the offset need not be
                    // aligned for an int.
                    memcpy(ints, it->second.data() + at_byte, size_t(at.size) * 4);
                    for (int k = 0; k < at.size; ++k)
                        v[size_t(k)] = float(ints[k]);
                } else {
                    memcpy(v.data(), it->second.data() + at_byte, size_t(at.size) * 4);
                }
            }
            // Pushed even when the read fell outside the buffer, with the defaults in place, so
            // entry n of a recorded attribute belongs to entry n of the elements.
            draw.attributes[size_t(a)].push_back(v);
        }
    }
    // Moved only after the loops above have finished reading the list.
    draw.elements = std::move(elements);
    // A copy of the matrix at the time of the draw. It is empty when the program has no such
    // uniform or none was set.
    draw.modelview = fake_gl_uniform_values(fake_gl.current_program, "u_modelview");
    fake_gl.draws.push_back(std::move(draw));
}

// Widens the indices of a draw to 32 bits. Without an index buffer, or when the range runs past
// its end, the result is empty and the draw is still captured, with no elements.
std::vector<GLuint> read_elements(GLsizei count, GLenum type, const void* offset, const char* call)
{
    std::vector<GLuint> out;
    std::vector<uint8_t>* buffer = target_buffer(GL_ELEMENT_ARRAY_BUFFER, call);
    if (!buffer)
        return out;
    // A type that is neither short nor int is read as single bytes.
    size_t width = type == GL_UNSIGNED_SHORT ? 2 : type == GL_UNSIGNED_INT ? 4 : 1;
    // With indices in a buffer, GL's pointer argument carries a byte offset.
    size_t at = reinterpret_cast<size_t>(offset);
    // The whole range is checked before a byte is read: 6 short indices at offset 12 need a buffer
    // of at least 24 bytes.
    if (at + size_t(count) * width > buffer->size()) {
        error("%s: %d indices at %zu read past the index buffer", call, count, at);
        return out;
    }
    for (GLsizei i = 0; i < count; ++i) {
        const uint8_t* p = buffer->data() + at + size_t(i) * width;
        // The indices are copied out because an offset need not be aligned for the type; the bytes
        // are taken in the machine's own order.
        if (width == 2) {
            uint16_t v;
            memcpy(&v, p, 2);
            out.push_back(v);
        } else if (width == 4) {
            uint32_t v;
            memcpy(&v, p, 4);
            out.push_back(v);
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

// ---- the entry points ----

void fake_glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    record("glDrawArrays(%u, %d, %d)", mode, first, count);
    // With capture off the draw reads no buffer, and the checks for a linked program and a bound
    // vertex array do not run either.
    if (!fake_gl.config.capture_draws)
        return;
    // Spelled out as a list so that indexed and plain draws share one capture path: first 4 and
    // count 3 become 4, 5, 6.
    std::vector<GLuint> elements;
    for (GLsizei i = 0; i < count; ++i)
        elements.push_back(GLuint(first + i));
    capture("glDrawArrays", mode, std::move(elements));
}

void fake_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    record("glDrawElements(%u, %d, 0x%x, %zu)", mode, count, type, reinterpret_cast<size_t>(indices));
    // Leaving here also skips the index bounds check in read_elements.
    if (!fake_gl.config.capture_draws)
        return;
    capture("glDrawElements", mode, read_elements(count, type, indices, "glDrawElements"));
}

void fake_glDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices)
{
    record("glDrawRangeElements(%u, %u, %u, %d, 0x%x, %zu)", mode, start, end, count, type,
           reinterpret_cast<size_t>(indices));
    if (!fake_gl.config.capture_draws)
        return;
    std::vector<GLuint> elements = read_elements(count, type, indices, "glDrawRangeElements");
    // The caller promises that the indices lie in start..end, and GL leaves a broken promise
    // undefined. One report per draw is enough, so the loop stops at the first; the draw is
    // captured all the same.
    for (GLuint e : elements)
        if (e < start || e > end) {
            error("glDrawRangeElements: index %u outside %u..%u", e, start, end);
            break;
        }
    capture("glDrawRangeElements", mode, std::move(elements));
}

void fake_glActiveTexture(GLenum texture)
{
    record("glActiveTexture(0x%x)", texture);
    // Stored as a number from 0 to 31, which selects the entry in bound_textures. A value out of
    // range leaves the active unit as it was.
    if (texture < GL_TEXTURE0 || texture >= GL_TEXTURE0 + 32)
        error("glActiveTexture: 0x%x is not a unit", texture);
    else
        fake_gl.active_unit = int(texture - GL_TEXTURE0);
}

// Both names must exist, or nothing is attached. The order of attaching is the order in which a
// link hands out uniform locations.
void fake_glAttachShader(GLuint program, GLuint shader)
{
    record("glAttachShader(%u, %u)", program, shader);
    fake_gl_program* p = program_of(program);
    if (!p || !fake_gl.shaders.count(shader)) {
        error("glAttachShader: unknown program %u or shader %u", program, shader);
        return;
    }
    p->shaders.push_back(shader);
}

void fake_glDetachShader(GLuint program, GLuint shader)
{
    record("glDetachShader(%u, %u)", program, shader);
    fake_gl_program* p = program_of(program);
    if (!p) {
        error("glDetachShader: unknown program %u", program);
        return;
    }
    for (auto it = p->shaders.begin(); it != p->shaders.end(); ++it)
        if (*it == shader) {
            // Erasing invalidates the iterator, so the function returns at once instead of going
            // on with the loop.
            p->shaders.erase(it);
            return;
        }
    error("glDetachShader: shader %u is not attached to %u", shader, program);
}

// Framebuffers have no model behind them: binding, attaching and deleting leave only a log line,
// and their names are not checked.
void fake_glBindFramebuffer(GLenum target, GLuint framebuffer) { record("glBindFramebuffer(0x%x, %u)", target, framebuffer); }

// Answers whatever the configuration says, regardless of attachments, so a caller's path for an
// incomplete framebuffer can be run.
GLenum fake_glCheckFramebufferStatus(GLenum target)
{
    record("glCheckFramebufferStatus(0x%x)", target);
    return fake_gl.config.framebuffer_status;
}

void fake_glCompileShader(GLuint shader)
{
    record("glCompileShader(%u)", shader);
    auto it = fake_gl.shaders.find(shader);
    if (it == fake_gl.shaders.end()) {
        error("glCompileShader: unknown shader %u", shader);
        return;
    }
    // The source is not parsed. It compiles unless it contains the configured fail_compile text.
    it->second.compiled = !contains(it->second.source, fake_gl.config.fail_compile);
}

// The name is drawn before the log line so that the line can show it.
GLuint fake_glCreateProgram()
{
    GLuint name = new_name();
    record("glCreateProgram() = %u", name);
    fake_gl.programs[name] = fake_gl_program{};
    return name;
}

GLuint fake_glCreateShader(GLenum type)
{
    GLuint name = new_name();
    record("glCreateShader(0x%x) = %u", type, name);
    // Starts with no source and not compiled, so linking it before a compile fails.
    fake_gl.shaders[name] = fake_gl_shader{type, std::string(), false};
    return name;
}

void fake_glDeleteFramebuffers(GLsizei n, const GLuint*) { record("glDeleteFramebuffers(%d)", n); }

// The program is erased at once, even while in use. current_program keeps its number, so later
// draws and uniform writes report that there is no program. Deleting 0 is silently ignored, as in
// GL.
void fake_glDeleteProgram(GLuint program)
{
    record("glDeleteProgram(%u)", program);
    if (program && !fake_gl.programs.erase(program))
        error("glDeleteProgram: unknown program %u", program);
}

// A linked program holds its uniforms itself and does not look at its shaders again until it is
// relinked.
void fake_glDeleteShader(GLuint shader)
{
    record("glDeleteShader(%u)", shader);
    if (shader && !fake_gl.shaders.erase(shader))
        error("glDeleteShader: unknown shader %u", shader);
}

void fake_glFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level)
{
    record("glFramebufferTexture2D(0x%x, 0x%x, 0x%x, %u, %d)", target, attachment, textarget, texture, level);
}

void fake_glGenerateMipmap(GLenum target) { record("glGenerateMipmap(0x%x)", target); }

// The names come from the shared counter but are not stored, so nothing later can tell a valid one
// from an invented one.
void fake_glGenFramebuffers(GLsizei n, GLuint* framebuffers)
{
    record("glGenFramebuffers(%d)", n);
    for (GLsizei i = 0; i < n; ++i)
        framebuffers[i] = new_name();
}

// The info log the fake gives an object: the configured one, or a reason for
// a failed compile or link.
std::string info_log_of(bool failed)
{
    // A configured log is given for successes too, as drivers do with warnings.
    if (fake_gl.config.info_log)
        return fake_gl.config.info_log;
    // A shader not yet compiled or a program not yet linked counts as failed here, as its flag is
    // still false.
    return failed ? "0:1(1): error: refused by the fake GL" : "";
}

// Follows GL's rule for logs: at most room - 1 characters and a terminating 0, with the length
// counted without the 0. A log of 10 characters in a room of 6 gives 5 characters and length 5; a
// room of 0 leaves text untouched.
void copy_log(const std::string& log, GLsizei room, GLsizei* length, GLchar* text)
{
    GLsizei n = room > 0 ? GLsizei(std::min(log.size(), size_t(room - 1))) : 0;
    if (room > 0) {
        memcpy(text, log.data(), size_t(n));
        text[n] = 0;
    }
    if (length)
        *length = n;
}

void fake_glGetShaderInfoLog(GLuint shader, GLsizei room, GLsizei* length, GLchar* text)
{
    record("glGetShaderInfoLog(%u)", shader);
    auto it = fake_gl.shaders.find(shader);
    // An unknown shader yields an empty log and no error line.
    copy_log(it == fake_gl.shaders.end() ? "" : info_log_of(!it->second.compiled), room, length, text);
}

void fake_glGetShaderiv(GLuint shader, GLenum name, GLint* value)
{
    record("glGetShaderiv(%u, 0x%x)", shader, name);
    auto it = fake_gl.shaders.find(shader);
    if (it == fake_gl.shaders.end()) {
        error("glGetShaderiv: unknown shader %u", shader);
        *value = 0;
        return;
    }
    switch (name) {
    case GL_COMPILE_STATUS: *value = it->second.compiled; break;
    case GL_SHADER_TYPE: *value = GLint(it->second.type); break;
    case GL_INFO_LOG_LENGTH: {
        // The reported length includes the terminating 0, so a caller can use it as the room for
        // the log: 10 characters give 11. An empty log gives 0.
        std::string log = info_log_of(!it->second.compiled);
        *value = log.empty() ? 0 : GLint(log.size() + 1);
        break;
    }
    // Other queries answer 0 and log no error.
    default: *value = 0; break;
    }
}

void fake_glGetProgramiv(GLuint program, GLenum name, GLint* value)
{
    record("glGetProgramiv(%u, 0x%x)", program, name);
    fake_gl_program* p = program_of(program);
    if (!p) {
        error("glGetProgramiv: unknown program %u", program);
        *value = 0;
        return;
    }
    switch (name) {
    case GL_LINK_STATUS: *value = p->linked; break;
    case GL_INFO_LOG_LENGTH: {
        // Sized by the same rule as a shader's log, so it fits what glGetProgramInfoLog writes.
        std::string log = info_log_of(!p->linked);
        *value = log.empty() ? 0 : GLint(log.size() + 1);
        break;
    }
    case GL_ATTACHED_SHADERS: *value = GLint(p->shaders.size()); break;
    default: *value = 0; break;
    }
}

void fake_glGetProgramInfoLog(GLuint program, GLsizei room, GLsizei* length, GLchar* text)
{
    record("glGetProgramInfoLog(%u)", program);
    fake_gl_program* p = program_of(program);
    copy_log(p ? info_log_of(!p->linked) : "", room, length, text);
}

GLint fake_glGetUniformLocation(GLuint program, const GLchar* name)
{
    record("glGetUniformLocation(%u, %s)", program, name);
    fake_gl_program* p = program_of(program);
    // Locations exist only after a successful link, so asking earlier is reported.
    if (!p || !p->linked) {
        error("glGetUniformLocation: program %u is not linked", program);
        return -1;
    }
    // In GL an array's plain name and its name with [0] mean the same location, while uniforms are
    // stored under the plain name. Names of later elements, such as one ending in [2], are not
    // resolved and give -1.
    std::string wanted = name;
    if (wanted.size() > 3 && wanted.compare(wanted.size() - 3, 3, "[0]") == 0)
        wanted.resize(wanted.size() - 3);
    for (const auto& [location, u] : p->uniforms)
        if (u.name == wanted)
            return location;
    // An unknown name is not an error: the uniform setters ignore location -1.
    return -1;
}

void fake_glLinkProgram(GLuint program)
{
    record("glLinkProgram(%u)", program);
    fake_gl_program* p = program_of(program);
    if (!p) {
        error("glLinkProgram: unknown program %u", program);
        return;
    }
    // A link needs at least one shader, each of them compiled and none containing the configured
    // fail_link text.
    bool ok = !p->shaders.empty();
    for (GLuint s : p->shaders) {
        const fake_gl_shader& shader = fake_gl.shaders[s];
        ok = ok && shader.compiled && !contains(shader.source, fake_gl.config.fail_link);
    }
    p->linked = ok;
    // Locations are handed out only on success; after a failed relink the linked flag is what bars
    // the program from use.
    if (ok)
        assign_uniforms(*p);
}

void fake_glShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    record("glShaderSource(%u, %d)", shader, count);
    auto it = fake_gl.shaders.find(shader);
    if (it == fake_gl.shaders.end()) {
        error("glShaderSource: unknown shader %u", shader);
        return;
    }
    // New source replaces the old. The compiled flag keeps its value until the next compile.
    it->second.source.clear();
    // A missing or negative length means that the string ends at its 0; otherwise exactly that
    // many characters are taken, and no terminator is needed.
    for (GLsizei i = 0; i < count; ++i)
        it->second.source += lengths && lengths[i] >= 0 ? std::string(strings[i], size_t(lengths[i])) : strings[i];
}

void fake_glUniform1i(GLint location, GLint v)
{
    record("glUniform1i(%d, %d)", location, v);
    // All uniform values are kept as floats, so a sampler unit of 3 reads back as 3.0.
    float f = float(v);
    set_uniform(location, 1, 1, &f, "glUniform1i");
}

void fake_glUniform1f(GLint location, GLfloat v)
{
    record("glUniform1f(%d, %g)", location, double(v));
    set_uniform(location, 1, 1, &v, "glUniform1f");
}

void fake_glUniform3fv(GLint location, GLsizei count, const GLfloat* v)
{
    record("glUniform3fv(%d, %d)", location, count);
    set_uniform(location, count, 3, v, "glUniform3fv");
}

void fake_glUniform4fv(GLint location, GLsizei count, const GLfloat* v)
{
    record("glUniform4fv(%d, %d)", location, count);
    set_uniform(location, count, 4, v, "glUniform4fv");
}

// The transpose flag is only logged; the values are kept in the order given.
void fake_glUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* v)
{
    record("glUniformMatrix3fv(%d, %d, %d)", location, count, transpose);
    set_uniform(location, count, 9, v, "glUniformMatrix3fv");
}

void fake_glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* v)
{
    record("glUniformMatrix4fv(%d, %d, %d)", location, count, transpose);
    set_uniform(location, count, 16, v, "glUniformMatrix4fv");
}

void fake_glUseProgram(GLuint program)
{
    record("glUseProgram(%u)", program);
    // A refused program leaves the former one current. Program 0 is accepted and means none.
    if (program && (!program_of(program) || !program_of(program)->linked)) {
        error("glUseProgram: program %u is not linked", program);
        return;
    }
    fake_gl.current_program = program;
}

// Recorded for inspection only: draws and pointer calls use the attribute index directly. Binding
// a name again replaces its index.
void fake_glBindAttribLocation(GLuint program, GLuint index, const GLchar* name)
{
    record("glBindAttribLocation(%u, %u, %s)", program, index, name);
    if (fake_gl_program* p = program_of(program))
        p->attribute_locations[name] = index;
    else
        error("glBindAttribLocation: unknown program %u", program);
}

void fake_glBindBuffer(GLenum target, GLuint buffer)
{
    record("glBindBuffer(0x%x, %u)", target, buffer);
    std::vector<uint8_t>* storage = storage_of(buffer);
    // An unknown buffer is reported but still bound by name with null storage, so uploads that
    // follow report it again.
    if (buffer && !storage)
        error("glBindBuffer: unknown buffer %u", buffer);
    if (target == GL_ARRAY_BUFFER) {
        // Name and storage must change together: glVertexAttribPointer goes by the name, uploads
        // by the storage.
        fake_gl.array_buffer = buffer;
        g_array_storage = storage;
    } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
        // Kept in the vertex array, so binding another array brings back that array's own index
        // buffer.
        bound_vertex_array().element_buffer = buffer;
        bound_vertex_array().element_storage = storage;
    }
}

void fake_glBindVertexArray(GLuint array)
{
    record("glBindVertexArray(%u)", array);
    // Binding the same array again needs no lookup, as the cached pointer already refers to it.
    if (array == fake_gl.vertex_array)
        return;
    auto it = fake_gl.vertex_arrays.find(array);
    if (it == fake_gl.vertex_arrays.end()) {
        error("glBindVertexArray: unknown vertex array %u", array);
        // An unknown array is created after the report, so the calls that follow have an object to
        // work on.
        it = fake_gl.vertex_arrays.emplace(array, fake_gl_vertex_array{}).first;
    }
    fake_gl.vertex_array = array;
    g_vertex_array = &it->second;
}

void fake_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    record("glBufferData(0x%x, %zd, %s, 0x%x)", target, size, data ? "data" : "null", usage);
    // The vector is refilled in place, so storage pointers cached at bind time stay valid.
    if (std::vector<uint8_t>* b = target_buffer(target, "glBufferData")) {
        // Fresh storage reads as a marker, so a draw of bytes never sent shows.
        b->assign(size_t(size), 0xAB);
        if (data && size > 0)
            memcpy(b->data(), data, size_t(size));
    }
}

void fake_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
{
    record("glBufferSubData(0x%x, %zd, %zd)", target, offset, size);
    std::vector<uint8_t>* b = target_buffer(target, "glBufferSubData");
    if (!b)
        return;
    // The signs are tested before the cast, which would turn a negative into a huge value. 16
    // bytes at offset 56 end at 72, so a buffer of 64 refuses them and nothing is copied.
    if (offset < 0 || size < 0 || size_t(offset + size) > b->size()) {
        error("glBufferSubData: %zd bytes at %zd past a buffer of %zu", size, offset, b->size());
        return;
    }
    memcpy(b->data() + offset, data, size_t(size));
}

void fake_glDeleteBuffers(GLsizei n, const GLuint* buffers)
{
    record("glDeleteBuffers(%d)", n);
    for (GLsizei i = 0; i < n; ++i) {
        // Name 0 and unknown names are skipped without an error, as GL does.
        std::vector<uint8_t>* storage = storage_of(buffers[i]);
        if (!storage)
            continue;
        // Deleting a bound buffer unbinds it, as GL does.
        if (g_array_storage == storage) {
            g_array_storage = nullptr;
            fake_gl.array_buffer = 0;
        }
        // All vertex arrays are searched, not just the bound one, because each caches a pointer to
        // the storage that is about to be erased.
        for (auto& [array, vao] : fake_gl.vertex_arrays)
            if (vao.element_storage == storage) {
                vao.element_storage = nullptr;
                vao.element_buffer = 0;
            }
        // Last, once no cached pointer refers to the storage. Attributes may still hold the
        // buffer's name; a draw that uses one reports it.
        fake_gl.buffers.erase(buffers[i]);
    }
}

void fake_glDeleteVertexArrays(GLsizei n, const GLuint* arrays)
{
    record("glDeleteVertexArrays(%d)", n);
    for (GLsizei i = 0; i < n; ++i) {
        if (!arrays[i])
            continue;
        // Falls back to array 0 before the erase, or the cached pointer would refer to a deleted
        // object.
        if (arrays[i] == fake_gl.vertex_array) {
            fake_gl.vertex_array = 0;
            g_vertex_array = &fake_gl.vertex_arrays[0];
        }
        fake_gl.vertex_arrays.erase(arrays[i]);
    }
}

void fake_glDisableVertexAttribArray(GLuint index)
{
    record("glDisableVertexAttribArray(%u)", index);
    if (index < 16)
        bound_vertex_array().attributes[index].enabled = false;
}

void fake_glEnableVertexAttribArray(GLuint index)
{
    record("glEnableVertexAttribArray(%u)", index);
    // Reported, but the flag is still set on array 0.
    if (fake_gl.vertex_array == 0)
        error("glEnableVertexAttribArray: no vertex array object bound");
    if (index < 16)
        bound_vertex_array().attributes[index].enabled = true;
    else
        error("glEnableVertexAttribArray: attribute %u", index);
}

void fake_glGenBuffers(GLsizei n, GLuint* buffers)
{
    record("glGenBuffers(%d)", n);
    for (GLsizei i = 0; i < n; ++i) {
        buffers[i] = new_name();
        // The bare subscript creates empty storage, so the new name can be bound and looked up
        // before data arrives.
        fake_gl.buffers[buffers[i]];
    }
}

void fake_glGenVertexArrays(GLsizei n, GLuint* arrays)
{
    record("glGenVertexArrays(%d)", n);
    for (GLsizei i = 0; i < n; ++i) {
        arrays[i] = new_name();
        fake_gl.vertex_arrays[arrays[i]] = fake_gl_vertex_array{};
    }
}

void fake_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                const void* pointer)
{
    size_t offset = reinterpret_cast<size_t>(pointer);
    record("glVertexAttribPointer(%u, %d, 0x%x, %d, %d, %zu)", index, size, type, normalized, stride, offset);
    // The pointer is an offset into the bound array buffer, so without one it has no meaning; as
    // in a core profile, a vertex array is needed to hold it.
    if (fake_gl.array_buffer == 0 || fake_gl.vertex_array == 0) {
        error("glVertexAttribPointer: no array buffer or vertex array bound");
        return;
    }
    if (index >= 16) {
        error("glVertexAttribPointer: attribute %u", index);
        return;
    }
    fake_gl_attribute& a = bound_vertex_array().attributes[index];
    a.size = size;
    a.type = type;
    a.stride = stride;
    a.offset = offset;
    // The buffer bound now is remembered, so binding another one later does not redirect this
    // attribute. Whether the attribute is enabled is left as it was.
    a.buffer = fake_gl.array_buffer;
}

// Decides by the start of the configured version string, which must not be null.
bool is_es()
{
    return strncmp(fake_gl.config.version, "OpenGL ES", 9) == 0;
}

const GLubyte* fake_glGetStringi(GLenum name, GLuint index)
{
    record("glGetStringi(0x%x, %u)", name, index);
    if (name != GL_EXTENSIONS || index >= fake_gl.config.indexed_extensions.size()) {
        error("glGetStringi: 0x%x %u", name, index);
        return nullptr;
    }
    // Points into the configured string, so it holds until fake_gl_reset or a change to that list.
    return reinterpret_cast<const GLubyte*>(fake_gl.config.indexed_extensions[index].c_str());
}

const GLubyte* fake_glGetString(GLenum name)
{
    record("glGetString(0x%x)", name);
    const char* text = nullptr;
    switch (name) {
    case GL_VENDOR: text = fake_gl.config.vendor; break;
    case GL_RENDERER: text = fake_gl.config.renderer; break;
    case GL_VERSION: text = fake_gl.config.version; break;
    case GL_SHADING_LANGUAGE_VERSION: text = is_es() ? "OpenGL ES GLSL ES 3.00" : "1.50"; break;
    // Null extensions stand for a core context, where GL removed this query and the names are read
    // one by one with glGetStringi. The caller then gets null.
    case GL_EXTENSIONS:
        text = fake_gl.config.extensions;
        if (!text)
            error("glGetString: GL_EXTENSIONS on a core context");
        break;
    default: error("glGetString: 0x%x", name); break;
    }
    return reinterpret_cast<const GLubyte*>(text);
}

void fake_glGetIntegerv(GLenum name, GLint* value)
{
    record("glGetIntegerv(0x%x)", name);
    switch (name) {
    case GL_NUM_EXTENSIONS: *value = GLint(fake_gl.config.indexed_extensions.size()); break;
    case GL_CURRENT_PROGRAM: *value = GLint(fake_gl.current_program); break;
    // The unit is stored from 0, so the enum base is added back.
    case GL_ACTIVE_TEXTURE: *value = GLint(GL_TEXTURE0 + GLenum(fake_gl.active_unit)); break;
    case GL_MAX_TEXTURE_SIZE: *value = 4096; break;
    default: *value = 0; break;
    }
}

void fake_glGetFloatv(GLenum name, GLfloat* value)
{
    record("glGetFloatv(0x%x)", name);
    *value = 0;
}

GLenum fake_glGetError()
{
    // A sticky error is returned on each call and is not cleared, so a loop that drains errors
    // until none is left needs a limit of its own.
    if (fake_gl.config.sticky_error != GL_NO_ERROR)
        return fake_gl.config.sticky_error;
    if (fake_gl.pending_errors.empty())
        return GL_NO_ERROR;
    // One code per call, oldest first.
    GLenum e = fake_gl.pending_errors.front();
    fake_gl.pending_errors.erase(fake_gl.pending_errors.begin());
    return e;
}

void fake_glGenTextures(GLsizei n, GLuint* textures)
{
    record("glGenTextures(%d)", n);
    for (GLsizei i = 0; i < n; ++i) {
        textures[i] = new_name();
        fake_gl.textures[textures[i]] = fake_gl_texture{};
    }
}

// A deleted texture's name stays in the units it was bound to; the next call that needs it finds
// no entry and reports that none is bound.
void fake_glDeleteTextures(GLsizei n, const GLuint* textures)
{
    record("glDeleteTextures(%d)", n);
    for (GLsizei i = 0; i < n; ++i)
        fake_gl.textures.erase(textures[i]);
}

void fake_glBindTexture(GLenum target, GLuint texture)
{
    record("glBindTexture(0x%x, %u)", target, texture);
    if (texture && !fake_gl.textures.count(texture))
        error("glBindTexture: unknown texture %u", texture);
    // One binding per unit, whatever the target.
    fake_gl.bound_textures[fake_gl.active_unit] = texture;
}

// Finds the texture of the active unit that uploads and parameters act on. Name 0 has no entry, so
// working on it is reported.
fake_gl_texture* bound_texture(const char* call)
{
    auto it = fake_gl.textures.find(fake_gl.bound_textures[fake_gl.active_unit]);
    if (it == fake_gl.textures.end()) {
        error("%s: no texture bound", call);
        return nullptr;
    }
    return &it->second;
}

// Used only with byte components, so the result is also the number of bytes in a pixel.
int channels_of(GLenum format)
{
    switch (format) {
    case GL_RGBA: return 4;
    case GL_RGB: return 3;
    case GL_RG: return 2;
    default: return 1;
    }
}

void fake_glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height, GLint border,
                       GLenum format, GLenum type, const void* pixels)
{
    record("glTexImage2D(0x%x, %d, 0x%x, %d, %d, %d, 0x%x, 0x%x)", target, level, internal_format, width, height,
           border, format, type);
    fake_gl_texture* t = bound_texture("glTexImage2D");
    if (!t)
        return;
    // Kept for each level, with or without pixels, since glGetTexLevelParameteriv answers from it.
    t->internal_formats[level] = internal_format;
    if (pixels && type == GL_UNSIGNED_BYTE) {
        const uint8_t* p = static_cast<const uint8_t*>(pixels);
        // Rows are taken as tightly packed, since glPixelStorei is only logged: 2 x 2 RGB pixels
        // are 12 bytes.
        t->levels[level].assign(p, p + size_t(width) * size_t(height) * size_t(channels_of(format)));
    }
    // Only level 0 sets the size; other levels' sizes are worked out from it by halving.
    if (level != 0)
        return;
    t->width = width;
    t->height = height;
    t->format = format;
    t->pixels.clear();
    if (pixels && type == GL_UNSIGNED_BYTE) {
        const uint8_t* p = static_cast<const uint8_t*>(pixels);
        // A second copy of level 0, which glTexSubImage2D keeps in step.
        t->pixels.assign(p, p + size_t(width) * size_t(height) * size_t(channels_of(format)));
    }
}

void fake_glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                          GLenum type, const void* pixels)
{
    record("glTexSubImage2D(0x%x, %d, %d, %d, %d, %d, 0x%x, 0x%x)", target, level, x, y, width, height, format, type);
    fake_gl_texture* t = bound_texture("glTexSubImage2D");
    if (!t || !pixels || type != GL_UNSIGNED_BYTE)
        return;
    // Written into the level as uploaded, when the rectangle lies inside it
    // and the format matches; anything else a driver would reject.
    auto level_it = t->levels.find(level);
    // Each level halves the one before but does not go below 1: level 5 of a 64 x 16 texture is 2
    // x 1.
    int level_width = std::max(1, t->width >> level), level_height = std::max(1, t->height >> level);
    size_t channels = size_t(channels_of(format));
    // The missing level is tested first, as the last test reads the entry. That test catches a
    // different format: a 4 x 4 level uploaded as RGBA holds 64 bytes, while RGB would need 48.
    if (level_it == t->levels.end() || x < 0 || y < 0 || width < 0 || height < 0 || x + width > level_width ||
        y + height > level_height || level_it->second.size() != size_t(level_width) * level_height * channels) {
        error("glTexSubImage2D: rectangle outside level %d", level);
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(pixels);
    // Rows are copied one at a time because the level is wider than the rectangle may be. For x 2
    // and y 1 in an RGBA level 8 wide, the first row starts at byte (8 + 2) * 4 = 40.
    for (int row = 0; row < height; ++row)
        memcpy(level_it->second.data() + ((size_t(y) + row) * level_width + x) * channels,
               p + size_t(row) * width * channels, size_t(width) * channels);
    if (level == 0)
        t->pixels = level_it->second;
}

// Only logged, since nothing is rendered that could be copied.
void fake_glCopyTexSubImage2D(GLenum target, GLint level, GLint xo, GLint yo, GLint x, GLint y, GLsizei width,
                              GLsizei height)
{
    record("glCopyTexSubImage2D(0x%x, %d, %d, %d, %d, %d, %d, %d)", target, level, xo, yo, x, y, width, height);
}

void fake_glTexParameteri(GLenum target, GLenum name, GLint value)
{
    record("glTexParameteri(0x%x, 0x%x, 0x%x)", target, name, value);
    if (fake_gl_texture* t = bound_texture("glTexParameteri"))
        t->parameters[name] = value;
}

// GL_CLAMP belongs to the compatibility profile: a core or ES context
// refuses it, as the fake does.
constexpr GLint kCompatibilityClamp = 0x2900;

void fake_glTexParameterf(GLenum target, GLenum name, GLfloat value)
{
    record("glTexParameterf(0x%x, 0x%x, %g)", target, name, double(value));
    // Refused as a driver would: the code is queued for glGetError, the parameter keeps its value,
    // and the errors list gets no line.
    if (GLint(value) == kCompatibilityClamp) {
        fake_gl.pending_errors.push_back(GL_INVALID_ENUM);
        return;
    }
    if (fake_gl_texture* t = bound_texture("glTexParameterf"))
        t->parameters[name] = GLint(value);
}

void fake_glTexParameterfv(GLenum target, GLenum name, const GLfloat* values)
{
    record("glTexParameterfv(0x%x, 0x%x)", target, name);
    if (name != GL_TEXTURE_BORDER_COLOR) {
        error("glTexParameterfv: 0x%x is not a vector parameter", name);
        return;
    }
    // Reads four floats from the caller, one for each colour channel.
    if (fake_gl_texture* t = bound_texture("glTexParameterfv"))
        t->border_colour.assign(values, values + 4);
}

// Compressed levels take 4 x 4 blocks of 8 bytes (RGB) or 16 (RGBA).
void fake_glGetTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint* value)
{
    record("glGetTexLevelParameteriv(0x%x, %d, 0x%x)", target, level, name);
    *value = 0;
    fake_gl_texture* t = bound_texture("glGetTexLevelParameteriv");
    if (!t || !t->internal_formats.count(level))
        return;
    const GLint format = t->internal_formats[level];
    // The generic formats leave the choice to the driver; compress_generic plays that choice, so
    // both outcomes can be tried.
    const bool compressed =
        fake_gl.config.compress_generic && (format == GL_COMPRESSED_RGB || format == GL_COMPRESSED_RGBA);
    // A 10 x 6 level takes 3 x 2 blocks, which is 48 bytes as RGB and 96 as RGBA. A level smaller
    // than a block still takes a whole one.
    const int w = std::max(1, t->width >> level), h = std::max(1, t->height >> level);
    if (name == GL_TEXTURE_COMPRESSED)
        *value = compressed;
    else if (name == GL_TEXTURE_COMPRESSED_IMAGE_SIZE && compressed)
        *value = ((w + 3) / 4) * ((h + 3) / 4) * (format == GL_COMPRESSED_RGBA ? 16 : 8);
    else if (name == GL_TEXTURE_COMPRESSED_IMAGE_SIZE)
        fake_gl.pending_errors.push_back(GL_INVALID_OPERATION); // not a compressed level
    else
        error("glGetTexLevelParameteriv: 0x%x not answered", name);
}

void fake_glPixelStorei(GLenum name, GLint value) { record("glPixelStorei(0x%x, %d)", name, value); }

void fake_glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)
{
    record("glReadPixels(%d, %d, %d, %d, 0x%x, 0x%x)", x, y, width, height, format, type);
    // There is no picture to read, so byte pixels come back as zeros in tightly packed rows; for
    // other types the caller's memory is left untouched.
    if (type == GL_UNSIGNED_BYTE)
        memset(pixels, 0, size_t(width) * size_t(height) * size_t(channels_of(format)));
}

// From here to glFlush the calls leave only a log line. No flags, masks or rectangles are
// modelled, so captured draws do not depend on them.
void fake_glEnable(GLenum cap) { record("glEnable(0x%x)", cap); }
void fake_glDisable(GLenum cap) { record("glDisable(0x%x)", cap); }
void fake_glBlendFunc(GLenum s, GLenum d) { record("glBlendFunc(0x%x, 0x%x)", s, d); }
void fake_glDepthMask(GLboolean flag) { record("glDepthMask(%d)", flag); }
void fake_glDepthFunc(GLenum func) { record("glDepthFunc(0x%x)", func); }
void fake_glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) { record("glColorMask(%d, %d, %d, %d)", r, g, b, a); }
void fake_glCullFace(GLenum mode) { record("glCullFace(0x%x)", mode); }
void fake_glFrontFace(GLenum mode) { record("glFrontFace(0x%x)", mode); }
void fake_glPolygonOffset(GLfloat factor, GLfloat units) { record("glPolygonOffset(%g, %g)", double(factor), double(units)); }
void fake_glLineWidth(GLfloat width) { record("glLineWidth(%g)", double(width)); }
void fake_glViewport(GLint x, GLint y, GLsizei w, GLsizei h) { record("glViewport(%d, %d, %d, %d)", x, y, w, h); }
void fake_glScissor(GLint x, GLint y, GLsizei w, GLsizei h) { record("glScissor(%d, %d, %d, %d)", x, y, w, h); }
void fake_glClear(GLbitfield mask) { record("glClear(0x%x)", mask); }
void fake_glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    record("glClearColor(%g, %g, %g, %g)", double(r), double(g), double(b), double(a));
}
void fake_glFinish() { record("glFinish()"); }
void fake_glFlush() { record("glFlush()"); }

// Addresses are stored without their type, so the caller must cast back to the exact function type
// before calling.
struct fake_entry {
    const char* name;
    void* address;
};

// The static_cast makes the signature check: reinterpret_cast alone would accept a function of any
// type.
#define TQ_FAKE_ENTRY(type, name) {#name, reinterpret_cast<void*>(static_cast<type>(fake_##name))},
const fake_entry kEntries[] = {TQ_GL_ENTRY_POINTS(TQ_FAKE_ENTRY)};
#undef TQ_FAKE_ENTRY

} // namespace

void fake_gl_reset(const fake_gl_config& config)
{
    fake_gl = fake_gl_state{};
    fake_gl.config = config;
    fake_gl.next_name = 1;
    // The subscript creates array 0 in the fresh map. Both cached pointers must be set anew, since
    // the objects they referred to went with the old state.
    g_vertex_array = &fake_gl.vertex_arrays[0];
    g_array_storage = nullptr;
}

void* fake_gl_proc_address(const char* name)
{
    for (const fake_entry& e : kEntries)
        if (strcmp(e.name, name) == 0)
            return e.address;
    return nullptr;
}

// Counts log lines that start with the prefix, so it needs record_calls on. Include the opening
// bracket to count one function: "glEnable" also matches glEnableVertexAttribArray, "glEnable("
// does not.
int fake_gl_count(const char* prefix)
{
    size_t n = strlen(prefix);
    int count = 0;
    for (const std::string& c : fake_gl.calls)
        count += c.compare(0, n, prefix) == 0;
    return count;
}

// Returns a copy. It is empty for an unknown program or name as well as for a uniform not yet set;
// arrays go by their plain name, without [0].
std::vector<float> fake_gl_uniform_values(GLuint program, const char* name)
{
    fake_gl_program* p = program_of(program);
    if (p)
        for (const auto& [location, u] : p->uniforms)
            if (u.name == name)
                return u.values;
    return {};
}

// The numbers are positions in draw.elements, not vertex indices, so they also select entries in
// the draw's attribute lists.
std::vector<std::array<int, 3>> fake_gl_triangles(const fake_gl_draw& draw)
{
    std::vector<std::array<int, 3>> out;
    int n = int(draw.elements.size());
    switch (draw.mode) {
    case GL_TRIANGLES:
        // Elements left over are dropped: 7 elements give 2 triangles.
        for (int i = 0; i + 2 < n; i += 3)
            out.push_back({i, i + 1, i + 2});
        break;
    case GL_TRIANGLE_STRIP: // odd triangles swap their first two to keep the winding
        // 5 elements give (0, 1, 2), (2, 1, 3) and (2, 3, 4).
        for (int i = 0; i + 2 < n; ++i)
            out.push_back(i & 1 ? std::array<int, 3>{i + 1, i, i + 2} : std::array<int, 3>{i, i + 1, i + 2});
        break;
    case GL_TRIANGLE_FAN:
        // All triangles share position 0: 5 elements give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
        for (int i = 1; i + 1 < n; ++i)
            out.push_back({0, i, i + 1});
        break;
    // Points and lines give an empty list.
    default: break;
    }
    return out;
}

// Pairs of positions in draw.elements, like the triangles above; modes that do not draw lines give
// none.
std::vector<std::array<int, 2>> fake_gl_lines(const fake_gl_draw& draw)
{
    std::vector<std::array<int, 2>> out;
    int n = int(draw.elements.size());
    switch (draw.mode) {
    case GL_LINES:
        // An odd last element has no partner and is dropped.
        for (int i = 0; i + 1 < n; i += 2)
            out.push_back({i, i + 1});
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        for (int i = 0; i + 1 < n; ++i)
            out.push_back({i, i + 1});
        // The loop adds the closing line, so 4 elements give 4 lines where a strip gives 3. A
        // single element has no line to close.
        if (draw.mode == GL_LINE_LOOP && n > 1)
            out.push_back({n - 1, 0});
        break;
    default: break;
    }
    return out;
}

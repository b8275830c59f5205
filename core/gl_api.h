// The OpenGL entry-point table. Every GL call of the program, the 1.1 ones
// included, goes through gl_entry_points, filled by name when the GL layer
// starts (tqglInit), so a recording fake GL (core/fake_gl.h) can stand in for
// a driver. After this header each GL name is a macro for its table entry:
// write glBindTexture(...) as usual. Do not include a system GL header after
// this one (its prototypes would be renamed).
#pragma once

#include <GL/glcorearb.h>

// Compatibility-profile values that the layer's callers still speak.
#ifndef GL_QUAD_STRIP
#define GL_QUAD_STRIP 0x0008
#endif
#ifndef GL_POLYGON
// The core profile does not accept this as a draw mode, and tqglDrawArrays hands its mode to the
// driver unchanged, so a polygon has to be turned into triangles before it gets there.
#define GL_POLYGON 0x0009
#endif
#ifndef GL_MODELVIEW
// Names a matrix stack of the compatibility profile. The table below has no glMatrixMode entry;
// the draw wrappers send matrices through upload_matrices instead.
#define GL_MODELVIEW 0x1700
#endif
#ifndef GL_PROJECTION
#define GL_PROJECTION 0x1701
#endif

// X(pointer type, GL name). The first 41 are the entry points beyond 1.1 that
// the models, texture upload and ground code call; glGetStringi lists the
// extensions of a core context; the rest are OpenGL 1.1.
#define TQ_GL_ENTRY_POINTS(X)                                                                                    \
    X(PFNGLDRAWRANGEELEMENTSPROC, glDrawRangeElements)                                                           \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                                   \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                                     \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                               \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                                                 \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                                   \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                                   \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                                     \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                                         \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                                                   \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                                                     \
    X(PFNGLDETACHSHADERPROC, glDetachShader)                                                                     \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                                                     \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                                                                 \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                                               \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                                             \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                                       \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                                     \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                                           \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                                         \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                                       \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                                     \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                                           \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                                                           \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                                                         \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                                                         \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                                                             \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                                                             \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                                         \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                                                         \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                                         \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                               \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                                         \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                                                   \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                                                   \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                                         \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)                                             \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                                               \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                                         \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                                               \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                                       \
    X(PFNGLGETSTRINGIPROC, glGetStringi)                                                                         \
    X(PFNGLGETSTRINGPROC, glGetString)                                                                           \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                                                       \
    X(PFNGLGETFLOATVPROC, glGetFloatv)                                                                           \
    X(PFNGLGETERRORPROC, glGetError)                                                                             \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                                                       \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                                                 \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                                                       \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                                                         \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                                                   \
    X(PFNGLCOPYTEXSUBIMAGE2DPROC, glCopyTexSubImage2D)                                                           \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                                                   \
    X(PFNGLTEXPARAMETERFPROC, glTexParameterf)                                                                   \
    X(PFNGLTEXPARAMETERFVPROC, glTexParameterfv)                                                                 \
    X(PFNGLGETTEXLEVELPARAMETERIVPROC, glGetTexLevelParameteriv)                                                 \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                                                       \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                                                         \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                                                         \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                                                     \
    X(PFNGLENABLEPROC, glEnable)                                                                                 \
    X(PFNGLDISABLEPROC, glDisable)                                                                               \
    X(PFNGLBLENDFUNCPROC, glBlendFunc)                                                                           \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                                                           \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                                           \
    X(PFNGLCOLORMASKPROC, glColorMask)                                                                           \
    X(PFNGLCULLFACEPROC, glCullFace)                                                                             \
    X(PFNGLFRONTFACEPROC, glFrontFace)                                                                           \
    X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                                                   \
    X(PFNGLLINEWIDTHPROC, glLineWidth)                                                                           \
    X(PFNGLVIEWPORTPROC, glViewport)                                                                             \
    X(PFNGLSCISSORPROC, glScissor)                                                                               \
    X(PFNGLCLEARPROC, glClear)                                                                                   \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                                                         \
    X(PFNGLFINISHPROC, glFinish)                                                                                 \
    X(PFNGLFLUSHPROC, glFlush)

// Turns one list entry into one field: X(PFNGLFINISHPROC, glFinish) becomes "PFNGLFINISHPROC
// glFinish;". Building the struct from the list means a new entry point gets its field without a
// second edit here.
#define TQ_GL_ENTRY_FIELD(type, name) type name;
// One function pointer per list entry, with the type that the GL header gives that function, so
// calls through the table are checked against the real signature.
struct gl_entry_point_table {
    // This expansion has to stand above the name macros. Were they already defined, each field
    // name would be replaced by "gl_entry_points.gl..." before it reached the field macro, and the
    // struct would not compile.
    TQ_GL_ENTRY_POINTS(TQ_GL_ENTRY_FIELD)
};
#undef TQ_GL_ENTRY_FIELD

// Filled by tqglInit; an entry the driver lacks is null (not checked: the
// version check of the main program guards against old drivers).
extern gl_entry_point_table gl_entry_points;

// Looks an entry point up by name; null when there is none.
using gl_loader_fn = void* (*)(const char* name);

// Makes tqglInit look entry points up through the function instead of the
// window's gl_get_proc_address; null goes back to gl_get_proc_address.
void gl_set_loader(gl_loader_fn loader);

// Fills gl_entry_points through the loader in use. Part of tqglInit.
void gl_load_entry_points();

#ifndef TQ_GL_NO_NAME_MACROS
// The preprocessor does not expand a macro's own name again inside its replacement, so the field
// name after the dot survives. Writing gl_entry_points.glFinish by hand while these macros are
// active does go wrong, as the field name expands once more; a source that needs the fields by
// name defines TQ_GL_NO_NAME_MACROS before including this header. The macros take no parameters,
// so a bare name is the pointer itself and can be tested for null, as read_extensions does. These
// lines are written out separately from the list, so a new entry needs a line in both places.
#define glDrawRangeElements gl_entry_points.glDrawRangeElements
// Takes GL_TEXTURE0 + n, whereas a sampler uniform takes plain n: unit 1 is GL_TEXTURE1 here but 1
// in glUniform1i. The choice persists and decides which unit later glBindTexture calls change.
#define glActiveTexture gl_entry_points.glActiveTexture
#define glAttachShader gl_entry_points.glAttachShader
#define glBindFramebuffer gl_entry_points.glBindFramebuffer
// Compare the result with GL_FRAMEBUFFER_COMPLETE; the codes for an incomplete framebuffer are
// nonzero too, so a plain truth test would accept them.
#define glCheckFramebufferStatus gl_entry_points.glCheckFramebufferStatus
// Returns nothing. Failure shows in GL_COMPILE_STATUS through glGetShaderiv, and the reason in
// glGetShaderInfoLog; linking likewise reports through glGetProgramiv and glGetProgramInfoLog.
#define glCompileShader gl_entry_points.glCompileShader
#define glCreateProgram gl_entry_points.glCreateProgram
#define glCreateShader gl_entry_points.glCreateShader
#define glDeleteFramebuffers gl_entry_points.glDeleteFramebuffers
#define glDeleteProgram gl_entry_points.glDeleteProgram
// A shader still attached to a program is merely marked for deletion and lives on until it is
// detached or the program goes, which is why detaching belongs to the clean-up.
#define glDeleteShader gl_entry_points.glDeleteShader
#define glDetachShader gl_entry_points.glDetachShader
#define glFramebufferTexture2D gl_entry_points.glFramebufferTexture2D
#define glGenerateMipmap gl_entry_points.glGenerateMipmap
#define glGenFramebuffers gl_entry_points.glGenFramebuffers
#define glGetShaderInfoLog gl_entry_points.glGetShaderInfoLog
#define glGetShaderiv gl_entry_points.glGetShaderiv
#define glGetProgramiv gl_entry_points.glGetProgramiv
#define glGetProgramInfoLog gl_entry_points.glGetProgramInfoLog
// Gives -1 for a uniform the linked program does not use, including one the compiler optimised
// away. That is why matrix_locations in shader_program uses -2 for "not looked up yet". A location
// belongs to one program and must not be used with another.
#define glGetUniformLocation gl_entry_points.glGetUniformLocation
#define glLinkProgram gl_entry_points.glLinkProgram
#define glShaderSource gl_entry_points.glShaderSource
// Like the other glUniform calls, writes to the program in use, so the right one must be selected
// first. Location -1 is ignored without an error.
#define glUniform1i gl_entry_points.glUniform1i
#define glUniform1f gl_entry_points.glUniform1f
#define glUniform3fv gl_entry_points.glUniform3fv
#define glUniform4fv gl_entry_points.glUniform4fv
// Reads 9 floats per matrix, column by column unless the transpose argument is set; mixing up the
// order turns a rotation into its inverse.
#define glUniformMatrix3fv gl_entry_points.glUniformMatrix3fv
#define glUniformMatrix4fv gl_entry_points.glUniformMatrix4fv
// shader_programs.current mirrors the selection made here. The draw wrappers test that index and
// not GL's own state, so selecting a program directly without updating it leaves the two out of
// step.
#define glUseProgram gl_entry_points.glUseProgram
// Takes effect at the next glLinkProgram, so it must come before linking; on a program already
// linked it changes nothing until a relink.
#define glBindAttribLocation gl_entry_points.glBindAttribLocation
// While an element buffer is bound, the offset argument of tqglDrawElements is a byte offset into
// it, passed as a pointer: the index at position 6 of 16-bit indices is at offset 12.
#define glBindBuffer gl_entry_points.glBindBuffer
// Core contexts refuse to draw with no vertex array bound. The vertex array also remembers the
// element buffer binding, so binding another one changes which indices are drawn.
#define glBindVertexArray gl_entry_points.glBindVertexArray
#define glBufferData gl_entry_points.glBufferData
// Replaces bytes inside storage that glBufferData has already sized; a range reaching past that
// size is an error and writes nothing.
#define glBufferSubData gl_entry_points.glBufferSubData
#define glDeleteBuffers gl_entry_points.glDeleteBuffers
#define glDeleteVertexArrays gl_entry_points.glDeleteVertexArrays
#define glDisableVertexAttribArray gl_entry_points.glDisableVertexAttribArray
#define glEnableVertexAttribArray gl_entry_points.glEnableVertexAttribArray
#define glGenBuffers gl_entry_points.glGenBuffers
#define glGenVertexArrays gl_entry_points.glGenVertexArrays
// Records the buffer bound to GL_ARRAY_BUFFER at the time of this call, so the buffer must be
// bound first; binding a different one later does not redirect the attribute.
#define glVertexAttribPointer gl_entry_points.glVertexAttribPointer
// May be null: read_extensions tests it and then falls back to the single GL_EXTENSIONS string.
// Valid indices run from 0 to GL_NUM_EXTENSIONS - 1.
#define glGetStringi gl_entry_points.glGetStringi
// driver_text tests both this pointer and its result. With no version text, parse_version reads
// "NULL", matches no number and leaves 0.0, so tqglInit skips imm_init.
#define glGetString gl_entry_points.glGetString
#define glGetIntegerv gl_entry_points.glGetIntegerv
#define glGetFloatv gl_entry_points.glGetFloatv
// Reading an error also clears it, so a check placed after several calls cannot tell which of them
// failed.
#define glGetError gl_entry_points.glGetError
#define glGenTextures gl_entry_points.glGenTextures
// Skips name 0 silently. A deleted texture that is bound in the current context is unbound, and
// its name may be handed out again, so stored copies have to be zeroed as reset_font does.
#define glDeleteTextures gl_entry_points.glDeleteTextures
#define glBindTexture gl_entry_points.glBindTexture
#define glTexImage2D gl_entry_points.glTexImage2D
#define glTexSubImage2D gl_entry_points.glTexSubImage2D
#define glCopyTexSubImage2D gl_entry_points.glCopyTexSubImage2D
#define glTexParameteri gl_entry_points.glTexParameteri
#define glTexParameterf gl_entry_points.glTexParameterf
#define glTexParameterfv gl_entry_points.glTexParameterfv
#define glGetTexLevelParameteriv gl_entry_points.glGetTexLevelParameteriv
// Rows are taken as padded to 4 bytes by default. RGBA rows fit that at every width, but a 5-pixel
// RGB row has 15 bytes where GL would read 16, so tightly packed RGB needs GL_UNPACK_ALIGNMENT set
// to 1.
#define glPixelStorei gl_entry_points.glPixelStorei
// Rows arrive bottom first, so an image stored from the top has to be flipped. Row padding follows
// GL_PACK_ALIGNMENT.
#define glReadPixels gl_entry_points.glReadPixels
// Calling this directly skips both the program test and upload_matrices, so matrix changes since
// the last upload would not reach the shader; tqglDrawArrays does both first. The same holds for
// the two element draws.
#define glDrawArrays gl_entry_points.glDrawArrays
#define glDrawElements gl_entry_points.glDrawElements
#define glEnable gl_entry_points.glEnable
#define glDisable gl_entry_points.glDisable
#define glBlendFunc gl_entry_points.glBlendFunc
#define glDepthMask gl_entry_points.glDepthMask
#define glDepthFunc gl_entry_points.glDepthFunc
#define glColorMask gl_entry_points.glColorMask
#define glCullFace gl_entry_points.glCullFace
#define glFrontFace gl_entry_points.glFrontFace
// Has no effect on filled triangles until GL_POLYGON_OFFSET_FILL is enabled.
#define glPolygonOffset gl_entry_points.glPolygonOffset
#define glLineWidth gl_entry_points.glLineWidth
#define glViewport gl_entry_points.glViewport
// Measures y from the bottom of the window: in a window 480 high, a box 50 high that starts 100
// below the top has y = 480 - 100 - 50 = 330.
#define glScissor gl_entry_points.glScissor
// Obeys the scissor box and the write masks: with glDepthMask off, a depth clear leaves the old
// depths in place.
#define glClear gl_entry_points.glClear
#define glClearColor gl_entry_points.glClearColor
// Waits until the GPU has completed all earlier commands, while glFlush just submits them and
// returns, so a call in every frame costs time.
#define glFinish gl_entry_points.glFinish
#define glFlush gl_entry_points.glFlush
#endif

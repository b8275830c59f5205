// The GL objects a loaded terrain owns beside its textures: the ground patch
// buffer the renderer streams its fans through and the framebuffer (with its
// atlas) it renders ground textures with. Kept apart from the file reading so that loading the
// data needs no GL context.
#include "terrain/terrain_files.h"
#include "terrain/ground.h"

#include "core/gl.h"
#include "core/settings.h"

int terrain_create_gl(terrain* t)
{
    GLuint vertex_array = 0, buffer = 0, framebuffer = 0;
    glGenVertexArrays(1, &vertex_array);
    glBindVertexArray(vertex_array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof t->patch_vertices, nullptr, GL_DYNAMIC_DRAW);
    const GLsizei stride = 5 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(8);
    glVertexAttribPointer(8, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    t->patch_vertex_array = vertex_array;
    t->patch_buffer = buffer;
    t->patch_count = 0;
    t->patch_first = 0;

    glGenFramebuffers(1, &framebuffer);
    t->render_framebuffer = (int)framebuffer;
    t->detail_texture_size = terrain_ground_texture_size(t->order, settings.ground_texture_size);
    terrain_create_render_atlas(t);
    return vertex_array != 0 && buffer != 0 && framebuffer != 0;
}

void terrain_release_gl(terrain* t)
{
    terrain_release_render_atlas(t);
    if (t->render_framebuffer) {
        GLuint framebuffer = (GLuint)t->render_framebuffer;
        glDeleteFramebuffers(1, &framebuffer);
        t->render_framebuffer = 0;
    }
    if (t->patch_buffer) {
        glDeleteBuffers(1, &t->patch_buffer);
        t->patch_buffer = 0;
    }
    if (t->patch_vertex_array) {
        glDeleteVertexArrays(1, &t->patch_vertex_array);
        t->patch_vertex_array = 0;
    }
}

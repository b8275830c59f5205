// Model drawing: the level of detail by distance to the camera, the opaque
// pass (lit and self-lit meshes), the translucent pass (reflection layers),
// wireframes, and the POV-Ray "mesh2" export of the track editor's scene.
#include "core/models.h"

#include "core/files.h"
#include "core/gl.h"
#include "core/settings.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

// Starts with culls at 0, so model_in_view keeps everything until a frame copies its own view in.
model_scene model_draw_scene = model_scene_default;
int render_vertex_count = 0;
int render_triangle_count = 0;
int specular_map_bound = 0;
float ghost_alpha = 1.0f;

namespace {

// Shininess values that mark a kind of mesh instead of an exponent. Both are exact in a float, so
// the passes can compare them with ==.
constexpr float kSelfLit = -2.0f;
constexpr float kReflection = -1.0f;
// Floor for the exponent of lit meshes. A file's 0, or a negative other than -1 and -2, still
// takes the lit branch and is raised to 0.125 there.
constexpr float kMinShininess = 0.125f;

void draw_mesh(const model* mesh)
{
    render_vertex_count += mesh->vertex_count;
    render_triangle_count += mesh->triangle_count;
    glBindVertexArray(mesh->vertex_array);
    // The null is byte offset 0 in the index buffer, which upload_model_mesh left attached to this
    // vertex array object.
    tqglDrawElements(GL_TRIANGLES, 3 * mesh->triangle_count, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

// Sends the bones once, before the first mesh, because all meshes of the chosen level share them.
const model* prepare(const model* m, const float position[3], int bone_count, const float* centres,
                     const float* translations, const float* rotations)
{
    const model* level = choose_model_level(m, position);
    tqglBones(bone_count, centres, translations, rotations);
    return level;
}

// printf's "%f" without the locale: the decimal point is always ".".
void put_number(file_stream* stream, float value)
{
    char text[64];
    // to_chars writes no terminator, so one byte is held back for it. The longest finite float
    // needs 47 characters: a sign, 39 digits, the point and 6 decimals.
    auto result = std::to_chars(text, text + sizeof text - 1, double(value), std::chars_format::fixed, 6);
    *result.ptr = '\0';
    file_puts(stream, text);
}

// Writes the count, then one "<...>" row per entry of size floats, with a comma after each row but
// the last.
void put_vectors(file_stream* stream, const char* block, const float* values, int count, int size)
{
    file_printf(stream, "\t%s {\n\t\t%d\n", block, count);
    for (int i = 0; i < count; ++i) {
        file_puts(stream, "\t\t<");
        for (int k = 0; k < size; ++k) {
            if (k)
                file_putc(stream, ',');
            put_number(stream, values[size_t(i) * size + k]);
        }
        file_puts(stream, i + 1 < count ? ">,\n" : ">\n");
    }
    file_puts(stream, "\t}\n");
}

// Works from the arrays that stay in memory after the upload, so nothing is read back from GL. The
// second texture coordinate goes out as stored, already turned into 1 - t.
void write_mesh_pov(const model* mesh, file_stream* stream)
{
    file_puts(stream, "mesh2 {\n");
    put_vectors(stream, "vertex_vectors", mesh->positions, mesh->vertex_count, 3);
    put_vectors(stream, "normal_vectors", mesh->normals, mesh->vertex_count, 3);
    put_vectors(stream, "uv_vectors", mesh->texcoords, mesh->vertex_count, 2);
    file_printf(stream, "\tface_indices {\n\t\t%d\n", mesh->triangle_count);
    for (int t = 0; t < mesh->triangle_count; ++t) {
        const int32_t* tri = mesh->triangles + size_t(t) * 3;
        file_printf(stream, "\t\t<%d,%d,%d>%s\n", tri[0], tri[1], tri[2], t + 1 < mesh->triangle_count ? "," : "");
    }
    file_puts(stream, "\t}\n}\n");
}

} // namespace

int sphere_in_view(const float centre[3], float radius, const float eye[3], const float m[9], float half_width,
                   float half_height, float far_plane)
{
    const float d[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
    // Dot products with the columns of m turn the offset into view axes. The third column points
    // backward, hence the minus sign for the distance ahead.
    const float x = d[0] * m[0] + d[1] * m[3] + d[2] * m[6];
    const float y = d[0] * m[1] + d[1] * m[4] + d[2] * m[7];
    const float ahead = -(d[0] * m[2] + d[1] * m[5] + d[2] * m[8]);
    // Each test is false for a NaN, so such a sphere is drawn.
    if (ahead + radius < 0.0f || ahead - radius > far_plane)
        return 0;
    // A side plane through the eye with outward normal (1, -half) in the
    // (across, ahead) plane, scaled to unit length.
    auto beyond = [&](float across, float half) {
        // With half 0.75 the root is 1.25, so a sphere of radius 1 lying 10 ahead is beyond the
        // side once its offset across exceeds 7.5 + 1.25 = 8.75.
        return std::fabs(across) - half * ahead > radius * std::sqrt(1.0f + half * half);
    };
    return beyond(x, half_width) || beyond(y, half_height) ? 0 : 1;
}

int model_in_view(const float centre[3], float radius)
{
    const model_scene& v = model_draw_scene;
    if (!v.culls)
        return 1;
    return sphere_in_view(centre, radius, v.camera_position, v.view_rotation, v.half_width, v.half_height,
                          v.far_plane);
}

// Compares squared distances, which avoids a square root. With scale 1, bias 0 and the camera 30
// away, a level starting at 16 is taken (256 against 900) and one at 64 ends the walk (4096).
// Stopping there relies on the chain being sorted by switch_distance, as insert_level keeps it.
const model* choose_model_level(const model* m, const float position[3])
{
    const float dx = position[0] - model_draw_scene.camera_position[0];
    const float dy = position[1] - model_draw_scene.camera_position[1];
    const float dz = position[2] - model_draw_scene.camera_position[2];
    const float d2 = (dx * dx + dy * dy + dz * dz) * (settings.lod_scale * settings.lod_scale);
    const model* chosen = m;
    for (const model* level = m->next_level; level; level = level->next_level) {
        const float d = level->switch_distance - settings.lod_bias;
        // A bias larger than the switch distance makes d negative, and the level then starts right
        // at the camera. Without the sign test the square would turn it back into a positive
        // distance.
        if (d > 0.0f && d * d > d2)
            break;
        chosen = level;
    }
    return chosen;
}

void draw_model_opaque(const model* m, const float position[3], int bone_count, const float* centres,
                       const float* translations, const float* rotations)
{
    const model_scene& scene = model_draw_scene;
    for (const model* mesh = prepare(m, position, bone_count, centres, translations, rotations); mesh;
         mesh = mesh->next) {
        // This ends the pass instead of skipping one mesh, so the order of meshes in the file
        // matters: opaque ones have to come before the first reflection layer.
        if (mesh->shininess == kReflection)
            break;
        // The mesh's own colour goes in as ambient and the sun's terms are zeroed, so the track
        // lighting has no part in it.
        if (mesh->shininess == kSelfLit) {
            tqglAmbient(mesh->colour[0], mesh->colour[1], mesh->colour[2], ghost_alpha);
            tqglDiffuse(0.0f, 0.0f, 0.0f);
            tqglSpecularColor(0.0f, 0.0f, 0.0f);
            tqglShininess(1.0f);
        } else {
            tqglAmbient(scene.ambient[0] + scene.global_ambient[0], scene.ambient[1] + scene.global_ambient[1],
                        scene.ambient[2] + scene.global_ambient[2], ghost_alpha);
            tqglDiffuse(scene.sun_colour[0], scene.sun_colour[1], scene.sun_colour[2]);
            // The mesh colour tints the highlight only while no specular map is bound.
            if (specular_map_bound)
                tqglSpecularColor(scene.sun_colour[0], scene.sun_colour[1], scene.sun_colour[2]);
            else
                tqglSpecularColor(scene.sun_colour[0] * mesh->colour[0], scene.sun_colour[1] * mesh->colour[1],
                                  scene.sun_colour[2] * mesh->colour[2]);
            tqglShininess(std::fmax(mesh->shininess, kMinShininess));
        }
        draw_mesh(mesh);
    }
}

void draw_model_alpha(const model* m, const float position[3], int bone_count, const float* centres,
                      const float* translations, const float* rotations)
{
    for (const model* mesh = prepare(m, position, bone_count, centres, translations, rotations); mesh;
         mesh = mesh->next) {
        if (mesh->shininess != kReflection)
            continue;
        // The colour is multiplied by alpha here, so 0.8 at alpha 0.5 is sent as 0.4. Nothing else
        // is set for the mesh, and the other material values stay as they were before the call.
        tqglSpecularColor(mesh->colour[0] * mesh->alpha, mesh->colour[1] * mesh->alpha,
                          mesh->colour[2] * mesh->alpha);
        draw_mesh(mesh);
    }
}

void draw_model_opaque_at(const model* m, const float position[3])
{
    draw_model_opaque(m, position, 0, nullptr, nullptr, nullptr);
}

void draw_model_alpha_at(const model* m, const float position[3])
{
    draw_model_alpha(m, position, 0, nullptr, nullptr, nullptr);
}

void draw_model_wireframe(const model* m)
{
    const model* level = m;
    while (level->next_level)
        level = level->next_level;
    tqglBegin(GL_LINES);
    // Raised only between the begin and the end, so both exits from the primitive must stay paired
    // with it.
    imm_in_primitive = 1;
    for (int t = 0; t < level->triangle_count; ++t) {
        const int32_t* tri = level->triangles + size_t(t) * 3;
        const float* a = level->positions + size_t(tri[0]) * 3;
        const float* b = level->positions + size_t(tri[1]) * 3;
        const float* c = level->positions + size_t(tri[2]) * 3;
        // Six points make the three separate edges that GL_LINES expects. An edge shared by two
        // triangles is drawn twice.
        for (const float* p : {a, b, b, c, c, a})
            tqglVertex3f(p[0], p[1], p[2]);
    }
    imm_in_primitive = 0;
    tqglEnd();
}

int model_has_alpha(const model* m)
{
    // Looking at the first mesh is enough, since read_model_stream copies the flag there from
    // later meshes of the file.
    return settings.reflections_enabled && m->translucent ? 1 : 0;
}

void write_model_pov(const model* m, file_stream* stream)
{
    if (!m->next) {
        write_mesh_pov(m, stream);
        return;
    }
    file_puts(stream, "union {\n");
    for (const model* mesh = m; mesh; mesh = mesh->next)
        write_mesh_pov(mesh, stream);
    file_puts(stream, "}\n");
}

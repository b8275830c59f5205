// Models: ".vm" triangle meshes with normals, texture coordinates and
// optional bone weights, completed with tangents and without degenerate
// triangles, uploaded into GL buffers, cached by name with a generation stamp
// and given coarser levels of detail from "_lod" sibling files. Drawing them
// (opaque, translucent and wireframe passes) and writing them as POV-Ray
// meshes is here too.
//
// The ".vm" text: "VM1" or "VM2" (version 2 adds the weights per vertex W and
// one unused token), then mesh blocks to the end of the file: shininess,
// alpha, red, green, blue, vertex count V, triangle count T; V vertices of
// position, normal, s, t and W weights; T triangles of three indices. A file
// that does not begin with "VM" is the legacy form: V and T, then V vertices
// and T triangles of one white mesh of shininess 32.
//
// Main thread only: everything here uses the GL context.
#pragma once

#include <cstdint>

struct file_stream;

// One mesh; a model is its first mesh. The meshes of a level are chained by
// next, levels by next_level from the first mesh of each level. One
// allocation holds the record, its arrays (back to back in the order below,
// so the first six are the vertex buffer's contents) and its name.
struct model {
    char* name;         // as loaded, "@" included
    model* next;        // next mesh of the same level
    uint32_t generation; // model_generation when last found or loaded (first mesh of level 0)
    uint32_t translucent; // shininess -1; on a file's first mesh: any mesh of the file
    uint32_t vertex_array;
    uint32_t vertex_buffer;
    uint32_t index_buffer;
    int vertex_count;
    int triangle_count; // after degenerate triangles are removed
    int weights_per_vertex; // W of the file; 0 without skinning
    float colour[3];
    float alpha;      // 1 unless the shininess is negative
    float shininess;  // -1 reflection layer, -2 self-lit, else the specular exponent
    float* positions; // V x 3, feet
    float* normals;   // V x 3
    float* tangents;  // V x 3
    float* texcoords; // V x 2, t stored as 1 - t of the file
    float* weights;   // V x 4 summing to 1, or null when W = 0
    int32_t* bones;   // V x 4, or null when W = 0
    int32_t* triangles; // T x 3 vertex indices
    float switch_distance; // first mesh of a level: where the level starts (0 for level 0)
    model* next_level;     // first mesh of the next coarser level
    float radius;          // feet from the origin to the farthest vertex
};

extern uint32_t model_generation;

// The cached model, else the file loaded and cached; "@" names also get
// their "_lod" levels. Null when the file cannot be read.
model* load_model(const char* name);
// The cached model by name (exact, else ignoring case with a warning),
// stamped into the current generation; null when none.
model* find_model(const char* name);
// One ".vm" file as a mesh chain, not cached. Null when it cannot be opened
// or read, or its counts are refused (shown as a warning).
model* load_model_file(const char* name);
// The same from an open stream, name being what the meshes are called and
// shown under. The stream stays open.
model* read_model_stream(file_stream* stream, const char* name);
// One mesh block, completed and uploaded; null on a read failure, and with
// a warning on refused counts or values. *degenerate adds the triangles
// removed.
model* parse_mesh_block(file_stream* stream, const char* name, int weights_per_vertex, int* degenerate);

void compute_mesh_tangents(model* mesh);
// Keeps the triangles whose indices are all vertices of the mesh and whose
// area is not vanishing; returns how many were removed.
int remove_degenerate_triangles(model* mesh);
void upload_model_mesh(model* mesh);

const char* get_model_name(const model* m);
// The farthest any vertex of the model's full level lies from its origin
// (feet); 0 for null.
float model_radius(const model* m);
// 0: frees the models stamped neither 0 nor model_generation; 1: all, and
// the cache.
void delete_models(int all);
void free_mesh_chain(model* mesh);
// Frees the levels after level 0 and then level 0's chain.
void free_model_levels(model* m);

// Models in the cache, in load order; null past the end.
int model_count();
model* model_at(int index);

// Drawing.

// What the view and the track lighting give the drawers: the camera of the
// current view and the track's sun colour, ambient and global ambient. The
// frame copies them from the view and the track lighting as it begins.
struct model_scene {
    float camera_position[3];
    float sun_colour[3];
    float ambient[3];
    float global_ambient[3];
    // The view a frame's passes draw into, for leaving out a part wholly
    // outside it: culls 0 (the default, and outside the frame's passes)
    // keeps everything.
    int culls;
    float view_rotation[9];        // row-major; columns right, up, backward
    float half_width, half_height; // of the view at unit depth
    float far_plane;               // feet ahead of the eye
};
// White sun, no ambient, nothing culled: the scene outside a frame.
constexpr model_scene model_scene_default = {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, {}, 0, 0, 0};
extern model_scene model_draw_scene;

// False when the sphere (centre in world feet, radius) lies wholly outside
// the view from eye with rotation m (row-major; columns right, up,
// backward), sides half_width and half_height at unit depth: behind the eye,
// past a side or beyond far_plane. A value that is not a number is in view.
int sphere_in_view(const float centre[3], float radius, const float eye[3], const float m[9], float half_width,
                   float half_height, float far_plane);

// False when the scene culls and the sphere (centre in world feet, radius)
// lies wholly outside its view from camera_position: behind the eye, past a
// side or beyond the far plane. A value that is not a number is in view.
int model_in_view(const float centre[3], float radius);

extern int render_vertex_count;   // added to by every mesh drawn
extern int render_triangle_count;
// Set by the statue and bike drawers while a specular map of their own is
// bound on texture unit 2.
extern int specular_map_bound;
// The alpha of the lit colours of the opaque draw: 1, or a fading ghost's
// fade while the frame draws that rider.
extern float ghost_alpha;

// The level of detail drawn for a model at the position (the distance to
// the camera scaled and biased by the settings).
const model* choose_model_level(const model* m, const float position[3]);

// The opaque pass (lit and self-lit meshes, up to the first reflection
// layer) and the translucent pass (the reflection layers), with the bones
// as for tqglBones. The caller chooses the program, textures and blending.
void draw_model_opaque(const model* m, const float position[3], int bone_count, const float* centres,
                       const float* translations, const float* rotations);
void draw_model_alpha(const model* m, const float position[3], int bone_count, const float* centres,
                      const float* translations, const float* rotations);
void draw_model_opaque_at(const model* m, const float position[3]);
void draw_model_alpha_at(const model* m, const float position[3]);
// The triangle edges of the coarsest level's first mesh, in imm_color.
void draw_model_wireframe(const model* m);
// 1 when reflections are on and the model has a reflection layer.
int model_has_alpha(const model* m);

// Level 0 as POV-Ray "mesh2" text (a "union" of several meshes), numbers
// written the same whatever the process locale.
void write_model_pov(const model* m, file_stream* stream);

// Ground decals: textured rectangles (painted lines, tyre marks, logos)
// painted into the ground textures when those are rendered, never drawn as
// geometry. The store holds the decal array in file order and an 8 x 8 grid
// of buckets listing, in ascending order, the decals whose bounding box meets
// each bucket; every change of a decal asks for the ground under it to be
// rendered again.
//
// Geometry of a decal: with sn, cs its sine and cosine, the size axis is
// (sn, cs) and the length axis (cs, -sn) in world (x, z); the picture's first
// texture coordinate runs along the length, the second along the size.
#pragma once
#include "terrain/terrain.h"

#include "core/dyn_array.h"

struct file_stream;

struct decal {
    int colour_texture;   // GL id, never 0 in the array
    int normal_texture;   // "_tnorm" map, 0 when none
    int specular_texture; // "_tspec" map, 0 when none
    float x, z;           // centre, world feet
    float angle;          // radians
    float size;           // edge along the size axis, feet
    float aspect;         // the length is size * aspect
    float sin_angle, cos_angle;
};

constexpr int decal_bucket_side = 8;

struct decal_store {
    dyn_array decals;                                       // decal
    dyn_array buckets[decal_bucket_side * decal_bucket_side]; // int; bucket (bx, bz) at bz * 8 + bx
    dyn_array lists[2];                                     // int; decal_clip_to_ground's merges
};

// Creates the store and reads every line "[ x z ] angle size aspect name" of
// an open "decals" file up to the first line that does not give all six.
// A decal whose picture does not load is dropped; one whose position or size
// is not finite or lies far outside the field is refused (counted in one
// message). Then fills the buckets. 1, or 0 when the store cannot be made.
int read_decals(terrain* t, file_stream* stream);

// Writes "decals" into a folder, one line per decal with its texture's name
// from the texture_name hook. Nothing to write (no store) is success. 1, or
// 0 after "Can't open 'decals'".
int write_decals(const terrain* t, const char* folder);

// Frees the store; the textures belong to the texture cache.
void free_decals(terrain* t);

// Axis-aligned half extents of a decal's rectangle.
void decal_half_extents(const decal* d, float* gx, float* gz);

// Decal i of the store.
inline decal* decal_at(const terrain* t, int i)
{
    return static_cast<decal*>(dyn_array_at(&t->decals->decals, i));
}
inline int decal_count(const terrain* t)
{
    return t->decals ? t->decals->decals.count : 0;
}

// The editor's operations. After inserting a decal at index i into the
// array: decal_renumber (i, +1), then decal_insert (i). To delete decal i:
// decal_remove (i) while it is still there, remove it, decal_renumber (i, -1).
// To move one: decal_remove, change it, decal_insert.
void decal_insert(terrain* t, int index);
void decal_remove(terrain* t, int index);
void decal_renumber(terrain* t, int first, int amount);
void decal_rebuild_all(terrain* t);

// The decals of the buckets a world rectangle meets, ascending, each once:
// a bucket itself when the rectangle lies in one, else a merged working
// list. Valid until the next call or change of the store; null without a
// store.
const dyn_array* decal_clip_to_ground(terrain* t, float x0, float z0, float x1, float z1);

// Paints the decals over the render target of a texture pass: the square of
// first tile cell (x, z) and edge count tile cells; kind 0 colour, 1 normal,
// 2 specular. The calling pass has selected the program.
void terrain_decal_pass(terrain* t, int x, int z, int count, int kind);

// Stamps the slots and ring tiles under a decal's box for a refresh.
void terrain_stamp_decal_area(terrain* t, int index);

// The texture named like name with its extension (from the last '.')
// replaced by the suffix; 0 when the name has no '.' or it does not load.
int texture_companion(const char* name, const char* suffix);

// The terrain files of a track folder ("terrain.hf" with its raw heights or
// "terrain.png", "shadows.pgm", "tileinfo" or "texturelist", "tilemap") read
// into the terrain record, written back for the editor, and the record's
// allocation and release.
#pragma once
#include "terrain/terrain.h"

struct file_stream;

// Sets up an empty record for a field of the given order (terrain_min_order
// ..terrain_max_order) and spacing (finite, above 0) with the given height
// bounds: the geometry fields, the rebuild state (change_count 1, state 0) and
// every CPU-side array, cleared (heights 0, all triangle normals dirty). 0
// after a message when the parameters are out of range or memory runs out;
// the record is then empty.
int terrain_allocate(terrain* t, int order, float spacing, float min_height, float max_height);

// After the heights are in place: copies them to loaded_heights and builds
// the level-of-detail thresholds in one unlimited pass.
void terrain_finish_heights(terrain* t);

// Every sample's packed normal and light value, from the heights and shadows.
void terrain_build_packed_normals(terrain* t);

// Loads the terrain of a folder ("@" + track folder for the search
// directories). 1 when ready; 0 after a message, the record then empty.
// Expects an empty record.
int load_terrain(terrain* t, const char* folder);

// The reading and checking steps of load_terrain alone: everything but the
// GL objects, so it needs no GL context.
int load_terrain_files(terrain* t, const char* folder);

// The header and heights of "terrain.hf" from its stream: "%d %f %f %f "
// (order, spacing, height bounds), the record sized for them, then the raw
// 16-bit heights after ":" or, without it, the heights of folder's
// "terrain.png". Nothing is derived from the heights yet. 0 after a message
// (the record may then hold arrays: free_terrain releases them).
int read_height_field(terrain* t, file_stream* hf, const char* folder);

// The tile map from its stream into a sized record: 4^order bytes, each held
// to the tiles defined (0 when none is). 0 after a message when it ends early.
int read_tile_map(terrain* t, file_stream* stream);

// Writes "terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm",
// "tilemap" and, when the terrain has a decal store, "decals" into the folder
// the terrain was loaded from. 1 on success, 0
// after the first file that cannot be opened (earlier files stay written).
int save_terrain(terrain* t);
// The same into another folder.
int save_terrain_to(terrain* t, const char* folder);

// Writes "terrain.hf" alone, with the raw 16-bit heights after its header
// when raw is 1 (the loader then needs no "terrain.png"). Recomputes the
// height bounds. 1 or 0 after a message.
int write_terrain_hf(terrain* t, const char* folder, int raw);

// The GL steps of a load: the ground patch buffer and the render
// framebuffer, and the detail texture size from the graphics settings.
// Needs the GL layer. 0 when the driver gave no object.
int terrain_create_gl(terrain* t);
// Deletes them; nothing for names that are 0.
void terrain_release_gl(terrain* t);

// Releases everything and leaves the record empty.
void free_terrain(terrain* t);

// Opens folder + "/" + name for reading; when that fails and required is 1,
// shows "Can't open '<path>'". Null on failure.
file_stream* open_track_file(const char* folder, const char* name, int required);

// The shading colour of sample (x, z) in the track's light.
void terrain_shading_at(terrain* t, int x, int z, unsigned char rgb[3]);

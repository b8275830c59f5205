// Statues and billboards: creating them on the ground of the loaded track,
// the rule that orients an object to the ground, and the track files
// "statues" and "billboards" with their readers and writers.
//
// "statues": entries "[ x height z ] angle model texture shape", names "null"
// for none. "billboards": entries "[ x height z ] size aspect texture", the
// texture optionally prefixed with a colour "#rrggbb#" that tints it.
#pragma once

struct file_stream;
#include "terrain/track.h"

#include <cstdint>

// The heading of angle at (x, z) tilted to the ground of the loaded track
// (level for an angle of -2 pi or less): a 3 x 3 rotation, row by row, whose
// columns are right, up and forward. Callers use the identity instead for an
// angle of 3.25 or more.
void ground_frame(float out[9], float x, float z, float angle);

// Appends a statue at (x, ground + height, z) with the model, textures and
// shape of the names (each may be null) and returns its index; -1 after a
// message when the track already holds kMaxTrackStatues statues. A shape that
// does not load is reported ("Warning: missing shape file %.900s").
int create_statue(float x, float height, float z, float angle, const char* model_name, const char* texture_name,
                  const char* shape_name);

// Puts a moved statue back on the ground: y and orientation from its x, z.
void place_statue_on_ground(statue* s);

// Releases the statue's shape instance and pose arrays.
void free_statue(statue* s);

// Appends a billboard at (x, ground + height, z) and two zeroed depth-sort
// entries; returns its index, or -1 after a message when the track already
// holds kMaxTrackBillboards billboards.
int create_billboard(float x, float height, float z, float size, float aspect, const char* texture_name);

// Splits a billboard texture name from its colour prefix "#rrggbb#": the
// tint (255 for each channel without a prefix) and where the texture name
// starts.
const char* billboard_texture_part(const char* name, uint8_t tint[4]);

// The companion map names of a statue, in the order they are tried, for kind
// "_norm" or "_spec": from the texture name (its "-repeat" tail or its tail
// from the last "."), then from the model name's tail from its last ".".
// Returns how many were written (at most 9) into out, each of capacity bytes.
int statue_companion_names(const char* texture_name, const char* model_name, const char* kind, char out[][1024]);

// The readers: every entry through create_statue or create_billboard, until
// one does not scan or holds a number out of range. Return the number read;
// -1 when the file does not open. Names pass the outside-name check.
int read_statues(const char* path);
int read_billboards(const char* path);
// The same over an open stream (null: no file); the caller closes it.
int read_statues_stream(file_stream* stream);
int read_billboards_stream(file_stream* stream);

// The writers: "@" + the track folder + "/statues" (every statue from
// first_file_statue on) and "/billboards" (every billboard from
// first_file_billboard on that has a texture name). 1, or 0 after
// "Can't open 'statues'\n" (or 'billboards'). An end of 0 or more stops
// before that index (the objects a track script added lie beyond it);
// -1 writes to the end of the array.
int write_statues(int end = -1);
int write_billboards(int end = -1);
// The same into a named file.
int write_statues_file(const char* path, int end = -1);
int write_billboards_file(const char* path, int end = -1);
// The same into an open stream; the caller closes it.
void write_statues_stream(file_stream* out, int end = -1);
void write_billboards_stream(file_stream* out, int end = -1);

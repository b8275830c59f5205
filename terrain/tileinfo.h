// The tile table of a track: "tileinfo" (keyword lines, one block per tile)
// or the older "texturelist" (one line per tile), read into the per-tile
// arrays of the terrain record, and the transition entries derived from the
// tiles' texture names for the editor's tile painting.
#pragma once
#include "terrain/terrain.h"

struct file_stream;

// Reads "tileinfo"; bad lines give a "tileinfo warning: ..." message and are
// skipped. Always 1.
int read_tileinfo(terrain* t, file_stream* stream);

// Reads "texturelist". Always 1.
int read_texturelist(terrain* t, file_stream* stream);

// The same over text in memory (a NUL ends it), for the generator and tests.
int read_tileinfo_text(terrain* t, const char* text);
int read_texturelist_text(terrain* t, const char* text);

// The transition entry of each of count tiles from its transition name (the
// texture file name without folders or a leading "@"; null or empty: none):
// (base << 16) | (other << 8) | corner mask, or -256 when the second part of
// the name names no tile.
void resolve_tile_name_lists(int transitions[terrain_max_tiles], const char* const names[], int count);

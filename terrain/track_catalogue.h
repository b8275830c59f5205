// The track catalogue: every folder, on disk or inside an archive, that holds
// a height file, with the name shown for it (the first line of its "desc"
// file, or the folder itself). Built once at start-up from the file index,
// sorted by the shown name; the track menu offers the shown names and track
// loading takes the folder of the chosen entry. Folders named by a server or
// a demo must be catalogue folders.
#pragma once

struct track_catalogue_record {
    char** folders;    // file-index folder of each track, e.g. "tracks/hill"
    char** long_names; // shown name of each, in the same order
    int count;         // 0 until built; at least 1 once built
};

extern track_catalogue_record track_catalogue;

// Builds the catalogue from the file index (built on first use), showing the
// busy indicator per track. 1 when at least one track was found, 0 when none
// was (the catalogue then stays empty). Out of memory is fatal.
int scan_tracks();

// The entry whose folder is exactly the name, or -1.
int find_track_folder(const char* folder);

// Frees the catalogue at exit; it is empty afterwards.
void free_track_catalogue();

// The catalogue's order of shown names: bytes as signed 8-bit values with
// 'A'..'Z' lowered, the first difference deciding, a name that ends first
// being the smaller. Negative, 0 or positive.
int track_name_compare(const char* a, const char* b);

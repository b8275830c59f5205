// The file index: every file under the search directories and every member of
// the ".pka" archives found there, in one array sorted by name ignoring ASCII
// case. It serves "@" names not found on disk (this is how archive members are
// read, and how names differing only in case are found on Linux) and lists the
// data files that exist. Built once at start-up, never refreshed.
//
// A ".pka" archive is text lines "<size> <name>\n", a line "-\n", then the
// members' bytes back to back in index order.
#pragma once

#include <cstdint>

struct file_index_entry {
    char* owned_text;           // freed at exit: the full path, or the member's name
    const char* container_path; // the file on disk holding the data (not owned)
    const char* name;           // the key: path relative to its search directory
    int32_t offset;             // where the data begins in the container
    int32_t size;               // bytes of data
    int32_t source_index;       // search directory, then archive number; lower wins
};

// Builds the index on the first call; returns the null-terminated list of
// distinct names in index order (each written as in the lowest source).
const char* const* get_file_list();

// First entry whose name equals name ignoring ASCII case (the lowest source),
// or -1. name has no "@".
int file_index_find(const char* name);
// 1 when the index holds the name; the disk is not consulted.
int file_exists(const char* name);
// Entry i, or null out of range.
const file_index_entry* file_index_entry_at(int index);
int file_index_count();
// Writes "name -> container", each piece cut to fit capacity with its NUL.
// 0 when the index is not built or index is out of range.
int get_file_index_entry_text(int index, char* buffer, int capacity);

// At exit: frees the search directories, the entries and the name list. No
// "@" name opens afterwards.
void free_file_index();

// Lists one directory tree into the index. Symbolic links are followed, but a
// directory (device and inode) is listed once per search directory, so a link
// loop ends. Only regular files become entries.
void list_directory(const char* directory, int search_dir_length, int source_index);

// Appends the members of an archive; returns how many. A malformed index, a
// negative or oversized size, or a member that lies past the archive's end
// drops the whole archive with a message naming it (0).
int read_pka_index(const char* archive_path, int source_index);

// The same over an open stream of archive_size bytes (the fuzz target's way
// in); the index keeps archive_path without copying it.
struct file_stream;
int read_pka_index_from(file_stream* stream, const char* archive_path, int source_index, int64_t archive_size);

// Sorts entries by name ignoring ASCII case, then by source index (heap sort).
void sort_file_index(file_index_entry* entries, int count);
// Name order of the index: bytes compared as signed after lowering 'A'-'Z'.
int file_name_compare(const char* a, const char* b);

// Frees everything and forgets that the index and the search directories were
// built, so the next use rebuilds them from the environment. Tests only.
void file_index_reset();

// Private to the file layer (search directories, file index, streams, gzip,
// scanf): the stream record, the internal operations the pieces share, and the
// few operating-system calls, all made in files_os.cpp.
#pragma once

#include "core/files.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>

inline constexpr uint32_t kNoByteLimit = 2147483647;
inline constexpr int kGzipInputBytes = 16384;
inline constexpr int kGzipWindowBytes = 1024;

struct file_stream {
    FILE* file;               // the file on disk (for a member: the archive)
    int32_t base_offset;      // where the stream's data begins in that file
    uint32_t byte_limit;      // bytes the stream may take from its source
    uint32_t position;        // bytes taken since the open (inflated for gzip)
    int32_t pushed_back;      // one byte taken but not consumed, or -1
    int32_t gzip;             // 1 when inflating on the fly
    uint32_t compressed_limit; // gzip: compressed bytes the source holds
    uint32_t compressed_read;  // gzip: compressed bytes read so far
    int32_t end_flag;          // gzip: the inflater has ended (or failed)
    z_stream inflater;         // raw inflate, allocators null
    // gzip: kGzipInputBytes of compressed input, then the kGzipWindowBytes
    // window, in one block made when inflation begins (null before), so a
    // plain or in-memory stream stays small.
    unsigned char* input;
    unsigned char* window;
    unsigned char* read_pointer; // next inflated byte; up to next_out is pending
    int32_t error;    // a read error, or corrupt or truncated compressed data
    char* path;       // what was opened, heap text (null for bytes in memory)
    char* temp_path;  // a write renamed over path at close, or null
    // Bytes read in place, with no C file (in-memory streams that are not
    // gzip), or null. Only reads and seeks serve them; writes fail.
    const unsigned char* text;
};

// Sets the record up for the source the name denotes. 1 on success; on
// failure nothing stays open.
int file_open_stream(file_stream* stream, const char* name, const char* mode);
// Opens a path without any search: plain, else its ".gz" variant for reads.
int file_open_path(file_stream* stream, const char* path, const char* mode);
// Ends the stream but keeps the record; the C close result (EOF when a
// temporary write could not be put in place).
int file_stream_close(file_stream* stream);

// The byte plumbing under every text reader (taking the next byte, putting
// one back) carries no coverage probes in the fuzzing build: its tests say
// nothing about the input a fuzzer could steer by (is there a pushed-back
// byte, is the source in memory), and a probe on each of them for every byte
// was about half of what a text reader's fuzz target spent.
#if defined(__clang__)
#define TQ_UNPROBED __attribute__((no_sanitize("coverage")))
#else
#define TQ_UNPROBED
#endif

// Whitespace of the C locale: space, tab, newline, vertical tab, form feed,
// carriage return.
inline bool is_c_space(int c)
{
    return c == ' ' || (unsigned)(c - '\t') <= unsigned('\r' - '\t');
}

// A mode that holds no 'r', or holds '+', writes.
bool is_write_mode(const char* mode);

// Gzip on the stream's current source (gzip.cpp).
int gzip_stream_begin(file_stream* stream);
size_t gzip_stream_read(file_stream* stream, void* buffer, size_t n);

// The next byte from the source, not looking at the pushed-back byte; -1 at
// the end. Cheap for the common cases: parsers read byte by byte.
int gzip_take(file_stream* stream);         // refills the window
int plain_end(file_stream* stream);         // notes a read error; -1
TQ_UNPROBED inline int stream_take(file_stream* stream)
{
    if (stream->text) // in memory, never gzip: the parsers' most common case
        return stream->position < stream->byte_limit ? stream->text[stream->position++] : -1;
    if (stream->position >= stream->byte_limit)
        return -1;
    if (stream->gzip) {
        if (stream->read_pointer < stream->inflater.next_out) {
            ++stream->position;
            return *stream->read_pointer++;
        }
        return gzip_take(stream);
    }
    int c = getc_unlocked(stream->file);
    if (c == EOF)
        return plain_end(stream);
    ++stream->position;
    return c;
}

TQ_UNPROBED inline int stream_getc(file_stream* stream)
{
    int c = stream->pushed_back;
    if (c >= 0) {
        stream->pushed_back = -1;
        return c;
    }
    return stream_take(stream);
}

// 1 once get_file_list has built the index (it stays 1 after the free).
bool index_built();

// Search directories: the number built (building them on first use), and the
// release at exit (freed 1: never rebuilt) or for tests (freed 0).
int search_dir_count();
void search_dirs_free(int freed);

// A heap copy (checked_malloc), or null when memory runs out.
char* copy_text(const char* text);

// Joins a and b into out (room bytes). False, with out untouched, when the
// result would not fit.
bool join_text(char* out, size_t room, const char* a, const char* b);

// Operating-system calls (files_os.cpp).
enum class os_kind { missing, regular, directory, other };
struct os_status {
    os_kind kind;
    int64_t size;
    uint64_t device;
    uint64_t inode;
    uint32_t permissions; // the mode's permission bits (07777)
};
os_status os_stat(const char* path); // follows symbolic links
// The path a write of path must replace: the file at the end of its chain of
// symbolic links (a link to a missing file gives that file's path), or path
// itself when it is no link. False when the chain is too deep or a step does
// not fit in room bytes.
bool os_resolve_links(const char* path, char* out, size_t room);
// Creates path, which must not exist, with the given permission bits (set
// exactly, whatever the umask), opened with the C mode. Null on failure,
// errno kept.
FILE* os_create_exclusive(const char* path, const char* mode, uint32_t permissions, bool exact);
// Opens a regular file only: never a directory, a pipe or a device.
FILE* os_open_regular(const char* path, const char* mode);
int64_t os_file_size(FILE* file); // -1 when unknown
int os_seek(FILE* file, int64_t offset);
int os_make_dir(const char* path);
int os_rename(const char* from, const char* to); // 1 on success
int os_remove(const char* path);                  // 1 on success
int os_sync(FILE* file);                          // 1 when on disk
int os_process_id();
// The names in a folder other than "." and "..", heap array of heap texts
// (checked allocation) freed with os_free_names; null when it cannot be read.
char** os_list_names(const char* path, int* count);
void os_free_names(char** names, int count);
char* os_exe_path(); // heap text, or null
FILE* os_open_memory(const void* data, size_t size);
FILE* os_open_memory_output(char** data, size_t* size); // grows as written
int os_has_desktop();
int os_spawn_opener(const char* program, const char* argument); // pid, or 0
void os_reap_children(int wait);
uint64_t os_total_memory(); // 0 when unknown
int os_raise_priority();    // 1 on success

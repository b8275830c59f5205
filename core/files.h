// File streams: every data file and user file of the game (the log excepted)
// is read and written through a file_stream, a handle over a plain file, a
// gzip file inflated on the fly, or one member of a ".pka" archive, with the
// same byte, line and formatted operations for all three. The stream layer has
// its own scanf engine so every text format parses by the same rules whatever
// the source.
//
// Names: a name beginning with "@" is a data-file name, looked up along the
// search directories (core/search_dirs.h) and then in the file index
// (core/file_index.h) when read, and written into the home folder; any other
// name is a path used unchanged. Linux names are case-sensitive: the exact name
// is tried on disk first and the case-insensitive file index finds the rest.
//
// Writes of "@" names with a "w" mode go to a temporary file in the same folder
// that file_close renames over the old file, so a failed write never loses it.
#pragma once

#include "core/file_index.h"
#include "core/search_dirs.h"

#include <cstdarg>
#include <cstddef>

struct file_stream; // defined in core/files_local.h

// Opens a name with a C mode ("rb", "wb", ...). Reads of "@" names open only
// regular files. Null when nothing can be opened, the name is too long, a gzip
// header is bad or memory runs out; nothing is logged except a refused name.
file_stream* file_open(const char* name, const char* mode);

// Opens an "@" name for writing in the home folder alone (a user file: the
// results, the standings, the set-ups, "@config"), never in a later search
// directory, by the temporary-file write that file_close renames over the old
// file. Null when the name is not an "@" name or the home folder cannot take
// the file (a folder in the way, a full or read-only disk).
file_stream* file_open_home(const char* name, const char* mode);

// A user-file write that tells the player when it fails: file_open_home,
// then user_file_close; either shows "Can't write <name>" (the name without
// its "@") when the file cannot be made or a write fails, the old file then
// kept. user_file_close returns 1 when the new file is in place.
file_stream* user_file_open(const char* name, const char* mode);
int user_file_close(file_stream* stream, const char* name);

// Reads bytes held by the caller, which must outlive the stream; with gzip 1
// they are a gzip file. Null when a gzip header is bad. For tests and fuzzing.
file_stream* file_open_bytes(const void* data, size_t size, int gzip);

// A stream whose writes collect in memory; at file_flush and file_close
// *data (malloc'd, freed by the caller with free) holds the *size bytes
// written up to the current position, so a file_seek to 0 starts it over.
// Null when it cannot be made. For tests and fuzzing.
file_stream* file_open_memory_output(char** data, size_t* size);

// Ends the stream and frees it. For a write to a temporary file, the file is
// flushed to disk and renamed over the target. 0 on success; EOF when a write
// failed (the old file is then kept and the failure logged).
int file_close(file_stream* stream);

// 1 when a read met an error: an I/O error, or compressed data that is corrupt
// or cut short (the stream then ends early). 0 otherwise.
int file_error(const file_stream* stream);

// Reads. All share the one pushed-back byte, so they mix freely on one stream.
int file_getc(file_stream* stream);  // 0..255, or -1 at the end
int file_peek(file_stream* stream);  // the next byte without taking it, or -1
// At most n bytes, fewer at the end of the source; 0 when nothing is left.
size_t file_read(file_stream* stream, void* buffer, size_t n);
// Bytes up to and including the first '\n', at most capacity - 1, then a NUL.
// Null when the stream is at its end and nothing was read.
char* file_read_line(file_stream* stream, char* buffer, int capacity);

// The scanf engine. Whitespace in the format skips any whitespace; a literal
// that does not match ends the call with -1; "%f" parses in extended
// precision. Conversions: d i o x X f s c [ n %, with width, '*', h, l, ll, L.
// "%s" and "%[" that store must have a width (their buffer holds width + 1);
// without one the call is refused and logged. Returns the number of stored
// conversions, or -1 when the input ends before the first one.
int file_scanf(file_stream* stream, const char* format, ...) __attribute__((format(scanf, 2, 3)));
int file_vscanf(file_stream* stream, const char* format, va_list args) __attribute__((format(scanf, 2, 0)));
// The engine over a NUL-ended text, as over a stream of its bytes. Nothing
// is allocated and no file is made.
int file_scan_text(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));
int file_vscan_text(const char* text, const char* format, va_list args) __attribute__((format(scanf, 2, 0)));
int file_read_int(file_stream* stream); // one "%d"; INT_MIN when none is read
// Skips whitespace and every following line that begins with "#".
void file_skip_comments(file_stream* stream);

// Writes go straight to the C file and report its results.
int file_putc(file_stream* stream, int byte); // 1 or 0
int file_puts(file_stream* stream, const char* text);
size_t file_write(file_stream* stream, const void* data, size_t n);
int file_printf(file_stream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int file_flush(file_stream* stream); // 0 on success

// Moves to a byte offset from the start of a plain file or archive member.
// 0 for gzip streams, for offsets outside the source and when the seek fails.
int file_seek(file_stream* stream, long offset);

// 1 when the name opens for reading (the stream is closed again), else 0.
int file_opens(const char* name);

// Renames a file; "@" names are in the home folder. An existing target is
// replaced in one step, so a failed rename loses neither file. 1 on success.
int file_rename(const char* from, const char* to);

// The whole file, NUL-terminated, at most kMaxFileToString bytes, freed by the
// caller with checked_free. Null when it cannot be opened, is longer (logged)
// or its compressed data is corrupt (logged).
char* file_to_string(const char* name);

// The one check of a file name that comes from outside (a track folder, a
// demo, a server, a script): an "@" name of letters, digits and "_-.()/",
// with no ".." segment, no leading "/" after the "@", at most kMaxOutsideName
// bytes. 1 when it passes; otherwise logs the refusal and returns 0, and the
// caller uses its default. Reads of "@" names open only regular files, so a
// name that passed and opened names a regular file.
int check_outside_name(const char* name);

// Opening streams (resolving "@" names along the search directories and the
// file index, temporary files for writes), byte and line reads, writes, seeks,
// closing, renames and whole-file reads.
#include "core/alloc.h"
#include "core/files_local.h"
#include "core/hooks.h"
#include "core/limits.h"

#include "platform/log.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

void init_stream(file_stream* stream)
{
    stream->file = nullptr;
    stream->base_offset = 0;
    stream->byte_limit = kNoByteLimit;
    stream->position = 0;
    stream->pushed_back = -1;
    stream->gzip = 0;
    stream->compressed_limit = 0;
    stream->compressed_read = 0;
    stream->end_flag = 0;
    stream->input = nullptr;
    stream->window = nullptr;
    stream->read_pointer = nullptr;
    stream->error = 0;
    stream->path = nullptr;
    stream->temp_path = nullptr;
    stream->text = nullptr;
}

void refuse_long_name(const char* name)
{
    log_printf("File name too long: %.100s...\n", name);
}

// Starts inflation on the stream's file, or closes it.
bool begin_gzip_or_close(file_stream* stream)
{
    if (gzip_stream_begin(stream))
        return true;
    fclose(stream->file);
    stream->file = nullptr;
    return false;
}

// A regular file opened for reading; a "~" mode first backs it up, as on a
// plain path.
FILE* open_regular_read(const char* path, const char* mode)
{
    if (mode[0] != '~')
        return os_open_regular(path, mode);
    if (os_stat(path).kind != os_kind::regular)
        return nullptr;
    FILE* file = fopen_with_backup(path, mode);
    if (file && os_file_size(file) < 0) {
        fclose(file);
        return nullptr;
    }
    return file;
}

// A data file on disk for reading: regular files only, the plain file and
// then its ".gz" variant.
bool open_data_read(file_stream* stream, const char* path, const char* mode)
{
    if (FILE* file = open_regular_read(path, mode)) {
        stream->file = file;
        stream->path = copy_text(path); // for messages only
        return true;
    }
    char packed[kMaxDataPath + 4];
    if (!join_text(packed, sizeof packed, path, ".gz"))
        return false;
    stream->file = open_regular_read(packed, mode);
    if (!stream->file || !begin_gzip_or_close(stream))
        return false;
    stream->path = copy_text(packed);
    return true;
}

// The longest name one folder entry may have, in bytes.
constexpr size_t kMaxLeafName = 255;

// The temporary name beside target: the target's name with a suffix of the
// process id and a serial, the name cut so the whole stays within one folder
// entry's limit however long the target's name is.
bool temp_name_for(const char* target, char* out, size_t room)
{
    static unsigned temp_serial = 0;
    char suffix[40];
    int suffix_length = snprintf(suffix, sizeof suffix, ".~tmp%d.%u~", os_process_id(), temp_serial++);
    const char* slash = strrchr(target, '/');
    size_t folder = slash ? size_t(slash - target) + 1 : 0;
    size_t leaf = strlen(target) - folder;
    if (leaf + size_t(suffix_length) > kMaxLeafName)
        leaf = kMaxLeafName - size_t(suffix_length);
    if (folder + leaf + size_t(suffix_length) >= room)
        return false;
    memcpy(out, target, folder + leaf);
    memcpy(out + folder + leaf, suffix, size_t(suffix_length) + 1);
    return true;
}

// A data file for writing. A "w" mode writes a temporary file beside the
// file it replaces, renamed over it when the stream closes whole; other
// modes (append, update, backups) write in place. A home file that is a
// symbolic link is written through to the link's target, whose folder holds
// the temporary file, so a file kept elsewhere and linked in stays linked;
// the new file keeps the old one's permission bits. A folder standing where
// the file should be refuses the write here, so the next directory is tried.
bool open_data_write(file_stream* stream, const char* path, const char* mode)
{
    make_parent_dirs(path);
    if (mode[0] != 'w' || strlen(mode) > 8) {
        stream->file = fopen_with_backup(path, mode);
        return stream->file != nullptr;
    }
    char target[4096];
    if (!os_resolve_links(path, target, sizeof target))
        return false;
    os_status old = os_stat(target);
    if (old.kind == os_kind::directory)
        return false;
    bool replaces = old.kind == os_kind::regular;
    uint32_t permissions = replaces ? old.permissions : 0666;
    char temp[4096 + 40];
    if (!temp_name_for(target, temp, sizeof temp))
        return false;
    FILE* file = os_create_exclusive(temp, mode, permissions, replaces);
    if (!file && errno == EEXIST) {
        // Left by a run that ended before its close, under our process id.
        os_remove(temp);
        file = os_create_exclusive(temp, mode, permissions, replaces);
    }
    if (!file)
        return false;
    stream->path = copy_text(target);
    stream->temp_path = copy_text(temp);
    if (!stream->path || !stream->temp_path) {
        fclose(file);
        os_remove(temp);
        checked_free(stream->path);
        checked_free(stream->temp_path);
        stream->path = stream->temp_path = nullptr;
        return false;
    }
    stream->file = file;
    return true;
}

// A name not on disk in any search directory: the index finds it ignoring
// case, as a plain entry or its ".gz" variant, whichever has the lower source
// (the plain one on a tie).
bool open_from_index(file_stream* stream, const char* name)
{
    int plain = file_index_find(name);
    char packed_name[kMaxDataPath + 4];
    int packed = join_text(packed_name, sizeof packed_name, name, ".gz") ? file_index_find(packed_name) : -1;
    if (plain < 0 && packed < 0)
        return false;
    bool use_packed = plain < 0
        || (packed >= 0 && file_index_entry_at(packed)->source_index < file_index_entry_at(plain)->source_index);
    const file_index_entry* entry = file_index_entry_at(use_packed ? packed : plain);
    FILE* file = os_open_regular(entry->container_path, "rb");
    if (!file)
        return false;
    if (!os_seek(file, entry->offset)) {
        fclose(file);
        return false;
    }
    stream->file = file;
    stream->base_offset = entry->offset;
    stream->byte_limit = uint32_t(entry->size);
    if (use_packed && !begin_gzip_or_close(stream))
        return false;
    stream->path = copy_text(entry->container_path);
    return true;
}

// The temporary file goes in place only when every byte reached the disk.
int commit_temp(file_stream* stream)
{
    FILE* file = stream->file;
    bool written = fflush(file) == 0 && !ferror(file) && os_sync(file);
    bool closed = fclose(file) == 0;
    if (written && closed && os_rename(stream->temp_path, stream->path))
        return 0;
    os_remove(stream->temp_path);
    log_printf("Can't write %s\n", stream->path);
    return EOF;
}

} // namespace

bool is_write_mode(const char* mode)
{
    return !strchr(mode, 'r') || strchr(mode, '+');
}

int file_open_path(file_stream* stream, const char* path, const char* mode)
{
    init_stream(stream);
    if (is_write_mode(mode)) {
        if (strlen(path) < 1024)
            make_parent_dirs(path);
        stream->file = fopen_with_backup(path, mode);
        return stream->file != nullptr;
    }
    stream->file = fopen_with_backup(path, mode);
    if (!stream->file) {
        stream->file = fopen_variant(path, mode, ".gz");
        if (!stream->file || !begin_gzip_or_close(stream))
            return 0;
    }
    return 1;
}

int file_open_stream(file_stream* stream, const char* name, const char* mode)
{
    init_stream(stream);
    if (name[0] != '@')
        return file_open_path(stream, name, mode);
    const char* rest = name + 1;
    bool write = is_write_mode(mode);
    // Read: each directory's plain file, then its ".gz", before the next
    // directory. Write: the first directory that can create the file. A
    // directory whose path would be too long is passed over, never cut to
    // another name; the next one may still hold the file.
    bool too_long = false;
    for (int i = 0; const char* dir = get_search_dir(i); ++i) {
        char path[kMaxDataPath + 1];
        if (!join_text(path, sizeof path, dir, rest)) {
            too_long = true;
            continue;
        }
        if (write ? open_data_write(stream, path, mode) : open_data_read(stream, path, mode))
            return 1;
    }
    if (!write && index_built() && open_from_index(stream, rest))
        return 1;
    if (too_long)
        refuse_long_name(name);
    return 0;
}

file_stream* file_open(const char* name, const char* mode)
{
    auto* stream = static_cast<file_stream*>(checked_malloc(sizeof(file_stream)));
    if (!stream)
        return nullptr;
    if (!file_open_stream(stream, name, mode)) {
        checked_free(stream);
        return nullptr;
    }
    return stream;
}

file_stream* file_open_home(const char* name, const char* mode)
{
    const char* home = get_search_dir(0);
    if (name[0] != '@' || !home || !is_write_mode(mode))
        return nullptr;
    char path[kMaxDataPath + 1];
    if (!join_text(path, sizeof path, home, name + 1)) {
        refuse_long_name(name);
        return nullptr;
    }
    auto* stream = static_cast<file_stream*>(checked_malloc(sizeof(file_stream)));
    if (!stream)
        return nullptr;
    init_stream(stream);
    if (!open_data_write(stream, path, mode)) {
        checked_free(stream);
        return nullptr;
    }
    return stream;
}

file_stream* user_file_open(const char* name, const char* mode)
{
    file_stream* stream = file_open_home(name, mode);
    if (!stream)
        core_show_messagef("Can't write %s", name[0] == '@' ? name + 1 : name);
    return stream;
}

int user_file_close(file_stream* stream, const char* name)
{
    if (file_close(stream) == 0)
        return 1;
    core_show_messagef("Can't write %s", name[0] == '@' ? name + 1 : name);
    return 0;
}

file_stream* file_open_bytes(const void* data, size_t size, int gzip)
{
    auto* stream = static_cast<file_stream*>(checked_malloc(sizeof(file_stream)));
    if (!stream)
        return nullptr;
    init_stream(stream);
    stream->byte_limit = size < kNoByteLimit ? uint32_t(size) : kNoByteLimit;
    if (!gzip) {
        // Read in place: no C file to make for every stream over memory.
        static const unsigned char empty[1] = {0};
        stream->text = size ? static_cast<const unsigned char*>(data) : empty;
        return stream;
    }
    stream->file = os_open_memory(data, size);
    if (!stream->file || !begin_gzip_or_close(stream)) {
        if (stream->file)
            fclose(stream->file);
        checked_free(stream);
        return nullptr;
    }
    return stream;
}

file_stream* file_open_memory_output(char** data, size_t* size)
{
    auto* stream = static_cast<file_stream*>(checked_malloc(sizeof(file_stream)));
    if (!stream)
        return nullptr;
    init_stream(stream);
    stream->file = os_open_memory_output(data, size);
    if (!stream->file) {
        checked_free(stream);
        return nullptr;
    }
    return stream;
}

int file_vscan_text(const char* text, const char* format, va_list args)
{
    // A record of its own on the stack over the bytes in place: a line
    // scanned many times a load costs no allocation and no C file.
    file_stream stream;
    init_stream(&stream);
    size_t size = strlen(text);
    stream.text = reinterpret_cast<const unsigned char*>(text);
    stream.byte_limit = size < kNoByteLimit ? uint32_t(size) : kNoByteLimit;
    return file_vscanf(&stream, format, args);
}

int file_scan_text(const char* text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = file_vscan_text(text, format, args);
    va_end(args);
    return n;
}

int file_stream_close(file_stream* stream)
{
    int result = 0;
    if (stream->gzip)
        inflateEnd(&stream->inflater);
    stream->gzip = 0;
    checked_free(stream->input);
    stream->input = stream->window = stream->read_pointer = nullptr;
    if (stream->file)
        result = stream->temp_path ? commit_temp(stream) : fclose(stream->file);
    stream->file = nullptr;
    checked_free(stream->path);
    checked_free(stream->temp_path);
    stream->path = stream->temp_path = nullptr;
    return result;
}

int file_close(file_stream* stream)
{
    int result = file_stream_close(stream);
    checked_free(stream);
    return result;
}

int file_error(const file_stream* stream)
{
    return stream->error;
}

int plain_end(file_stream* stream)
{
    if (ferror(stream->file))
        stream->error = 1;
    return -1;
}

int file_getc(file_stream* stream)
{
    return stream_getc(stream);
}

int file_peek(file_stream* stream)
{
    int c = stream_getc(stream);
    if (c >= 0)
        stream->pushed_back = c;
    return c;
}

size_t file_read(file_stream* stream, void* buffer, size_t n)
{
    auto* out = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    if (n == 0)
        return 0;
    if (stream->pushed_back >= 0) {
        out[got++] = static_cast<unsigned char>(stream->pushed_back);
        stream->pushed_back = -1;
    }
    size_t room = stream->position < stream->byte_limit ? stream->byte_limit - stream->position : 0;
    size_t want = n - got < room ? n - got : room;
    if (want == 0)
        return got;
    size_t taken;
    if (stream->gzip) {
        taken = gzip_stream_read(stream, out + got, want);
    } else if (stream->text) {
        memcpy(out + got, stream->text + stream->position, want);
        taken = want;
    } else {
        taken = fread(out + got, 1, want, stream->file);
        if (taken < want && ferror(stream->file))
            stream->error = 1;
    }
    stream->position += uint32_t(taken);
    return got + taken;
}

char* file_read_line(file_stream* stream, char* buffer, int capacity)
{
    if (capacity < 1)
        return nullptr;
    int n = 0;
    while (n < capacity - 1) {
        int c = stream_getc(stream);
        if (c < 0)
            break;
        buffer[n++] = char(c);
        if (c == '\n')
            break;
    }
    if (n == 0 && file_peek(stream) < 0)
        return nullptr;
    buffer[n] = 0;
    return buffer;
}

// Bytes read in place take no writes.
int file_putc(file_stream* stream, int byte)
{
    return stream->file && fputc(byte, stream->file) != EOF;
}

int file_puts(file_stream* stream, const char* text)
{
    return stream->file ? fputs(text, stream->file) : EOF;
}

size_t file_write(file_stream* stream, const void* data, size_t n)
{
    return stream->file ? fwrite(data, 1, n, stream->file) : 0;
}

int file_printf(file_stream* stream, const char* format, ...)
{
    if (!stream->file)
        return -1;
    va_list args;
    va_start(args, format);
    int n = vfprintf(stream->file, format, args);
    va_end(args);
    return n;
}

int file_flush(file_stream* stream)
{
    return stream->file ? fflush(stream->file) : EOF;
}

int file_opens(const char* name)
{
    file_stream* s = file_open(name, "rb");
    if (!s)
        return 0;
    file_close(s);
    return 1;
}

int file_seek(file_stream* stream, long offset)
{
    if (stream->gzip || offset < 0 || uint64_t(offset) >= stream->byte_limit)
        return 0;
    stream->pushed_back = -1;
    stream->position = uint32_t(offset);
    if (stream->text)
        return 1;
    return os_seek(stream->file, int64_t(stream->base_offset) + offset);
}

namespace {

// "@" names are in the home folder; others are used unchanged.
const char* home_path(const char* name, char* out, size_t room)
{
    if (name[0] != '@')
        return name;
    const char* home = get_search_dir(0);
    if (!home)
        return nullptr;
    if (!join_text(out, room, home, name + 1)) {
        refuse_long_name(name);
        return nullptr;
    }
    return out;
}

} // namespace

int file_rename(const char* from, const char* to)
{
    char from_buffer[kMaxDataPath + 1], to_buffer[kMaxDataPath + 1];
    const char* source = home_path(from, from_buffer, sizeof from_buffer);
    const char* target = home_path(to, to_buffer, sizeof to_buffer);
    // rename replaces an existing target in one step: removing it first would
    // lose it whenever the rename then failed.
    return source && target && os_rename(source, target);
}

char* file_to_string(const char* name)
{
    file_stream* stream = file_open(name, "rb");
    if (!stream)
        return nullptr;
    // The buffer grows as the file is read, so a small file costs a small
    // block; reading a byte past kMaxFileToString tells that it is too long.
    const size_t room = size_t(kMaxFileToString) + 1;
    size_t capacity = 4096;
    auto* text = static_cast<char*>(checked_malloc(capacity));
    if (!text) {
        file_close(stream);
        return nullptr;
    }
    size_t n = 0;
    for (;;) {
        if (n == capacity) {
            if (capacity == room)
                break;
            size_t grown = capacity * 2 < room ? capacity * 2 : room;
            auto* bigger = static_cast<char*>(checked_realloc(text, grown));
            if (!bigger) {
                checked_free(text);
                file_close(stream);
                return nullptr;
            }
            text = bigger;
            capacity = grown;
        }
        size_t got = file_read(stream, text + n, capacity - n);
        if (got == 0)
            break;
        n += got;
    }
    int broken = file_error(stream);
    file_close(stream);
    if (n == room || broken) {
        if (n == room)
            log_printf("File %s too long for file_to_string\n", name);
        else
            log_printf("File %s could not be read whole\n", name);
        checked_free(text);
        return nullptr;
    }
    text[n] = 0;
    if (char* fitted = static_cast<char*>(checked_realloc(text, n + 1)))
        text = fitted;
    return text;
}

int file_read_int(file_stream* stream)
{
    int value;
    if (file_scanf(stream, "%d", &value) != 1)
        return INT_MIN;
    return value;
}

void file_skip_comments(file_stream* stream)
{
    for (;;) {
        int c;
        do
            c = stream_getc(stream);
        while (is_c_space(c));
        if (c != '#') {
            if (c >= 0)
                stream->pushed_back = c;
            return;
        }
        do
            c = stream_getc(stream);
        while (c >= 0 && c != '\n');
    }
}

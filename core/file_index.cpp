// The file index: listing the search directories, reading ".pka" archive
// indexes, the sort and the lookups.
#include "core/alloc.h"
#include "core/files_local.h"
#include "core/hooks.h"
#include "core/limits.h"

#include "platform/log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

struct index_state {
    file_index_entry* entries = nullptr;
    int count = 0;
    int capacity = 0;
    int built = 0;
    const char** names = nullptr; // distinct names, null-terminated
};

index_state g_index;
const char* const g_no_names[1] = {nullptr};

int lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

bool ends_with_pka(const char* name)
{
    size_t n = strlen(name);
    if (n <= 4)
        return false;
    const char* tail = name + n - 4;
    return tail[0] == '.' && lower(tail[1]) == 'p' && lower(tail[2]) == 'k' && lower(tail[3]) == 'a';
}

// Appends one entry; on failure the owned text is freed and the entry dropped.
bool append_entry(char* owned, const char* container, const char* name, int32_t size, int32_t source)
{
    if (g_index.count == g_index.capacity) {
        int grown = g_index.capacity ? g_index.capacity * 2 : 16;
        auto* bigger = static_cast<file_index_entry*>(
            checked_realloc(g_index.entries, size_t(grown) * sizeof(file_index_entry)));
        if (!bigger) {
            checked_free(owned);
            return false;
        }
        g_index.entries = bigger;
        g_index.capacity = grown;
    }
    g_index.entries[g_index.count++] = {owned, container, name, 0, size, source};
    return true;
}

void drop_entries_from(int first)
{
    for (int i = first; i < g_index.count; ++i)
        checked_free(g_index.entries[i].owned_text);
    g_index.count = first;
}

void free_entries()
{
    drop_entries_from(0);
    checked_free(g_index.entries);
    checked_free(g_index.names);
    g_index.entries = nullptr;
    g_index.names = nullptr;
    g_index.capacity = 0;
}

bool entry_less(const file_index_entry& a, const file_index_entry& b)
{
    int order = file_name_compare(a.name, b.name);
    return order != 0 ? order < 0 : a.source_index < b.source_index;
}

// Directories already listed under one search directory, sorted by device
// and inode: each is listed once, so symbolic-link loops end.
struct dir_id {
    uint64_t device, inode;
    bool operator<(const dir_id& other) const
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

struct visited_dirs {
    dir_id* ids = nullptr;
    int count = 0;
    int capacity = 0;
};

// True when the directory is new (and now recorded); false when it was
// listed before or cannot be recorded.
bool visit(visited_dirs& seen, dir_id id)
{
    dir_id* at = std::lower_bound(seen.ids, seen.ids + seen.count, id);
    if (at != seen.ids + seen.count && !(id < *at))
        return false;
    int slot = int(at - seen.ids);
    if (seen.count == seen.capacity) {
        int grown = seen.capacity ? seen.capacity * 2 : 16;
        auto* bigger = static_cast<dir_id*>(checked_realloc(seen.ids, size_t(grown) * sizeof(dir_id)));
        if (!bigger)
            return false;
        seen.ids = bigger;
        seen.capacity = grown;
    }
    memmove(seen.ids + slot + 1, seen.ids + slot, size_t(seen.count - slot) * sizeof(dir_id));
    seen.ids[slot] = id;
    ++seen.count;
    return true;
}

int compare_names(const void* a, const void* b)
{
    return strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

void walk(const char* directory, int search_dir_length, int source, visited_dirs& seen)
{
    core_busy_indicator();
    int count = 0;
    char** names = os_list_names(directory, &count);
    if (!names)
        return;
    // Listed in name order, so which of two linked names of one folder is
    // kept does not depend on the order the system returns.
    qsort(names, size_t(count), sizeof *names, compare_names);
    size_t base = strlen(directory);
    while (base > 0 && directory[base - 1] == '/')
        --base;
    for (int i = 0; i < count; ++i) {
        size_t length = strlen(names[i]);
        char* path = static_cast<char*>(checked_malloc(base + 1 + length + 1));
        if (!path)
            continue;
        memcpy(path, directory, base);
        path[base] = '/';
        memcpy(path + base + 1, names[i], length + 1);
        os_status status = os_stat(path);
        if (status.kind == os_kind::directory) {
            if (visit(seen, {status.device, status.inode}))
                walk(path, search_dir_length, source, seen);
            checked_free(path);
        } else if (status.kind == os_kind::regular && int(strlen(path)) > search_dir_length) {
            // Bigger files are read up to the stream's own limit anyway.
            int32_t size = int32_t(std::min<int64_t>(status.size, INT32_MAX));
            append_entry(path, path, path + search_dir_length, size, source);
        } else {
            // Pipes, sockets and devices are no data files: opening one could wait.
            checked_free(path);
        }
    }
    os_free_names(names, count);
}

// Reads one index line with its line feed into line (1024 bytes). Returns
// its length with the line feed, 0 when the line has none (too long, or the
// file ended), -1 when it holds a NUL byte.
int read_index_line(file_stream* stream, char* line)
{
    int length = 0;
    bool nul = false;
    while (length < kMaxPkaIndexLine + 1) {
        int c = stream_getc(stream);
        if (c < 0)
            return 0;
        line[length++] = char(c);
        if (c == 0)
            nul = true;
        if (c == '\n') {
            line[length - 1] = 0;
            return nul ? -1 : length;
        }
    }
    return 0;
}

// A member's name: the rest of the line with runs of "/" collapsed.
char* member_name(const char* text)
{
    char* name = static_cast<char*>(checked_malloc(strlen(text) + 1));
    if (!name)
        return nullptr;
    size_t n = 0;
    for (const char* p = text; *p; ++p)
        if (*p != '/' || n == 0 || name[n - 1] != '/')
            name[n++] = *p;
    name[n] = 0;
    return name;
}

int drop_archive(const char* archive_path, int first, const char* why, int line)
{
    drop_entries_from(first);
    log_printf("Archive %s skipped: %s (index line %d)\n", archive_path, why, line);
    return 0;
}

} // namespace

int file_name_compare(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int ca = static_cast<signed char>(lower(static_cast<unsigned char>(*a)));
        int cb = static_cast<signed char>(lower(static_cast<unsigned char>(*b)));
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
}

void sort_file_index(file_index_entry* entries, int count)
{
    std::make_heap(entries, entries + count, entry_less);
    std::sort_heap(entries, entries + count, entry_less);
}

void list_directory(const char* directory, int search_dir_length, int source_index)
{
    visited_dirs seen;
    os_status top = os_stat(directory);
    if (top.kind == os_kind::directory && visit(seen, {top.device, top.inode}))
        walk(directory, search_dir_length, source_index, seen);
    checked_free(seen.ids);
}

int read_pka_index_from(file_stream* stream, const char* archive_path, int source_index, int64_t archive_size)
{
    const int first = g_index.count;
    int64_t total = 0; // bytes of the index, line feeds and the end line included
    char line[kMaxPkaIndexLine + 2];
    for (int number = 1;; ++number) {
        int length = read_index_line(stream, line);
        if (length == 0)
            return drop_archive(archive_path, first, "index line too long or index not ended by \"-\"", number);
        if (length < 0)
            return drop_archive(archive_path, first, "NUL byte in the index", number);
        total += length;
        if (strcmp(line, "-") == 0)
            break;
        errno = 0;
        char* end = nullptr;
        long size = strtol(line, &end, 10);
        if (end == line || *end == 0)
            return drop_archive(archive_path, first, "index line is not a size and a name", number);
        if (errno == ERANGE || size < 0 || size > kMaxPkaMemberBytes)
            return drop_archive(archive_path, first, "member size out of range", number);
        if (g_index.count - first >= kMaxPkaMembers)
            return drop_archive(archive_path, first, "too many members", number);
        char* name = member_name(end + 1);
        if (name) // a failed allocation drops this entry only
            append_entry(name, archive_path, name, int32_t(size), source_index);
    }
    // Members follow the index back to back; every one must lie inside the
    // archive and start at an offset the index can hold.
    int64_t offset = total;
    for (int i = first; i < g_index.count; ++i) {
        file_index_entry& entry = g_index.entries[i];
        if (offset > kMaxPkaMemberBytes || offset + entry.size > archive_size)
            return drop_archive(archive_path, first, "member runs past the end of the archive", i - first + 1);
        entry.offset = int32_t(offset);
        offset += entry.size;
    }
    return g_index.count - first;
}

int read_pka_index(const char* archive_path, int source_index)
{
    core_busy_indicator();
    file_stream* stream = file_open(archive_path, "rb");
    if (!stream)
        return 0;
    int64_t size = os_file_size(stream->file);
    int added = 0;
    if (stream->gzip || size < 0)
        log_printf("Archive %s skipped: not a plain file\n", archive_path);
    else
        added = read_pka_index_from(stream, archive_path, source_index, size);
    file_close(stream);
    return added;
}

const char* const* get_file_list()
{
    if (g_index.built)
        return g_index.names ? g_index.names : g_no_names;
    g_index.built = 1;
    log_printf("Listing directories\n");
    int dirs = search_dir_count();
    for (int i = 0; i < dirs; ++i) {
        const char* dir = get_search_dir(i);
        list_directory(dir, int(strlen(dir)), i);
    }
    sort_file_index(g_index.entries, g_index.count);
    log_printf("Listing archives\n");
    // Archives are numbered in name order after the directories. Members
    // added here are not walked: archives inside archives are not read.
    const int listed = g_index.count;
    int archive_number = dirs;
    for (int i = 0; i < listed; ++i) {
        if (ends_with_pka(g_index.entries[i].name))
            read_pka_index(g_index.entries[i].container_path, archive_number++);
    }
    sort_file_index(g_index.entries, g_index.count);
    log_printf("Creating file list\n");
    g_index.names = static_cast<const char**>(checked_malloc(size_t(g_index.count + 1) * sizeof(const char*)));
    if (g_index.names) {
        int n = 0;
        for (int i = 0; i < g_index.count; ++i) {
            const char* name = g_index.entries[i].name;
            if (n == 0 || file_name_compare(g_index.names[n - 1], name) != 0)
                g_index.names[n++] = name;
        }
        g_index.names[n] = nullptr;
    }
    log_printf("File index complete\n");
    return g_index.names ? g_index.names : g_no_names;
}

int file_index_find(const char* name)
{
    file_index_entry* end = g_index.entries + g_index.count;
    file_index_entry* at = std::lower_bound(g_index.entries, end, name,
        [](const file_index_entry& entry, const char* key) { return file_name_compare(entry.name, key) < 0; });
    if (at == end || file_name_compare(at->name, name) != 0)
        return -1;
    return int(at - g_index.entries);
}

int file_exists(const char* name)
{
    return file_index_find(name) >= 0;
}

const file_index_entry* file_index_entry_at(int index)
{
    return index >= 0 && index < g_index.count ? &g_index.entries[index] : nullptr;
}

int file_index_count()
{
    return g_index.count;
}

int get_file_index_entry_text(int index, char* buffer, int capacity)
{
    if (!g_index.built || index < 0 || index >= g_index.count || capacity < 1)
        return 0;
    const file_index_entry& entry = g_index.entries[index];
    int n = 0;
    for (const char* piece : {entry.name, " -> ", entry.container_path})
        for (const char* p = piece; *p && n < capacity - 1; ++p)
            buffer[n++] = *p;
    buffer[n] = 0;
    return 1;
}

bool index_built()
{
    return g_index.built != 0;
}

void free_file_index()
{
    search_dirs_free(1);
    free_entries();
}

void file_index_reset()
{
    search_dirs_free(0);
    free_entries();
    g_index.built = 0;
}

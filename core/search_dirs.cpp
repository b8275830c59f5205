// The search directories, path helpers, backups, the home-folder opener and
// the process tuning of each track load.
#include "core/alloc.h"
#include "core/files_local.h"

#include "platform/log.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// At most two entries and the null after them.
char* g_dirs[3];
// -1 means the list is not built yet; from 0 up it is the number of entries in use.
int g_count = -1;
// Set while the list is shut down, so that a late get_search_dir returns null instead of
// allocating the list again.
bool g_freed = false;

// The second search directory: TQ_HOME, or the program's data folder.
char* second_dir()
{
    const char* tq_home = getenv("TQ_HOME");
    if (tq_home && *tq_home) // an empty TQ_HOME would make the root folder a search directory
        return path_concat(tq_home, "/");
    char* exe_dir = get_exe_dir();
    char* dir = path_concat(exe_dir, "/data/");
    checked_free(exe_dir);
    return dir;
}

void build()
{
    // Entries are packed: a folder whose text could not be had is left out and the next one takes
    // its index.
    g_count = 0;
    char* special = get_special_folder();
    // path_concat passes a null first part through, so an unknown special folder adds no entry.
    char* home = path_concat(special, "/Tarnhill/");
    checked_free(special);
    // Looked up without creating it: a write or open_home_folder makes it
    // when it is needed.
    if (home)
        g_dirs[g_count++] = home;
    if (char* second = second_dir())
        g_dirs[g_count++] = second;
    g_dirs[g_count] = nullptr;
}

} // namespace

char* copy_text(const char* text)
{
    size_t length = strlen(text);
    char* copy = static_cast<char*>(checked_malloc(length + 1));
    if (copy)
        memcpy(copy, text, length + 1);
    return copy;
}

const char* get_search_dir(int index)
{
    // The environment is read on this first call only; later changes to it go unseen until
    // search_dirs_free(0) has dropped the list.
    if (g_count < 0 && !g_freed)
        build();
    return index >= 0 && index < g_count ? g_dirs[index] : nullptr;
}

int search_dir_count()
{
    // Called only to get the list built; the entry itself is not needed.
    get_search_dir(0);
    return g_count < 0 ? 0 : g_count;
}

// Nonzero keeps the list empty from now on; 0 returns it to the unbuilt state, so the next lookup
// builds it afresh. Pointers that get_search_dir gave out earlier are dead after either.
void search_dirs_free(int freed)
{
    for (int i = 0; i < g_count; ++i) {
        checked_free(g_dirs[i]);
        g_dirs[i] = nullptr;
    }
    g_freed = freed != 0;
    g_count = g_freed ? 0 : -1;
}

char* get_special_folder()
{
    // Relative values of XDG_DATA_HOME are to be ignored.
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return copy_text(xdg);
    const char* home = getenv("HOME");
    if (!home || !*home)
        return nullptr;
    return path_concat(home, "/.local/share");
}

char* get_exe_dir()
{
    char* path = os_exe_path();
    if (!path)
        return nullptr;
    // The path is cut in place, so the caller frees the same block. A program directly in the root
    // folder gives "", which second_dir turns into "/data/".
    char* slash = strrchr(path, '/');
    if (!slash) {
        checked_free(path);
        return nullptr;
    }
    *slash = 0;
    return path;
}

char* path_concat(const char* a, const char* b)
{
    if (!a)
        return nullptr;
    size_t la = strlen(a), lb = strlen(b);
    // An upper bound, as collapsing slashes can only shorten the text.
    char* out = static_cast<char*>(checked_malloc(la + lb + 1));
    if (!out)
        return nullptr;
    size_t n = 0;
    for (const char* text : {a, b}) {
        for (const char* p = text; *p; ++p) {
            char c = *p == '\\' ? '/' : *p;
            // Compares with the last character written, not the last one read, so a run across the
            // seam collapses too: "/a/" and "/b" give "/a/b".
            if (c == '/' && n > 0 && out[n - 1] == '/')
                continue;
            out[n++] = c;
        }
    }
    out[n] = 0;
    return out;
}

bool join_text(char* out, size_t room, const char* a, const char* b)
{
    size_t la = strlen(a), lb = strlen(b);
    // Equality is refused as well, because the terminating 0 needs the last byte.
    if (la + lb >= room)
        return false;
    memcpy(out, a, la);
    memcpy(out + la, b, lb + 1);
    return true;
}

void make_parent_dirs(const char* path)
{
    if (!path[0])
        return;
    char* copy = copy_text(path);
    if (!copy)
        return;
    // Starts at 1 so that the leading "/" of an absolute path is not cut down to an empty name.
    // "/a//b/c" makes "/a" and then "/a//b".
    for (size_t i = 1; copy[i]; ++i) {
        if (copy[i] != '/' || copy[i - 1] == '/')
            continue;
        copy[i] = 0;
        os_make_dir(copy);
        copy[i] = '/';
    }
    checked_free(copy);
}

FILE* fopen_variant(const char* path, const char* mode, const char* suffix)
{
    char joined[1023];
    if (!join_text(joined, sizeof joined, path, suffix))
        return nullptr;
    return fopen(joined, mode);
}

int copy_file_contents(FILE* target, FILE* source)
{
    constexpr size_t kBlock = 65536;
    auto* block = static_cast<unsigned char*>(checked_malloc(kBlock));
    if (!block)
        return 0;
    int whole = 1;
    size_t n;
    // A short block ends the loop, at the end of the file or on an error; the return line tells
    // the two apart. A source of exactly 65536 bytes takes a second read of 0 bytes, which sets
    // the end-of-file mark.
    do {
        n = fread(block, 1, kBlock, source);
        if (n > 0 && fwrite(block, 1, n, target) != n)
            whole = 0;
    } while (whole && n == kBlock);
    checked_free(block);
    return whole && feof(source) && !ferror(source);
}

FILE* fopen_with_backup(const char* path, const char* mode)
{
    if (mode[0] != '~' || strlen(path) > 1000)
        return fopen(path, mode);
    const char* rest = mode + 1;
    FILE* old = fopen(path, "rb");
    if (!old)
        return fopen(path, rest);
    bool backed_up = false;
    for (int n = 1; n <= 9999; ++n) {
        char name[1024];
        // A path of at most 1000 characters plus ".~9999~" and the 0 takes 1008 bytes, so the name
        // is not truncated.
        snprintf(name, sizeof name, "%s.~%d~", path, n);
        // Only a name known to be missing is used, so earlier backups are not overwritten.
        if (os_stat(name).kind != os_kind::missing)
            continue;
        // A backup that fails part way stays where it is.
        if (FILE* backup = fopen(name, "wb")) {
            int copied = copy_file_contents(backup, old);
            // The close counts too, since buffered bytes may fail to reach the disk only then.
            backed_up = fclose(backup) == 0 && copied;
        }
        // One attempt only: if the free name cannot be opened, no higher number is tried.
        break;
    }
    fclose(old);
    // The original is opened last because a "w" mode empties it, which must not happen before the
    // copy is complete.
    return backed_up ? fopen(path, rest) : nullptr;
}

int open_home_folder()
{
    const char* home = get_search_dir(0);
    if (!home)
        return 0;
    // The entry ends with "/", so this creates the home folder itself and not just its parents.
    make_parent_dirs(home);
    char path[4096];
    // A local copy, because the final slashes are cut off below and the list's own text must keep
    // its "/".
    if (!join_text(path, sizeof path, home, ""))
        return 0;
    for (size_t n = strlen(path); n > 1 && path[n - 1] == '/'; --n)
        path[n - 1] = 0;
    if (!os_has_desktop()) {
        log_printf("No desktop to open %s in\n", path);
        return 0;
    }
    return os_spawn_opener("xdg-open", path);
}

void reap_home_folder_openers(int wait)
{
    os_reap_children(wait);
}

int working_set_range(uint64_t total_bytes, uint32_t* min_bytes, uint32_t* max_bytes)
{
    constexpr uint64_t kMiB = 1 << 20;
    if (total_bytes < 64 * kMiB)
        return 0;
    // The cap keeps both results within 32 bits. 1 GiB gives 992 MiB for both; 8 GiB gives a
    // maximum of 2016 MiB and a minimum of 1024 MiB.
    uint64_t max = (total_bytes < 2048 * kMiB ? total_bytes : 2048 * kMiB) - 32 * kMiB;
    uint64_t min = max < 1024 * kMiB ? max : 1024 * kMiB;
    *min_bytes = uint32_t(min);
    *max_bytes = uint32_t(max);
    return 1;
}

void tune_process_memory()
{
    uint32_t min = 0, max = 0;
    if (!working_set_range(os_total_memory(), &min, &max)) {
        log_printf("Working set left alone - less than 64 MB physical memory\n");
        return;
    }
    log_printf("Setting working set range to %u - %u\n", min, max);
    log_printf("Working set is managed by the system\n");
    if (os_raise_priority())
        log_printf("Priority successfully set to high\n");
    else
        log_printf("Priority set failed\n");
}

// The file layer's operating-system calls, all in this one file: file status,
// regular-file opens, directories, rename and remove, the program's path,
// memory streams, spawning the desktop's folder opener, and the machine's
// memory and process priority.
#include "core/alloc.h"
#include "core/files_local.h"

#include "platform/log.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

os_kind kind_of(mode_t mode)
{
    if (S_ISREG(mode))
        return os_kind::regular;
    if (S_ISDIR(mode))
        return os_kind::directory;
    return os_kind::other;
}

// Openers started and not yet collected; one more than fits is left to the
// system to collect at exit.
constexpr int kMaxOpeners = 8;
pid_t g_openers[kMaxOpeners];
int g_opener_count = 0;

} // namespace

os_status os_stat(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return {os_kind::missing, 0, 0, 0, 0};
    return {kind_of(st.st_mode), int64_t(st.st_size), uint64_t(st.st_dev), uint64_t(st.st_ino),
            uint32_t(st.st_mode & 07777)};
}

bool os_resolve_links(const char* path, char* out, size_t room)
{
    size_t length = strlen(path);
    if (length >= room)
        return false;
    memcpy(out, path, length + 1);
    // As deep as the system itself follows (its ELOOP limit).
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char target[4096];
        ssize_t n = readlink(out, target, sizeof target - 1);
        if (n <= 0)
            return false;
        target[n] = 0;
        if (target[0] == '/') {
            if (size_t(n) >= room)
                return false;
            memcpy(out, target, size_t(n) + 1);
            continue;
        }
        // A relative target is relative to the link's own folder.
        char* slash = strrchr(out, '/');
        size_t keep = slash ? size_t(slash - out) + 1 : 0;
        if (keep + size_t(n) >= room)
            return false;
        memcpy(out + keep, target, size_t(n) + 1);
    }
    return false;
}

FILE* os_create_exclusive(const char* path, const char* mode, uint32_t permissions, bool exact)
{
    int access = strchr(mode, '+') ? O_RDWR : O_WRONLY;
    int fd = open(path, access | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(permissions & 07777));
    if (fd < 0)
        return nullptr;
    // The umask has taken its bits off; a file that replaces another takes
    // that one's bits as they were.
    if (exact && fchmod(fd, mode_t(permissions & 07777)) != 0) {
        int error = errno;
        close(fd);
        unlink(path);
        errno = error;
        return nullptr;
    }
    FILE* file = fdopen(fd, mode);
    if (!file) {
        int error = errno;
        close(fd);
        unlink(path);
        errno = error;
    }
    return file;
}

FILE* os_open_regular(const char* path, const char* mode)
{
    // Checked before the open as well as after it: opening a pipe for reading
    // would wait for a writer.
    if (os_stat(path).kind != os_kind::regular)
        return nullptr;
    FILE* file = fopen(path, mode);
    if (!file)
        return nullptr;
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(file);
        return nullptr;
    }
    return file;
}

int64_t os_file_size(FILE* file)
{
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return int64_t(st.st_size);
}

int os_seek(FILE* file, int64_t offset)
{
    return fseeko(file, off_t(offset), SEEK_SET) == 0;
}

int os_make_dir(const char* path)
{
    return mkdir(path, 0777) == 0;
}

int os_rename(const char* from, const char* to)
{
    return rename(from, to) == 0;
}

int os_remove(const char* path)
{
    return unlink(path) == 0;
}

int os_sync(FILE* file)
{
    return fsync(fileno(file)) == 0;
}

int os_process_id()
{
    return int(getpid());
}

char** os_list_names(const char* path, int* count)
{
    *count = 0;
    DIR* dir = opendir(path);
    if (!dir)
        return nullptr;
    char** names = nullptr;
    int capacity = 0;
    while (dirent* item = readdir(dir)) {
        const char* name = item->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        if (*count == capacity) {
            int grown = capacity ? capacity * 2 : 16;
            auto* bigger = static_cast<char**>(checked_realloc(names, size_t(grown) * sizeof *names));
            if (!bigger)
                break;
            names = bigger;
            capacity = grown;
        }
        char* copy = copy_text(name);
        if (!copy)
            break;
        names[(*count)++] = copy;
    }
    closedir(dir);
    if (!names) // an empty folder still lists
        names = static_cast<char**>(checked_malloc(sizeof *names));
    return names;
}

void os_free_names(char** names, int count)
{
    for (int i = 0; i < count; ++i)
        checked_free(names[i]);
    checked_free(names);
}

char* os_exe_path()
{
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || size_t(length) >= sizeof buffer)
        return nullptr;
    buffer[length] = 0;
    return copy_text(buffer);
}

FILE* os_open_memory(const void* data, size_t size)
{
    static char empty[1];
    if (size == 0)
        return fmemopen(empty, 1, "rb"); // the stream's byte limit of 0 ends it
    return fmemopen(const_cast<void*>(data), size, "rb");
}

FILE* os_open_memory_output(char** data, size_t* size)
{
    return open_memstream(data, size);
}

int os_has_desktop()
{
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

int os_spawn_opener(const char* program, const char* argument)
{
    os_reap_children(0);
    // The opener gets no terminal input and cannot write into our standard
    // output, which may be carrying recorded video.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 0;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    pid_t pid = 0;
    int error = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        log_printf("Can't start %s: %s\n", program, strerror(error));
        return 0;
    }
    if (g_opener_count < kMaxOpeners)
        g_openers[g_opener_count++] = pid;
    return int(pid);
}

void os_reap_children(int wait)
{
    int kept = 0;
    for (int i = 0; i < g_opener_count; ++i) {
        pid_t done;
        do
            done = waitpid(g_openers[i], nullptr, wait ? 0 : WNOHANG);
        while (done < 0 && errno == EINTR);
        if (done == 0)
            g_openers[kept++] = g_openers[i];
    }
    g_opener_count = kept;
}

uint64_t os_total_memory()
{
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return 0;
    return uint64_t(info.totalram) * uint64_t(info.mem_unit ? info.mem_unit : 1);
}

int os_raise_priority()
{
    // Nice -10 stands for a high priority class; without the right to raise
    // it (the usual case for a user) the call is refused and the caller logs.
    return setpriority(PRIO_PROCESS, 0, -10) == 0;
}

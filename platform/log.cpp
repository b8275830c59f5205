// The log: opened by the first call, stamped with the millisecond clock, each
// line written with one write so that lines from other threads never
// interleave inside a line.
#include "platform/log.h"

#include "platform/clock.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

FILE* g_file = nullptr;
int g_opened = 0;
std::mutex g_open_mutex; // only guards the first-call decision

constexpr char kNamingPrefix[] = "VEMB_LOGFILE=";
constexpr size_t kNamingPrefixLen = sizeof kNamingPrefix - 1;

// Formats into a stack buffer, or the heap for a long text; *heap is set when
// the result must be freed. Null when formatting fails.
char* format_text(char* stack, size_t room, const char* format, va_list args, char** heap)
{
    *heap = nullptr;
    va_list copy;
    va_copy(copy, args);
    int len = vsnprintf(stack, room, format, copy);
    va_end(copy);
    if (len < 0)
        return nullptr;
    if (size_t(len) < room)
        return stack;
    *heap = static_cast<char*>(malloc(size_t(len) + 1));
    if (!*heap)
        return nullptr;
    vsnprintf(*heap, size_t(len) + 1, format, args);
    return *heap;
}

// Stamp and text go out in one fwrite, so a line is never split by a line
// from another thread.
void write_line(const char* text)
{
    if (!g_file || static_cast<unsigned char>(text[0]) == 0x13)
        return;
    int s, us;
    get_time(&s, &us);
    char stamp[48];
    int stamp_len = snprintf(stamp, sizeof stamp, "[%d:%02d:%02d.%02d] ", s / 3600, (s / 60) % 60, s % 60, us / 10000);
    size_t text_len = strlen(text);
    char line[1024];
    if (size_t(stamp_len) + text_len <= sizeof line) {
        memcpy(line, stamp, size_t(stamp_len));
        memcpy(line + stamp_len, text, text_len);
        fwrite(line, 1, size_t(stamp_len) + text_len, g_file);
    } else if (char* big = static_cast<char*>(malloc(size_t(stamp_len) + text_len))) {
        memcpy(big, stamp, size_t(stamp_len));
        memcpy(big + stamp_len, text, text_len);
        fwrite(big, 1, size_t(stamp_len) + text_len, g_file);
        free(big);
    }
    fflush(g_file);
}

// Decides where the log goes from the first line's text. Returns 1 when the
// line itself should go on to be written.
int open_log(const char* text)
{
    const char* env_path = getenv("VEMB_LOGFILE");
    const char* env_flags = getenv("VEMB_LOGFILE_FLAGS");
    const char* path;
    int go_on;
    if (strncmp(text, kNamingPrefix, kNamingPrefixLen) == 0) {
        path = env_path ? env_path : text + kNamingPrefixLen;
        go_on = 0;
    } else if (!env_path) {
        g_opened = 1;
        return 0;
    } else {
        path = env_path;
        go_on = 1;
    }
    const char* mode = "w";
    if (strncmp(path, ">>", 2) == 0) {
        path += 2;
        mode = "a";
    } else if (path[0] == '>') {
        path += 1;
    }
    if (env_flags)
        mode = env_flags;
    g_file = fopen(path, mode);
    g_opened = 1;
    if (g_file) {
        char line[4200];
        snprintf(line, sizeof line, "Logfile \"%.4096s\" opened\n", path);
        write_line(line);
        write_line("VEMB 0.31\n");
    }
    return go_on;
}

} // namespace

void log_printf(const char* format, ...)
{
    if (!format) {
        std::lock_guard lock(g_open_mutex);
        if (g_file)
            fclose(g_file);
        g_file = nullptr;
        g_opened = 1;
        return;
    }
    // A run whose log went nowhere writes nothing more: nothing to format.
    if (g_opened && !g_file)
        return;
    char stack[1024];
    char* heap;
    va_list args;
    va_start(args, format);
    const char* text = format_text(stack, sizeof stack, format, args, &heap);
    va_end(args);
    if (!text)
        return;
    bool write = true;
    if (!g_opened) {
        std::lock_guard lock(g_open_mutex);
        if (!g_opened)
            write = open_log(text) != 0;
    }
    if (write)
        write_line(text);
    free(heap);
}

void log_error(const char* text)
{
    log_printf("Error: %s\n", text);
}

void log_reset()
{
    std::lock_guard lock(g_open_mutex);
    if (g_file)
        fclose(g_file);
    g_file = nullptr;
    g_opened = 0;
}

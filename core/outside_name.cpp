// The one check of file names that come from outside the program.
#include "core/files.h"
#include "core/limits.h"

#include "platform/log.h"

#include <cstring>

namespace {

// Printable characters and spaces, as track folders and LINK targets use
// them; refused are control characters and what no portable file name holds.
// Bytes from 0x80 up (UTF-8 names) pass: the file system takes them as they
// are.
bool allowed(char c)
{
    unsigned char u = (unsigned char)c;
    if (u < 0x20 || u == 0x7f)
        return false;
    switch (c) {
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return false;
    default:
        return true;
    }
}

// Why the name is refused, or null when it passes.
const char* fault(const char* name)
{
    if (!name || name[0] != '@')
        return "not a data-file name";
    if (!name[1])
        return "empty";
    if (strlen(name) > size_t(kMaxOutsideName))
        return "too long";
    if (name[1] == '/')
        return "absolute path";
    for (const char* p = name + 1; *p; ++p)
        if (!allowed(*p))
            return "character not allowed";
    for (const char* segment = name + 1;;) {
        if (segment[0] == '.' && segment[1] == '.' && (segment[2] == '/' || segment[2] == 0))
            return "\"..\" in the path";
        while (*segment && *segment != '/')
            ++segment;
        if (!*segment)
            return nullptr;
        ++segment;
    }
}

} // namespace

int check_outside_name(const char* name)
{
    const char* why = fault(name);
    if (!why)
        return 1;
    // The name is shown with anything unprintable replaced, so it cannot
    // forge log lines.
    char shown[68];
    size_t n = 0;
    for (const char* p = name ? name : ""; *p && n < 64; ++p)
        shown[n++] = (*p >= 32 && *p < 127 && *p != '"') ? *p : '?';
    shown[n] = 0;
    log_printf("Refused file name \"%s%s\": %s\n", shown, name && strlen(name) > n ? "..." : "", why);
    return 0;
}

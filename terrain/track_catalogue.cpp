// The track catalogue: found by walking the file index for height files,
// named from each folder's "desc" file, sorted by the shown name.
#include "terrain/track_catalogue.h"

#include "terrain/loading_status.h"

#include "core/alloc.h"
#include "core/dyn_array.h"
#include "core/fatal.h"
#include "core/files.h"
#include "core/settings.h"
#include "platform/log.h"

#include <cstring>

track_catalogue_record track_catalogue;

namespace {

constexpr const char* kHeightFileEndings[] = {"/terrain.hf", "/terrain.hf.gz"};

bool ends_with(const char* text, const char* ending)
{
    size_t n = strlen(text), m = strlen(ending);
    return n >= m && memcmp(text + n - m, ending, m) == 0;
}

bool is_height_file(const char* name)
{
    for (const char* ending : kHeightFileEndings)
        if (ends_with(name, ending))
            return true;
    return false;
}

char* copy_of(const char* text, size_t length)
{
    char* copy = static_cast<char*>(alloc_or_die(length + 1));
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

bool is_control(char c)
{
    return (c >= 0 && c < ' ') || c == 127;
}

// A name shown to the player holds no control characters: a tab, a carriage
// return in a folder name or any other one becomes a space, so the menu and
// the log show one plain line.
char* shown_name(const char* text, size_t length)
{
    char* name = copy_of(text, length);
    for (char* c = name; *c; ++c)
        if (is_control(*c))
            *c = ' ';
    return name;
}

// The first line of folder/desc: every byte up to the end of the file, a
// NUL, a line feed or a carriage return, shown as shown_name makes it. Null
// when the file does not open.
char* read_long_name(const char* folder)
{
    size_t folder_length = strlen(folder);
    char* path = static_cast<char*>(alloc_or_die(folder_length + sizeof "@/desc"));
    memcpy(path, "@", 1);
    memcpy(path + 1, folder, folder_length);
    memcpy(path + 1 + folder_length, "/desc", sizeof "/desc");
    file_stream* stream = file_open(path, "rb");
    checked_free(path);
    if (!stream)
        return nullptr;
    dyn_array text;
    dyn_array_init(&text, 1);
    for (int c; (c = file_getc(stream)) >= 0 && c != 0 && c != '\n' && c != '\r';) {
        char byte = char(c);
        if (!dyn_array_append(&text, &byte))
            fatal_out_of_memory();
    }
    file_close(stream);
    char* name = shown_name(static_cast<const char*>(text.data) ? static_cast<const char*>(text.data) : "", size_t(text.count));
    dyn_array_free(&text);
    return name;
}

} // namespace

int track_name_compare(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int ca = static_cast<signed char>(*a);
        int cb = static_cast<signed char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        // The terminator counts as a byte, so a name that ends first is the
        // smaller even where the other goes on with a negative byte.
        if (*a == '\0' || *b == '\0')
            return *a == '\0' ? (*b == '\0' ? 0 : -1) : 1;
        if (ca != cb)
            return ca - cb;
    }
}

int scan_tracks()
{
    free_track_catalogue();
    dyn_array names;
    dyn_array_init(&names, int(sizeof(const char*)));
    for (const char* const* name = get_file_list(); name && *name; ++name) {
        if (!is_height_file(*name))
            continue;
        if (!dyn_array_append(&names, name))
            fatal_out_of_memory();
    }
    int count = names.count;
    if (count == 0) {
        dyn_array_free(&names);
        return 0;
    }
    const char** found = static_cast<const char**>(dyn_array_shrink(&names));
    if (!found)
        return 0;

    char** folders = static_cast<char**>(alloc_or_die(sizeof(char*) * size_t(count)));
    char** long_names = static_cast<char**>(alloc_or_die(sizeof(char*) * size_t(count)));
    for (int i = 0; i < count; ++i) {
        busy_indicator();
        folders[i] = copy_of(found[i], size_t(strrchr(found[i], '/') - found[i]));
        long_names[i] = read_long_name(folders[i]);
        if (!long_names[i])
            long_names[i] = shown_name(folders[i], strlen(folders[i]));
    }
    checked_free(found);

    // Few tracks: an exchange sort keeps equal names in a fixed order.
    for (int i = 0; i < count - 1; ++i)
        for (int j = i + 1; j < count; ++j)
            if (track_name_compare(long_names[j], long_names[i]) < 0) {
                char* t = long_names[i];
                long_names[i] = long_names[j];
                long_names[j] = t;
                t = folders[i];
                folders[i] = folders[j];
                folders[j] = t;
            }

    track_catalogue.folders = folders;
    track_catalogue.long_names = long_names;
    track_catalogue.count = count;
    if (settings.debug_level != 0)
        for (int i = 0; i < count; ++i)
            log_printf("%s -> %s\n", folders[i], long_names[i]);
    return 1;
}

int find_track_folder(const char* folder)
{
    if (!folder)
        return -1;
    for (int i = 0; i < track_catalogue.count; ++i)
        if (strcmp(track_catalogue.folders[i], folder) == 0)
            return i;
    return -1;
}

void free_track_catalogue()
{
    for (int i = 0; i < track_catalogue.count; ++i) {
        checked_free(track_catalogue.folders[i]);
        checked_free(track_catalogue.long_names[i]);
    }
    checked_free(track_catalogue.folders);
    checked_free(track_catalogue.long_names);
    track_catalogue = track_catalogue_record{};
}

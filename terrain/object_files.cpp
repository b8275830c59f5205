// The "statues" and "billboards" files of a track folder: reading their
// entries into objects on the ground and writing back the objects that came
// from them.
#include "terrain/objects.h"
#include "terrain/track_local.h"

#include "core/files.h"
#include "core/limits.h"
#include "platform/log.h"

using namespace track_detail;

namespace {

// The index counts from 0, being the number of entries already created: a bad third entry is
// reported as 2.
void bad_entry(const char* file, int index)
{
    log_printf("Bad entry %d in '%s': a number out of range\n", index, file);
}

} // namespace

int read_statues(const char* path)
{
    file_stream* stream = file_open(path, "rb");
    // A file that did not open is passed on as a null stream and gives -1, which tells it apart
    // from 0, a file that yielded no entries.
    int count = read_statues_stream(stream);
    if (stream)
        file_close(stream);
    return count;
}

int read_billboards(const char* path)
{
    file_stream* stream = file_open(path, "rb");
    int count = read_billboards_stream(stream);
    if (stream)
        file_close(stream);
    return count;
}

int read_statues_stream(file_stream* stream)
{
    if (!stream)
        return -1;
    hooks().loading_status_reset("Loading statues");
    static char model[kMaxTextToken + 1], texture[kMaxTextToken + 1], shape[kMaxTextToken + 1];
    int count = 0;
    // Reading stops at the first entry that fails, and the statues created before it stay and are
    // counted. The end of the file and a malformed entry look the same here, fewer than seven
    // fields, and end the loop without a message; only a number out of range is logged.
    for (;;) {
        float v[4];
        if (file_scanf(stream, " [ %f %f %f ] %f %1023s %1023s %1023s ", &v[0], &v[1], &v[2], &v[3], model, texture,
                       shape) != 7)
            break;
        if (!track_numbers_ok(v, 4) || v[3] > kMaxStatueAngle) {
            bad_entry("statues", count);
            break;
        }
        hooks().loading_progress_dots("Loading statues");
        if (create_statue(v[0], v[1], v[2], v[3], file_name(model, false), file_name(texture, true),
                          file_name(shape, false)) < 0)
            break;
        // Reached only once the statue exists, so the result is the number created, not the number
        // scanned.
        ++count;
    }
    hooks().loading_done("Loading statues");
    return count;
}

int read_billboards_stream(file_stream* stream)
{
    if (!stream)
        return -1;
    hooks().loading_status_reset("Loading billboards");
    static char texture[kMaxTextToken + 1];
    int count = 0;
    for (;;) {
        float v[5];
        // The fields are position with height in the middle, size, aspect and texture, the order
        // write_billboards_stream prints them in.
        if (file_scanf(stream, " [ %f %f %f ] %f %f %1023s ", &v[0], &v[1], &v[2], &v[3], &v[4], texture) != 6)
            break;
        if (!track_numbers_ok(v, 5)) {
            bad_entry("billboards", count);
            break;
        }
        hooks().loading_progress_dots("Loading billboards");
        // The colour prefix is no part of the file name the check sees.
        uint8_t tint[4];
        // The check looks at the part after the prefix, but the whole text, prefix included, goes
        // to create_billboard. A refused name becomes null and does not end the reading by itself.
        const char* name = file_name(billboard_texture_part(texture, tint), true) ? texture : nullptr;
        if (create_billboard(v[0], v[1], v[2], v[3], v[4], name) < 0)
            break;
        ++count;
    }
    hooks().loading_done("Loading billboards");
    return count;
}

int write_statues_file(const char* path, int end)
{
    file_stream* out = open_for_writing(path, "statues");
    // 0 means the file could not be opened; after that the result is whatever close_written
    // reports.
    if (!out)
        return 0;
    write_statues_stream(out, end);
    return close_written(out, "statues");
}

// The index the writers stop before: the array's end, or end when it is
// 0 or more and inside the array.
static int written_end(int end, int count)
{
    // With 10 objects, end 4 gives 4, while -1 and 12 both give 10. End 0 gives 0, so nothing is
    // written.
    return end >= 0 && end < count ? end : count;
}

void write_statues_stream(file_stream* out, int end)
{
    int last = written_end(end, track.statues.count);
    // Both bounds are indices into the whole array, not counts of file entries: with
    // first_file_statue 3 and end 5, statues 3 and 4 are written.
    for (int i = track.first_file_statue; i < last; ++i) {
        const statue* s = track_statue(i);
        // The order must match the scan in read_statues_stream, with height, not position[1], as
        // the middle number.
        file_printf(out, "[%f %f %f] %f %s %s %s\n", s->position[0], s->height, s->position[2], s->angle,
                    written_name(s->model_name), written_name(s->texture_name), written_name(s->shape_name));
    }
}

int write_billboards_file(const char* path, int end)
{
    file_stream* out = open_for_writing(path, "billboards");
    if (!out)
        return 0;
    write_billboards_stream(out, end);
    return close_written(out, "billboards");
}

void write_billboards_stream(file_stream* out, int end)
{
    int last = written_end(end, track.billboards.count);
    for (int i = track.first_file_billboard; i < last; ++i) {
        const billboard* b = track_billboard(i);
        // A line without a name would make the reader take the start of the next line as the
        // texture, so such a billboard is left out, and those after it move down an index when
        // read back.
        if (!b->texture_name)
            continue;
        file_printf(out, "[%f %f %f] %f %f ", b->position[0], b->height, b->position[2], b->size, b->aspect);
        // White needs no prefix. Any other tint goes in front as two hex digits per channel: 255,
        // 128, 0 gives "#ff8000#" and then the name.
        if (b->tint[0] == 255 && b->tint[1] == 255 && b->tint[2] == 255)
            file_printf(out, "%s\n", b->texture_name);
        else
            file_printf(out, "#%02x%02x%02x#%s\n", b->tint[0], b->tint[1], b->tint[2], b->texture_name);
    }
}

int write_statues(int end)
{
    char path[kMaxDataPath + 1];
    // If no path can be made, the message is shown and no file is opened, so an existing one keeps
    // its contents.
    if (!track_file_path("statues", path, sizeof path)) {
        hooks().show_message("Can't open 'statues'\n");
        return 0;
    }
    return write_statues_file(path, end);
}

int write_billboards(int end)
{
    char path[kMaxDataPath + 1];
    // Fails as write_statues does, with 0 and a message, before any file is touched.
    if (!track_file_path("billboards", path, sizeof path)) {
        hooks().show_message("Can't open 'billboards'\n");
        return 0;
    }
    return write_billboards_file(path, end);
}

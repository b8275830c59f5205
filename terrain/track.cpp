// The track record: creating and freeing the object arrays and the timing
// tables, and the helpers every track-file reader and writer shares.
#include "terrain/track.h"
#include "terrain/objects.h"
#include "terrain/track_local.h"

#include "core/alloc.h"
#include "core/files.h"
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Declared ahead of its definition because the global record just below is initialised from it.
// That may happen at run time during start-up, so static initialisers in other source files must
// not rely on the record being ready.
track_record empty_track();

} // namespace

track_record track = empty_track();

namespace {

// Zero alone would not mean absent, since 0 is a valid billboard index; both flag men therefore
// start at -1.
void reset_flaggers(flagger_record* f)
{
    *f = {};
    f->start_billboard = -1;
    f->lap_billboard = -1;
    f->walk_time = 1.0f;
}

// Both tables are filled to their full size, not just to the current count, so entries that come
// into use later start without a statue or camera. Gate positions and headings keep their old
// values, which a count of 0 puts out of use.
void clear_gate_tables(track_record* t)
{
    t->starting_gate_count = 0;
    for (int i = 0; i < max_starting_gates; ++i)
        t->gate_statue[i] = -1;
    for (int i = 0; i < max_timing_gates; ++i)
        t->gate_camera_table[i] = -1;
}

// The record before any track: arrays without room that know their element
// sizes, so the first append makes room.
track_record empty_track()
{
    track_record t = {};
    t.statues.element_size = sizeof(statue);
    t.billboards.element_size = sizeof(billboard);
    t.billboard_sort_indices.element_size = sizeof(int);
    t.flagger_posts.element_size = sizeof(flagger_post);
    t.cameras.element_size = sizeof(track_camera);
    reset_flaggers(&t.flaggers);
    clear_gate_tables(&t);
    return t;
}

} // namespace

// Frees the slot's old points first, so the slot must already hold null or an owned block. A
// freshly allocated table has to be zeroed before its slots are passed here.
void racing_line_reset(racing_line* line)
{
    checked_free(line->points);
    // Stored in place rather than copied from a constant: under the address
    // sanitizer a copy is a checked memcpy call, and the store empties every
    // slot of the table at each read.
    *line = racing_line{.points = nullptr,
                        .point_count = 0,
                        .section_tics = 1000000,
                        .pair_tics = 1000000,
                        .runs_completed = 0,
                        .best_section_tics = 1000000,
                        .best_pair_tics = 1000000,
                        .sum_section_tics = 0,
                        .sum_pair_tics = 0,
                        .runs_failed = 0,
                        .last_picked_tic = 0,
                        .line_id = 0};
}

void track_free_timing()
{
    // The table stores no length of its own, so its size comes from the section counts, which must
    // still be those it was allocated with. For example, 4 first-lap and 3 later sections give 7 x
    // 45 = 315 slots to free.
    int sections = track.first_lap_sections + track.normal_lap_sections;
    if (track.racing_line_table)
        for (int i = 0; i < sections * lines_per_section; ++i)
            checked_free(track.racing_line_table[i].points);
    checked_free(track.racing_line_table);
    checked_free(track.line_chain_table);
    // Nulling the pointers and counts makes a second call harmless. Starting gates are left alone
    // here.
    track.racing_line_table = nullptr;
    track.line_chain_table = nullptr;
    track.timing_gate_count = 0;
    track.first_lap_length = track.normal_lap_length = 0;
    track.first_lap_sections = track.normal_lap_sections = 0;
    track.line_id_counter = 0;
}

void track_objects_free()
{
    // Statues own further blocks, so these go while the array can still be walked.
    for (int i = 0; i < track.statues.count; ++i)
        free_statue(track_statue(i));
    dyn_array_free(&track.statues);
    dyn_array_free(&track.billboards);
    dyn_array_free(&track.billboard_sort_indices);
    dyn_array_free(&track.flagger_posts);
    dyn_array_free(&track.cameras);
    track.first_file_statue = track.first_file_billboard = 0;
    reset_flaggers(&track.flaggers);
    track_free_timing();
    // These tables hold indices into the statue and camera arrays freed above, so they must not
    // outlive them.
    clear_gate_tables(&track);
}

void track_objects_create()
{
    track_objects_free();
    dyn_array_init(&track.statues, sizeof(statue));
    dyn_array_init(&track.billboards, sizeof(billboard));
    dyn_array_init(&track.billboard_sort_indices, sizeof(int));
    dyn_array_init(&track.flagger_posts, sizeof(flagger_post));
    dyn_array_init(&track.cameras, sizeof(track_camera));
}

bool track_file_path(const char* leaf, char* out, int capacity)
{
    int n = snprintf(out, (size_t)capacity, "@%s/%s", track.folder, leaf);
    // snprintf returns the full length without the terminator, so n equal to capacity already
    // means a cut path. "@tracks/hill/desc" has 17 characters and needs a capacity of 18.
    return n > 0 && n < capacity;
}

namespace track_detail {

const char* file_name(const char* token, bool texture, bool* refused)
{
    if (refused)
        *refused = false;
    if (!token || strcmp(token, "null") == 0)
        return nullptr;
    // The "!" is skipped for the check only; the returned token keeps it. On other names it is
    // checked as an ordinary character.
    const char* checked = texture && token[0] == '!' ? token + 1 : token;
    if (check_outside_name(checked))
        return token;
    if (refused)
        *refused = true;
    return nullptr;
}

bool track_numbers_ok(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!track_number_ok(v[i]))
            return false;
    return true;
}

file_stream* open_for_writing(const char* path, const char* leaf)
{
    file_stream* stream = file_open(path, "w");
    if (!stream) {
        char text[300];
        snprintf(text, sizeof text, "Can't open '%s'\n", leaf);
        hooks().show_message(text);
    }
    return stream;
}

int close_written(file_stream* stream, const char* leaf)
{
    // The result of the close decides success, so a caller must not report a file as written
    // before this returns 1.
    if (file_close(stream) == 0)
        return 1;
    char text[300];
    snprintf(text, sizeof text, "Can't write '%s'\n", leaf);
    hooks().show_message(text);
    return 0;
}

} // namespace track_detail

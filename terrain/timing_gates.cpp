// Reading and writing "timing_gates": starting gates and their statues,
// timing gates, the first-lap and normal-lap sequences in the shared lap
// gate list, and the racing-line tables sized by the sections they make.
#include "terrain/timing_gates.h"
#include "terrain/objects.h"
#include "terrain/track.h"
#include "terrain/track_local.h"

#include "core/alloc.h"
#include "core/fatal.h"
#include "core/files.h"
#include "core/limits.h"
#include "core/settings.h"
#include "platform/log.h"

#include <cmath>
#include <cstring>

using namespace track_detail;

// The three defaults serve both directions: reading fills in whichever names a starting-gate line
// lacks, and writing leaves the names off a line when all three still match, so a plain gate stays
// as four numbers.
const char* const default_gate_model = "@startgate.vm";
const char* const default_gate_texture = "@startgate.ppm";
const char* const default_gate_shape = "@startgate.shp";

namespace {

constexpr float pi = 3.14159265358979f;

// One entry with a number beyond the outside-number limit is refused alone:
// the section reads on, so the track keeps the rest of its timing.
void refuse_entry(const char* section, int index)
{
    // The index counts entries of the section from 0, refused ones included, so it gives the
    // position in the file, not in the stored array.
    terrain_message("Bad entry %d of %s in 'timing_gates': a number out of range", index, section);
}

// A line that, after leading white space, begins with the keyword followed
// by white space or the end of the line.
bool line_is_keyword(const char* line, const char* keyword)
{
    while (*line == ' ' || *line == '\t' || *line == '\r' || *line == '\n' || *line == '\f' || *line == '\v')
        ++line;
    size_t n = strlen(keyword);
    if (strncmp(line, keyword, n) != 0)
        return false;
    // With the first n characters equal, line[n] is at worst the terminating NUL. This test keeps
    // "checkpoints:5" from passing as the keyword.
    char c = line[n];
    return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// A gate statue's name from its line: the default when the line gives none
// or a name the outside-name check refuses; none for "null".
const char* gate_name(int fields, int needed, const char* token, bool texture, const char* fallback)
{
    if (fields < needed)
        return fallback;
    // The flag is needed because a null name alone is ambiguous: it is a valid answer for "null",
    // while a refused name must become the default.
    bool refused;
    const char* name = file_name(token, texture, &refused);
    return refused ? fallback : name;
}

// The starting-gate section, after its keyword. Returns true when it ended
// at the "checkpoints:" line.
bool read_starting_gates(file_stream* stream)
{
    static char line[kMaxTextToken + 1];
    static char model[kMaxTextToken + 1], texture[kMaxTextToken + 1], shape[kMaxTextToken + 1];
    file_scanf(stream, " "); // the rest of the keyword's line
    int count = 0, entry = 0;
    while (file_read_line(stream, line, sizeof line)) {
        // The keyword is tested before the number scan, since it would otherwise count as a line
        // without numbers and end the section as a failure.
        if (line_is_keyword(line, "checkpoints:")) {
            track.starting_gate_count = count;
            return true;
        }
        float v[4];
        int n = file_scan_text(line, " [ %f %f %f ] %f %1023s %1023s %1023s", &v[0], &v[1], &v[2], &v[3], model, texture,
                          shape);
        // A line lacking its four numbers, even a blank one, ends the section. The gates read so
        // far are kept, but the false result makes the caller stop before any timing gates.
        if (n < 4)
            break;
        if (!track_numbers_ok(v, 4)) {
            refuse_entry("startinggate", entry++);
            continue;
        }
        ++entry;
        // Gates past the limit are dropped, yet their lines are still consumed so that the
        // "checkpoints:" line can be reached.
        if (count >= max_starting_gates)
            continue;
        float h = wrap_gate_heading(v[3]);
        track.starting_gate_x[count] = v[0];
        track.starting_gate_y[count] = v[1];
        track.starting_gate_z[count] = v[2];
        track.starting_gate_heading[count] = h;
        track.gate_raise[count] = 1.0f;
        track.gate_fall_speed[count] = 0.0f;
        track.gate_leaned_on[count] = 0;
        // The statue stands 3 units behind the gate, forward being (sin h, cos h) in x and z:
        // heading 0 moves it to z - 3. The numbers 5, 6 and 7 are the field counts at which each
        // name was scanned, so a line with only a model gives n = 5 and takes the default texture
        // and shape. Without that check, the static buffers could supply names from an earlier
        // line.
        track.gate_statue[count] =
            create_statue(v[0] - 3.0f * std::sin(h), v[1], v[2] - 3.0f * std::cos(h), h,
                          gate_name(n, 5, model, false, default_gate_model),
                          gate_name(n, 6, texture, true, default_gate_texture),
                          gate_name(n, 7, shape, false, default_gate_shape));
        ++count;
    }
    track.starting_gate_count = count;
    return false;
}

// Up to 256 whole numbers of a sequence into out, mapped; the number read.
int read_sequence(file_stream* stream, int gates, int* out, int* counted)
{
    int n = 0, v;
    *counted = 0;
    // The first text that is not a number ends the sequence and stays in the stream, which is how
    // the caller finds "normallap:" after the first lap.
    while (n < max_lap_sequence && file_scanf(stream, "%d", &v) == 1) {
        bool c;
        out[n++] = lap_gate_entry(v, gates, &c);
        *counted += c;
    }
    return n;
}

// Each section gets lines_per_section racing lines and three chain ints, so 4 first-lap and 10
// normal-lap sections make 14 sections and 42 ints. The table pointers are overwritten here, so
// the earlier timing must be released first.
void allocate_line_tables(int sections)
{
    size_t lines = (size_t)sections * lines_per_section;
    track.racing_line_table = static_cast<racing_line*>(alloc_or_die(lines * sizeof(racing_line)));
    memset(track.racing_line_table, 0, lines * sizeof(racing_line));
    for (size_t i = 0; i < lines; ++i)
        racing_line_reset(&track.racing_line_table[i]);
    size_t chain = (size_t)3 * sections * sizeof(int);
    track.line_chain_table = static_cast<int*>(alloc_or_die(chain));
    memset(track.line_chain_table, 0, chain);
}

void print_gate_line(file_stream* out, int i)
{
    file_printf(out, "[%f %f %f]", track.starting_gate_x[i], track.starting_gate_y[i], track.starting_gate_z[i]);
    file_printf(out, " %f", track.starting_gate_heading[i]);
    int s = track.gate_statue[i];
    // Without a valid statue index only position and heading are written; reading that line back
    // creates a statue with the default names.
    if (s < 0 || s >= track.statues.count) {
        file_printf(out, "\n");
        return;
    }
    const statue* st = track_statue(s);
    auto same = [](const char* a, const char* b) { return a && strcmp(a, b) == 0; };
    // Names are read by position, so one differing name means all three are written.
    if (same(st->model_name, default_gate_model) && same(st->texture_name, default_gate_texture) &&
        same(st->shape_name, default_gate_shape))
        file_printf(out, "\n");
    else
        file_printf(out, " %s %s %s\n", written_name(st->model_name), written_name(st->texture_name),
                    written_name(st->shape_name));
}

} // namespace

// Maps a number from the file to a stored entry and says whether it makes a section. With 10
// gates, -2 becomes 0 and 12 becomes 9, both counted; 2 * flagged_gate + 4 becomes flagged_gate +
// 4, not counted. Zero gates would give -1, which the reader rejects before storing the list.
int lap_gate_entry(int v, int gates, bool* counted)
{
    if (v < 0) {
        *counted = true;
        return 0;
    }
    if (v < flagged_gate) {
        *counted = true;
        return v < gates - 1 ? v : gates - 1;
    }
    *counted = false;
    int g = v % flagged_gate;
    return (g < gates - 1 ? g : gates - 1) + flagged_gate;
}

// Headings already within -pi to pi are returned unchanged, free of rounding. Others keep only
// their fraction of a turn measured from -pi: 4.0 is about 1.1366 turns, and 0.1366 of a turn less
// pi gives -2.283, which is 4 - 2 pi.
float wrap_gate_heading(float h)
{
    if (h >= -pi && h <= pi)
        return h;
    float t = (h + pi) / (2.0f * pi);
    return (t - std::floor(t)) * (2.0f * pi) - pi;
}

void read_timing_gates(const char* path)
{
    file_stream* stream = file_open(path, "rb");
    // A failed open is passed on as null so that the previous track's timing is still cleared.
    read_timing_gates_stream(stream);
    if (stream)
        file_close(stream);
}

// Starting gates and lap timing succeed separately: a file whose timing is rejected keeps its
// starting gates. The timing counts are set only after every check has passed.
void read_timing_gates_stream(file_stream* stream)
{
    track_free_timing();
    track.starting_gate_count = 0;
    if (!stream)
        return;

    char token[81] = "";
    bool at_checkpoints;
    if (file_scanf(stream, "%80s", token) != 1)
        return;
    if (strcmp(token, "startinggate:") == 0)
        at_checkpoints = read_starting_gates(stream);
    else
        at_checkpoints = strcmp(token, "checkpoints:") == 0;
    if (!at_checkpoints)
        return;

    int gates = 0;
    for (int entry = 0; gates < max_timing_gates; ++entry) {
        float v[7];
        // All seven numbers must match for a gate; the first mismatch, normally at "firstlap:",
        // ends the list.
        if (file_scanf(stream, "%f [ %f %f %f ] [ %f %f %f ] ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) != 7)
            break;
        if (!track_numbers_ok(v, 7)) {
            refuse_entry("checkpoints", entry);
            continue;
        }
        timing_gate& g = track.timing_gates[gates++];
        g.width = v[0];
        memcpy(g.position, v + 1, sizeof g.position);
        memcpy(g.direction, v + 4, sizeof g.direction);
        g.rider_down = 0;
    }

    // The sequences are gathered in locals so that a rejected file never reaches the shared list.
    int first[max_lap_sequence], normal[max_lap_sequence];
    int first_length = 0, normal_length = 0, first_counted = 0, normal_counted = 0;
    token[0] = 0;
    file_scanf(stream, "%80s", token);
    if (strcmp(token, "firstlap:") == 0) {
        first_length = read_sequence(stream, gates, first, &first_counted);
        // Cleared because a read at the end of the file stores nothing and would leave the old
        // keyword in place.
        token[0] = 0;
        file_scanf(stream, "%80s", token);
    }
    if (strcmp(token, "normallap:") == 0)
        normal_length = read_sequence(stream, gates, normal, &normal_counted);

    // Both sequences live in the one lap gate list; a file asking for more
    // than its room gets no timing rather than entries past its end.
    if (first_length + normal_length > lap_gate_list_room) {
        terrain_message("Error reading timing_gates: the laps list %d gates, at most %d\n",
                        first_length + normal_length, lap_gate_list_room);
        return;
    }
    // The counted entries are the stricter test: a lap of five entries with three flagged has only
    // two sections, and either lap falling short rejects the timing of both.
    if (gates < 1 || first_length < 3 || normal_length < 3 || first_counted < 3 || normal_counted < 3)
        return;

    // The first lap starts at index 0 and the normal lap directly after it, so first_lap_length is
    // also the normal lap's offset.
    memcpy(track.lap_gate_list, first, (size_t)first_length * sizeof(int));
    memcpy(track.lap_gate_list + first_length, normal, (size_t)normal_length * sizeof(int));
    allocate_line_tables(first_counted + normal_counted);
    track.timing_gate_count = gates;
    track.first_lap_length = first_length;
    track.normal_lap_length = normal_length;
    track.first_lap_sections = first_counted;
    track.normal_lap_sections = normal_counted;
    track.line_id_counter = 0;
    if (settings.debug_level != 0)
        log_printf("Found %d timing gates, first lap has %d gates, normal lap has %d\n", gates, first_length,
                   normal_length);
}

int write_timing_gates_file(const char* path)
{
    file_stream* out = open_for_writing(path, "timing_gates");
    if (!out)
        return 0;
    if (track.starting_gate_count > 0) {
        file_printf(out, "startinggate:\n");
        for (int i = 0; i < track.starting_gate_count; ++i)
            print_gate_line(out, i);
    }
    if (track.timing_gate_count > 0) {
        file_printf(out, "checkpoints:\n");
        for (int i = 0; i < track.timing_gate_count; ++i) {
            const timing_gate& g = track.timing_gates[i];
            file_printf(out, "%f ", g.width);
            file_printf(out, "[%f %f %f]", g.position[0], g.position[1], g.position[2]);
            file_printf(out, " ");
            file_printf(out, "[%f %f %f]", g.direction[0], g.direction[1], g.direction[2]);
            file_printf(out, "\n");
        }
    }
    const int lengths[2] = {track.first_lap_length, track.normal_lap_length};
    const char* const keywords[2] = {"firstlap:\n", "normallap:\n"};
    const int* entries = track.lap_gate_list;
    for (int k = 0; k < 2; ++k) {
        if (lengths[k] > 0) {
            file_printf(out, "%s", keywords[k]);
            // Entries are written as stored. A flagged one carries flagged_gate exactly once, so
            // reading it back with the same gates yields the same value.
            for (int i = 0; i < lengths[k]; ++i)
                file_printf(out, "%d ", entries[i]);
            file_printf(out, "\n");
        }
        // Steps past this lap even when it is empty, keeping the pointer in line with the shared
        // list's layout.
        entries += lengths[k];
    }
    return close_written(out, "timing_gates");
}

int write_timing_gates()
{
    char path[kMaxDataPath + 1];
    if (!track_file_path("timing_gates", path, sizeof path)) {
        hooks().show_message("Can't open 'timing_gates'\n");
        return 0;
    }
    return write_timing_gates_file(path);
}

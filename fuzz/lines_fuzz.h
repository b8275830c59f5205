// What the racing-line targets share: a line table of two first-lap
// sections and one normal-lap section made once and emptied by each read,
// the input (its first 2 KB) read into it, and the check of what a read leaves: every slot either holds a path of
// 1 .. kMaxLinePoints points in reach with its run counts in range and an id
// of its own, or is empty.
#pragma once
#include "file_fuzz.h"

#include "race/racing_line_files.h"

#include "riders/racing_lines.h"

#include "terrain/track.h"

#include "core/alloc.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/limits.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace lines_fuzz {

// Two first-lap sections and one normal-lap section: a first lap that
// chains (a dynamic programme step and a back-trace), a normal lap that is a
// loop, and few slots to empty and check for every input.
constexpr int first_sections = 2, normal_sections = 1;

// Inputs are cut to 2 KB: room for a first-lap section of 45 short lines
// (the thinning) and for every kind of entry. The text costs its length
// several times over (read, the write read back, the analysis of what it
// gave), and the cut keeps a target at thousands of inputs a second.
constexpr size_t most_bytes = 2048;

// The table is made once, every slot empty. Each read empties every slot
// before it reads (free_ai_lines), so an input finds the table as the
// first one did once the line ids and the chain table start again.
inline void make_table()
{
    int sections = first_sections + normal_sections;
    if (!track.racing_line_table) {
        track_free_timing();
        track.racing_line_table =
            static_cast<racing_line*>(checked_calloc((size_t)sections * lines_per_section, sizeof(racing_line)));
        track.line_chain_table = static_cast<int*>(checked_calloc((size_t)3 * sections, sizeof(int)));
        for (int i = 0; i < sections * lines_per_section; ++i)
            racing_line_reset(&track.racing_line_table[i]);
        track.first_lap_sections = first_sections;
        track.normal_lap_sections = normal_sections;
    }
    for (int i = 0; i < 3 * sections; ++i)
        track.line_chain_table[i] = 0;
    track.line_id_counter = 0;
}

// The lines held; traps on a slot a read must never leave. The check is no
// code under test: it takes no coverage probes and no sanitizer checks, and
// it runs several times for every input.
#if defined(__clang__)
__attribute__((no_sanitize("coverage", "address", "undefined")))
#endif
inline int check_store()
{
    // Ids are 1 .. line_id_counter, each held by one line at most.
    static std::vector<uint8_t> seen;
    if (track.line_id_counter < 0)
        __builtin_trap();
    seen.assign((size_t)track.line_id_counter + 1, 0);
    int lines = 0;
    for (int n = 0; n < (first_sections + normal_sections) * lines_per_section; ++n) {
        const racing_line& l = track.racing_line_table[n];
        if ((l.point_count > 0) != (l.points != nullptr) || l.point_count < 0 || l.point_count > kMaxLinePoints)
            __builtin_trap();
        if (l.point_count == 0)
            continue;
        ++lines;
        if (l.runs_completed > 65535 || l.runs_failed > 65535 || l.sum_pair_tics > 100000000 ||
            l.sum_section_tics > 100000000 || l.line_id <= 0 || l.line_id > track.line_id_counter)
            __builtin_trap();
        for (int k = 0; k < l.point_count; ++k) {
            const float v[5] = {l.points[k].x, l.points[k].y, l.points[k].z, l.points[k].speed, l.points[k].lean};
            for (float f : v)
                if (!std::isfinite(f) || std::fabs(f) > kMaxTrackCoordinate)
                    __builtin_trap();
        }
        if (seen[(size_t)l.line_id])
            __builtin_trap();
        seen[(size_t)l.line_id] = 1;
    }
    return lines;
}

// Quiet hooks, a fresh table and the input read into it; returns the lines
// held after the check.
inline int read_input(const uint8_t* data, size_t size)
{
    file_fuzz::quiet_core();
    make_table();
    if (size > most_bytes)
        size = most_bytes;
    file_fuzz::input_stream in(data, size);
    if (in.stream)
        read_lines_stream(in.stream);
    else
        free_ai_lines(); // what the read would have started with
    return check_store();
}

// Writes the store with write_lines_stream into one memory stream kept for
// the process, started over for each input: a stream made and closed per
// input zeroed a fresh first buffer every time and cost a tenth of what an
// input did. The text, valid until the next write, or false when the stream
// cannot be made or written.
inline bool write_store(const char** text, size_t* size)
{
    static char* data = nullptr;
    static size_t length = 0;
    static file_stream* const out = file_open_memory_output(&data, &length);
    if (!out || !file_seek(out, 0))
        return false;
    write_lines_stream(out);
    if (file_flush(out) != 0)
        return false;
    *text = data;
    *size = length;
    return true;
}

// The hooks back and the lines freed; the table stays for the next input.
// An input that left its lines allocated would look like a leak to the
// fuzzer, which would then run it again to check.
inline void finish()
{
    free_ai_lines();
    core_reset_hooks();
}

} // namespace lines_fuzz

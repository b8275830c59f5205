// What the racing-line targets share: a line table of four first-lap and
// three normal-lap sections made afresh for each input, the input read into
// it, and the check of what a read leaves: every slot either holds a path of
// 1 .. kMaxLinePoints points in reach with its run counts in range and an id
// of its own, or is empty.
#pragma once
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

constexpr int first_sections = 4, normal_sections = 3;

// The table is made once and emptied for each input: every line back to
// its empty record (which frees its points).
inline void make_table()
{
    int sections = first_sections + normal_sections;
    if (!track.racing_line_table) {
        track_free_timing();
        track.racing_line_table =
            static_cast<racing_line*>(checked_calloc((size_t)sections * lines_per_section, sizeof(racing_line)));
        track.line_chain_table = static_cast<int*>(checked_calloc((size_t)3 * sections, sizeof(int)));
    } else {
        for (int i = 0; i < 3 * sections; ++i)
            track.line_chain_table[i] = 0;
    }
    for (int i = 0; i < sections * lines_per_section; ++i)
        racing_line_reset(&track.racing_line_table[i]);
    track.first_lap_sections = first_sections;
    track.normal_lap_sections = normal_sections;
    track.line_id_counter = 0;
}

// The lines held; traps on a slot a read must never leave. The check is no
// code under test: it takes no coverage probes.
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
inline int check_store()
{
    std::vector<int> ids;
    int lines = 0;
    for (int s = 0; s < line_table_sections(); ++s)
        for (int i = 0; i < lines_per_section; ++i) {
            const racing_line& l = section_lines(s)[i];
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
            for (int id : ids)
                if (id == l.line_id)
                    __builtin_trap();
            ids.push_back(l.line_id);
        }
    return lines;
}

// Quiet hooks, a fresh table and the input read into it; returns the lines
// held after the check.
inline int read_input(const uint8_t* data, size_t size)
{
    static core_hooks quiet = [] {
        core_hooks h = {};
        h.show_message = [](const char*) {};
        return h;
    }();
    set_core_hooks(&quiet);
    make_table();
    if (file_stream* in = file_open_bytes(data, size, 0)) {
        read_lines_stream(in);
        file_close(in);
    }
    return check_store();
}

// The hooks back; the table stays for the next input.
inline void finish()
{
    core_reset_hooks();
}

} // namespace lines_fuzz

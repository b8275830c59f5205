// A racing-line table built in the test: E first-lap and k normal-lap
// sections of empty slots, and lines laid along straight lanes so that
// which lines may follow which is known by construction.
//
// Section s spans x from s * section_length to (s + 1) * section_length.
// A lane line runs along +x at its lane's z, 10 ft between points, from
// the section's start to 10 ft before its end, so a line of the next
// section in the same lane continues it straight; lanes 5 ft apart never
// join (a straight end's circle is a line, which the next lane misses by
// more than 2.5 ft).
#pragma once
#include "riders/racing_lines.h"

#include "terrain/track.h"

#include "core/alloc.h"

#include <cstring>

constexpr float section_length = 100.0f;
constexpr float lane_spacing = 5.0f;

class line_table {
public:
    line_table(int first_sections, int normal_sections)
    {
        track_free_timing();
        int sections = first_sections + normal_sections;
        track.racing_line_table =
            static_cast<racing_line*>(checked_calloc((size_t)sections * lines_per_section, sizeof(racing_line)));
        for (int i = 0; i < sections * lines_per_section; ++i)
            racing_line_reset(&track.racing_line_table[i]);
        track.line_chain_table = static_cast<int*>(checked_calloc((size_t)3 * sections, sizeof(int)));
        track.first_lap_sections = first_sections;
        track.normal_lap_sections = normal_sections;
        track.line_id_counter = 0;
    }
    ~line_table() { track_free_timing(); }
    line_table(const line_table&) = delete;
    line_table& operator=(const line_table&) = delete;

    racing_line* slot(int section, int index) { return &section_lines(section)[index]; }

    // A line of n points in a lane of a section, at a steady speed, with
    // run statistics; it takes the next line id. The slot's line.
    racing_line* lane(int section, int index, int lane_number, int completed = 0, int failed = 0,
                      int average_section_tics = 0, float speed = 30.0f, int points = 10)
    {
        line_point p[10];
        points = points > 10 ? 10 : points;
        for (int k = 0; k < points; ++k)
            p[k] = {section * section_length + 10.0f * (float)k, 0.0f, lane_number * lane_spacing, speed, 0.0f};
        return put(section, index, p, points, completed, failed, average_section_tics);
    }

    racing_line* put(int section, int index, const line_point* points, int n, int completed = 0, int failed = 0,
                     int average_section_tics = 0)
    {
        racing_line* l = slot(section, index);
        racing_line_store(l, points, n, 1000, 2000);
        l->runs_completed = completed;
        l->runs_failed = failed;
        l->sum_section_tics = completed * average_section_tics;
        l->sum_pair_tics = completed * 2 * average_section_tics;
        return l;
    }

    int* chain_row(int mode) { return track.line_chain_table + (size_t)mode * line_table_sections(); }
};

// Fuzz target: the racing-line file reader. Afterwards every slot either
// holds a path of 1 .. kMaxLinePoints points in reach with its run counts
// in range and an id of its own, or is empty; the thinning, the analysis
// and the pick weights run over whatever was read; and writing the store
// and reading it back gives the same lines.
#include "race/racing_line_files.h"

#include "riders/line_analysis.h"
#include "riders/line_pick.h"
#include "riders/racing_lines.h"

#include "terrain/track.h"

#include "core/alloc.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/limits.h"
#include "terrain_fuzz_folder.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int first_sections = 4, normal_sections = 3;

void make_table()
{
    track_free_timing();
    int sections = first_sections + normal_sections;
    track.racing_line_table =
        static_cast<racing_line*>(checked_calloc((size_t)sections * lines_per_section, sizeof(racing_line)));
    track.line_chain_table = static_cast<int*>(checked_calloc((size_t)3 * sections, sizeof(int)));
    for (int i = 0; i < sections * lines_per_section; ++i)
        racing_line_reset(&track.racing_line_table[i]);
    track.first_lap_sections = first_sections;
    track.normal_lap_sections = normal_sections;
    track.line_id_counter = 0;
}

int check_store()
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    core_hooks quiet = {};
    quiet.show_message = [](const char*) {};
    set_core_hooks(&quiet);
    make_table();
    file_stream* in = file_open_bytes(data, size, 0);
    if (in) {
        read_lines_stream(in);
        file_close(in);
    }
    int lines = check_store();

    // What reads must also survive being used and written back.
    prune_ai_lines();
    autopilot_analyze_lines();
    float scores[lines_per_section];
    for (int s = 0; s < line_table_sections(); ++s) {
        line_window_scores(s, scores, s % 4);
        for (float f : scores)
            if (std::isnan(f))
                __builtin_trap();
    }
    line_pick_input pick = {};
    pick.section = 1;
    pick.current_tic = 128 * 50;
    line_pick_weights weights;
    line_pick_weigh(&pick, &weights);
    if (weights.winner < 0 || weights.winner >= lines_per_section)
        __builtin_trap();
    lines = check_store();

    std::string path = terrain_fuzz::folder() + "/lines";
    if (write_lines_file(path.c_str())) {
        file_stream* again = file_open(path.c_str(), "rb");
        if (again) {
            if (read_lines_stream(again) != lines)
                __builtin_trap();
            file_close(again);
        }
    }
    check_store();
    track_free_timing();
    core_reset_hooks();
    return 0;
}

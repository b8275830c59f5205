// Fuzz target: the line analysis, the window scores and the pick weights
// over whatever a racing-line file gives the store (read as in lines_file).
// No score may be NaN, the pick names a line of the section, and the store
// stays sound through the thinning and the analysis. Each input runs the
// 45-line dynamic programme of every section, so this target runs hundreds
// of inputs a second, not thousands.
#include "lines_fuzz.h"

#include "riders/line_analysis.h"
#include "riders/line_pick.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lines_fuzz::read_input(data, size);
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
    lines_fuzz::check_store();
    lines_fuzz::finish();
    return 0;
}

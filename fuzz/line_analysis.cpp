// Fuzz target: the line analysis, the window scores and the pick weights
// over whatever a racing-line file gives the store (read as in lines_file).
// No score may be NaN, the pick names a line of the section, and the store
// stays sound through the thinning and the analysis.
//
// One step of the dynamic programme visits the rows of the lines that chain
// times their transitions, and the lap analysis takes a step per section
// for each of its three cost modes, the window eight more: the small table
// of lines_fuzz.h keeps the lap analysis to nine steps. The window scores and the pick look at one
// section under one cost mode, both chosen by the input's length, so that
// every section and mode is reached while an input runs one window; the
// pick finds that window's scores in the score cache.
#include "lines_fuzz.h"

#include "riders/line_analysis.h"
#include "riders/line_pick.h"
#include "riders/line_score_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lines_fuzz::read_input(data, size);
    prune_ai_lines();
    autopilot_analyze_lines();

    const int sections = line_table_sections();
    const int section = (int)(size % (size_t)sections);
    const int mode = (int)(size / (size_t)sections % 4);
    float scores[lines_per_section];
    line_window_scores_cached(section, scores, mode);
    for (float f : scores)
        if (std::isnan(f))
            __builtin_trap();

    line_pick_input pick = {};
    pick.section = section;
    pick.mode = mode;
    pick.current_tic = 128 * 50;
    line_pick_weights weights;
    line_pick_weigh(&pick, &weights);
    if (weights.winner < 0 || weights.winner >= lines_per_section)
        __builtin_trap();
    for (int i = 0; i < lines_per_section; ++i)
        if (std::isnan(weights.total[i]))
            __builtin_trap();
    lines_fuzz::check_store();
    lines_fuzz::finish();
    return 0;
}

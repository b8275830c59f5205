// The auto pilot's window scores, cached. Scoring one section runs the line
// analysis over 8 sections (up to about 730,000 additions), and a pick is tried
// again every tic until it splices, by up to 160 riders at once at the
// start; the cache makes each repeat a lookup. An entry holds the 45 scores
// of one (table section, mode) with a fingerprint of everything they depend
// on: every slot of the window's 9 sections (line id, point count, end
// points, completed and failed runs, summed section time). A run recorded
// or a line learned in the window changes the fingerprint, so stale scores
// are never served. Fixed storage; the race tic allocates nothing.
#pragma once
#include "riders/racing_lines.h"

#include <cstdint>

// line_window_scores through the cache.
void line_window_scores_cached(int section, float scores[lines_per_section], int mode);

// Forgets every entry (at track load, so a new table never meets the old
// table's scores).
void line_score_cache_clear();

// Lookups since the last clear, and how many ran the analysis.
struct line_score_cache_stats {
    int64_t lookups;
    int64_t misses;
};
line_score_cache_stats line_score_cache_counts();

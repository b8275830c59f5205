// The line analysis: a dynamic programme over the 45 x 45 transitions
// between the lines of consecutive sections that finds the cheapest chain
// of lines under a cost mode. Track loading runs it over the whole lap for
// modes 0 to 2 into the line chain table; the auto pilot runs it over a
// window of 8 sections ahead of each pick to score the lines of a section.
//
// Matrices are 45 x 45 and indexed [start line][arrival line]; back pointers
// are blocks of 45 x 45 bytes, one per section step after the first, each
// entry the line chosen in that step's section (no_line for none).
#pragma once
#include "riders/racing_lines.h"

#include <cstdint>

constexpr int line_matrix_size = lines_per_section * lines_per_section; // 2025
// Sections the auto pilot's scoring window looks ahead.
constexpr int line_window_sections = 8;

using line_matrix = int[lines_per_section][lines_per_section];

// Runs the programme over count (1 or more) unfolded sections from first.
// Afterwards d[r][b] is the cost of the best chain that takes line r in
// section first and arrives on line b of section first + count, counting
// the lines of sections first .. first + count - 1 (no_chain_cost for none);
// back holds count - 1 blocks. Equal sums keep the lowest line. Allocates
// nothing.
void autopilot_line_dp(uint8_t* back, line_matrix d, int first, int count, int mode);

// Writes count line ids into out from the back pointers of a run over
// count sections from first, for the chain from start line r to arrival
// line b. A line with 4 completed runs or fewer gives 0; a broken chain
// gives 0 from its break back to the start.
void line_chain_backtrace(int* out, const uint8_t* back, int first, int count, int r, int b);

// Fills one row of the chain table (E + k ids) for a mode: the normal lap's
// cheapest loop (a lap ends on the line it started with), then the first
// lap's cheapest way onto that loop's first line.
void autopilot_lap_analysis(int* row, int mode);

// Runs the lap analysis for modes 0, 1 and 2 into the three rows of the
// chain table. Nothing without a line table.
void autopilot_analyze_lines();

// The 45 scores in (0, 1] of the lines of a table section under a mode: the
// cost of the cheapest chain of the lines' best 8-section chain, relative
// to the section's best (1 for the best line, 0.5 for twice its cost).
void line_window_scores(int section, float scores[lines_per_section], int mode);

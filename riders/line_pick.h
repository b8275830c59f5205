// Weighing the lines of one section for a computer rider's next pick: each
// line's window score (its best 8-section chain against the section's
// best), lifted toward 1 for the line the lap analysis chained once the race
// has run 40 s, damped for lines picked in the last 3 s, plus how well the
// line's start continues the rider's path. The auto pilot decides the mode
// and whether to pick at all, then takes the winner.
#pragma once
#include "riders/racing_lines.h"

struct line_pick_input {
    int section;             // table section whose lines are weighed
    int mode;                // cost mode (0 to 3)
    int current_tic;
    const line_point* path;  // the rider's path so far (may be empty)
    int path_count;
    vec3 frame_position;     // the rider's frame body, feet
};

struct line_pick_weights {
    float score[lines_per_section]; // window score after the chain lift and the start compression
    float match[lines_per_section]; // how well the line continues the path
    float total[lines_per_section]; // recency x score + match
    int winner;                     // largest total, the lowest index on ties; 0 when none is above 0
};

// Weighs the 45 lines of the section. Allocates nothing.
void line_pick_weigh(const line_pick_input* in, line_pick_weights* out);

// Marks a pick: the winner and every other line of the section whose last
// point lies within 3 ft of the winner's last point were picked now.
void line_pick_mark(int section, int winner, int current_tic);

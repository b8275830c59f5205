// The edge of a default track's field. Every layout keeps a band of grass
// (the run-off) between its earthworks and a raised bank that runs round
// the whole field just inside its edge, so that a rider who runs wide rolls
// out on grass and is stopped by the bank before reaching the edge of the
// ground, beyond which nothing is drawn.
#pragma once
#include "track_layout.h"

namespace datagen {

struct field_boundary {
    float run_off;     // feet of grass at least between the course's earthworks and the bank's foot
    float face;        // feet over which the bank's inner face rises
    float crest;       // feet of flat top from the face out to the field's edge
    float height;      // of the crest above the natural ground, feet
};

// The bank of the default tracks: a wall of earth 12 ft high that rises
// over 2 ft (far too steep to ride up, high enough that a bike and rider
// thrown at it do not clear it), an 8 ft crest out to the edge, and at
// least 40 ft (a handful of bike lengths) of grass inside it.
const field_boundary& default_field_boundary();

// Feet from the field's edge to the bank's foot.
float boundary_reach(const field_boundary& b);

// Feet from (x, z) to the foot of the bank, negative on the bank and
// beyond; extent is the field's side in feet.
float inside_bank(const field_boundary& b, float extent, float x, float z);

// Feet the course's earthworks (track, shoulders and berm walls) keep from
// the field's edge at least: the course is laid out inside this margin.
float course_margin(const field_boundary& b);

// Checks that the course keeps its run-off: false after a message naming
// the first centre-line point whose earthworks come too near the edge.
bool check_run_off(const track_layout& layout, const field_boundary& b);

// Raises the bank round the field over the layout's heights (grass, not
// dirt). The natural ground under it keeps its rise and fall.
void raise_field_boundary(track_layout* layout, const field_boundary& b);

} // namespace datagen

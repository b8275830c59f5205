// The edge of a default track's field. Every layout keeps a band of grass
// (the run-off) between its earthworks and a raised bank that runs round
// the whole field just inside its edge, so that a rider who runs wide rolls
// out on grass and is stopped by the bank before reaching the edge of the
// ground, beyond which nothing is drawn.
#pragma once
#include "track_layout.h"

namespace datagen {

struct field_boundary {
    float run_off;      // feet of grass at least between the course's earthworks and the bank's foot
    float face;         // feet over which each of the bank's two walls rises
    float ledge;        // feet of flat top between the inner wall and the outer one
    float height;       // of the inner wall's top above the natural ground, feet
    float outer_height; // of the outer wall's top above the natural ground, feet
    float outer_top;    // feet of the outer wall's flat top out to the field's edge
};

// The bank of the default tracks, in two steps: a wall of earth 12 ft high
// that rises over 2 ft (far too steep to ride up: a bike on the ground
// stops against it), a 4 ft ledge, and a second wall behind it up to 24 ft,
// which catches a bike thrown over the first off a rise at top speed; its
// 2 ft top reaches the field's edge. At least 40 ft (a handful of bike
// lengths) of grass lie inside the bank.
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

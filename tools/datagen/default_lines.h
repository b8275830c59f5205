// The default track's racing lines: "lines_novice", "lines_amateur" and
// "lines_expert", ridden along the centre line by a simple point-mass rider
// so that computer riders leave the gate before anyone has taught them.
#pragma once
#include "track_layout.h"

#include <string>

struct terrain;

namespace datagen {

// Writes the three lines files into the track folder dir, for the timing
// the track record holds (its lap gate list sizes the table): gate_s is
// where the starting gate stands along the lap, gate_ends[k] where counted
// gate k of a lap lies (feet along the lap, from 0; the last one may pass
// the lap's length). false after a message.
bool make_default_lines(const std::string& dir, const track_layout& layout, const terrain* t, float gate_s,
                        const float* gate_ends, int gates_per_lap);

} // namespace datagen

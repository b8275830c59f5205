// The default track's layout: a closed centre line through fixed control
// points with its width and riding features along it, and the ground it
// makes: heights of the field and which samples are dirt.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

// One point of the centre line, every half foot of its length.
struct centre_sample {
    float x, z;      // feet
    float nx, nz;    // unit normal, to the left of the direction of travel
    float s;         // feet from the start of the lap
    float curvature; // 1/ft, positive turning left, smoothed
    float half_width;
    float berm;      // how much the outside edge of a turn stands above the inside, feet
    float lift;      // height of the riding features above the track bed
    float bed;       // height of the track bed
};

struct track_layout {
    int size;        // samples a side
    float spacing;   // feet between samples
    std::vector<centre_sample> centre;
    float length;    // of the lap, feet
    float gate_s;    // where the starting gate stands
    float gate_width; // track width there
    std::vector<float> heights;      // size * size
    std::vector<uint8_t> dirt;       // per sample: 1 on the track, its jump faces and berm walls
};

// Lays the track out over a field of 2^(order+1) cells of the given spacing.
// false after a message when the layout breaks its own rules (sections too
// close, a gate that does not fit).
bool build_track_layout(int order, float spacing, track_layout* out);

} // namespace datagen

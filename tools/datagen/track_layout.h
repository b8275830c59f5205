// The default tracks' layouts: a closed centre line through fixed control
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
    // A stadium's floor inside its walls (feet); none on an open field.
    struct arena_floor {
        bool walled = false;
        float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    } arena;
};

// What makes one default track: its folder and name, its field, the
// centre line's control points, widths, ground and riding features.
struct track_design {
    struct point {
        float x, z;
    };
    const char* folder;      // "tracks/ridgeback"
    const char* name;        // the "desc" line
    int order;               // field of 2^(order+1) cells
    float spacing;           // feet between samples
    std::vector<point> control; // feet, in the order of travel
    float half_width;        // of the track away from the start
    float gate_u;            // where the gate stands, as a control-point parameter
    float funnel;            // feet over which the start narrows to the track
    float swell_height;      // of the natural ground's long swells, feet
    float roughness;         // of its small unevenness, feet
    float tilt;              // its rise per foot along x + z
    // Height of the riding features at lap position s (feet), given each
    // feature's lap position.
    float (*features)(float s, const float* at);
    std::vector<float> feature_u; // control-point parameters of the features
    // The course keeps its run-off inside a bank round the field's edge
    // (field_boundary.h); every layout should.
    bool field_boundary = true;
    // Builds what stands round the laid-out course (a stadium's walls and
    // stands); null for an open field.
    void (*surround)(track_layout* out) = nullptr;
};

const track_design& ridgeback_design();
// The stadium track: tight turns and rows of jumps on a small field.
const track_design& stadium_design();

// Half the width of the ground a centre-line point's earthworks take: the
// track, its shoulders and a berm's wall, feet.
float earthworks_half_width(const centre_sample& c);

// Lays the track out over its field. false after a message when the layout
// breaks its own rules (sections too close, a gate that does not fit, a
// course too near the bank round the field, see field_boundary.h).
bool build_track_layout(const track_design& design, track_layout* out);

} // namespace datagen

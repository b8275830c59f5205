// Collision scheduling of a race tic, before the world step: which riders
// meet the ground, the trackside statues and each other, and in which order
// their contact joints are made. Statues are found through an 8 x 8 grid of
// bins over the central three quarters of the terrain, so a rider is tested
// only against the statues near it; riders are paired fastest first, each
// pair once. The contact tests themselves are the riders' (reached through
// race_services).
#pragma once
#include "core/dyn_array.h"

struct rider;

constexpr int kObjectBinsSide = 8;
constexpr int kObjectBins = kObjectBinsSide * kObjectBinsSide;

// Bin index [z bin][x bin] at z * 8 + x; each an ascending int array of the
// statues whose bounding circle overlaps the bin.
extern dyn_array object_bins[kObjectBins];

// The bin of a world x or z coordinate on a terrain of extent feet, 0..7.
int object_bin(float v, float extent);

// Creates the 64 bins and both scratch lists empty (room for 16 each).
void object_bins_create();
// Releases their storage (they are left empty with no room).
void object_bins_free();

// Empties every bin and refills them from the statue array.
void build_object_bins();

// The rider against the ground, then against every statue of the bins
// within 6 ft of it; stamps each statue it touches with current_tic.
void gather_nearby_statues(rider* r);
// A rider whose bodies are not simulated against the statue of every
// starting gate, stamping those it touches.
void stamp_gate_statue_contacts(rider* r);

// Online: whether a remote rider's slot takes part in contact.
int rider_contact_enabled(int slot);

// The speed the pass orders by: |frame linear velocity| in single precision.
float rider_speed(rider* r);
// Heap order below position i of a list of n riders (root the slowest).
void speed_heap_sift_down(rider** list, int n, int i);
// Sorts the list fastest first with the heap sort the order relies on.
void sort_riders_fastest_first(rider** list, int n);

// Merges two ascending lists into out (a value in both written once).
// Returns the count written; out has room for na + nb.
int merge_ascending(const int* a, int na, const int* b, int nb, int* out);

// The collision pass of one tic (offline or online).
void collision_pass();

// Height brushes: smooth bumps laid on the height field, used by the
// erosion drain (and open to the editor's and scripts' shaping). A bump of
// radius R at (x, z) weighs sample (i, j) by 2q^3 - 3q^2 + 1, q being its
// distance from (x, z) over R (0 beyond R), over a window of 2k x 2k samples
// with k = ceil(R / spacing). Samples change through terrain_set_height
// (ignored off the field or under the edit lock); each call marks the
// low-detail blocks of its window for the ground renderer and adds 1 to
// change_count for the level-of-detail rebuild.
#pragma once

struct terrain;

// Adds amount * weight to every sample of the bump (a hollow when amount <
// 0) and returns the sum of the changes it computed, samples off the field
// included. Amount 0 does nothing and returns 0; so do inputs that are not
// finite. A radius beyond the field's own size is held to it.
float terrain_add_bump(terrain* t, float x, float z, float radius, float amount);

// Spreads amount over the same bump normalised by its weights: each sample
// gets amount * weight / max(sum of weights, 1), so the field gains amount
// in total when the weights sum to 1 or more and the window lies inside the
// field.
void terrain_add_volume(terrain* t, float x, float z, float radius, float amount);

// Lens flares over the finished scene: for each flare source of the track's
// lighting that lies in view on a bright, uncovered pixel (read back from
// the frame), a chain of additive sprites along the line through the screen
// centre, fading out at the screen's edges.
#pragma once

struct lens_flare;

// The visibility tests of one source up to the pixel reads: 0 when it lies
// outside the view or off the window, else the edge fade (0..1); sets the
// source's screen position and the pixel to read.
float flare_edge_visibility(lens_flare* f, const float camera[3], const float rotation[9], float half_width,
                            float half_height, int width, int height, int* px, int* py);
// The depth-buffer value d of a pixel as a linear 0..1 depth between the
// near and far planes.
float flare_linear_depth(float d, float near_plane, float far_plane);
// The linear depth a source needs in front of it: 0.4 for a direction,
// else by its view distance zv (negative in front).
float flare_required_depth(int kind, float zv);

// Measures every source's visibility, then draws the visible ones.
void draw_lens_flares(const float camera[3], const float rotation[9]);

// Menu widgets and the 2D spaces they draw in. For now: the text-line
// overlay, in which one unit is one text line, and the filled rectangle
// every panel and box is made of.
#pragma once

// The text-line overlay, n lines per window height. Pushes the model-view
// matrix; a line of text drawn at the origin fills the top line of the window
// at its left edge, the k-th line below it lies at y = -k, and the overlay is
// n * view_half_width / view_half_height units wide. Needs set_projection.
void begin_overlay_2d(float lines);
// Pops the model-view matrix pushed by begin_overlay_2d.
void end_overlay_2d();

// A filled, alpha-blended rectangle from (x0, y0) to (x1, y1) at the current
// origin, drawn untextured (the blank texture). Leaves blending off.
void draw_quad(float r, float g, float b, float a, float x0, float y0, float x1, float y1);

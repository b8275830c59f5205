// The frame's perspective set-up, which every 3D view and every 2D overlay
// starts from, and the view extents the overlays measure in.
#pragma once

// Half the view's width and height at distance 1, set by set_projection.
// The 2D spaces draw at depth -1, where they are the window's half extents.
extern float view_half_width;
extern float view_half_height;

// The viewport over width x height pixels and the perspective projection
// between the track lighting's near and far planes. The field of view (in
// degrees) is the horizontal angle of a 4:3 frame: wider frames see more at
// the sides, narrower ones keep the horizontal angle. Leaves the model-view
// matrix selected and set to the identity.
void set_projection(int width, int height, float fov_degrees);

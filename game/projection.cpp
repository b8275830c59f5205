// set_projection and the view extents.
#include "game/projection.h"

#include "core/gl.h"
#include "terrain/lighting.h"

#include <cmath>

// Sets the GL projection and publishes the matching half extents, so overlays measured in them
// line up with the matrix. The initial values equal a 90-degree view at 4:3.
float view_half_width = 1.0f;
float view_half_height = 0.75f;

void set_projection(int width, int height, float fov_degrees)
{
    glViewport(0, 0, width, height);
    tqglMatrixMode(GL_PROJECTION);
    tqglLoadIdentity();
    // A drawing area of no height (a window being made) counts as 4:3.
    double aspect = width > 0 && height > 0 ? double(width) / double(height) : 4.0 / 3.0;
    double t = std::tan(double(fov_degrees) * 3.14159265358979323846 / 360.0);
    double half_width, half_height;
    // With t = 1, a 16:9 area gets 1.333 by 0.75 and a square one 1 by 1.
    if (aspect > 4.0 / 3.0) {
        half_height = 0.75 * t;
        half_width = half_height * aspect;
    } else {
        half_width = t;
        half_height = t / aspect;
    }
    view_half_width = float(half_width);
    view_half_height = float(half_height);
    double near_plane = track_light.near_plane, far_plane = track_light.far_plane;
    // The frustum's edges are measured on the near plane, hence the scaling from distance 1.
    tqglFrustum(-half_width * near_plane, half_width * near_plane, -half_height * near_plane,
                half_height * near_plane, near_plane, far_plane);
    tqglMatrixMode(GL_MODELVIEW);
    tqglLoadIdentity();
}

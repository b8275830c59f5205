// The light of the track's scene: the sun's direction and colour and the
// ambient light, which the ground shading and the renderers read. Holds the
// defaults until the track's "lighting" file is read into it.
#pragma once

struct track_lighting {
    float sun_vector[3];      // unit vector towards the sun
    float sun_colour[3];
    float ambient[3];
    float global_ambient[3];
    float near_plane;         // feet
    float far_plane;          // feet
    int dynamic_lighting;
};

// The one lighting record of the loaded track.
extern track_lighting track_light;

// Sets a record to the defaults: sun (1, 1, 1) normalised, white, ambient
// 0.5, global ambient 0.2, planes 0.25 and 5000 ft, no dynamic lighting.
void lighting_defaults(track_lighting* l);

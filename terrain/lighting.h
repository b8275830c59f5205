// The light of the track's scene: the sun's direction and colour, the
// ambient light, the camera's clip planes, fog, the six sky textures and the
// lens flares over bright lights, from the track folder's "lighting" file.
// The ground shading, the renderers and the editor read it.
//
// "lighting" holds one keyword per line, its argument the rest of the line:
//   sun_vector [ x y z ]            sun_color, ambient, global_ambient likewise
//   near_plane f, far_plane f       feet
//   fog [ r g b ] density
//   dynamic_lighting n              on when n > 0
//   sky_n name (sky_e, sky_s, sky_w, sky_u, sky_env)
//   flare_element [ a b ] [ r g b ] size texture   up to 8 per flare, then
//   flare_point [ x y z ] or flare_vector [ x y z ] ends the flare
#pragma once
#include "core/dyn_array.h"

struct file_stream;

struct track_lighting {
    float sun_vector[3];      // unit vector towards the sun
    float sun_colour[3];
    float ambient[3];
    float global_ambient[3];
    float near_plane;         // feet, 2^-10..0.875
    float far_plane;          // feet, near_plane..1048576
    int dynamic_lighting;
};

// The one lighting record of the loaded track.
extern track_lighting track_light;

// Sets a record to the defaults: sun (1, 1, 1) normalised, white, ambient
// 0.5, global ambient 0.2, planes 0.25 and 5000 ft, no dynamic lighting.
void lighting_defaults(track_lighting* l);

constexpr int sky_face_count = 6; // sky_n, sky_e, sky_s, sky_w, sky_u, sky_env
constexpr int flare_element_count = 8;

struct lens_flare {
    float position[3];        // a world point (kind 0) or a direction from the camera (kind 1)
    float screen_x, screen_y; // written by the frame renderer
    // Element k is drawn at (b x + a y, b y - a x) for a flare point at
    // (x, y) from the screen centre, with placement[k] = (a, b).
    float placement[flare_element_count][2];
    float colour[flare_element_count][3]; // times the flare's visibility
    float size[flare_element_count];      // half size of the element's square
    int texture[flare_element_count];     // GL ids, 0 none
    const char* names[flare_element_count]; // texture names as given, interned; null none
    int count;                // elements, 0..8
    int kind;                 // 0 point, 1 vector
    float visibility;         // measured by the frame renderer
};

// What else the lighting file sets: fog, the sky and the flares.
struct track_atmosphere {
    float fog_colour[3];  // (1, 1, 1) at start-up; a read without "fog" keeps it
    float fog_density;    // 0 after every read without "fog"
    int sky_textures[sky_face_count];        // GL ids from the texture cache
    const char* sky_names[sky_face_count];   // as the file named them, interned; null for the defaults
    dyn_array lens_flares;                   // lens_flare
};

extern track_atmosphere track_sky;

inline lens_flare* track_flare(int i)
{
    return static_cast<lens_flare*>(dyn_array_at(&track_sky.lens_flares, i));
}

// Reads "lighting" (the path of the track's file) into the records, loads
// the sky textures (each one the file does not name from its default
// "@sky-n.ppm" and the like) and sets the fog of the shader programs
// norm_spec_lit, terrain and unlit, leaving unlit selected. A missing file
// leaves the defaults as they are: the sun (1, 1, 1), sky textures 0, fog
// density 0 in the record and the programs' fog unchanged.
void read_lighting(const char* path);

// The reading steps alone over an open stream, or over none for a missing
// file: everything but the shader programs, so it needs no GL. Entries it
// drops or holds to range are counted and said once, with the name.
void read_lighting_stream(file_stream* stream, const char* name = "lighting");

// Sets the fog of the three programs from track_sky.
void lighting_apply_fog();

// Writes the records as a "lighting" file that reads back to the same
// records. 1, or 0 after "Can't open 'lighting'\n".
int write_lighting(const char* path);

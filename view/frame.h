// One 3D frame of the game view: the sky, the ground, the riders and their
// ghosts, the statues, the depth-sorted billboards (with the roost dirt),
// the position-log labels and the lens flares, as a fixed sequence of passes
// from one camera pose. Every camera view ends here; the HUD, the overlay
// and the menus are drawn over the result. Main thread only.
#pragma once

struct rider;
struct statue;

// The camera of the last drawn frame: the level-of-detail choice, the sound
// listener and the scripts read it. rotation: row-major, columns right, up,
// backward.
struct view_camera_record {
    float position[3];
    float rotation[9];
};
extern view_camera_record view_camera;

// Render statistics, zeroed at the start of every frame.
struct render_stats_record {
    int ground_polygons;
    int triangles;
    int vertices;
    int texture_binds;
    int shader_switches;
    int billboards_drawn;
};
// texture_bind_count and billboards_drawn as the passes count them; the
// others are collected from the drawers when the frame ends.
extern int texture_bind_count;
extern int billboards_drawn;
extern render_stats_record last_frame_stats;

// Draws a rider: mode 0 the whole rider, 1 first person with the rider
// hidden, 2 first person. Replaceable; the default is the posed rider
// drawer (draw_rider), whose kinds have the same numbers.
extern void (*frame_draw_rider)(rider* r, int mode, const float camera[3]);
void draw_rider_posed(rider* r, int mode, const float camera[3]);

// position: eye (ft); rotation: as view_camera; fov in degrees (the 4:3
// rule of set_projection); first_person_slot: the rider whose eyes these
// are, -1 for none.
void render_frame(const float position[3], const float rotation[9], float fov, int first_person_slot);

// Both statue passes from a camera position, and one statue (pass 0 lit and
// opaque, 1 translucent).
void draw_statues(const float camera[3]);
void draw_statue(statue* s, const float camera[3], int pass);

// The ghost fade of a history-driven rider at distance d from the local
// rider with fade distance g: 0 within g/2, 1 beyond g (and for g = 0).
float ghost_fade_of(float distance, float fade_distance);

// The frame loop's own camera behaviours: the third-person camera of view 3
// (behind the local rider, or orbiting any other watched rider under the
// player's controls) and the trackside controls of view 4 (follow or steer,
// cut at timing gates, fly the free camera). Main thread only.
#pragma once

struct rider;

// The orbit camera around a rider that is not the local human.
struct orbit_state {
    float angle;    // radians, -pi..pi
    float distance; // ft
    float height;   // ft
};
extern orbit_state orbit;
// Orbit 0 rad, 10 ft, 5 ft; the tracking toggle's memory and the free
// camera's speed back to their start values (frame-loop start and tests).
void reset_camera_control();

// The chase direction's horizontal blend between the bike's heading (below
// 10 ft/s) and its travel (above 30 ft/s): heading and velocity in (x, z),
// out the direction towards the camera, not normalised. rigid keeps the
// heading.
void chase_direction(const float heading[2], const float velocity[2], int rigid, float out[2]);

// The view-3 eye and rotation for a watched rider: chase when local, else
// orbit. The eye stays 5 ft above the smoothed ground.
void third_person_pose(const rider* r, int local, float eye[3], float rotation[9]);
void draw_third_person_view(const rider* r, int local);

// Once a tic with the nine control sums, watched rider not the local human.
void orbit_controls(const float* sums);
void track_camera_controls(const float* sums, const rider* watched, int paused);
// The track camera the gate switching gives for a timing position, -1 none.
int gate_camera_for_position(int timing_position);
// The free camera's flying speed, ft/s (tests).
float free_camera_flight_speed();

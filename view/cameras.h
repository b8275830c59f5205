// The cameras of the game view: the camera record of the free and trackside
// cameras with their pan/tilt/zoom controller, the first-person eye on the
// rider's torso, the keyframe-free trackside view and the small vector and
// quaternion helpers they share with the race.
//
// A view rotation is 9 floats, row-major, whose columns are the camera's
// right, up and backward axes in world coordinates: the camera looks along
// minus its third column. World y is up; yaw 0 looks along +z, positive yaw
// turns towards +x, positive pitch looks up. Main thread only.
#pragma once

struct track_camera;

struct camera {
    float x, y, z;
    float yaw;        // radians, -pi..pi
    float pitch;      // radians, -pi/2..pi/2
    float yaw_rate;   // radians per second
    float pitch_rate;
    float fov;        // degrees
    float auto_fov_size; // above 0: the fov is chosen so this size fills it
};

// The camera flown with the controls; lives for the run.
extern camera free_camera;
// 0 or more: that track camera; -1, or an index past the track's cameras,
// selects free_camera.
extern int track_camera_index;
// The viewpoint's velocity, ft/s, for the engine sounds' Doppler shift.
extern float view_velocity[3];
// 1 while the trackside and free cameras follow the watched rider, 0 while
// the controls steer them.
extern int camera_tracking;

// Scales v to length 1. A zero or non-finite vector is left as it is
// instead of turning into NaN (a vertical bike, a chase distance of 0).
void vec3_normalize(float v[3]);
// q moves the fraction t of the way towards p along the shorter way, then
// is normalised (a zero result is left as it is).
void quat_nlerp(float q[4], const float p[4], float t);

// The rotation of a yaw and a pitch.
void yaw_pitch_rotation(float yaw, float pitch, float out[9]);
// The view rotation of a unit quaternion (x, y, z, w) and the quaternion of
// a yaw and pitch, which gives exactly yaw_pitch_rotation.
void quaternion_rotation(const float q[4], float out[9]);
void yaw_pitch_quaternion(float yaw, float pitch, float out[4]);

// Advances a camera by one tic towards the target (tracking mode) or by the
// steering and shift sums (manual mode). controls: the nine control sums
// (0 steering, left positive; 4 shift, upshift positive). reset: point at
// the target at once (a camera just switched to).
void follow_camera(camera* c, const float* controls, const float target[3], const float target_velocity[3],
                   int reset);

// The camera track_camera_index selects, copied out of the track's record
// (or free_camera), and written back after a step.
camera selected_camera();
void store_selected_camera(const camera& c);
int selected_is_free_camera();

// The first-person eye of a torso: its position and view rotation, with
// the gimbal smoothing (state kept between calls) and the downward tilt.
// race_time in seconds.
struct dxBody;
void first_person_pose(dxBody* torso, double race_time, float eye[3], float rotation[9]);
// The gimbal's stored axis and time back to the start (tests).
void reset_first_person_gimbal();

// The views: each computes the pose and calls render_frame.
void draw_view_from_quaternion(const float position[3], const float q[4], float fov);
void draw_track_camera_view();
void draw_first_person_view(dxBody* torso, int slot);

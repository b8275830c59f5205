// Key camera paths for filming: poses of the free camera stored at race
// tics ("addkey"), and the smooth flight through them that the trackside
// view shows while keycam_mode is on. Paths are saved to and read from
// "@keycam/<name>", one key a line. Main thread only.
#pragma once

struct camera_key {
    float x, y, z;
    float qx, qy, qz, qw; // unit quaternion of the view rotation
    float fov;            // degrees
    int tic;              // race tic at which the camera is at this key
};

// The keys, meant to be in tic order ("addkey" keeps them so; a file is
// taken in its own line order).
camera_key* camera_key_list(int* count);
// Appends a key (silently nothing when the list cannot grow): the file
// reader's and the tests' way in.
int append_camera_key(const camera_key& key);

// 1 while the trackside view flies along the keys ("togglekeycam").
extern int keycam_mode;

// The console commands.
void add_camera_key();           // pose of free_camera, the fov setting, current_tic
void delete_camera_key_near();   // the key at or after the current tic
void delete_camera_key(int index); // nothing when index is past the list
void clear_camera_keys();
void list_camera_keys();
// typed: the text after the command; the name is it with leading blanks
// skipped and trailing blanks cut, and must stay inside "@keycam/".
void read_camera_keys(const char* typed);
void write_camera_keys(const char* typed);

// The pose of the path at a tic: position, normalised quaternion and fov. 0
// (outputs untouched) when there are no keys.
int camera_path_pose(int tic, float position[3], float q[4], float* fov);

// Draws the frame from the path at current_tic; nothing without keys.
void keyframe_view();

// Empties the list and frees its room (shutdown, tests).
void free_camera_keys();

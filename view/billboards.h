// The blended passes drawn back to front: the track's billboards (trees,
// banners, flag men and the roost dirt, which shares their array) and the
// text labels of the position log. Both sort by an integer depth key with a
// stable four-pass 8-bit radix sort; billboards of one texture may then be
// regrouped inside a small window when no overlap, seen from the camera,
// can change the picture.
#pragma once
#include "core/dyn_array.h"

// The depth key of a point along the view axis c (the camera's backward
// axis): larger means nearer the camera. The 2^24 offset keeps keys positive
// while |p.c| stays below 16384 ft; they are compared unsigned.
int billboard_depth_key(const float p[3], const float c[3]);

// One stable pass of the radix sort by the byte (key >> shift) & 255.
void radix_pass_billboards(int* destination, const int* source, int n, int shift);

// A point of the position log with its label (line feeds allowed).
constexpr int kLogLabelRoom = 1024;
struct log_point {
    float x, y, z;
    int depth_key;
    char label[kLogLabelRoom];
};
// The points (log_point) and their sort buffer (two ints a point).
extern dyn_array position_log;
extern dyn_array position_log_sort;
// Adds a point; 0 when the arrays cannot grow.
int add_position_log_point(const float p[3], const char* label);
void clear_position_log();
void radix_pass_log_points(int* destination, const int* source, int n, int shift);

// The sorted, regrouped billboard order of the last pass, ended by -1: the
// first half of track.billboard_sort_indices.
const int* billboard_draw_order();

// The frame's passes: camera position and rotation (row-major, columns
// right, up, backward).
void draw_billboards(const float camera[3], const float rotation[9]);
void draw_position_log_labels(const float camera[3], const float rotation[9]);

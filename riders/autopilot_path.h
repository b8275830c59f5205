// A computer rider's path of line points (spliced from racing lines by the
// auto pilot): where the rider is along it.
#pragma once

struct rider;

// The rider's position along its path: the integer part is the index of the
// first path point ahead of the rider (ahead: not behind the frame along
// its body z axis, which points backward), the fraction how far it has come
// from the point before. Only points before path_index are looked at; 0
// when none of them is behind the rider, path_index when it is 0.
float autopilot_path_progress(const rider* r);

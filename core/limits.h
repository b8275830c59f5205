// Limits on what files, tracks, demos and peers may ask the program to hold.
// Readers of outside data check against these before they allocate or index,
// and fail that load with their own message instead.
#pragma once

// Largest width or height of an image read from a file, in pixels. A four-
// channel chain of this size is about 1.4 GB, which a 64-bit process can still
// allocate; anything larger is a crafted or broken file.
constexpr int image_side_max = 16384;

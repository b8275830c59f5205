// Limits on what comes from outside the program. Every reader of such input
// checks against these before it allocates or indexes, and fails that load
// with its own message.
#pragma once

// Images.
// Largest width or height of an image read from a file, in pixels. A four-
// channel chain this size is about 1.4 GB, which a 64-bit process can still
// allocate; anything larger is a crafted or broken file.
inline constexpr int kMaxImageSide = 16384;

// Limits on what comes from outside the program: track folders, demos,
// archives, servers, other players and scripts. Every reader of such input
// checks counts, sizes, indices and names against these before it allocates or
// indexes, and fails that load with its own message. Readers added later put
// their limits here too, so the bounds of all outside input stand in one place.
#pragma once

#include <cstdint>

// Names.
// A file name from outside, "@" included (checked by check_outside_name).
inline constexpr int kMaxOutsideName = 255;
// A data-file path as opened: search directory followed by the name. Longer
// paths are refused, never cut (a cut path could name another file).
inline constexpr int kMaxDataPath = 511;
// A name read as one text token ("%1023s"); its buffer holds 1024 bytes.
inline constexpr int kMaxTextToken = 1023;

// Files read whole.
// Bytes file_to_string returns; a longer file is refused.
inline constexpr int32_t kMaxFileToString = 16777215;

// ".pka" archives.
// Characters of an index line before its line feed.
inline constexpr int kMaxPkaIndexLine = 1022;
// Members one archive may list.
inline constexpr int kMaxPkaMembers = 1 << 20;
// Member sizes and offsets are 32-bit signed in the file index, and every
// member must lie inside its archive.
inline constexpr int64_t kMaxPkaMemberBytes = INT32_MAX;

// Images.
// Largest width or height of an image read from a file, in pixels. A four-
// channel chain this size is about 1.4 GB, which a 64-bit process can still
// allocate; anything larger is a crafted or broken file.
inline constexpr int kMaxImageSide = 16384;

// ".vm" models.
// Vertices and triangles of one mesh block. A mesh is one allocation of
// 76 bytes a vertex and 12 a triangle, so these keep it under about 130 MB
// and every size product far from overflow.
inline constexpr int kMaxModelVertices = 1 << 20;
inline constexpr int kMaxModelTriangles = 1 << 22;
// Bone weights given per vertex in a version 2 file.
inline constexpr int kMaxModelBoneWeights = 256;

// Texture animations (".seq").
// Play-order entries and frames of one animation. A frame is at most 65536
// pixels at its top level, so 256 frames stay under about 90 MB.
inline constexpr int kMaxSeqLength = 65536;
inline constexpr int kMaxSeqFrames = 256;
// Positions and sizes given to the script-drawn frame are fractions of the
// frame (0 to 1); beyond this magnitude they are refused before they are
// turned into pixel counts, which then always fit an int.
inline constexpr float kMaxCustomFrameFraction = 16384.0f;

// "LINK" redirect files: redirects followed inside one texture request.
// Every loop ends at a link already made, unless the link table could not
// grow; this bound ends that case and long chains alike.
inline constexpr int kMaxLinkDepth = 16;

// Terrain.
// Orders n of a track's height field ((2^(n+1) + 1)^2 samples): the ground
// renderer's detail slots need n >= 6, and above 11 the per-triangle normal
// cache alone passes 1.5 GiB.
inline constexpr int kMinTerrainOrder = 6;
inline constexpr int kMaxTerrainOrder = 11;

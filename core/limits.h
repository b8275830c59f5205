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
// Largest width or height of any image chain, in pixels. A four-channel
// chain this size is about 1.4 GB, which a 64-bit process can still
// allocate; anything larger is a crafted or broken file.
inline constexpr int kMaxImageSide = 16384;
// Each picture read from a file is further bound by what its use can need,
// before anything is allocated, so that a few hundred compressed bytes cannot
// buy a large allocation. Textures: the largest side the renderer uploads (a
// four-channel chain of 4096 x 4096 is about 90 MB). A PNG that carries its
// own smaller levels stands them below level 0, so it may be half again as
// high. Terrain pictures (height image, shadow map) are bound further down.
inline constexpr int kMaxTextureSide = 4096;
inline constexpr int kMaxTexturePictureHeight = kMaxTextureSide + kMaxTextureSide / 2;
// PNG chunks other than the image data (texts, colour profiles, unknown
// chunks): bytes libpng may allocate for one of them, its inflated text
// included, and how many text and unknown chunks it keeps. Texture texts are
// a few keywords; a file past either limit is refused.
inline constexpr int kMaxPngChunkBytes = 1 << 20;
inline constexpr int kMaxPngStoredChunks = 32;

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
// Largest side of a terrain picture ("terrain.png" heights, "shadows.pgm"):
// the samples a side of the largest field. A larger height image would only
// be cut, so it is refused before it is allocated.
inline constexpr int kMaxTerrainImageSide = (2 << kMaxTerrainOrder) + 1;

// Ground decals ("decals" of a track folder).
// Decals one track may hold; later lines are not read.
inline constexpr int kMaxDecals = 1 << 16;
// Longest edge of a decal (its size, and size x aspect), feet. The decal
// pass cuts big decals into pieces of at most 256 ft on some drivers, so
// this also bounds the pieces (64 x 64). Decals are further held to the
// field: centre at most one field's width outside it, edges at most twice
// its width.
inline constexpr float kMaxDecalEdge = 16384.0f;

// Collision shapes (".shp"), checked before the shape is allocated.
// Spheres one shape may hold.
inline constexpr int kMaxShapeSpheres = 1024;
// Largest sphere radius and largest centre coordinate in the owner's frame,
// in feet (a statue's shape may span a grandstand, not a county).
inline constexpr float kMaxShapeRadius = 1024.0f;
inline constexpr float kMaxShapeOffset = 4096.0f;
// Largest friction, spring (lb/ft) and damping (lb s/ft) of a sphere.
inline constexpr float kMaxShapeContactValue = 1.0e9f;

// Track files ("statues", "billboards", "flaggers", "cameras", "lighting",
// "timing_gates"): every coordinate, size and angle is finite and within
// this many feet (the far plane's own limit); objects beyond the counts are
// refused with a message.
inline constexpr float kMaxTrackCoordinate = 1048576.0f;
// Statues and billboards of a track, the 2000 roost billboards included.
inline constexpr int kMaxTrackStatues = 65536;
inline constexpr int kMaxTrackBillboards = 65536;
inline constexpr int kMaxFlaggerPosts = 1024;
inline constexpr int kMaxTrackCameras = 1024;
inline constexpr int kMaxLensFlares = 256;
// A statue heading of 3.25 or more stands upright with a face radius of
// 2^angle feet; more than this would leave the range of a float.
inline constexpr float kMaxStatueAngle = 64.0f;

// Erosion messages (network record 27, demo chunk 5): a first point in 17
// bytes and 4 bytes for each further one. A sender never packs more than 64
// points (269 bytes); a receiver decodes no more than that and ignores the
// rest of a longer message.
inline constexpr int kMaxErosionPoints = 64;
inline constexpr int kMaxErosionMessageBytes = 17 + 4 * (kMaxErosionPoints - 1);
// Largest radius, in height samples, of the digs and piles of one erosion
// entry, whatever a tile's "erode_radius" or "erode_inner_radius" says. Each
// entry touches three windows of (2 x radius)^2 samples, so this keeps one
// frame's drain from stalling on a crafted tile table.
inline constexpr int kMaxErosionRadiusSamples = 64;

// Racing-line files ("lines_novice", "lines_amateur", "lines_expert").
// Points of one line. Learned points lie a quarter second apart, so this is
// a section of over an hour; a count outside 0..this is refused before any
// allocation.
inline constexpr int kMaxLinePoints = 16384;
// Lines a file may list for one section: the table keeps 45 and reads the
// rest only to skip them, so a larger count is a broken file.
inline constexpr int kMaxFileSectionLines = 65536;

// Timing. Gate indices a rider may be stamped at (its gate-time array holds
// one int per index): a lap of 256 gates raced 4096 times. Indices from the
// race server and demos are checked against it before the array grows.
inline constexpr int kMaxTimingIndex = 1 << 20;

// Points series (".series" files and their "_standings" files).
// Series riders: the player takes the last of the 160 columns.
inline constexpr int kMaxSeriesRiders = 159;
// Events one series may list; each costs about 2.5 KiB, so a count beyond
// this is a broken file, refused before anything is allocated.
inline constexpr int kMaxSeriesEvents = 1024;

// Engine sounds (".braap" descriptions and the "SOUNDTABLE" files and raw
// samples they name; bikes from other players bring their own).
// Rows and columns of one sound table and cells in all: the synthesis walks
// the rows and columns once per engine cycle, and every cell holds its own
// remap list and sample reference.
inline constexpr int kMaxSoundTableSide = 256;
inline constexpr int kMaxSoundTableCells = 4096;
// Entries of one cell's remap list.
inline constexpr int kMaxSoundRemapEntries = 4096;
// Engine cycles one sample may hold (at least 1: the synthesis divides the
// sample by it).
inline constexpr int kMaxSoundCycles = 1 << 16;
// Samples (16-bit) of one sample file: about 24 s at 44100 per second.
// This keeps a reader's 22.10 fixed-point position and step inside 32 bits.
inline constexpr int kMaxSoundSamples = 1 << 20;
// Pipe lengths and spreads, in the pipe model's units (a delay of 400 is
// 30930 samples, within the 32768-sample ring), and pipe gains.
inline constexpr float kMaxPipeLength = 400.0f;
inline constexpr float kMaxPipeGain = 16.0f;
// Engine speeds (rpm), torques and factors a description gives: beyond
// these the values are no engine, and products of them stay finite.
inline constexpr float kMaxEngineSoundValue = 1.0e6f;
// Track scripts ("nofrills.js", "frills.js").
// Bytes of a file a script names (texture, model, sound): larger ones are
// refused before any reader sees them. The script file itself is held to
// kMaxFileToString.
inline constexpr int64_t kMaxScriptFileBytes = 16 * 1024 * 1024;
// Statues and billboards one run of a script may add while it loads.
inline constexpr int kMaxScriptStatues = 4096;
inline constexpr int kMaxScriptBillboards = 4096;
// Floats all pose sequences of a script may hold together (64 MiB).
inline constexpr int64_t kMaxPoseSequenceFloats = 16 * 1024 * 1024;
// Demos (".tqdemo"), which other players send round.
// Riders of a demo's rider block, and so every rider index of its states.
inline constexpr int kMaxDemoRiders = 160;
// Tics a demo may stamp (chunks, states, the header's race length and gate
// drop): about 97 days of race, far from any overflow when offsets are
// added. A chunk stamped outside 0..this ends the demo there.
inline constexpr int kMaxDemoTic = 1 << 30;
// The header's gate drop is written with "%4d" and rewritten in place at the
// end of the recording, so it is held to what four characters hold.
inline constexpr int kMinDemoGateDrop = -999;
inline constexpr int kMaxDemoGateDrop = 9999;
// Laps a demo's header may give the race.
inline constexpr int kMaxDemoLaps = 1000000;
// Lines of the header and rider block, and the event payloads read whole
// (chat, "erode", erosion and script messages); longer payloads are cut
// or, for erosion, skipped.
inline constexpr int kMaxDemoLine = 1023;
// Erosion rate (times 1024) a demo's "erode" chunk may set.
inline constexpr int kMaxDemoErosionRate = 102400;
// The track editor's "edinfo" file. Gradients one file may give: each is a
// line on the ground with its profile, and a track needs a few dozen.
inline constexpr int kMaxEditorGradients = 4096;
// Profile points of one gradient ("Set From Terrain" makes one a sample
// spacing along the line, 4097 at the most on the largest field).
inline constexpr int kMaxGradientPoints = 16384;

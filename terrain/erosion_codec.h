// The erosion message: a trail of up to 64 rut points packed for the network
// (reliable record 27) and for demos (chunk type 5). Every participant
// decodes the same bytes into the same points, so the ground erodes alike on
// every machine; the decoder here is the one reader of these messages.
//
// Layout (little-endian, unsigned), 17 + 4 (n - 1) bytes for n points:
//   0      format, 1
//   1..8   lower x, lower z, upper x, upper z step bounds, 16 bits each:
//          -1024..1024 ft in steps of 2048 / 65535
//   9..14  first point x and z, 24-bit fractions of the field's extent
//   15, 16 direction bytes of fx and fz: (fx + 1) / 2 in 6 bits above two
//          count bits (count bits 0-1 with fx, 2-3 with fz)
//   then per further point: x step byte, z step byte (fractions of the step
//   bounds, from the previous point as the receiver rebuilt it, so the
//   rounding of one step never adds up over a trail) and its two direction
//   bytes.
#pragma once
#include "core/limits.h"

#include <cstdint>

constexpr int erosion_message_format = 1;
constexpr int erosion_message_max_points = kMaxErosionPoints;
constexpr int erosion_message_max_bytes = kMaxErosionMessageBytes;
// Largest count a point carries: four bits. A point of 16 samples travels
// as 15, since 16 would read as 0 and dig no hollow.
constexpr int erosion_max_count = 15;

// Bytes of a message of n points (1..64).
constexpr int erosion_message_length(int points)
{
    return 17 + 4 * (points - 1);
}

// One rut point: the mean position (feet) and push (each component -1..1,
// length 0.125..1) of the samples it averages, and their count (1..16). A
// decoded point carries the count bits as they came (0..15).
struct rut_point {
    float x, z;
    float fx, fz;
    int count;
};

// The step bounds of a trail: smallest and largest x and z step between
// consecutive points, feet.
struct rut_bounds {
    float min_dx, min_dz, max_dx, max_dz;
};

// Packs points[0..n-1] (1 <= n <= 64) with their step bounds for a field of
// the given extent into out, which has room for erosion_message_max_bytes.
// The first point is held to the field. Returns the length, or 0 (nothing
// written) when n or the extent is out of range.
int erosion_message_pack(const rut_point* points, int n, const rut_bounds* bounds, float extent, uint8_t* out);

// Decodes a message of length bytes for a field of the given extent into at
// most max points (max <= 64). Bytes that make no whole further point, and
// points past max, are ignored. The points given are held to the field
// (0..extent); the steps still run from the unheld positions, as the sender
// packed them. Returns the points decoded; 0 for a message
// shorter than 17 bytes, of another format, or a bad extent.
int erosion_message_decode(const uint8_t* data, int length, float extent, rut_point* out, int max);

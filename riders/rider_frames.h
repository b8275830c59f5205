// Rider state frames: a rider's visible state in 39 bytes (26 in demos of
// format 4), as state datagrams, demo chunks and the per-slot history carry
// it. Packing a rider into a frame, posing a rider from one, and forming the
// frame between two stored frames.
//
// Layout of the 39 bytes (unsigned, little-endian): frame x, y, z as 24-bit
// fractions of the terrain's extent (y from its minimum height); frame
// quaternion w, x, y, z in 16 bits each; steering, swingarm and fork bytes;
// the torso's offset from the frame, 16 bits per world axis over -16..16 ft;
// torso quaternion; front and rear wheel angle bytes; the status byte (gear,
// dab bit and throttle, or 7 and the crash progress); engine rpm in 16 bits.
// The 26-byte form has bytes 0-19 the same, then a torso slide byte along the
// seat, the two wheel bytes, status and rpm.
//
// Frames come from other machines and from demo files: every byte value
// decodes to a pose inside the field's limits, and decoded quaternions that
// are (nearly) zero are taken as no turn.
#pragma once

#include "riders/vec3.h"

#include <cstdint>

struct rider;

constexpr int state_frame_bytes = 39;        // format 5
constexpr int state_frame_bytes_old = 26;    // format 4

// Bytes per frame for a demo format: 26 for 4, 39 for 5, 0 for any other.
int state_frame_size(int format);

// Fills the 39 bytes from the rider's bodies, joints and drive line. The
// positions are measured against the riders' ground (rider_ground); without
// one they pack as 0.
void rider_pack_frame(const rider* r, uint8_t frame[state_frame_bytes]);

// Poses the seven bodies from a frame of format 4 or 5 and sets gear,
// throttle, crank speed and the crash state (velocities are left alone).
// 0 (nothing changed) for another format or a null frame.
int rider_apply_frame(rider* r, const uint8_t* frame, int format);

// The format-5 frame a fraction f of the way from P to Q (f may pass 1 for
// the positions, which then run on; the rest stops at Q). Status from P.
void interpolate_state_frame(uint8_t out[state_frame_bytes], const uint8_t p[state_frame_bytes],
                             const uint8_t q[state_frame_bytes], float f);

// Field decoders, shared with the frame-driven riders.
vec3 frame_decode_position(const uint8_t* frame);
// Quaternion (w, x, y, z) at byte offset 9 (frame) or 26 (torso); unit
// length, identity when the bytes give (nearly) zero.
void frame_decode_quaternion(const uint8_t* frame, int offset, float q[4]);
vec3 frame_decode_torso_offset(const uint8_t* frame);
float frame_decode_steering(const uint8_t* frame);
// Status byte helpers: crashed is low three bits 7.
inline int frame_status_crashed(uint8_t status)
{
    return (status & 7) == 7;
}
inline int frame_status_dab(uint8_t status)
{
    return (status & 8) != 0;
}
// The crash timer a crashed status byte stands for (1..128).
int frame_status_crash_timer(uint8_t status);
// The present gear at or below min(bits 0-2, 5) of the rider's row.
int frame_status_gear(const rider* r, uint8_t status);

// What frames need from the rider on the bike that lives with the crash
// code: putting a crashed rider back on the seat, and the feet. The defaults
// stand the torso at its seat point with the frame's turn, attach its joint
// again, and put the feet on the pegs with weight 0; the race code installs
// the real ones.
struct rider_frame_services {
    void (*reseat)(rider* r);
    void (*place_feet)(const rider* r, vec3* left, float* left_weight, vec3* right, float* right_weight);
};

// The services in force; never null, no entry null.
const rider_frame_services* rider_get_frame_services();
// Null entries (or a null table) take the defaults.
void rider_set_frame_services(const rider_frame_services* services);

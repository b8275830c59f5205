// The riders' state history: for each of the 160 rider slots a ring of the
// last 128 packed states (`rider_state_frame`, 39 bytes) with the tic each
// describes. Riders that this machine does not simulate (a demo's riders,
// a time-trial ghost, and later the riders of an online race) are posed from
// it every tic; the demo recorder takes the local riders' states out of it.
//
// Writers: the demo recorder (every 4th tic for the local riders), the demo
// reader (every state of the file) and the network client (every accepted
// state of a server update) all go through add_state_to_history. Readers:
// pose_from_history in the race tic, the running order and the visibility
// test (through find_history_slots and history_tic), and the recorder
// (history_fill / history_take_fill with history_entry).
//
// Invariants of a ring: walking from the head toward older entries (index
// minus one, 0 wrapping to 127) the tics fall strictly, until the walk has
// covered 128 entries or meets an empty entry (tic -1). A cleared ring has
// head 0, fill 0, every tic -1 and every frame zero. Tics are never
// negative: tic -1 is how an entry says it is empty.
//
// Everything is static and sized for the whole run; nothing here allocates.
// Main thread only.
#pragma once

#include "riders/rider_frames.h"

#include <cstdint>

constexpr int kHistoryLength = 128;   // states kept per slot
constexpr int kHistoryCarryTics = 64; // how far positions run on past the newest state (0.5 s)

// Stores a copy of the frame as the slot's state of that tic. A second state
// for a tic already stored is ignored (the first stays); a full ring drops
// its oldest entry, or the new state when all 128 stored ones are newer.
// A slot outside 0..159 is reported ("add_state_to_history: slot out of
// range") and a negative tic refused; neither stores anything.
void add_state_to_history(int slot, const uint8_t frame[state_frame_bytes], int tic);

// Two entry indices of the slot's ring around max(tic, 0): within the
// stored range tic[older] < t <= tic[newer]; before it the two oldest
// states, after it the two newest (one stored state: both the same).
// 1 when found, 0 when the ring is empty or the slot is out of range.
int find_history_slots(int slot, int tic, int* older, int* newer);

// The tic and the frame of an entry (index 0..127); -1 and null for an
// empty entry or an index or slot out of range.
int history_tic(int slot, int index);
const uint8_t* history_frame(int slot, int index);
// The newest entry's index (0..127).
int history_head(int slot);

// Entries added since the recorder last took them (0..128), and taking
// them: the count comes back and is set to 0.
int history_fill(int slot);
int history_take_fill(int slot);

// Clears every slot's ring (track load, a demo rewind). The network
// client's own tables are its own to clear.
void reset_state_history();

// The tics of the two entries around the tic, for the running order and
// the visibility test; 0 when the slot holds nothing.
int history_bracket_tics(int slot, int tic, int* older_tic, int* newer_tic);

// The race tic's step for a history-driven rider (slot_status 1): poses it
// at max(current_tic - history_delay_tics, 0) from the two stored states
// around that tic, interpolated (positions carried on for at most 64 tics
// past the newest state). A slot whose ring is empty keeps its pose.
void pose_from_history(int slot);

// The frame pose_from_history shows for a target tic, with the two stored
// frames around it and the tics between them; 0 when the ring is empty.
// `version` is the played demo's format (5 when none): version 4 frames
// are shown as stored, with no interpolation.
int history_pose_frame(int slot, int target_tic, int version, uint8_t out[state_frame_bytes],
                       const uint8_t** older, const uint8_t** newer, int* span);

// The interpolators of quantised fields, all in single precision: the
// result field is formed a fraction f of the way from the older value to
// the newer (n-bit little-endian unsigned fractions of full scale, clamped
// to 0..1). lerp_angle8 takes the change between one eighth of a turn
// backwards and seven eighths forwards, wrapping through 0.
void lerp_u8(uint8_t* out, const uint8_t* older, const uint8_t* newer, float f);
void lerp_u16(uint8_t* out, const uint8_t* older, const uint8_t* newer, float f);
void lerp_u24(uint8_t* out, const uint8_t* older, const uint8_t* newer, float f);
void lerp_angle8(uint8_t* out, const uint8_t* older, const uint8_t* newer, float f);

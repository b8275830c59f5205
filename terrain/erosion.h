// The erode queue and its drain. Erosion messages from every rider of the
// race (this machine's through the send_erosion_data hook, the others' from
// the race server, replayed ones from a demo) are decoded into one ring of
// rut points; once a frame erosion_update takes a budget of them off the
// ring and digs each into the height field with the height brushes: a
// hollow where the wheel pushed and the dug material piled a little way
// behind the push, as the tile's erosion values allow. Every participant
// applies the same messages in the same order, so the ground changes alike
// for everybody. Main thread only.
#pragma once
#include <cstdint>

struct terrain;

constexpr int erode_queue_capacity = 131072;
// erode_hold_tic when nothing is held back.
constexpr int erode_no_hold = 2147483647;
// Entries closer than this (feet, horizontally) to the local rider wait.
constexpr float erode_hold_distance = 10.0f;
// How long they may wait, tics.
constexpr int erode_hold_tics = 256;
// Above this many queued entries nothing waits and the budget grows faster.
constexpr int erode_backlog = 8192;

// One queued rut point: position (feet), push (-1..1 each) and the weight
// of its main dig (the count bits of its message, 0..15).
struct erode_entry {
    float x, z;
    float fx, fz;
    int weight;
};

struct erode_queue {
    erode_entry entries[erode_queue_capacity];
    int read;       // oldest entry
    int count;      // entries held; the in-race overlay shows it
    int hold_tic;   // entries near the local rider wait until this tic
    int full_shown; // "Erode queue full!" has been shown; never cleared
};

// The one queue of the race.
extern erode_queue erosion_queue;

// Empties the queue and lifts any hold (track loading).
void erosion_reset();

// Appends an entry; 0 when the queue is full (the entry is dropped, and the
// first drop of the run shows "Erode queue full!").
int erosion_push(const erode_entry* entry);

// Decodes an erosion message for the terrain t into the queue. A message
// shorter than 17 bytes or of another format is ignored; a longer one than
// 64 points gives its first 64 (logged once). Positions are held to t's
// field. Nothing when t has no heights.
void apply_erosion_message(const terrain* t, const uint8_t* data, int length);

// Entries one drain call may take with count queued.
int erosion_budget(int count);

// The frame's drain: up to erosion_budget entries off the queue into t's
// heights. position is the frame body of the first local human rider (x, y,
// z; null when there is none): entries within 10 ft of it wait up to 256
// tics, the whole queue behind them, unless more than 8192 are queued. rate
// is the race's erosion rate (0..100); tic is the current tic. A rate that is
// not finite drains nothing.
void erosion_update(terrain* t, const float* position, float rate, int tic);

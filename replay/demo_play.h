// Demo playback: reading a ".tqdemo" file (see replay/demo_record.h for the
// format) into the riders' state histories, replaying its race events when
// their tic comes, and moving a played race backwards and forwards.
//
// A demo comes from other players, so the reader treats every byte as
// outside input: the header's numbers are held to the limits of
// core/limits.h, rider indices to the rider block, chunk tics to
// 0..kMaxDemoTic, the backward walk of the length chain to strictly falling
// offsets no earlier than the first chunk, and seeks are worked out in 64
// bits. The track folder is only a name here; track loading takes it only
// when the catalogue holds it. Skin names reach create_rider, which passes
// them through the outside-name check. A malformed header or rider block
// plays nothing; a bad chunk ends the demo there, quietly.
//
// Main thread only; nothing allocates while a race runs.
#pragma once

#include "race/session.h"

#include <cstdint>

struct file_stream;

// The demo the next playback opens: the command line's file argument or
// the Playback Race row ("@" name); null plays the default demo (or, in a
// time trial, the track's fastest lap).
extern const char* demo_path;

// Opens the demo and reads its header line, track line and rider block.
// 1 when a demo is open for playing; 0 (nothing open) when the file cannot
// be opened or its header or rider block is malformed.
int open_demo_playback();
// The same over a stream the reader takes over (closed on failure and by
// close_demo_playback); for tests and the fuzz target.
int open_demo_playback_stream(file_stream* stream);
// Closes the played demo, if any; no rider keeps a slot mapping.
void close_demo_playback();

// Reads what is due at the current tic (nothing while no demo is played).
void read_demo_chunks();

// The handlers of chunk types 2 (chat line), 3 ("erode %d"), 5 (erosion
// message) and 6 (script message), called with the file at the payload;
// each consumes the whole payload.
void read_demo_message_chunk(uint32_t length);
void read_demo_erode_chunk(uint32_t length);
void read_demo_data_chunk(uint32_t length);
void read_demo_script_chunk(uint32_t length);

// Moves a played race by that many seconds, backwards when negative. Does
// nothing unless a demo plays, none is recorded and every rider is driven
// from its history.
void advance_to_time(float seconds);

// The reading half of a move: version 6 walks the chunks back through the
// length chain to the first chunk not after target - 64 (the first chunk for
// targets below 64); versions 4 and 5 seek to the target's frames. The next
// tic becomes the target. 0 (nothing changed) when no demo plays or the
// seek fails.
int seek_demo_to_tic(int target);

// 1 while a demo is open for playing.
int demo_playing();
// The played demo's format version (4, 5 or 6), 5 while none plays.
int playing_demo_version();
// Riders of the rider block (0 while none plays).
int demo_rider_count();
// The header's track line, null while none plays.
const char* demo_track_folder();
// The identity of rider k of the rider block (texts owned by the reader,
// valid until the next open); 0 when k is not a rider of the demo.
int demo_rider_identity(int k, rider_identity* out);
// Track loading: the next demo rider not yet given a slot plays in this
// slot; its identity comes back. 0 when every demo rider has a slot.
int next_demo_rider(int slot, rider_identity* out);
// Rider k of the demo plays in the slot (-1: nowhere).
void map_demo_rider(int k, int slot);
// The slot demo rider k plays in, -1 when none.
int demo_rider_slot(int k);

// Tests and the benchmark: the file offsets of the next chunk and of the
// first, the tic of the chunk read last and the erosion mark.
struct demo_reader_position {
    int64_t read_position;
    int64_t data_start;
    int next_tic;
    int first_chunk_tic;
    int tic_offset;
    int64_t erosion_mark;
};
demo_reader_position demo_reader_state();

// What playback needs from the application: the --accurate-skip switch,
// the race's roost rate while skipping, showing a demo's chat line and
// handing a script message to the track script. Null entries keep the
// defaults (no accurate skip, messages through the core's show_message,
// script messages dropped).
struct demo_play_hooks {
    int (*accurate_skip)();
    void (*call_script_message_handler)(const char* text);
};
void set_demo_play_hooks(const demo_play_hooks* hooks);

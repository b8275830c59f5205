// Demo recording. A demo is the record of a race: a text header naming the
// race, its track and its riders, then binary chunks of packed rider states
// and race events, each stamped with a tic. All binary integers are
// little-endian.
//
//   "TQ06 %d %d %d %4d\n"  riders recorded, race length in tics, laps,
//                          gate-drop tic
//   track folder "\n"
//   per recorded rider, in slot order: the rider identity text
//   "bike|body|bike skin|wheels|head\nnumber\nname" then "\n\n"
//   chunks to the end of the file:
//     uint32 payload length XOR the previous chunk's payload length (0
//            before the first), so a reader can walk back from a chunk
//     int32  tic the chunk was written at
//     uint8  type: 1 states, 2 chat line, 3 "erode %d", 5 erosion message,
//            6 script message; readers skip other types
//     payload
//   A states payload is entries of 44 bytes: uint8 rider index (its place
//   among the recorded riders, counted in slot order), int32 tic and the
//   39-byte state frame; per rider the tics rise.
//
// A race recorded with recording on goes to "@demos/default.tqdemo" (the
// older recordings kept as "@demos/default00.tqdemo" and up, "demo_backups"
// of them); in a time trial each lap goes to the track's "lastlap.tqdemo".
// With more than 16 riders the first header line carries a gate drop 32 to
// 95 tics early until finish_demo writes the true one, so a half-written
// file of a big race does not show when its gates drop.
//
// Main thread only. Writes are not checked: a failed write loses the rest
// of the recording, never the race.
#pragma once

#include <cstdint>

constexpr int kDemoStateEntryBytes = 44;  // index byte, int32 tic, 39-byte frame
constexpr int kDemoChunkHeaderBytes = 9;
constexpr int kDemoStatePeriod = 4;   // tics between the local riders' states
constexpr int kDemoChunkPeriod = 16;  // tics between states chunks
constexpr int kMaxDemoBackups = 100;

enum demo_chunk_type : uint8_t {
    demo_chunk_states = 1,
    demo_chunk_chat = 2,
    demo_chunk_erode = 3,
    demo_chunk_erosion = 5,
    demo_chunk_script = 6,
};

// Numbered backups of the default demo kept ("demo_backups" in "@config",
// console "demobackups"); used as 0..100.
extern int demo_backups;
// A name the console's "namedemo" gave the running recording; the finished
// default demo is renamed to "@demos/" + this name. Empty when none.
extern char pending_demo_name[256];

// Opens the demo file (rotating the backups first, outside a time trial)
// and writes the header line, the track line and the rider block. A file
// that cannot be opened means no recording, without a message.
void start_demo_recording();
// Takes the local riders' states into their histories every 4th tic (or
// now, with force) and writes a states chunk every 16th tic (or now).
void record_demo_states(int force);
// Appends an event chunk while a demo is recorded; ignored otherwise.
void demo_write_record(int type, const void* payload, int length);
// Rewrites the header line with the true gate drop, closes the file and
// gives it its pending name. Nothing while nothing is recorded.
void finish_demo();
// Ends a time-trial lap: closes the ghost, writes the last states, finishes
// the recording, and frees the ghosts of slots 1..159.
void stop_demo();
// 1 while a demo is recorded.
int demo_recording();
// Riders written into the header of the running recording.
int demo_recorded_count();

// The own rider's identity text into out (capacity bytes with the
// terminator); the short form "bike\nnumber\nname" when the whole one would
// not fit. The formatted length is returned.
int format_rider_identity(char* out, int capacity);

// The header line written at the start: the gate drop lowered by 32 to 95
// tics for more than 16 riders (at a gate drop of 9999 or less), from the
// fraction of the game clock; always within what "%4d" writes in four
// characters. Shared with the tests.
int demo_header_gate_drop(int riders, int gate_drop, double clock);

// What the recorder needs from the application: the game clock (seconds).
// A null entry keeps the default (clock 0). The own rider's identity comes
// from the race services' player_identity.
struct demo_record_hooks {
    double (*clock)();
};
void set_demo_record_hooks(const demo_record_hooks* hooks);

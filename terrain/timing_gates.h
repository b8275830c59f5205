// The "timing_gates" file of a track folder: the starting gates with their
// gate statues, the timing gates of a lap and the two gate sequences, the
// first lap's and every later lap's. Reading fills the track record (and
// sizes the racing-line tables); the editor writes it back.
//
// Sections, each opened by its keyword:
//   startinggate:  lines "[ x y z ] heading [model [texture [shape]]]"
//   checkpoints:   entries "width [ x y z ] [ dx dy dz ]"
//   firstlap:      gate numbers
//   normallap:     gate numbers
// A lap entry of 100000 or more is a flagged gate: timed, but it begins no
// racing-line section.
#pragma once

struct file_stream;

// The names a gate statue takes when its line gives none.
extern const char* const default_gate_model;
extern const char* const default_gate_texture;
extern const char* const default_gate_shape;

// Reads the file at path into the track record. Afterwards either the
// timing is usable (at least one gate, both sequences with at least 3
// entries and 3 counted ones, the racing-line tables allocated) or every
// timing count is 0; the starting gates read stay either way. A file whose
// sequences together pass the lap gate list's room is refused with a
// message.
void read_timing_gates(const char* path);
// The same over an open stream (null: no file); the caller closes it.
void read_timing_gates_stream(file_stream* stream);

// A lap entry v as stored for a track of `gates` timing gates: below 0 gives
// 0; a gate number is capped at the last gate; a flagged entry keeps its
// flag with its gate folded and capped. *counted tells whether it begins a
// racing-line section.
int lap_gate_entry(int v, int gates, bool* counted);

// A heading wrapped into -pi..pi when it lies outside (single precision).
float wrap_gate_heading(float h);

// Writes "@" + the track folder + "/timing_gates". 1, or 0 after
// "Can't open 'timing_gates'\n".
int write_timing_gates();
// The same into a named file.
int write_timing_gates_file(const char* path);

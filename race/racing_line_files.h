// The racing-line store on disk: one file per skill in the track folder
// ("lines_novice", "lines_amateur", "lines_expert"), read at track load,
// written back at the next load and at shutdown while learning is on;
// thinning crowded first-lap sections; freeing the store.
//
// The file (text):
//   ct03 <sections>
//   then per section in table order: <lines that follow>
//   then per line: <points> <section_tics> <pair_tics> <runs_completed>
//       <best_section_tics> <best_pair_tics> <sum_section_tics>
//       <sum_pair_tics> <runs_failed>
//     and one "[x y z] speed lean" line per point.
// Only slots with points are written, in slot order; reading fills a
// section's slots from the first, so they close up. Any white space may
// stand around the numbers and brackets.
#pragma once

struct file_stream;
struct racing_line;

// The file names by skill: 0 novice, 1 amateur, 2 expert.
extern const char* const lines_file_names[3];

// The skill whose lines are loaded, -1 when none are: set when a lines file
// is opened for a track, used to pick the file written back.
extern int current_lines_skill;

// Reads one line entry into the slot, or reads and drops it when line is
// null. The slot's old points are freed first. A point count outside
// 0..kMaxLinePoints is refused with a message (its points are skipped); a
// point list that ends early, or holds a value that is not finite or out of
// reach, leaves the slot without points and its numbers as they were. A
// read line takes the next line id and has its run statistics brought into
// range. Returns the number of values the last read converted (-1 at the
// end of the input).
int read_racing_line(file_stream* stream, racing_line* line);

// Empties the store and reads a lines file into it: nothing unless its
// section count equals the track's. Returns the number of lines read; with
// dropped, also how many entries were dropped or cut short without a message
// of their own (a header that does not fit the track counts as one).
int read_lines_stream(file_stream* stream, int* dropped = nullptr);

// Opens "@" + track folder + "/" + the skill's file name, makes the skill
// the current one and reads the file. A missing file loads nothing, without
// a message; one spoiled in silence says once, with the file's name, how
// many entries it dropped. Returns the number of lines read; 0 for a skill outside 0..2.
int read_ai_lines(int skill);

// Writes the store to "@" + track folder + "/" + name while learning is
// on; nothing otherwise, nor without a line table. The file is written
// under a temporary name and renamed over the old one, so a failed write
// keeps the old lines. A file that cannot be created is skipped silently.
void write_ai_lines(const char* name);

// Writes the store to a path whatever the learning switch says (the data
// generator's default lines). 1, or 0 when the file cannot be written.
int write_lines_file(const char* path);
// The same into an open stream (a memory one in the fuzz targets).
void write_lines_stream(file_stream* out);

// write_ai_lines for the current skill, when lines of a skill are loaded.
void write_current_ai_lines();

// Thins each first-lap section in which more than 43 of the 45 slots hold
// points: each pass empties the line crossing most others and the line
// autopilot_line_times names, and counts two fewer, until 43 or fewer are
// counted.
void prune_ai_lines();

// Frees every slot's points and empties every slot of the table.
void free_ai_lines();

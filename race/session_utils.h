// Small services of the race session: the ground queries that stand objects
// and cameras on the terrain, the two file-name helpers, and whether a
// slot's rider is shown and heard now.
#pragma once

struct file_stream;
struct terrain;

// "@" + folder + "/" + name opened in the mode; null when it does not open.
file_stream* open_in_dir(const char* folder, const char* name, const char* mode);

// The texture whose name is the name with its suffix replaced; 0 when the
// name does not end with the suffix or that texture does not load.
int replace_suffix_and_test(const char* name, const char* suffix, const char* replacement);

// The ground height at world (x, z): the terrain's own triangulated query.
float session_terrain_height(const terrain* t, float x, float z);

// The height averaged over about 10 ft around (x, z): weight 1 within 10 ft,
// falling to 0 over one more sample spacing.
float average_ground_height(const terrain* t, float x, float z);

// The highest height sample within `reach` ft of (x, z) along both axes
// (samples beyond the field repeat its edge); 0 without heights. Near a
// steep wall the average lies well below the wall's top: this is what keeps
// a camera out of the earth.
float highest_ground_near(const terrain* t, float x, float z, float reach);

// 1 when the slot's rider is neither drawn nor heard now: an empty slot,
// another local human during an online warm-up (unless watched), or a
// history rider out of its recorded time or out of contact.
int rider_hidden(int slot);

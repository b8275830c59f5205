// Racing lines: the candidate paths of the track's line table (45 per
// section, the first lap's sections followed by one normal lap's), what a
// line costs under each cost mode, the rule by which a line of one section
// may follow a line of the section before, and the small lookups the line
// analysis, the auto pilot and the learning share.
//
// Sections: section 0 runs from the start to the first counted gate of the
// lap gate list, section s from counted gate s - 1 to counted gate s, and the
// numbers go on counting through later laps ("unfolded" numbers). The table
// holds E + k sections (E = first_lap_sections, k = normal_lap_sections):
// unfolded section s lives at table section s when s < E, else at
// E + (s - E) mod k. The table exists only with timing (E and k both 3 or
// more); without it every function here reports nothing.
#pragma once
#include "riders/vec3.h"

#include "terrain/track.h"

// Cost modes of the analysis and the auto pilot: 0 to 2 cost a line by its
// expected time with failure penalties of growing weight; 3 explores.
enum cost_mode { cost_mode_safe = 0, cost_mode_bold = 1, cost_mode_brave = 2, cost_mode_explore = 3 };

// Five seconds in tics: the penalty of a failed run and of an untried pair.
constexpr int five_seconds_tics = 640;
// The cost of a line not yet tried often enough, and of no chain at all.
constexpr int untried_line_cost = 1000000;
constexpr int no_chain_cost = 100000000;
// "No line" in the back pointers of the analysis.
constexpr int no_line = lines_per_section;

// Sections of the table (E + k); 0 without a line table.
int line_table_sections();

// The table section of unfolded section s; -1 for a negative s or without a
// table.
int table_section(int s);

// The 45 slots of a table section (0 .. sections - 1); null outside the table.
racing_line* section_lines(int table_section);

// The line of a table section whose line_id is id; null for id 0 or none.
racing_line* find_line_by_id(int table_section, int id);

// The cost of one line under a mode; lower is better. Modes 0 and 1 need 5
// completed runs, mode 2 one, else the line costs untried_line_cost. Mode 3
// makes untried lines cheapest and shuns lines that mostly fail.
int line_cost(const racing_line* line, int mode);

// The estimate in tics of a line's section and the next together: its
// average pair time over completed runs plus a failure share of 5 s; for an
// untried line its learned pair time x 5/4, plus 5 s when it ever failed.
int line_pair_estimate(const racing_line* line);

// The centre, in x and z, of the circle through three points (y from p1).
// Three points in line give a centre 1000000 half-chords away.
vec3 line_circumcentre(const line_point& p1, const line_point& p2, const line_point& p3);

// Whether line b of section s + 1 may follow line a of section s: a has at
// least 3 points and b at least 2; b does not start more than 15 ft/s slower
// than a ends; b starts within 2.5 ft of the circle through a's last three
// points and its second point keeps to within 2 ft of that circle's radius
// at its first.
bool line_may_follow(const racing_line* a, const racing_line* b);

// Empties a slot: its points freed, its fields the empty values.
void racing_line_empty(racing_line* line);

// Copies n points into a slot as its new path with fresh statistics and
// the next line id; last_picked_tic stays. The old points are freed. False
// (slot unchanged) when the copy cannot be allocated or n is out of range.
bool racing_line_store(racing_line* line, const line_point* points, int n, int section_tics, int pair_tics);

// Slots holding points in the 45 lines of a section.
int lines_in_use(const racing_line* lines);

// The line of a full section that a new one should evict, or -1: with more
// than 22 good lines (more completed runs than failures) the slowest line
// of all by its pair estimate, else the slowest of those that fail at least
// as often as they succeed. A line whose start no other line's start comes
// within 2 ft of counts only 3/4 of its time, which protects distinct lines.
// Ties go to the lower index.
int autopilot_line_times(const racing_line* lines);

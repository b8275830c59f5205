// Points series: championships of events raced one after another on given
// tracks against a fixed field of numbered computer riders. A ".series"
// file describes one; its progress is kept in a companion "_standings" file
// in the home folder, one line per completed event with each column's
// finishing place (counted from 1; the player is the last column).
//
// Columns: series rider k (file order) is column k, the player column n.
#pragma once

#include "riders/rider.h"

constexpr int series_points_read = 40; // moto and round points given per event
constexpr int series_columns = rider_slot_count;

struct series_event {
    const char* name;                  // interned
    int track;                         // index into the track catalogue
    int minutes;                       // 0 for a race by laps
    int laps;
    int moto_points[series_columns];   // by finishing place 0, 1, ...
    int round_points[series_columns];  // by round rank; first 0: the event closes no round
    int place[series_columns];         // per column, from 0; n when not placed
    int rank[series_columns];          // per column, in the round this event closes
};

struct points_series {
    const char* name;            // interned
    char standings_path[300];    // "@" + file name + "_standings"
    int event_count;
    series_event* events;
    int events_done;
    int skill;                   // 0 Novice, 1 Amateur, 2 Expert
    int rider_count;             // n, at most kMaxSeriesRiders
    int rider_numbers[series_columns];
};

// The series read at start-up, and the one whose event is being raced.
extern points_series* series_list;
extern int series_count;
extern int series_active;         // index into series_list, -1 none
extern int series_pending_event;  // that series' event being raced, -1 none

// Fills one series from "@" + file name and its standings file. 0 (nothing
// held) when the file is missing or broken; counts beyond the limits are
// refused with a message.
int read_series(points_series* series, const char* file_name);
void free_series(points_series* series);
// The same over an open stream, without the standings (for tests and
// fuzzing): the file name only names the standings file.
struct file_stream;
int read_series_from(points_series* series, file_stream* stream, const char* file_name);
// Reads standings lines into a series that was read; returns events done.
int read_series_standings_from(points_series* series, file_stream* stream);

// Reads every file-index name ending in ".series" into series_list, in
// index order, leaving out those that fail. Returns the count.
int read_series_list();
void free_series_list();

// Records the pending event's finishing order (the results when final,
// else the running order) and rewrites the standings file; clears the
// pending event.
void update_series_standings();

// Recomputes the round ranks of every completed round-closing event.
void rank_standings(points_series* series);

// A column's series score: its round points over the completed rounds.
int series_score(const points_series* series, int column);

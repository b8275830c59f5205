// The end of a race: the results table with track-cut penalties applied
// (a penalty longer than the best lap costs whole laps first) and the
// "@results.txt" file of it.
#pragma once

// Builds results_table from every rider, penalties applied, in rank order.
void build_results();

// Writes the results table to the named file ("@results.txt" in the home
// folder), times relative to the gate drop, the date as a signed 32-bit
// count of seconds. Writes nothing when the table is empty or its first
// rider has not finished. 1 when written.
int write_results_file(const char* name);

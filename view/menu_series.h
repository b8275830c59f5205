// The points-series screens: the list of series (screen 4) and one series'
// event page (screen 5) with its standings table, from which the next event
// is raced for points or as practice, or the points are reset.
#pragma once

#include "view/menu_lists.h"

extern list_page series_page;
// The series screen 5 shows: an index into series_list.
extern int series_shown;

// Fills the list page with page `page` of the series names.
void fill_series_page(int page);
// The screen-4 selection rule: hidden page buttons and empty rows are
// passed over; on the last page the candidate turns back at "Next Page".
int series_list_candidate(int candidate, int direction, int page, int count);
// The lineup of the shown series' next event; 0 when none is left.
int series_event_lineup(int lineup[160]);
// Starts the shown series' next event: 0 when it has none left.
int start_series_event();
void draw_series_standings();
// The text of one round cell of the table for a rider column; rounds are
// counted from 0. out needs 64 bytes.
void series_round_cell(const struct points_series* s, int round, int column, char* out);

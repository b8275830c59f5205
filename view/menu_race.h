// The screens from which races start: New Race (screen 1) with its 40
// starting gates, Time Trial (6) and Playback Race (3). Starting always
// leaves the menus, drops an online connection first and hands the race to
// menu_hooks.load_track.
#pragma once

#include "view/menu_lists.h"
#include "view/widgets.h"

// "Track": the track catalogue's long names; shared by New Race and Time
// Trial. Its current item is game.track_choice.
extern menu_choice track_menu_choice;
// The green "Start" of New Race and Time Trial.
extern menu_button start_button;
// The playback screen's page of demos.
extern list_page playback_page;

// The New Race start: 1 when the race was handed to load_track, 0 when it
// was refused (a race with neither minutes nor laps has no length).
int start_new_race();
// The Time Trial start.
void start_time_trial();

// Fills the playback page with page `page` of the demo list.
void fill_playback_page(int page);

// game.track_choice follows the Track choice (after every menu key).
void sync_track_setting();
void init_race_menus();

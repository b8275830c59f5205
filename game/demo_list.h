// The program's side of demos: the list of demos the file index holds
// (start-up step 19), what the Playback Race screen plays from it, the demo
// named on the command line, and the replay services installed at start-up.
#pragma once

// Every file-index name under "demos/" ending ".tqdemo", in index order,
// with its display name (the text after the last "/" up to the last ".").
// Built at start-up; a demo recorded during the run appears after a
// restart. With debug on, each is logged "path -> name".
void build_demo_list();
void free_demo_list();
int demo_list_count();
const char* demo_list_name(int index);  // null out of range
const char* demo_list_path(int index);  // file-index name, null out of range

// The Playback Race row: plays demo `index` of the list, watching it
// ("Playback Only", race_against 0) or with the player at the first
// "Human" gate (gate 1 when none is) and the Record Demo choice.
void play_listed_demo(int index, int race_against);

// Start-up step 29: opens the demo named on the command line and makes its
// track (when the catalogue holds it) the start track. 1 when it opened.
int open_command_line_demo();

// The demo services of the race session and of the game's hooks (the clock
// for the recorder, --accurate-skip, the rewind and skip keys).
void install_demo_services();

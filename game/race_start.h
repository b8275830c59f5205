// The main program's side of the race session: the services it installs
// into the race (the player's appearance, the set-up transfer), the first
// track of start-up, and the race's share of shutdown.
#pragma once

// Installs the game's race services (start-up, after the settings exist).
void install_race_services();

// Start-up: loads the Track choice's track with the line-up when a start
// track was given. Returns 1 when a track is loaded.
int load_start_track(int play_demo);

// A race started from the menus: the Track choice's track (game.track_choice)
// with these race settings, published to the frame loop.
void start_race_from_menu(const int* lineup, int play_demo, int record_demo, int time_limit_tics, int laps,
                          int skill);

// An online race's track has been loaded by the network client: the frame
// loop shows it.
void publish_online_track();

// The --warp restart: when the leader has run the final lap, rotates the
// line-up one gate along and starts the race again from the race settings.
// Returns 1 when it restarted.
int restart_race_when_done();

// Shutdown steps 3 to 8: lines, riders, script, demos and the track.
void shutdown_race();

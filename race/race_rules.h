// Start-up wiring of the race rules: into the riders library (the running
// order refresh that gate crossings ask for, the roost particle pool that
// wheel contacts throw particles into) and into the race session's
// services (running order, series standings, off course, the roost pool).
#pragma once

// Installs those hooks, keeping the other hooks of both tables as they are.
void install_race_rules();

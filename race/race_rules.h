// Start-up wiring of the race rules into the riders library: the running
// order refresh that gate crossings ask for, and the roost particle pool
// that wheel contacts throw particles into.
#pragma once

// Installs the riders' refresh_running_order hook and spawn_roost_particle
// hook, keeping the riders' other hooks as they are.
void install_race_rules();

// The game's side of the race-server client: the services the client asks
// of the game, and the client's entries in the race, script, terrain,
// control and menu tables.
#pragma once

// Start-up, after the race services: installs everything above.
void install_net_client();

// Leaving a server for an offline race or at shutdown: the disconnect
// datagram when connected, then the client's reset.
void leave_server();

// Installs the state history and the demo recorder and reader in the race
// session's services table (race/session.h) and in the running order's
// hooks, so track loading and the race tic reach them.
#pragma once

void install_replay_services();

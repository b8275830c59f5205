// Shared by the running order, penalties and results files.
#pragma once
#include "riders/race_state.h"

// One entry per existing rider, in slot order: slot, gates passed, tic of
// the last gate passed (0 before the first).
void fill_running_entries(running_entry* entries, int* count);

// The race fields the riders read (race_fields.h).
#include "riders/race_fields.h"

// gate_drop_tic is defined with the other race fields (race_state.cpp).
int knockout_tics[knockout_table_size] = {};

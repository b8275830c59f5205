// The race fields the riders read (race_fields.h).
#include "riders/race_fields.h"

int gate_drop_tic = 0;
int knockout_tics[knockout_table_size] = {};

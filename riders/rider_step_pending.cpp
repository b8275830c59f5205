// The rider step's shares that belong to the seat, crash and dab code and
// are not built yet: each does nothing, so the step runs a rider that is
// never marked down, cannot crash, has no seat springs and never dabs. The
// code that provides a share replaces its empty body here (and removes it
// from this file) without touching the step's order in rider_step.cpp.
#include "riders/rider_step.h"

// Item 1: marks a rider that stopped after the gate drop as down.
void rider_down_test(rider*) {}

// Item 3: takeoff and landing stamps; crash detection, or while crashed the
// crashed rider's upkeep.
void rider_crash_share(rider*) {}

// Item 5: back-up push, or the automatic dab and the stopped hold.
void rider_foot_aids(rider*) {}

// Item 6: the soft seat springs between torso and frame.
void rider_seat_joints(rider*) {}

// Item 11: while crashed the dab foot rises; otherwise the dab push and the
// auto-align aid.
void rider_dab_share(rider*) {}

// Item 13 (and all a kinematic rider does): the dab decay and the feet.
void rider_update_feet(rider*) {}

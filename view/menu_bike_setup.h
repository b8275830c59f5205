// The bike set-up screens (Bike Setup, Suspension and Gearing, Advanced
// Stability Setup): what they show beyond the widgets themselves. The
// drawers and key handlers are reached through draw_menu and menu_key.
#pragma once

#include <cstddef>

// The value Suspension and Gearing shows beside slider row 1..20 for the
// bike the Bike choice names ("0.464 kg/mm", "13.00 teeth"): 1 and the text
// in out, or 0 when that row shows none or the bike is not a stock model.
int suspension_derived_text(int row, char* out, size_t room);

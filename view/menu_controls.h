// Customize Controls (screen 10): the twenty control bindings, one row each
// with its label and what it is bound to, below the back button. Activating
// a row starts the capture of a new input for its binding; the capture
// itself (keys, axes moved to one end, Esc) is the bindings module's.
#pragma once

#include "game/bindings.h"
#include "view/widgets.h"

// What a binding's row shows: "<<PRESS A KEY>>" while it is being captured,
// else the key name, else the axis name with " (Negative)" or " (Positive)"
// after it (negative when the range's high end is below 0), else "None".
// out needs 1024 bytes.
void binding_row_text(const control_binding* binding, char* out);

// One row at the pen: the label box, then the binding text in the widget
// colours (highlighted when selected). Records the row's rectangle, from the
// pen 41.99667 lines to the right and one line tall.
void draw_binding_row(control_binding* binding, int highlighted, const pen2& pen, const pen2& scale);

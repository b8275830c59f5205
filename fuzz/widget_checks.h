// What the targets over settings files ask of every widget record a file
// may set: a slider finite and in its range, a choice on one of its items,
// a text field terminated within its capacity. A broken record traps.
#pragma once
#include "view/widgets.h"

#include <cmath>
#include <cstring>

namespace widget_checks {

inline void slider(const menu_slider& s)
{
    if (!std::isfinite(s.value) || s.value < double(float(s.min)) || s.value > double(float(s.max)))
        __builtin_trap();
}

// Every slider of a table (the fork's, the shock's).
template <class Table>
inline void sliders(const Table& table)
{
    for (const menu_slider& s : table)
        slider(s);
}

inline void choice(const menu_choice& c)
{
    if (c.count > 0 && (c.current < 0 || c.current >= c.count))
        __builtin_trap();
}

inline void field(const menu_text_field& f)
{
    if (strnlen(f.text, size_t(f.capacity) + 1) > size_t(f.capacity))
        __builtin_trap();
}

} // namespace widget_checks

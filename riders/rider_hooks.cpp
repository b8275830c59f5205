// The riders library's hook table and its defaults.
#include "riders/rider_hooks.h"

#include "riders/rider.h"

#include "core/hooks.h"

#include <cstdarg>
#include <cstdio>

namespace {

int default_hidden(int slot)
{
    // The record is looked up first, so rider_slots is read only for a slot that has one.
    return rider_slot_record(slot) == nullptr || rider_slots[slot] == nullptr;
}

int drop_particle(const float*, const float*, const roost_type*)
{
    return 0;
}

constexpr rider_hooks defaults = {core_show_message, default_hidden, drop_particle};
rider_hooks installed = defaults;

} // namespace

const rider_hooks* rider_get_hooks()
{
    return &installed;
}

void rider_set_hooks(const rider_hooks* hooks)
{
    // Starting from the defaults lets a null entry undo a hook installed earlier.
    installed = defaults;
    if (!hooks)
        return;
    if (hooks->show_message)
        installed.show_message = hooks->show_message;
    if (hooks->rider_hidden)
        installed.rider_hidden = hooks->rider_hidden;
    if (hooks->spawn_roost_particle)
        installed.spawn_roost_particle = hooks->spawn_roost_particle;
}

void rider_message(const char* format, ...)
{
    char text[1100];
    va_list args;
    va_start(args, format);
    // Text beyond 1099 characters is cut, and the result is still terminated. The buffer ends with
    // this call, so a hook that keeps the message must copy it.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    installed.show_message(text);
}

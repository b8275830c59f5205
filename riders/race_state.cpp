// The race fields the riders read and the running-order hook.
#include "riders/race_state.h"

// Plain storage for race values plus one replaceable hook: a refresh request goes through the
// installed hook, and by default changes nothing.
int gate_drop_tic = 0;
int race_laps = 0;
running_entry running_order[rider_slot_count];
int running_count = 0;

namespace {

void keep_order() {}

constexpr race_state_hooks defaults = {keep_order};
race_state_hooks installed = defaults;

} // namespace

void race_state_set_hooks(const race_state_hooks* hooks)
{
    // Starting from the defaults drops any earlier hook, so the pointer called later is never
    // null.
    installed = defaults;
    if (hooks && hooks->refresh_running_order)
        installed.refresh_running_order = hooks->refresh_running_order;
}

void refresh_running_order()
{
    installed.refresh_running_order();
}

rider* running_leader()
{
    if (running_count < 1)
        return nullptr;
    int slot = running_order[0].slot;
    return slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : nullptr;
}

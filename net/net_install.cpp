// The client's entries in the race's tables: the identities track loading
// asks for when it creates remote riders (and the own rider online), the
// clearing of the slot tables, and the tic each remote rider was last heard
// from, which the running order's "unheard for a second" test reads.
#include <cstring>

#include "net/net_client.h"
#include "race/running_order.h"
#include "race/session.h"

namespace {

const char* text_or_null(const char* text)
{
    return text && text[0] ? text : nullptr;
}

int remote_identity(int slot, rider_identity* out)
{
    // A rider whose information arrived, whatever it named: an empty or
    // unknown bike model takes the bike table's fallback with a message.
    if (slot < 0 || slot >= kNetSlots || (net_lineup[slot] == 0 && !slot_identity[slot].bike[0]))
        return 0;
    const net_identity& id = slot_identity[slot];
    *out = {};
    out->bike = id.bike;
    out->number = id.number;
    out->name = text_or_null(id.name);
    out->body_skin = text_or_null(id.body_skin);
    out->head_skin = text_or_null(id.head_skin);
    out->bike_skin = text_or_null(id.bike_skin);
    out->wheel_skin = text_or_null(id.wheel_skin);
    return 1;
}

} // namespace

void install_net_race_hooks()
{
    race_hooks h = {};
    h.remote_identity = remote_identity;
    h.reset_slot_tables = reset_slot_tables;
    install_race_hooks(&h);
    running_order_hooks order = running_order_get_hooks();
    order.last_heard_tic = net_last_heard_tic;
    running_order_set_hooks(&order);
}

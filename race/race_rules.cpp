// Installs the race rules' hooks in the riders library and the session.
#include "race/race_rules.h"

#include "race/points_series.h"
#include "race/roost_particles.h"
#include "race/running_order.h"
#include "race/session.h"

#include "riders/race_state.h"
#include "riders/rider_hooks.h"

namespace {

// Wraps rider_off_course in a plain int function whose address can go in the session's hook table.
int off_course(rider* r)
{
    return rider_off_course(r);
}

} // namespace

void install_race_rules()
{
    race_state_hooks order = {};
    order.refresh_running_order = refresh_running_order_unless_final;
    race_state_set_hooks(&order);

    // Start from a copy of the installed table, so that setting it back whole changes the roost
    // hook and keeps the others.
    rider_hooks riders = *rider_get_hooks();
    riders.spawn_roost_particle = spawn_roost_particle;
    rider_set_hooks(&riders);

    // This table starts empty instead, with just the entries named below filled in.
    race_hooks services = {};
    // The race tic tests session.results_final itself before calling this one.
    services.update_running_order = update_running_order;
    services.update_series_standings = update_series_standings;
    services.rider_off_course = off_course;
    services.attach_roost_billboards = attach_roost_billboards;
    services.reset_roost_particles = reset_roost_particles;
    services.update_roost_particles = update_roost_particles;
    install_race_hooks(&services);
}

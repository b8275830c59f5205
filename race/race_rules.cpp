// Installs the race rules' hooks in the riders library.
#include "race/race_rules.h"

#include "race/roost_particles.h"
#include "race/running_order.h"

#include "riders/race_state.h"
#include "riders/rider_hooks.h"

void install_race_rules()
{
    race_state_hooks order = {};
    order.refresh_running_order = refresh_running_order_unless_final;
    race_state_set_hooks(&order);

    rider_hooks riders = *rider_get_hooks();
    riders.spawn_roost_particle = spawn_roost_particle;
    rider_set_hooks(&riders);
}

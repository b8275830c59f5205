// Fuzz target: a set-up file under "@setups/" as players share them, read
// through read_setup_file (the file in a home folder of the target's own).
// Whatever the file holds, every set-up slider stays finite and in its range,
// every choice on one of its items and the text fields terminated within
// their capacity.
#include "file_fuzz.h"

#include "core/intern.h"
#include "game/config.h"
#include "game/messages.h"
#include "game/setting_widgets.h"
#include "game/setups.h"
#include "widget_checks.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    file_fuzz::home("setups");
    hide_spam = 1;
    reset_config_defaults();
    terrain_fuzz::write("xdg/Tarnhill/setups/shared", data, size);
    read_setup_file("shared");
    for (const menu_slider* s : {&stability_slider, &leveling_slider, &roll_limit_angle_slider,
                                 &restricted_lock_slider, &land_damping_rampup_slider, &max_dab_speed_slider,
                                 &front_sprocket_slider, &rear_sprocket_slider, &rider_mass_distribution_slider})
        widget_checks::slider(*s);
    widget_checks::sliders(fork_sliders);
    widget_checks::sliders(shock_sliders);
    widget_checks::choice(bike_choice);
    for (const menu_choice& c : appearance_choices)
        widget_checks::choice(c);
    widget_checks::field(rider_name_field);
    widget_checks::field(rider_number_field);
    reset_config_defaults();
    free_interned_texts();
    clear_message_log();
    return 0;
}

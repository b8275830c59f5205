// Fuzz target: the "key=value" lines of "@config" and of the set-up files
// that players share. Whatever the text, every slider stays finite and in its
// range, every choice on one of its items, every text field terminated within
// its capacity, and no axis binding has a range that would divide by zero.
#include "core/files.h"
#include "core/intern.h"
#include "game/bindings.h"
#include "game/config.h"
#include "game/game.h"
#include "game/messages.h"
#include "game/setting_widgets.h"
#include "game/setups.h"
#include "widget_checks.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    hide_spam = 1;
    reset_config_defaults();
    file_stream* stream = file_open_bytes(data, size, 0);
    read_config_stream(stream);
    file_close(stream);
    for (const menu_slider* s : {&laps_slider, &minutes_slider, &fov_slider, &ground_detail_slider,
                                 &roost_density_slider, &stability_slider, &leveling_slider,
                                 &roll_limit_angle_slider, &restricted_lock_slider, &land_damping_rampup_slider,
                                 &max_dab_speed_slider, &front_sprocket_slider, &rider_mass_distribution_slider})
        widget_checks::slider(*s);
    widget_checks::sliders(fork_sliders);
    widget_checks::sliders(shock_sliders);
    for (const menu_choice* c : {&bike_choice, &robot_skill_choice, &render_method_choice, &stop_wheelies_choice,
                                 &video_mode_choice, &use_fbo_choice})
        widget_checks::choice(*c);
    for (const menu_choice& c : gate_choices)
        widget_checks::choice(c);
    widget_checks::field(server_field);
    widget_checks::field(rider_name_field);
    widget_checks::field(rider_number_field);
    for (const auto& entry : game.server_history)
        if (strnlen(entry, sizeof entry) >= sizeof entry)
            __builtin_trap();
    if (!(game.map_scale >= 0.125f && game.map_scale <= 8.0f))
        __builtin_trap();
    for (const control_binding& b : control_bindings)
        if (b.axis_name && (!std::isfinite(b.range_low) || !std::isfinite(b.range_high) || b.range_low == b.range_high))
            __builtin_trap();
    // Interned names go with the bindings that held them.
    reset_config_defaults();
    free_interned_texts();
    clear_message_log();
    return 0;
}

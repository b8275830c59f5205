// The game's race services, the first track of start-up, the --warp
// restart and the race's share of shutdown.
#include "game/race_start.h"

#include "editor/editor.h"
#include "game/control_hooks.h"
#include "game/frame_loop.h"
#include "game/game.h"
#include "game/setting_widgets.h"
#include "game/setups.h"
#include "platform/log.h"
#include "race/race_rules.h"
#include "race/race_tic.h"
#include "race/racing_line_files.h"
#include "race/session.h"
#include "race/session_utils.h"
#include "race/track_load.h"
#include "riders/lap_timing.h"
#include "riders/physics.h"
#include "riders/rider_build.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_hooks.h"
#include "sound/engine_sound.h"
#include "script/track_script.h"
#include "terrain/terrain.h"
#include "terrain/track.h"
#include "view/menu_lists.h"

namespace {

// Lifting a rider clear of raised ground stops after this many quarter feet.
constexpr int kMaxReseatSteps = 4096;

const char* choice_item(const menu_choice& c)
{
    if (!c.items || c.current < 0 || c.current >= c.count)
        return nullptr;
    return c.items[c.current];
}

// The configured appearance; a skin index outside its list means none.
void player_identity(rider_identity* out)
{
    *out = {};
    out->bike = choice_item(bike_choice);
    if (!out->bike)
        out->bike = "yz250f(2017)";
    out->number = rider_number_field.text && rider_number_field.text[0] ? rider_number_field.text : "1";
    out->name = rider_name_field.text;
    // The appearance choices name variants; the rider takes their files.
    out->body_skin = appearance_file(0);
    out->head_skin = appearance_file(1);
    out->bike_skin = appearance_file(2);
    out->wheel_skin = appearance_file(3);
}

void publish_track()
{
    game.track_folder = track_state.loaded ? track_state.folder : nullptr;
    loop_state.watched_slot = session.watched_slot;
}

int leader_laps()
{
    if (running_count <= 0)
        return 0;
    return laps_at_position(running_order[0].gates_passed);
}

rider* slot_rider(int slot)
{
    return slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : nullptr;
}

int status_of(int slot)
{
    return slot >= 0 && slot < rider_slot_count ? slot_status[slot] : slot_from_history;
}

int order_slots(int* slots, int capacity)
{
    int n = running_count < capacity ? running_count : capacity;
    for (int i = 0; i < n; ++i)
        slots[i] = running_order[i].slot;
    return n;
}

void load_slot_engine_sound(int slot, rider* r, const char* bike_skin)
{
    if (slot >= 0 && slot < kEngineVoiceSlots)
        load_engine_sound(&engine_voices[slot], r, bike_skin);
}

int time_trial_on()
{
    return session.time_trial;
}

// Leaving the editor (Tab): the ground is rebuilt at once, and every rider
// is lifted clear of ground the editor may have raised under it: up by
// 1/8 ft, then a quarter foot at a time while its wheels or body still
// touch, then back down by 1/8 ft.
void leave_editor()
{
    if (race_terrain.heights)
        terrain_update_all(&race_terrain);
    for (int k = 0; k < rider_slot_count; ++k) {
        rider* r = rider_slots[k];
        if (!r)
            continue;
        rider_translate(r, 0.0f, 0.125f, 0.0f);
        // Bounded: ground raised higher than this is left to the rider's
        // own recovery.
        for (int step = 0; step < kMaxReseatSteps && race_services.collide_terrain(r); ++step) {
            physics_empty_contacts();
            rider_translate(r, 0.0f, 0.25f, 0.0f);
        }
        physics_empty_contacts();
        rider_translate(r, 0.0f, -0.125f, 0.0f);
    }
    physics_empty_contacts();
}

void start_editor()
{
    editor_init(&race_terrain);
}

} // namespace

void install_race_services()
{
    control_hooks.slot_rider = slot_rider;
    control_hooks.slot_status = status_of;
    control_hooks.running_order = order_slots;
    control_hooks.time_trial = time_trial_on;
    control_hooks.restart_rider = restart_rider;
    control_hooks.simulate_tick = simulate_tick;
    race_hooks h = {};
    h.player_identity = player_identity;
    h.apply_bike_setup = apply_setup_when_stopped;
    h.load_engine_sound = load_slot_engine_sound;
    h.free_engine_sound = free_engine_sound;
    h.editor_init = start_editor;
    h.editor_free = editor_free;
    control_hooks.editor_key = editor_key;
    control_hooks.leave_editor = leave_editor;
    h.mark_setup_reported = take_setup_snapshot;
    install_race_hooks(&h);
    install_track_script_host();
    rider_hooks rh = {};
    rh.rider_hidden = rider_hidden;
    rider_set_hooks(&rh);
    // After the riders' table above, which it keeps.
    install_race_rules();
}

int load_start_track(int play_demo)
{
    if (!game.start_track && !play_demo)
        return 0;
    track_state.selected_track = game.track_choice;
    track_state.configured_erosion_rate = game.initial_erosion_rate;
    load_track(game.lineup, play_demo, 0, 0, 1000, robot_skill_choice.current);
    publish_track();
    return track_state.loaded;
}

void start_race_from_menu(const int* lineup, int play_demo, int record_demo, int time_limit_tics, int laps,
                          int skill)
{
    track_state.selected_track = game.track_choice;
    track_state.configured_erosion_rate = game.initial_erosion_rate;
    load_track(lineup, play_demo, record_demo, time_limit_tics, laps, skill);
    publish_track();
}

void publish_online_track()
{
    publish_track();
}

int restart_race_when_done()
{
    if (!track_state.loaded || session.final_lap <= 0 || leader_laps() < session.final_lap)
        return 0;
    rotate_gate_picks(1);
    track_state.configured_erosion_rate = game.initial_erosion_rate;
    load_track(game.lineup, 0, record_demo_choice.current, int(60.0 * minutes_slider.value / seconds_per_tic),
               int(laps_slider.value), robot_skill_choice.current);
    publish_track();
    return 1;
}

void shutdown_race()
{
    write_current_ai_lines();
    free_ai_lines();
    free_race_riders();
    race_services.unload_track_script();
    race_services.free_script_sounds();
    race_services.close_demo_playback();
    race_services.finish_demo();
    if (track_state.loaded)
        free_track();
    game.track_folder = nullptr;
}

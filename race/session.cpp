// The race session record, the network fields it reads while no client
// exists, and the defaults of the services neighbours provide later.
#include "race/session.h"

#include "riders/autopilot.h"
#include "riders/ground_contacts.h"
#include "riders/rider_collisions.h"
#include "riders/rider_roost.h"

// Holds the race's shared globals and the table of function pointers through which the race calls
// its services. The table starts as a copy of kDefaults, so a call through race_services lands on
// a real function before anything is installed. Modules lay their own entries over it with
// install_race_hooks, and reset_race_hooks drops them all again. race_session_reset is separate
// and touches only the session and the network fields.
race_session session;
int server_socket = -1;
int own_slot = kNoOwnSlot;
int server_race_state = 0;
terrain race_terrain;
int race_headless = 0;

namespace {

// Clears the whole record first, so the four skin fields reach the caller as null.
void default_player(rider_identity* out)
{
    *out = {};
    out->bike = "yz250f(2017)";
    out->number = "1";
    out->name = "Player";
}

int no_identity(int, rider_identity*)
{
    return 0;
}
int no_demo()
{
    return 0;
}
const char* no_folder()
{
    return nullptr;
}
void nothing() {}
void nothing_int(int) {}
void nothing_text(const char*) {}
void no_engine_sound(int, rider*, const char*) {}
int never_off_course(rider*)
{
    return 0;
}
void nullptr_setup(rider*) {}
// Leaves both tic outputs unwritten, so a caller must test the result before reading them, as
// rider_hidden does.
int no_history(int, int, int*, int*)
{
    return 0;
}

// Adapter for the collide_object entry: rider_collide_object takes one more argument after the
// shape, and a fixed object passes null there.
int object_fixed(rider* r, sphere_set* shape, const float* position, const float* rotation)
{
    return rider_collide_object(r, shape, nullptr, position, rotation);
}

// The entries are positional and must follow the member order of race_hooks. Many share a
// signature, so two swapped entries could compile and still call the wrong service. A new member
// needs its default at the same place here and a take line in install_race_hooks.
constexpr race_hooks kDefaults = {
    default_player, no_identity, no_demo, no_folder, no_identity, nothing,
    nothing, nothing, nothing, nothing_int, nothing,
    nothing, nothing_int, no_history,
    nothing,
    nothing_int, nothing_text, nothing, nothing,
    no_engine_sound, nothing_int,
    nothing, nothing, never_off_course,
    nothing_int, nothing, nothing,
    autopilot_set_personality, autopilot_drive,
    rider_collide_terrain, object_fixed, rider_collide_rider, rider_update_wheel_contacts,
    nullptr_setup, nothing, nothing,
    nothing,
};

// A null entry keeps what the slot holds now, which may be an earlier module's function and not
// the default.
template <typename F> void take(F& slot, F given)
{
    if (given)
        slot = given;
}

} // namespace

race_hooks race_services = kDefaults;

void reset_race_hooks()
{
    race_services = kDefaults;
}

void install_race_hooks(const race_hooks* h)
{
    if (!h)
        return;
    race_hooks& s = race_services;
    take(s.player_identity, h->player_identity);
    take(s.remote_identity, h->remote_identity);
    take(s.open_demo_playback, h->open_demo_playback);
    take(s.demo_track_folder, h->demo_track_folder);
    take(s.next_demo_rider, h->next_demo_rider);
    take(s.close_demo_playback, h->close_demo_playback);
    take(s.start_demo_recording, h->start_demo_recording);
    take(s.finish_demo, h->finish_demo);
    take(s.stop_demo, h->stop_demo);
    take(s.record_demo_states, h->record_demo_states);
    take(s.read_demo_chunks, h->read_demo_chunks);
    take(s.reset_state_history, h->reset_state_history);
    take(s.pose_from_history, h->pose_from_history);
    take(s.history_bracket_tics, h->history_bracket_tics);
    take(s.reset_slot_tables, h->reset_slot_tables);
    take(s.script_tic, h->script_tic);
    take(s.load_track_script, h->load_track_script);
    take(s.unload_track_script, h->unload_track_script);
    take(s.free_script_sounds, h->free_script_sounds);
    take(s.load_engine_sound, h->load_engine_sound);
    take(s.free_engine_sound, h->free_engine_sound);
    take(s.update_running_order, h->update_running_order);
    take(s.update_series_standings, h->update_series_standings);
    take(s.rider_off_course, h->rider_off_course);
    take(s.attach_roost_billboards, h->attach_roost_billboards);
    take(s.reset_roost_particles, h->reset_roost_particles);
    take(s.update_roost_particles, h->update_roost_particles);
    take(s.autopilot_set_personality, h->autopilot_set_personality);
    take(s.autopilot_drive, h->autopilot_drive);
    take(s.collide_terrain, h->collide_terrain);
    take(s.collide_object, h->collide_object);
    take(s.collide_rider, h->collide_rider);
    take(s.update_wheel_contacts, h->update_wheel_contacts);
    take(s.apply_bike_setup, h->apply_bike_setup);
    take(s.editor_init, h->editor_init);
    take(s.editor_free, h->editor_free);
    take(s.mark_setup_reported, h->mark_setup_reported);
}

// Value-initialising zeroes the record, so the fields that start at something else are set after
// it. Installed services, race_headless and race_terrain keep their values.
void race_session_reset()
{
    session = race_session{};
    session.flagger_start_tic = kStartBoardTic;
    session.restart_gates_back = 2;
    server_socket = -1;
    own_slot = kNoOwnSlot;
    server_race_state = 0;
}

// The replay modules in the race session's services table.
#include "replay/replay_services.h"

#include "replay/demo_play.h"
#include "replay/demo_record.h"
#include "replay/state_history.h"

#include "race/running_order.h"
#include "race/session.h"

namespace {

// The tic of the newer entry around the current tic; -1 when none.
int newest_tic(int slot)
{
    int older, newer;
    return history_bracket_tics(slot, current_tic, &older, &newer) ? newer : -1;
}

} // namespace

void install_replay_services()
{
    race_hooks h = {};
    h.open_demo_playback = open_demo_playback;
    h.demo_track_folder = demo_track_folder;
    h.next_demo_rider = next_demo_rider;
    h.close_demo_playback = close_demo_playback;
    h.start_demo_recording = start_demo_recording;
    h.finish_demo = finish_demo;
    h.stop_demo = stop_demo;
    h.record_demo_states = record_demo_states;
    h.read_demo_chunks = read_demo_chunks;
    h.reset_state_history = reset_state_history;
    h.pose_from_history = pose_from_history;
    h.history_bracket_tics = history_bracket_tics;
    install_race_hooks(&h);
    running_order_hooks order = {};
    order.history_newest_tic = newest_tic;
    running_order_set_hooks(&order);
}

// Wires the race-server client into the game: the online race start with
// the New Race screen's Record Demo setting, the appearance flag of the
// set-up screens, arcade physics, the track script's messages, the
// identities track loading asks for, gate-time freshness for the running
// order, the erosion and script records, chat and the menus' disconnect.
#include "game/net_link.h"

#include "game/control_hooks.h"
#include "game/messages.h"
#include "game/program.h"
#include "game/race_start.h"
#include "game/setting_widgets.h"
#include "game/setups.h"
#include "net/net_client.h"
#include "net/net_reliable.h"
#include "race/session.h"
#include "race/track_load.h"
#include "script/script_natives.h"
#include "script/track_script.h"
#include "terrain/terrain_hooks.h"
#include "view/menus.h"

#include <cstring>

namespace {

int shapes_matched()
{
    return program.shapes_ok;
}

void load_online_race(int catalogue_index, const int* lineup, int time_limit_tics, int laps)
{
    track_state.selected_track = catalogue_index;
    load_track(lineup, 0, record_demo_choice.current, time_limit_tics, laps, 0);
    publish_online_track();
}

int appearance_pending()
{
    return appearance_changed && current_menu != menu_bike_setup && current_menu != menu_chooser;
}

void appearance_sent()
{
    appearance_changed = 0;
}

void set_arcade_forbidden(int forbidden)
{
    arcade_forbidden = forbidden;
    if (forbidden && arcade_choice.current)
        show_message("Arcade physics disabled");
}

void send_reliable_record(int type, const void* bytes, int length)
{
    net_send_reliable(type, bytes, length);
}

int current_race_id()
{
    return race_id;
}

void send_erosion(const terrain*, const uint8_t* data, int length)
{
    send_erosion_data(data, length);
}

int online()
{
    return server_socket != -1;
}

int race_state()
{
    return server_race_state;
}

void send_chat(const char* text)
{
    net_send_reliable(rec_chat, text, int(strlen(text)));
}

} // namespace

void leave_server()
{
    if (server_socket != -1)
        send_disconnect();
    net_reset();
}

void install_net_client()
{
    net_services s = {};
    s.shapes_ok = shapes_matched;
    s.load_race = load_online_race;
    s.appearance_pending = appearance_pending;
    s.appearance_sent = appearance_sent;
    s.set_arcade_forbidden = set_arcade_forbidden;
    s.script_message = call_script_message_handler;
    net_set_services(&s);

    install_net_race_hooks();

    script_hooks sh = {};
    sh.send_reliable = send_reliable_record;
    sh.race_id = current_race_id;
    script_set_hooks(&sh);

    terrain_hooks th = *terrain_get_hooks();
    th.send_erosion_data = send_erosion;
    terrain_set_hooks(&th);

    control_hooks.online = online;
    control_hooks.server_race_state = race_state;
    control_hooks.send_chat = send_chat;
    menu_hooks.leave_server = leave_server;
}

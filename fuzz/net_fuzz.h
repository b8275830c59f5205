// What the two network fuzz targets share: a client as a server would meet
// it, with a socket on 127.0.0.1 that sends to itself (nothing is read
// back), a one-track catalogue, no track loading, blank rider records in
// a few slots for the state and gate-time paths, and quiet messages.
#pragma once
#include "core/dyn_array.h"
#include "core/hooks.h"
#include "net/net_client.h"
#include "net/net_local.h"
#include "net/net_reliable.h"
#include "platform/udp_socket.h"
#include "race/session.h"
#include "replay/state_history.h"
#include "riders/race_fields.h"
#include "riders/rider.h"
#include "terrain/track_catalogue.h"

#include <cstdint>
#include <cstring>

namespace net_fuzz {

inline void quiet(const char*) {}

inline void no_load(int, const int*, int, int) {}

constexpr int kStandIns = 8;
inline rider stand_ins[kStandIns];

inline char folder[] = "tracks/ridgeback";
inline char long_name[] = "Ridgeback";
inline char* folders[] = {folder};
inline char* long_names[] = {long_name};

constexpr int kStates[8] = {client_contacting, client_info,      client_track_ack,  client_bike_ack,
                            client_start_ack,  client_racing,    client_restart_ack, client_disconnecting};

// Puts the client into the state the first two bytes name.
inline void begin(uint8_t state_byte, uint8_t setup)
{
    core_hooks c = {};
    c.show_message = quiet;
    set_core_hooks(&c);
    net_client_reset_all();
    net_services s = {};
    s.load_race = no_load;
    net_set_services(&s);
    track_catalogue = {folders, long_names, 1};
    reset_state_history();
    int error = 0;
    int sock = udp_open(&error);
    if (sock >= 0) {
        int port = udp_bind_loopback(sock, 0, &error);
        const uint8_t loopback[4] = {127, 0, 0, 1};
        udp_address_set(&net.server_address, loopback, port > 0 ? port : 9);
        server_socket = sock;
    }
    client_state = kStates[state_byte & 7];
    own_slot = (setup & 1) ? kNoOwnSlot : (setup >> 1) % 8;
    race_id = (setup >> 4) & 3;
    net.track_index = 0;
    net.nonce = 0;
    net.clock = 1.0;
    for (int k = 0; k < kStandIns; ++k) {
        rider_slots[k] = &stand_ins[k];
        slot_status[k] = (k == own_slot) ? slot_local_human : slot_from_history;
    }
}

inline void end()
{
    net_client_reset_all();
    for (int k = 0; k < kStandIns; ++k) {
        dyn_array_free(&stand_ins[k].gate_tics);
        stand_ins[k] = rider{};
        rider_slots[k] = nullptr;
        slot_status[k] = slot_from_history;
    }
    track_catalogue = {};
    memset(knockout_tics, 0, sizeof knockout_tics);
    race_session_reset();
    set_core_hooks(nullptr);
}

// Invariants no input may break.
inline void check()
{
    if (!(own_slot == kNoOwnSlot || (own_slot >= 0 && own_slot < kNetSlots)))
        __builtin_trap();
    if (server_race_state < 0 || server_race_state > kWarmupRaceState)
        __builtin_trap();
    if (reliable_held() > kOutOfOrderWindow || reliable_queued() > 1024)
        __builtin_trap();
    if (latest_server_tic < 0 || latest_server_tic > kMaxServerTic)
        __builtin_trap();
    for (int k = 0; k < knockout_table_size; ++k)
        if (knockout_tics[k] < 0 || knockout_tics[k] > kKnockoutMostTics)
            __builtin_trap();
    if (session.erosion_rate > kMaxErosionRate)
        __builtin_trap();
}

// Splits the input into chunks of [length: 2 bytes][bytes] and hands each
// to the handler.
template <typename F> void each_chunk(const uint8_t* data, size_t size, F handle)
{
    size_t at = 0;
    while (at + 2 <= size) {
        size_t n = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (n > size - at)
            n = size - at;
        handle(data + at, int(n > 2000 ? 2000 : n));
        at += n;
    }
}

} // namespace net_fuzz

// The race-server client's tic with 159 remote riders, beside the race tic
// of 160 computer riders, on the default track in one run. The client's
// tic: a peer on 127.0.0.1 sends every 4th tic the 159 riders' states (8
// datagrams of up to 21 entries, sent outside the timing), then the client
// step receives and handles them (into the state histories) and the race
// tic poses every remote rider from its history. Reported: the client step
// (receive and history insert), the posing race tic, their sum, the
// 160-computer-rider race tic, and the client tic as a share of it.
#include "headless_race.h"

#include "net/net_client.h"
#include "net/net_local.h"
#include "race/race_rules.h"
#include "race/race_tic.h"
#include "replay/replay_services.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_frames.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool prepare()
{
    static bool ready = false;
    if (ready)
        return true;
    if (bench_race::start_headless_race("net").empty())
        return false;
    install_replay_services();
    install_race_rules();
    install_net_race_hooks();
    track_state.selected_track = find_track_folder("tracks/ridgeback");
    ready = track_state.selected_track >= 0;
    return ready;
}

// The 160-computer-rider race tic, mean over the tics after the drop.
double robots_tic_us(int tics)
{
    std::vector<int> lineup(kLineupSlots + 1, 0);
    for (int k = 0; k < kLineupSlots; ++k)
        lineup[k] = 2;
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    while (current_tic <= gate_drop_tic + 128)
        simulate_tick();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < tics; ++i)
        simulate_tick();
    return 1e6 * since(t0) / tics;
}

struct online_race {
    int peer = -1;
    udp_address client_address;
    uint8_t frames[kNetSlots][state_frame_bytes];
};

// An online race as the client has it after the race start: the own rider
// in slot 0, 159 remote riders, the client racing, a peer as the server.
bool start_online(online_race* o)
{
    int error = 0;
    o->peer = udp_open(&error);
    if (o->peer < 0 || udp_bind_loopback(o->peer, 0, &error) < 0)
        return false;
    net_client_reset_all();
    install_net_race_hooks();
    int client = net_open_udp();
    int client_port = udp_bind_loopback(client, 0, &error);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    udp_address_set(&o->client_address, loopback, client_port);
    // The peer's own address for the client's sender check.
    int peer_port = 0;
    {
        uint8_t b = 0;
        udp_send(o->peer, &b, 1, &o->client_address, &error);
        uint8_t got[8];
        udp_address from;
        for (int i = 0; i < 1000 && peer_port == 0; ++i)
            if (udp_receive(client, got, sizeof got, &from, &error) >= 0)
                peer_port = udp_address_port(&from);
    }
    udp_address_set(&net.server_address, loopback, peer_port);
    server_socket = client;
    own_slot = 0;
    session_id = 1;
    race_id = 1;
    reset_slot_tables();
    server_race_state = 0;
    for (int k = 0; k < kNetSlots; ++k) {
        char identity[] = "cr125(2006)||||\n12\nRemote";
        parse_rider_info(k, identity);
        net_lineup[k] = k == 0 ? 1 : 5;
    }
    net_lineup[kNetSlots] = 256;
    load_track(net_lineup, 0, 0, 0, 3, 0);
    if (!track_state.loaded)
        return false;
    for (int k = 0; k < kNetSlots; ++k)
        if (rider_slots[k])
            rider_pack_frame(rider_slots[k], o->frames[k]);
    client_state = client_racing;
    return true;
}

// The states of all 159 remote riders at a server tic, 21 to a datagram.
void send_states(online_race* o, int server_tic)
{
    int slot = 1, error = 0;
    while (slot < kNetSlots) {
        uint8_t d[kNetReceiveBytes];
        int n = 0;
        d[0] = dg_state;
        put_le32(d + 1, 1);
        put_le32(d + 5, uint32_t(server_tic));
        put_le32(d + 9, 0);
        int at = 17;
        for (; slot < kNetSlots && at + kStateEntryBytes <= kNetReceiveBytes; ++slot, ++n, at += kStateEntryBytes) {
            put_le16(d + at, uint16_t(slot));
            put_le16(d + at + 2, 4);
            put_le32(d + at + 4, uint32_t(server_tic));
            memcpy(d + at + 8, o->frames[slot], state_frame_bytes);
            // A small step along x each time, so the poses change.
            d[at + 8] = uint8_t(d[at + 8] + server_tic);
        }
        put_le32(d + 13, uint32_t(n));
        udp_send(o->peer, d, at, &o->client_address, &error);
    }
}

void BM_ClientTic(benchmark::State& state)
{
    if (!prepare()) {
        state.SkipWithError("default track not found");
        return;
    }
    const double robots_us = robots_tic_us(512);
    online_race o;
    if (!start_online(&o)) {
        state.SkipWithError("online race not set up");
        return;
    }
    double clock = 100.0, client_wall = 0, race_wall = 0;
    int server_tic = 1000, remote = 0;
    int64_t tics = 0;
    for (int k = 1; k < kNetSlots; ++k)
        remote += rider_slots[k] != nullptr;
    for (auto _ : state) {
        if (tics % kStatePeriodTics == 0)
            send_states(&o, server_tic += kStatePeriodTics);
        auto t0 = std::chrono::steady_clock::now();
        net_client_step(clock);
        client_wall += since(t0);
        t0 = std::chrono::steady_clock::now();
        simulate_tick();
        race_wall += since(t0);
        clock += 1.0 / 128.0;
        ++tics;
    }
    const double client_us = 1e6 * client_wall / double(tics), race_us = 1e6 * race_wall / double(tics);
    state.counters["remote_riders"] = remote;
    state.counters["client_step_us"] = client_us;
    state.counters["posing_tic_us"] = race_us;
    state.counters["client_tic_us"] = client_us + race_us;
    state.counters["robots_160_tic_us"] = robots_us;
    state.counters["client_pct_of_robots_tic"] = robots_us > 0 ? 100.0 * (client_us + race_us) / robots_us : 0.0;
    state.counters["states_heard"] = double(last_state_tic[1]);
    net_client_reset_all();
    udp_close(o.peer);
}
BENCHMARK(BM_ClientTic)->Unit(benchmark::kMicrosecond)->Iterations(2048);

} // namespace

// Receiving: the socket read (through the --fake-lag/--fake-loss queue when
// those are set), the sender check and the handling of every datagram type
// the server sends. Each type is dropped when it is shorter than its fixed
// fields, before any field is read, and every number is range-checked
// before it reaches a table, the race clock or the track loader.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/hooks.h"
#include "platform/log.h"
#include "net/net_client.h"
#include "net/net_local.h"
#include "net/net_reliable.h"
#include "race/session.h"
#include "race/track_load.h"
#include "replay/state_history.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "terrain/track_catalogue.h"

namespace {

// The fake-lag queue: a fixed ring, nothing allocated per datagram.
struct delayed_datagram {
    // Game clock when the datagram was read. It is delivered once stamp plus fake_lag_seconds lies
    // below the clock.
    double stamp;
    int length;
    net_address from;
    uint8_t bytes[kNetReceiveBytes + 1];
};
delayed_datagram delayed[kFakeLagQueue];
// Index of the oldest entry. The next free one is (delayed_first + delayed_count) % kFakeLagQueue,
// so first 1023 with count 2 writes to entry 1.
int delayed_first = 0;
int delayed_count = 0;

// Minimum lengths of the fixed fields of each server type; 0 for types the
// client ignores.
int minimum_length(uint8_t type)
{
    // Lengths include the type byte: an accept is 1 + three 4-byte fields = 13, track information
    // 1 + 4 * 4 + a 20-byte digest = 37. Texts that follow the fixed fields may be empty.
    switch (type) {
    case dg_server_full:
    case dg_disconnect:
    case dg_server_text:
        return 1;
    case dg_accept:
        return 13;
    case dg_track_info:
        return 37;
    case dg_rider_info:
    case dg_race_start:
        return 9;
    case dg_race_timing:
        return 13;
    case dg_state:
        return 17;
    case dg_restart:
    case dg_ack:
    case dg_redirect:
        return 5;
    case dg_reliable:
        return 6;
    default:
        return 0;
    }
}

bool own_slot_set()
{
    // kNoSlot is 160 and fails the upper test, so this guards the tables of 160 entries until an
    // accept has given a slot.
    return own_slot >= 0 && own_slot < kNetSlots;
}

bool tic_in_range(int32_t tic)
{
    // Negative tics must go here: later comparisons are unsigned, where -1 would count as newer
    // than everything.
    return tic >= 0 && tic <= kMaxServerTic;
}

void set_own_lag(int32_t echo)
{
    // An echo of 0 carries no tic to measure from and leaves the lag as it was.
    if (echo == 0 || !tic_in_range(echo) || !own_slot_set())
        return;
    // Current tic 1000 with echo 980 gives a lag of 20. An echo ahead of the own clock gives 0,
    // and the top of 65535 matches the 16-bit lags of state entries.
    int64_t lag = int64_t(current_tic) - echo;
    slot_lag[own_slot] = lag < 0 ? 0 : lag > 65535 ? 65535 : int(lag);
}

// The catalogue index of a folder named exactly, or -1.
int catalogue_index(const uint8_t* name, int length)
{
    for (int i = 0; i < track_catalogue.count; ++i) {
        // The datagram's name has no terminator, so lengths are compared first; that also keeps
        // memcmp inside both texts.
        const char* f = track_catalogue.folders[i];
        if (f && strlen(f) == size_t(length) && memcmp(f, name, size_t(length)) == 0)
            return i;
    }
    return -1;
}

void announce_race_length()
{
    // Rounds to the nearest minute: at 128 tics a second, 11520 tics are 90 seconds, 1.5 minutes,
    // shown as 2.
    int minutes = int(session.finish_tics * seconds_per_tic / 60.0 + 0.5);
    if (session.finish_laps <= 0)
        core_show_messagef("%d minutes", minutes);
    else if (session.finish_tics <= 0)
        core_show_messagef("%d laps", session.finish_laps);
    else
        core_show_messagef("%d minutes + %d laps", minutes, session.finish_laps);
}

void clock_step(int32_t server_tic)
{
    // Zero means no server tic was heard yet, so the game's tic jumps to the server's. Later
    // datagrams leave current_tic alone, and one that arrives out of order cannot move the newest
    // tic or the estimate back.
    if (latest_server_tic == 0)
        current_tic = server_tic;
    if (uint32_t(server_tic) > uint32_t(latest_server_tic)) {
        latest_server_tic = server_tic;
        server_tic_estimate = server_tic;
    }
    // The first accepted timing or state datagram after the load starts racing; the state change
    // makes the announcement appear once per start.
    if (client_state == client_start_ack) {
        announce_race_length();
        client_state = client_racing;
    }
}

void on_accept(const uint8_t* d)
{
    int32_t slot = get_int(d + 1);
    if (slot < 0 || slot >= kNetSlots)
        return;
    // Slot and session id are stored before the version test because the header of every client
    // datagram carries them, also when the client leaves over a mismatch.
    own_slot = slot;
    session_id = get_int(d + 5);
    if (get_int(d + 9) != kProtocolVersion) {
        core_show_message("Server version does not match client version\n");
        client_state = client_disconnecting;
    } else {
        client_state = client_info;
    }
    net.last_send_time = 0.0;
}

void on_track_info(const uint8_t* d, int length)
{
    int32_t id = get_int(d + 1), tics = get_int(d + 5), laps = get_int(d + 9), drop = get_int(d + 13);
    // All numbers are tested before the first is stored, so a refused datagram leaves the previous
    // race's values whole.
    if (tics < 0 || tics > kMaxRaceLengthTics || laps < 0 || laps > kMaxRaceLaps || !tic_in_range(drop))
        return;
    race_id = id;
    net.race_length_tics = tics;
    net.race_laps = laps;
    net.gate_drop_tic = drop;
    // Kept until on_race_start, which compares it with the digest of the loaded track.
    memcpy(net.track_digest, d + 17, 20);
    const uint8_t* name = d + 37;
    int name_length = length - 37;
    net.track_index = catalogue_index(name, name_length);
    net.last_send_time = 0.0;
    if (net.track_index < 0) {
        char shown[160];
        copy_shown_text(shown, int(sizeof shown), name, name_length);
        core_show_messagef("Can't find track '%.150s'\n", shown);
        client_state = client_disconnecting;
        return;
    }
    client_state = client_track_ack;
    // Rider information is accepted only from this state on, so clearing here loses none of it. A
    // repeated track information is ignored in this state and cannot clear the tables again.
    reset_slot_tables();
}

// An identity text of a datagram, terminated, for parse_rider_info.
void parse_identity_at(int slot, const uint8_t* text, int length)
{
    // parse_rider_info cuts its text in place and needs a terminator, while the datagram is const
    // and has none.
    char copy[kNetReceiveBytes + 1];
    int n = length < 0 ? 0 : length > kNetReceiveBytes ? kNetReceiveBytes : length;
    memcpy(copy, text, size_t(n));
    copy[n] = '\0';
    parse_rider_info(slot, copy);
}

void on_rider_info(const uint8_t* d, int length)
{
    int32_t slot = get_int(d + 5);
    if (slot < 0 || slot >= kNetSlots)
        return;
    // Riders are taken in rising slot order: after slot 4, slots 4 and 2 are dropped and 7 is
    // accepted. kNoSlot needs its own test, since every valid slot is below 160 and the first
    // rider would be refused.
    if (net.highest_info_slot != kNoSlot && slot <= net.highest_info_slot)
        return;
    parse_identity_at(slot, d + 9, length - 9);
    net.highest_info_slot = slot;
    net_lineup[slot] = 5;
    client_state = client_bike_ack;
    net.last_send_time = 0.0;
}

void on_race_start(const uint8_t* d, int length)
{
    int32_t state = get_int(d + 5);
    if (state < 0 || state > kWarmupRaceState || net.track_index < 0)
        return;
    // Written after any rider information, so the own slot ends as 1 even if it was marked 5. The
    // caller has checked own_slot.
    net_lineup[own_slot] = 1;
    parse_identity_at(own_slot, d + 9, length - 9);
    server_race_state = state;
    net_lineup[kNetSlots] = net.gate_drop_tic;
    // The line-up, identities and race state must be complete before this call, because track
    // loading creates the riders from them.
    net_get_services().load_race(net.track_index, net_lineup, net.race_length_tics, net.race_laps);
    client_state = client_start_ack;
    net.last_send_time = 0.0;
    // Compared only after the load, when track_state describes the track just read. A mismatch
    // replaces the start acknowledgement with leaving.
    if (memcmp(track_state.track_digest, net.track_digest, 20) != 0) {
        core_show_messagef("Client track modified - does not match server's track (%.100s)\n",
                           net.track_index < track_catalogue.count ? track_catalogue.folders[net.track_index] : "");
        client_state = client_disconnecting;
    }
}

void on_state_update(const uint8_t* d, int length)
{
    int32_t server_tic = get_int(d + 5), echo = get_int(d + 9);
    uint32_t count = get_le32(d + 13);
    if (!tic_in_range(server_tic))
        return;
    // One entry needs 17 + 47 = 64 bytes, so 63 or fewer cannot hold any.
    if (count > 0 && length <= 63) {
        core_show_message("State packet too small");
        return;
    }
    // At most (1023 - 17) / 47 entries fit; a larger count stops at the
    // first entry that does not.
    for (uint64_t i = 0; i < count; ++i) {
        // 64-bit arithmetic keeps the offset from wrapping for a huge count. Entry 2 starts at 17
        // + 2 * 47 = 111 and needs a length of at least 158.
        uint64_t at = 17 + i * kStateEntryBytes;
        if (at + kStateEntryBytes > uint64_t(length)) {
            core_show_message("State packet too small");
            // Entries already read stay in the history, but the clock is not stepped from a cut
            // datagram.
            return;
        }
        const uint8_t* e = d + at;
        int slot = int(get_le16(e));
        int lag = int(get_le16(e + 2));
        int32_t tic = get_int(e + 4);
        // The slot bound comes first because the later tests index by it. The tic must be strictly
        // newer than the slot's last, so repeated and late datagrams add nothing to the history.
        if (slot < kNetSlots && slot != own_slot && rider_slots[slot] && slot_status[slot] == slot_from_history &&
            tic_in_range(tic) && uint32_t(tic) > last_state_tic[slot]) {
            if (last_state_tic[slot] == 0)
                log_printf("First state of rider %d at tic %d\n", slot, tic);
            last_state_tic[slot] = uint32_t(tic);
            slot_lag[slot] = lag;
            add_state_to_history(slot, e + 8, tic);
        }
        set_own_lag(echo);
    }
    clock_step(server_tic);
}

void on_redirect(const uint8_t* d, int length)
{
    // Only a redirect that repeats this connection's nonce is followed.
    if (get_le32(d + 1) != net.nonce)
        return;
    char host[kServerHostRoom];
    copy_shown_text(host, int(sizeof host), d + 5, length - 5);
    // The reset comes before the new target is set, because net_reset may itself choose a connect
    // target. connect_target is only a pointer, so the host is kept in net and not in the local
    // buffer.
    net_reset();
    snprintf(net.followed_host, sizeof net.followed_host, "%s", host);
    connect_target = net.followed_host;
}

bool racing_states()
{
    return client_state == client_start_ack || client_state == client_racing;
}

bool setup_states()
{
    // Both states count, since the first rider information already moves the client to
    // client_bike_ack and more riders may follow.
    return client_state == client_track_ack || client_state == client_bike_ack;
}

} // namespace

void net_drop_delayed()
{
    delayed_first = 0;
    delayed_count = 0;
}

void handle_server_datagram(const uint8_t* d, int length)
{
    if (!d || length < 1)
        return;
    if (length > kNetReceiveBytes)
        length = kNetReceiveBytes;
    uint8_t type = d[0];
    int need = minimum_length(type);
    if (need == 0 || length < need)
        return;
    switch (type) {
    case dg_server_full:
        core_show_message("Server is full\n");
        break;
    case dg_accept:
        // A repeated accept is ignored once contact is made, so slot and session id cannot change
        // during a connection.
        if (client_state == client_contacting)
            on_accept(d);
        break;
    case dg_track_info: {
        int32_t id = get_int(d + 1);
        // With race_id still 0 any race is taken. After a restart the id is already set, and only
        // that race's track information passes.
        if ((client_state == client_info || client_state == client_restart_ack) && own_slot_set() &&
            (race_id == 0 || id == race_id))
            on_track_info(d, length);
        break;
    }
    case dg_rider_info:
        if (setup_states() && own_slot_set() && get_int(d + 1) == race_id)
            on_rider_info(d, length);
        break;
    case dg_race_start:
        if (setup_states() && own_slot_set() && get_int(d + 1) == race_id)
            on_race_start(d, length);
        break;
    case dg_race_timing:
        if (racing_states() && own_slot_set() && get_int(d + 1) == race_id) {
            int32_t server_tic = get_int(d + 5);
            if (!tic_in_range(server_tic))
                break;
            set_own_lag(get_int(d + 9));
            clock_step(server_tic);
        }
        break;
    case dg_state:
        if (racing_states() && own_slot_set() && get_int(d + 1) == race_id)
            on_state_update(d, length);
        break;
    case dg_restart:
        // Only a higher race id restarts: during race 7, id 8 is taken while a repeated 7 or a
        // late 6 is ignored.
        if (racing_states() && own_slot_set() && get_le32(d + 1) > uint32_t(race_id)) {
            race_id = get_int(d + 1);
            client_state = client_restart_ack;
        }
        break;
    case dg_disconnect:
        core_show_message("Disconnected\n");
        net_reset();
        break;
    case dg_server_text: {
        char text[kServerTextShown + 1];
        copy_shown_text(text, int(sizeof text), d + 1, length - 1);
        core_show_message(text);
        // Any server text ends the connection, whatever it says; the zero send time makes the next
        // step send at once.
        client_state = client_disconnecting;
        net.last_send_time = 0.0;
        break;
    }
    case dg_reliable:
        handle_reliable_datagram(d, length);
        break;
    case dg_ack:
        handle_reliable_ack(get_le32(d + 1));
        break;
    case dg_redirect:
        if (client_state == client_contacting)
            on_redirect(d, length);
        break;
    default:
        break;
    }
}

void process_server_messages()
{
    if (server_socket == -1)
        return;
    uint8_t buffer[kNetReceiveBytes];
    net_address from;
    const bool delaying = fake_lag_seconds > 0.0 || fake_loss_percent > 0;
    const char* failure = nullptr;
    // Tested again after each datagram, since handling one can reset the client and close the
    // socket.
    while (server_socket != -1) {
        if (!delaying) {
            int n = net_receive(server_socket, buffer, kNetReceiveBytes, &from);
            if (n < 0) {
                failure = net_last_error;
                break;
            }
            if (udp_address_equal(&from, &net.server_address))
                handle_server_datagram(buffer, n);
            continue;
        }
        // Empties the socket into the ring before anything is delivered. With 1024 held, further
        // datagrams wait in the socket until an entry is freed.
        while (delayed_count < kFakeLagQueue) {
            delayed_datagram& q = delayed[(delayed_first + delayed_count) % kFakeLagQueue];
            int n = net_receive(server_socket, q.bytes, kNetReceiveBytes, &q.from);
            if (n < 0) {
                failure = net_last_error;
                break;
            }
            // Fifteen bits of rand(), whatever RAND_MAX is here.
            if ((rand() & 0x7fff) < fake_loss_percent * 327)
                continue;
            q.stamp = net.clock;
            q.length = n;
            ++delayed_count;
        }
        if (delayed_count == 0)
            break;
        delayed_datagram& q = delayed[delayed_first];
        // Entries are in arrival order, so when the oldest is not due, none behind it is.
        if (!(q.stamp + fake_lag_seconds < net.clock))
            break;
        // Removed before it is handled: the handler may empty the ring through a reset, and
        // lowering the count afterwards would make it negative. The bytes stay valid because
        // nothing is read into the ring meanwhile.
        delayed_first = (delayed_first + 1) % kFakeLagQueue;
        --delayed_count;
        if (udp_address_equal(&q.from, &net.server_address))
            handle_server_datagram(q.bytes, q.length);
    }
    if (failure)
        core_show_messagef("%s", failure);
}

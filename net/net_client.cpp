// The client's connection: settings, the per-slot tables, the client step,
// the datagrams the client sends, the password proof and the reset.
#include "net/net_client.h"

#include <cstdio>
#include <cstring>

#include "core/digest.h"
#include "core/hooks.h"
#include "net/net_local.h"
#include "net/net_reliable.h"
#include "platform/clock.h"
#include "race/running_order.h"
#include "race/session.h"
#include "race/track_load.h"
#include "replay/demo_record.h"
#include "replay/state_history.h"
#include "riders/lap_timing.h"
#include "riders/rider.h"

// Non-null with no open socket makes the next net_client_step connect. A failed attempt sets it
// back to null, and net_reset may point it at a redirect's host.
const char* connect_target = nullptr;
// Null means no password: the hello then carries 0 in byte 1, and password_proof gives 0.
const char* server_password = nullptr;
double fake_lag_seconds = 0.0;
int fake_loss_percent = 0;

// Chooses what net_client_step sends: racing_step in client_racing, otherwise the datagram
// timed_send repeats for the state.
int client_state = client_contacting;
int session_id = 0;
int race_id = 0;
int latest_server_tic = 0;
// Zero until a server tic is known; from then on net_client_step advances it by one a step.
int server_tic_estimate = 0;

net_identity slot_identity[kNetSlots];
int net_lineup[kNetSlots + 1];
uint32_t last_state_tic[kNetSlots];
int slot_lag[kNetSlots];

net_connection net = {};

namespace {

int default_shapes_ok()
{
    return 1;
}

void default_load_race(int catalogue_index, const int* lineup, int time_limit_tics, int laps)
{
    track_state.selected_track = catalogue_index;
    load_track(lineup, 0, 0, time_limit_tics, laps, 0);
}

int never()
{
    return 0;
}
void nothing() {}
void nothing_int(int) {}
void nothing_text(const char*) {}

// Filled by position, so the order must follow the members of net_services. With each entry set,
// callers need no null test.
constexpr net_services kDefaults = {default_shapes_ok, default_load_race, never, nothing, nothing_int, nothing_text};
net_services services = kDefaults;

// A null entry leaves the default in place.
template <typename F> void take(F& slot, F given)
{
    if (given)
        slot = given;
}

// A nonce nobody else can guess from what goes over the wire: the clock,
// a counter and the stack's address through the digest.
uint32_t choose_nonce()
{
    // Makes two calls within the same millisecond hash different input.
    static uint32_t counter = 0;
    struct {
        int64_t ms;
        uint32_t count;
        const void* where;
        double clock;
    } seed = {clock_ms(), ++counter, &counter, net.clock};
    ripemd160_context c;
    ripemd160_init(&c);
    ripemd160_update(&c, &seed, int(sizeof seed));
    ripemd160_final(&c);
    return get_le32(c.digest);
}

// Null when own_slot lies outside the table or the slot is empty, so callers test the result.
rider* own_rider()
{
    return own_slot >= 0 && own_slot < kNetSlots ? rider_slots[own_slot] : nullptr;
}

// Checks the shapes, then the address, then opens the socket. Each failure clears connect_target,
// since otherwise net_client_step would try again and repeat the message on every step.
void connect_now()
{
    const char* target = connect_target;
    if (!services.shapes_ok()) {
        core_show_message("Fixed file mismatch\n");
        connect_target = nullptr;
        return;
    }
    if (!net_resolve(&net.server_address, target, kServerPort)) {
        core_show_message("Can't resolve address\n");
        connect_target = nullptr;
        return;
    }
    int s = net_open_udp();
    if (s < 0) {
        core_show_message("Can't create socket\n");
        connect_target = nullptr;
        return;
    }
    server_socket = s;
    client_state = client_contacting;
    // Must be set before send_hello, which puts it in the datagram; send_client_info sends it
    // again.
    net.nonce = choose_nonce();
    // The first hello leaves at once below; this makes timed_send wait a full second before
    // repeating it.
    net.last_send_time = net.clock;
    core_show_message("Contacting server\n");
    send_hello();
}

// The 9-byte header and the race id make 13 bytes; the extra field, sent only when asked for,
// makes 17.
void send_race_datagram(uint8_t type, int extra_field, bool with_extra)
{
    uint8_t d[17];
    put_client_header(d, type);
    put_le32(d + 9, uint32_t(race_id));
    if (with_extra)
        put_le32(d + 13, uint32_t(extra_field));
    send_to_server(d, with_extra ? 17 : 13);
}

void send_client_info()
{
    uint8_t d[41 + kNetIdentityRoom];
    // Clears the whole fixed part, because bytes 13 to 16 and 21 to 40 are not filled below and
    // would otherwise send stack contents.
    memset(d, 0, 41);
    put_client_header(d, dg_client_info);
    put_le32(d + 9, password_proof(server_password, session_id));
    put_le32(d + 17, net.nonce);
    char text[kNetIdentityRoom];
    int n = format_rider_identity(text, int(sizeof text));
    if (n < 0)
        n = 0;
    // The returned length can exceed what the buffer holds; without this cut the copy would read
    // past text.
    if (n > int(sizeof text) - 1)
        n = int(sizeof text) - 1;
    memcpy(d + 41, text, size_t(n));
    send_to_server(d, 41 + n);
}

void send_state()
{
    rider* r = own_rider();
    if (!r)
        return;
    // 21 bytes of header, race id and tics leave 39 for the packed frame.
    uint8_t d[60];
    put_client_header(d, dg_state);
    put_le32(d + 9, uint32_t(race_id));
    put_le32(d + 13, uint32_t(latest_server_tic));
    put_le32(d + 17, uint32_t(current_tic));
    rider_pack_frame(r, d + 21);
    send_to_server(d, 60);
}

// Record 21: the last gate the own rider passed, when its count changed.
void report_gates(rider* r)
{
    int passed = rider_get_timing_position(r);
    if (passed == net.reported_gates)
        return;
    // Stored before the test below, so a count that drops to 0 is remembered and the next first
    // gate is reported again. A count of 3 sends gate index 2 with its time.
    net.reported_gates = passed;
    if (passed < 1)
        return;
    uint8_t d[12];
    put_le32(d, uint32_t(race_id));
    put_le32(d + 4, uint32_t(passed - 1));
    put_le32(d + 8, uint32_t(rider_get_gate_time(r, passed - 1)));
    net_send_reliable(rec_gate_times, d, 12);
}

// Runs on every client step while racing, without the one-second limit of timed_send.
void racing_step()
{
    // Kept current so that, on leaving the racing state, timed_send waits a second from the last
    // racing step.
    net.last_send_time = net.clock;
    rider* own = own_rider();
    // Gates and states are sent only outside the warm-up and only with a rider in the own slot.
    if (own_slot != kNoSlot && server_race_state != kWarmupRaceState && own) {
        report_gates(own);
        if (current_tic % kStatePeriodTics == 0)
            send_state();
    }
    if (server_race_state == kWarmupRaceState && net.clock >= net.keep_alive_time) {
        // Steps on from the due time, not from the clock, so the spacing does not drift; after a
        // long gap one message goes out per step until it has caught up.
        net.keep_alive_time += kKeepAliveSeconds;
        static const char kStillHere[] = "Hello server, I'm still here!";
        // The length leaves out the terminating zero.
        net_send_reliable(rec_keep_alive, kStillHere, int(sizeof kStillHere) - 1);
    }
    if (services.appearance_pending()) {
        char text[kReliableData];
        int n = format_rider_identity(text, int(sizeof text));
        if (n > int(sizeof text) - 1)
            n = int(sizeof text) - 1;
        net_send_reliable(rec_identity, text, n < 0 ? 0 : n);
        services.appearance_sent();
    }
}

// Sends the datagram of the current state at most once a second. Since UDP may lose it, it is
// repeated until client_state changes.
void timed_send()
{
    if (net.clock < net.last_send_time + 1.0)
        return;
    net.last_send_time = net.clock;
    switch (client_state) {
    case client_contacting:
        send_hello();
        break;
    case client_info:
        core_show_message("Sending client info\n");
        // The datagram sent next already carries the current identity, so no separate identity
        // record is needed for it.
        services.appearance_sent();
        send_client_info();
        break;
    case client_track_ack:
        core_show_message("Sending track acknowledgment\n");
        send_race_datagram(dg_track_ack, 0, false);
        break;
    case client_bike_ack:
        core_show_messagef("Sending bike acknowledgment %d\n", net.highest_info_slot);
        send_race_datagram(dg_bike_ack, net.highest_info_slot, true);
        break;
    case client_start_ack:
        send_race_datagram(dg_start_ack, 0, false);
        break;
    case client_restart_ack:
        core_show_message("Sending restart\n");
        send_race_datagram(dg_restart, 0, false);
        break;
    case client_disconnecting:
        core_show_message("Disconnecting\n");
        send_disconnect();
        break;
    default:
        break;
    }
}

} // namespace

void net_set_services(const net_services* s)
{
    // Starts from the defaults each time, so a null entry gives the default and not the service
    // set earlier. A null table restores them all.
    services = kDefaults;
    if (!s)
        return;
    take(services.shapes_ok, s->shapes_ok);
    take(services.load_race, s->load_race);
    take(services.appearance_pending, s->appearance_pending);
    take(services.appearance_sent, s->appearance_sent);
    take(services.set_arcade_forbidden, s->set_arcade_forbidden);
    take(services.script_message, s->script_message);
}

int net_last_heard_tic(int slot)
{
    // A slot outside the table reads as heard at the current tic.
    return slot >= 0 && slot < kNetSlots ? int(last_state_tic[slot]) : current_tic;
}

const net_services& net_get_services()
{
    return services;
}

int net_connected()
{
    // True as soon as the socket is open, thus also while the server has not answered yet.
    return server_socket != -1;
}

double net_clock()
{
    return net.clock;
}

// Makes text printable on one line. Room must be at least 1 for the terminator; with room 5, "ab",
// a newline and "cdef" become "ab c". Bytes from 128 up pass unchanged.
void copy_shown_text(char* out, int room, const uint8_t* text, int length)
{
    int n = 0;
    for (int i = 0; i < length && n < room - 1 && text[i] != 0; ++i)
        out[n++] = text[i] < 32 || text[i] == 127 ? ' ' : char(text[i]);
    out[n] = '\0';
}

// Fills 9 bytes: the type, the own slot at 1 and the session at 5, both little-endian. Callers put
// their own fields from byte 9 on.
void put_client_header(uint8_t* out, uint8_t type)
{
    out[0] = type;
    put_le32(out + 1, uint32_t(own_slot));
    put_le32(out + 5, uint32_t(session_id));
}

// Returns -1 without a socket, otherwise the result of net_send. A failure is shown only when an
// error text is set, and nothing is retried here.
int send_to_server(const uint8_t* data, int length)
{
    if (server_socket == -1)
        return -1;
    int n = net_send(server_socket, data, length, &net.server_address);
    if (n < 0 && net_last_error)
        core_show_messagef("sendto error (%.100s)", net_last_error);
    return n;
}

// Hashes the password followed by the session id, so the same password gives a different proof in
// another session.
uint32_t password_proof(const char* password, int session)
{
    if (!password)
        return 0;
    ripemd160_context c;
    ripemd160_init(&c);
    size_t n = strlen(password);
    // The cap keeps the length within int, which the digest call takes.
    ripemd160_update(&c, password, int(n > 1u << 30 ? 1u << 30 : n));
    uint8_t id[4];
    put_le32(id, uint32_t(session));
    ripemd160_update(&c, id, 4);
    ripemd160_final(&c);
    // Byte 9 of the datagram is digest byte 3, byte 12 digest byte 0.
    return uint32_t(c.digest[3]) | uint32_t(c.digest[2]) << 8 | uint32_t(c.digest[1]) << 16 |
           uint32_t(c.digest[0]) << 24;
}

void send_hello()
{
    // Does not use put_client_header: byte 1 holds the password flag here, and the bytes not set
    // below stay zero.
    uint8_t d[21] = {};
    d[0] = dg_hello;
    d[1] = server_password ? 1 : 0;
    put_le32(d + 9, 43);
    put_le32(d + 13, net.nonce);
    send_to_server(d, 21);
}

void send_disconnect()
{
    uint8_t d[9];
    put_client_header(d, dg_disconnect);
    send_to_server(d, 9);
}

void send_restart_request()
{
    uint8_t d[13];
    put_client_header(d, dg_restart_request);
    put_le32(d + 9, 1);
    send_to_server(d, 13);
}

void send_datagram_ack(uint32_t sequence)
{
    uint8_t d[13];
    put_client_header(d, dg_ack);
    put_le32(d + 9, sequence);
    send_to_server(d, 13);
}

void net_client_step(double sim_clock)
{
    // Set first, because the timers and senders below read net.clock and not the argument.
    net.clock = sim_clock;
    if (connect_target && server_socket == -1)
        connect_now();
    if (server_socket == -1)
        return;
    // Counted before the messages are read, so a tic taken from one of them is not advanced again
    // in this step.
    if (server_tic_estimate > 0 && server_tic_estimate < kMaxServerTic)
        ++server_tic_estimate;
    process_server_messages();
    // Handling a message can close the connection, and the steps below need an open socket.
    if (server_socket == -1)
        return;
    upload_step();
    reliable_stream_step();
    if (net.redirect_time > 0.0 && net.clock > net.redirect_time) {
        core_show_messagef("Redirecting to '%s'", net.pending_redirect);
        // Zero means no redirect is due, so this block runs once. The disconnecting state makes
        // timed_send say goodbye to the old server; redirect_leaving later tells net_reset to go
        // on to the new host.
        net.redirect_time = 0.0;
        net.redirect_leaving = 1;
        client_state = client_disconnecting;
    }
    if (client_state == client_racing)
        racing_step();
    else
        timed_send();
}

// Expects up to three lines: five fields parted by "|", the number, then the name. It cuts the
// text in place, so the buffer must be writable. Lines or fields that are absent leave the earlier
// values of the slot.
void parse_rider_info(int slot, char* text)
{
    if (slot < 0 || slot >= kNetSlots || !text)
        return;
    net_identity& id = slot_identity[slot];
    char* second = strchr(text, '\n');
    if (second) {
        *second++ = '\0';
        char* third = strchr(second, '\n');
        if (third) {
            *third++ = '\0';
            if (char* end = strchr(third, '\n'))
                *end = '\0';
            snprintf(id.name, sizeof id.name, "%s", third);
            snprintf(session.rider_names[slot], sizeof session.rider_names[slot], "%s", third);
        }
        // Keeps at most three characters: "1234" becomes "123".
        snprintf(id.number, sizeof id.number, "%.3s", second);
    }
    // The order is that of the fields in the text. Each array is written with kIdentityFieldRoom
    // as its size, so none may be smaller.
    char* fields[5] = {id.bike, id.body_skin, id.bike_skin, id.wheel_skin, id.head_skin};
    char* field = text;
    for (int i = 0; i < 5 && field; ++i) {
        char* bar = strchr(field, '|');
        if (bar)
            *bar = '\0';
        // An empty field between two bars is stored as empty; only fields after the last bar
        // present are left alone.
        snprintf(fields[i], kIdentityFieldRoom, "%s", field);
        field = bar ? bar + 1 : nullptr;
    }
}

// Clears what is known about the riders and the server's tics but leaves the socket, session and
// client_state, so the connection itself goes on.
void reset_slot_tables()
{
    reset_state_history();
    memset(slot_identity, 0, sizeof slot_identity);
    memset(net_lineup, 0, sizeof net_lineup);
    memset(last_state_tic, 0, sizeof last_state_tic);
    memset(slot_lag, 0, sizeof slot_lag);
    for (auto& name : session.rider_names)
        name[0] = '\0';
    server_race_state = kWarmupRaceState;
    net.highest_info_slot = kNoSlot;
    latest_server_tic = 0;
    server_tic_estimate = 0;
    net.reported_gates = 0;
}

// Ends the connection and returns to the contacting state, keeping the password, the fake lag and
// loss, and the installed services. Unless a redirect is being followed, no new connection starts.
void net_reset()
{
    if (server_socket != -1)
        net_close(server_socket);
    server_socket = -1;
    connect_target = nullptr;
    latest_server_tic = 0;
    server_tic_estimate = 0;
    net.reported_gates = 0;
    client_state = client_contacting;
    net.last_send_time = 0.0;
    own_slot = kNoOwnSlot;
    session_id = 0;
    reliable_reset();
    race_id = 0;
    net.race_length_tics = 0;
    net.race_laps = 0;
    net.gate_drop_tic = 0;
    server_race_state = kWarmupRaceState;
    services.appearance_sent();
    services.set_arcade_forbidden(0);
    off_course_bias = 10.0f;
    off_course_scale = 1.5f;
    net_drop_delayed();
    // Follows a redirect only after net_client_step began leaving for it. The host is copied
    // because pending_redirect is emptied below while connect_target must keep pointing at valid
    // text; the next client step then connects.
    if (net.redirect_leaving && net.pending_redirect[0]) {
        snprintf(net.followed_host, sizeof net.followed_host, "%s", net.pending_redirect);
        connect_target = net.followed_host;
    }
    net.pending_redirect[0] = '\0';
    net.redirect_time = 0.0;
    net.redirect_leaving = 0;
}

void net_client_reset_all()
{
    // Comes first, while net still holds the redirect state and the installed services can still
    // be told.
    net_reset();
    // net_reset may have pointed this into net.followed_host, which is wiped below.
    connect_target = nullptr;
    server_password = nullptr;
    fake_lag_seconds = 0.0;
    fake_loss_percent = 0;
    net = net_connection{};
    // These members do not start at zero; the first keep-alive is due when the clock reaches 5
    // seconds.
    net.keep_alive_time = 5.0;
    net.highest_info_slot = kNoSlot;
    net.track_index = -1;
    net_set_services(nullptr);
}

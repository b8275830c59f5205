// A small race server for the tests of the race-server client. It is not
// part of the game: it speaks the client's protocol (version 6) on a UDP
// socket bound to 127.0.0.1 at a port the system picks, so that tests can
// drive a real client through the handshake, the race start, timing, state
// updates, reliable records and server commands, and can see what the client
// sent.
//
// Two ways to run it:
//  - stepped: the test calls poll() to handle every waiting datagram and
//    advance(n) to move the server's race clock by n tics (the state updates,
//    timing datagrams and reliable resends run on that clock), so an
//    in-process client and the server move in lock step, one thread;
//  - threaded: start() runs the same work on one thread of its own, with the
//    race clock following the wall clock at 128 tics a second, for clients
//    in other processes. Every public call takes the server's lock, so tests
//    may read and steer a running server.
//
// What the server does by itself (its "script"), per client, keyed by the
// sender's address:
//  hello (0)           -> accept (2: slot, session id, protocol version), or
//                         server full (1) beyond the capacity, or a redirect
//                         datagram (25) when set_redirect_on_hello is set;
//  client info (3)     -> checks the password proof (a wrong one gets the
//                         server text "Wrong password\n"), stores the rider
//                         identity, and once wait_for_clients clients have
//                         got this far, track information (4);
//  track ack (5)       -> rider information (6) for every other rider, or
//                         the race start (8) when there are none;
//  bike ack (7)        -> the race start once the client has every rider,
//                         else the rider information above its highest slot;
//  start ack (9)       -> the client is racing: timing (10) and state
//                         updates (11) follow on the race clock;
//  state (11)          -> stored (and relayed to the other clients);
//  restart request (13)-> counted; restarts the race (same set-up) when
//                         set_restart_on_request is on, else it is the
//                         test's to call restart_race();
//  restart ack (14)    -> track information of the new race;
//  disconnect (15)     -> disconnected (15), and the client is forgotten;
//  reliable (17)       -> acknowledged (18) at once, handed on in order
//                         (a "sendfile" upload is answered with "sendready"
//                         or "senddenied" as set, chat lines are relayed);
//  ack (18)            -> removes the acknowledged record from the queue.
//
// Client-side field layouts are little-endian 32-bit ints unless noted.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace race_server {

constexpr int kProtocolVersion = 6;
constexpr int kSlots = 160;           // rider slots 0..159
constexpr int kNoSlot = 160;
constexpr int kFrameBytes = 39;       // one packed rider state
constexpr int kEntryBytes = 47;       // state-update entry: u16 slot, u16 lag, int tic, frame
constexpr int kClientReceiveBytes = 1023;  // what a client reads of a datagram
constexpr int kWarmUp = 160;          // server race state of a warm-up
constexpr int kTicsPerSecond = 128;

// Datagram type bytes.
enum datagram_type : uint8_t {
    kHello = 0,
    kServerFull = 1,
    kAccept = 2,
    kClientInfo = 3,
    kTrackInfo = 4,
    kTrackAck = 5,
    kRiderInfo = 6,
    kBikeAck = 7,
    kRaceStart = 8,
    kStartAck = 9,
    kTiming = 10,
    kState = 11,
    kRestartRequest = 13,
    kRestart = 14,
    kDisconnect = 15,
    kServerText = 16,
    kReliable = 17,
    kAck = 18,
    kRedirect = 25,
};

// Reliable record types.
enum record_type : uint8_t {
    kRecordIdentity = 3,
    kRecordChat = 19,
    kRecordKeepAlive = 20,   // client "Hello server, I'm still here!"; server: asks for record 31
    kRecordGateTimes = 21,
    kRecordCommand = 24,
    kRecordErosion = 27,
    kRecordAlive = 31,
    kRecordScript = 32,
};

// RIPEMD-160 written from the published definition, independent of the
// game's own, so that the password proof is checked by a second reading.
void ripemd160(const void* data, size_t length, uint8_t digest[20]);

// The 32-bit proof a client puts at bytes 9-12 of its client information,
// read as a little-endian int: the first four digest bytes of the password
// followed by the session id (4 bytes, little-endian), in reverse order.
// 0 for an empty password.
uint32_t password_proof(const std::string& password, uint32_t session_id);

// The race the server offers.
struct race_setup {
    std::string track = "tracks/ridgeback";  // catalogue folder
    std::array<uint8_t, 20> digest{};    // the track's 20-byte digest as the client computes it
    uint32_t length_tics = 0;            // time limit in tics, 0 none
    int32_t laps = 3;
    uint32_t gate_drop_tic = 1920;
    int32_t race_state = 0;              // kWarmUp for a warm-up
};

// A rider the server makes up. frame fills the state for a race tic; the
// default one (null) circles the middle of the ground (see race_server.cpp).
struct synthetic_rider {
    int slot = 0;
    std::string identity;                // "bike|body|bike skin|wheels|head\nnumber\nname"
    uint16_t lag = 0;                    // lag in tics reported with its states
    std::function<void(uint32_t tic, uint8_t frame[kFrameBytes])> frame;
};

struct datagram {
    std::vector<uint8_t> bytes;
    uint16_t peer_port = 0;              // client's port (host order)
    uint32_t tic = 0;                    // server race clock when it arrived / left
};

struct record {
    int slot = kNoSlot;                  // sender's slot
    uint32_t sequence = 0;
    uint8_t type = 0;
    std::string data;
};

struct upload {
    int slot = kNoSlot;
    std::string name;                    // from the closing "namefile " record
    std::string bytes;                   // the "sendpart -" payloads joined
    int parts = 0;
    bool finished = false;
};

// What the server knows of one client.
struct client_view {
    int slot = kNoSlot;
    uint16_t port = 0;
    uint32_t session_id = 0;
    uint32_t nonce = 0;                  // from the hello
    int hello_password_flag = 0;         // byte 1 of the hello
    uint32_t proof = 0;                  // bytes 9-12 of the client information
    bool password_ok = false;
    std::string identity;                // from the client information, then record 3
    int phase = 0;                       // the datagram type last handled from it
    bool racing = false;                 // start acknowledged for the current race
    int highest_bike_ack = -1;           // slot field of its last bike ack
    uint32_t last_state_tic = 0;         // bytes 17-20 of its last state datagram
    uint32_t last_server_tic_seen = 0;   // bytes 13-16 of its last state datagram
    std::array<uint8_t, kFrameBytes> last_frame{};
    int states = 0;                      // state datagrams received
    int restart_requests = 0;
    uint32_t records_in = 0;             // next reliable sequence it will be sent by us
    uint32_t records_expected = 0;       // next sequence expected from it
    int unacked_out = 0;                 // records queued to it and not yet acknowledged
};

class test_race_server {
public:
    test_race_server();
    ~test_race_server();
    test_race_server(const test_race_server&) = delete;
    test_race_server& operator=(const test_race_server&) = delete;

    // Binds UDP 127.0.0.1 at port (0: the system picks). false with a reason
    // in error() when the socket cannot be made.
    bool open(uint16_t port = 0);
    uint16_t port() const;
    std::string address() const;         // "127.0.0.1:<port>", for --connect
    const std::string& error() const;

    // --- scenario settings (may change at any time) ---
    void set_password(const std::string& password);   // empty: no password needed
    void set_protocol_version(int version);            // sent in the accept
    void set_capacity(int clients);                    // more get "server full"
    void set_first_slot(int slot);                     // slot of the first client (then +1 ...)
    void set_race(const race_setup& race);             // the race the next handshake offers
    void set_race_id(uint32_t id);                     // id of that race (default 1)
    void set_wait_for_clients(int clients);            // hold track info until this many joined
    void add_synthetic_rider(const synthetic_rider& rider);
    void set_relay(bool on);                           // relay client states (default on)
    void set_state_interval(int tics);                 // state updates every n tics (4)
    void set_timing_interval(int tics);                // timing datagrams every n tics (32)
    void set_send_states(bool on);                     // state updates at all (default on)
    void set_redirect_on_hello(const std::string& host, bool wrong_nonce = false);
    void set_accept_uploads(bool on);                  // "sendready" (default) or "senddenied"
    void set_restart_on_request(bool on);              // a restart request restarts the race (off)
    void set_answer_keepalive(bool on);                // answer a keep-alive with record 20 (on)
    // Drops outgoing datagrams for which the filter returns true (loss tests).
    void set_outgoing_filter(std::function<bool(const std::vector<uint8_t>&)> drop);

    // --- clock and work ---
    void poll();                         // stepped: handle every waiting datagram
    void advance(uint32_t tics = 1);     // stepped: move the race clock, sending what falls due
    uint32_t tic() const;                // race clock (starts at 1 with the first race start)
    void start();                        // threaded: 128 tics a second on a thread of its own
    void stop();
    // Threaded: waits until pred (called under the lock) holds or seconds pass.
    bool wait_until(const std::function<bool(test_race_server&)>& pred, double seconds);

    // --- what the server sends on the test's word (slot: a client's slot) ---
    void send_reliable(int slot, uint8_t type, const std::string& data);  // queued, resent until acked
    // One type-17 datagram with the sequence given, sent once now and not
    // queued (out-of-order and repeat scenarios).
    void send_record_raw(int slot, uint32_t sequence, uint8_t type, const std::string& data);
    uint32_t next_sequence(int slot) const;            // sequence send_reliable uses next
    void send_command(int slot, const std::string& text);                  // record 24
    void send_chat(int slot, const std::string& text);                     // record 19
    void send_keepalive_request(int slot);                                 // record 20, no data
    void send_knockout(int slot, const std::vector<int>& tics);            // "knockout a b ..."
    void send_erode(int slot, uint32_t race_id, int rate);                 // "erode id rate"
    void send_redirect_command(int slot, const std::string& host);         // "redirect host"
    void send_ready(int slot);                                             // "sendready"
    void send_denied(int slot);                                            // "senddenied"
    struct gate_time { int32_t slot; int32_t gate; int32_t tic; };
    void send_gate_times(int slot, uint32_t race_id, const std::vector<gate_time>& times);  // record 21
    void send_erosion(int slot, uint32_t race_id, const std::string& message);             // record 27
    void send_script_message(int slot, const std::string& text);           // record 32 as given
    void send_server_text(int slot, const std::string& text);              // datagram 16
    void send_disconnected(int slot);                                       // datagram 15
    void send_redirect_datagram(int slot, uint32_t nonce, const std::string& host);  // datagram 25
    void send_raw(int slot, const std::vector<uint8_t>& bytes);             // any bytes
    void send_raw_to_port(uint16_t port, const std::vector<uint8_t>& bytes);
    // Starts the next race (race id + 1) with the set-up given: restart (14)
    // to every racing client; their restart acks get the new track info.
    void restart_race(const race_setup& race);
    uint32_t race_id() const;

    // --- what the server received and sent (copies, under the lock) ---
    std::vector<datagram> received() const;
    std::vector<datagram> received_of(uint8_t type) const;
    int received_count(uint8_t type) const;
    std::vector<datagram> sent() const;
    int sent_count(uint8_t type) const;
    std::vector<record> records() const;             // in delivery (sequence) order
    std::vector<record> records_of(uint8_t type) const;
    std::vector<upload> uploads() const;
    std::vector<client_view> clients() const;
    int clients_accepted() const;                    // clients given a slot since open()
    bool client(int slot, client_view* out) const;   // false when no client has that slot
    std::vector<std::string> events() const;         // one line per thing done, for failure output
    void clear_received();

private:
    struct impl;
    std::unique_ptr<impl> d;
};

} // namespace race_server

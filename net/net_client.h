// The race-server client: a state machine stepped once a tic by the frame
// loop that contacts a server over UDP, proves the password, receives the
// track, the other riders and the start of each race, sends the own rider's
// state every 4th tic and puts the other riders' states into the state
// history. Beside the datagrams runs a reliable stream of numbered records
// (chat, gate times, erosion, keep-alives, server commands, uploads), in
// net_reliable.h. Everything a server sends is outside input and is checked
// before it is read or indexed. Main thread only; the socket never blocks.
#pragma once
#include <cstdint>

#include "net/net_socket.h"
#include "riders/rider_frames.h"

constexpr int kServerPort = 19800;
constexpr int kProtocolVersion = 6;
constexpr int kNetSlots = 160;
constexpr int kNoSlot = 160;             // own_slot and the rider-information slot when none
constexpr int kServerHostRoom = 128;     // host texts: 127 characters and the terminator
constexpr int kFakeLagQueue = 1024;      // datagrams held back by --fake-lag
constexpr int kNetIdentityRoom = 982;    // the own identity in the client information
constexpr int kStatePeriodTics = 4;      // the own state goes out every 4th tic
constexpr int kStateEntryBytes = 47;     // one rider of a state update
// Tics a server may name: a day of racing at 128 tics a second. A larger
// value is refused, so the clock and the lag arithmetic never overflow.
constexpr int kMaxServerTic = 128 * 60 * 60 * 24;
constexpr int kMaxRaceLengthTics = 128 * 60 * 60 * 24;
constexpr int kMaxRaceLaps = 1000000;

enum client_states {
    client_contacting = 0,
    client_info = 3,
    client_track_ack = 5,
    client_bike_ack = 7,
    client_start_ack = 9,
    client_racing = 11,
    client_restart_ack = 14,
    client_disconnecting = 15,
};

// Datagram types.
enum net_datagram_type : uint8_t {
    dg_hello = 0,
    dg_server_full = 1,
    dg_accept = 2,
    dg_client_info = 3,
    dg_track_info = 4,
    dg_track_ack = 5,
    dg_rider_info = 6,
    dg_bike_ack = 7,
    dg_race_start = 8,
    dg_start_ack = 9,
    dg_race_timing = 10,
    dg_state = 11,
    dg_restart_request = 13,
    dg_restart = 14,
    dg_disconnect = 15,
    dg_server_text = 16,
    dg_reliable = 17,
    dg_ack = 18,
    dg_redirect = 25,
};

// A remote (or the own) rider's identity as a server sent it; empty texts
// when never given. The fields are fixed rooms, so what a server sends
// never grows memory; skins go through the outside-name check when the
// rider is created.
constexpr int kIdentityFieldRoom = 256;
struct net_identity {
    char bike[kIdentityFieldRoom];
    char body_skin[kIdentityFieldRoom];
    char bike_skin[kIdentityFieldRoom];
    char wheel_skin[kIdentityFieldRoom];
    char head_skin[kIdentityFieldRoom];
    char number[4];
    char name[64]; // also in the session's rider_names, which track loading rewrites
};

// Connection settings: --connect (or the Multiplayer screen's connect
// buffer), --password (never logged, shown or stored), --fake-lag in seconds
// (0..1) and --fake-loss in percent (0..100).
extern const char* connect_target;
extern const char* server_password;
extern double fake_lag_seconds;
extern int fake_loss_percent;

extern int client_state;
extern int session_id;
extern int race_id;
extern int latest_server_tic;
extern int server_tic_estimate;

// Per slot: identity, the next online race's line-up (1 own slot, 5 every
// slot whose rider information arrived) with the gate drop after the 160
// codes, the tic of the newest accepted state and the lag in tics.
extern net_identity slot_identity[kNetSlots];
extern int net_lineup[kNetSlots + 1];
extern uint32_t last_state_tic[kNetSlots];
extern int slot_lag[kNetSlots];

// What the client needs from the application. Each entry has a harmless
// default; the game installs its own (net_set_services), tests theirs.
struct net_services {
    // 1 when the stock shapes matched at start-up. Default 1.
    int (*shapes_ok)();
    // Loads the online race's track (the catalogue index) with the line-up
    // of 161 entries, the race length in tics and the laps. Default: the
    // race's load_track without a demo.
    void (*load_race)(int catalogue_index, const int* lineup, int time_limit_tics, int laps);
    // 1 when the own appearance changed and no appearance screen is open,
    // and its acknowledgement once the identity went out. Default: never.
    int (*appearance_pending)();
    void (*appearance_sent)();
    // Arcade physics forbidden (1) or allowed again (0) by the server.
    void (*set_arcade_forbidden)(int forbidden);
    // A script message for the track script (current race only).
    void (*script_message)(const char* text);
};
void net_set_services(const net_services* services); // null entries take the defaults
const net_services& net_get_services();

// One tic of the client at the game clock (seconds): connect, receive and
// handle, resend, the state every 4th tic, keep-alives in a warm-up.
void net_client_step(double sim_clock);
// Reads and handles every waiting datagram.
void process_server_messages();
// Handles one datagram as if it came from the server (the fuzz target and
// tests feed it directly). length is at most kNetReceiveBytes.
void handle_server_datagram(const uint8_t* data, int length);

void send_hello();
void send_disconnect();
void send_restart_request();
// Closes the connection and puts the client back to its start (a pending
// redirect whose time came becomes the next connect target).
void net_reset();
// 1 while a socket is open.
int net_connected();

// Stores an identity text ("bike|body|bike skin|wheels|head\nnumber\nname")
// into the slot's identity and name; the text is cut in place.
void parse_rider_info(int slot, char* text);
// Clears the per-slot tables and the race's clock (track load, a track
// information datagram).
void reset_slot_tables();

// The password proof for a session id: the first four bytes of
// RIPEMD-160(password, session id little-endian), byte 3 first; 0 without
// a password.
uint32_t password_proof(const char* password, int session);

// The tic of the newest state heard from a slot (the running order's
// "heard from" test).
int net_last_heard_tic(int slot);
// Installs the client's entries into the race session's services (remote
// identities, the slot tables) and the running order's last-heard test,
// keeping the other entries.
void install_net_race_hooks();

// The game clock the client last stepped at.
double net_clock();
// Puts the client and its settings back to the start of the run (tests).
void net_client_reset_all();

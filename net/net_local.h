// What the client's files share: the connection's private state, the
// datagram writers and the little-endian field readers.
#pragma once
#include <cstdint>

#include "core/byte_order.h"
#include "net/net_client.h"

// Gate indices a server may report for another rider (record 21): a lap
// list of at most 64 gates over 256 laps. Larger indices are refused, so a
// server cannot make a rider's timing array grow without bound.
constexpr int kMaxNetGateIndex = 16384;
constexpr double kRedirectDelaySeconds = 10.0;
constexpr double kKeepAliveSeconds = 10.0;
constexpr int kServerTextShown = 255; // characters of a server text shown

struct net_connection {
    net_address server_address;
    double clock;              // the game clock of the current step
    double last_send_time;     // 0: the next step sends at once
    uint32_t nonce;
    int highest_info_slot;     // kNoSlot when none arrived
    int reported_gates;        // own gate count last reported (record 21)
    double keep_alive_time;    // the next warm-up keep-alive
    int race_length_tics;
    int race_laps;
    int gate_drop_tic;
    uint8_t track_digest[20];
    int track_index;           // catalogue index of the server's track, -1 none
    char pending_redirect[kServerHostRoom];
    double redirect_time;      // 0: none pending, or leaving for it
    int redirect_leaving;      // the client has started to leave for it
    char followed_host[kServerHostRoom]; // connect_target after a redirect
};

extern net_connection net;

// Sends the bytes to the server; a failure shows "sendto error (...)" when
// the socket layer named one. Returns the bytes sent or -1.
int send_to_server(const uint8_t* data, int length);
// The 9-byte header of every client datagram: type, own slot, session id.
void put_client_header(uint8_t* out, uint8_t type);

// The acknowledgement datagram (type 18) of a received record.
void send_datagram_ack(uint32_t sequence);
// Forgets the datagrams --fake-lag holds back.
void net_drop_delayed();

// Closes the upload and forgets its state (net_reset).
void upload_reset();

inline int32_t get_int(const uint8_t* p)
{
    return int32_t(get_le32(p));
}

// A text from the server made fit to show: control characters become
// spaces, at most room - 1 bytes, cut at a NUL.
void copy_shown_text(char* out, int room, const uint8_t* text, int length);

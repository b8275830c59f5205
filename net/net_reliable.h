// The reliable stream beside the datagrams: numbered records sent one at a
// time and resent every 0.5 s until acknowledged, records from the server
// acknowledged at once and handled in sequence order (a bounded window of
// later ones held back), the server's text commands and the file upload.
#pragma once
#include <cstdint>

constexpr int kReliableBytes = 480;       // one record datagram
constexpr int kReliableHeader = 13;       // type, slot, session id, sequence
constexpr int kReliableData = kReliableBytes - kReliableHeader - 1; // 466
constexpr double kResendSeconds = 0.5;
// Records from the server more than this far ahead of the next expected
// one are dropped unacknowledged, so a hostile server cannot fill memory;
// the server resends them once the gap closes.
constexpr int kOutOfOrderWindow = 256;
constexpr int kUploadPartBytes = 256;
constexpr double kUploadPartSeconds = 0.25;
constexpr int kKnockoutMostTics = 460800; // one hour
// Erosion rates a server may set (times 1024), as demo playback holds them.
constexpr int kMaxErosionRate = 102400;

enum reliable_record_type : uint8_t {
    rec_identity = 3,
    rec_chat = 19,
    rec_keep_alive = 20,
    rec_gate_times = 21,
    rec_command = 24,
    rec_erosion = 27,
    rec_still_alive = 31,
    rec_script = 32,
};

// Queues one record (data beyond 466 bytes is cut). Without a connection it
// shows "Not connected to server" and queues nothing. Returns 1 when queued.
int net_send_reliable(int type, const void* data, int length);
// Online: record 27 with the race id; offline: straight to the ground.
void send_erosion_data(const uint8_t* message, int length);

// One record datagram from the server (type 17), length bytes.
void handle_reliable_datagram(const uint8_t* data, int length);
// One record's handling (byte 5 the type, data from byte 6).
void handle_reliable_record(const uint8_t* data, int length);
// An acknowledgement datagram (type 18) from the server.
void handle_reliable_ack(uint32_t sequence);
// One text command of the server.
void handle_server_command(const char* text);

// The console's "sendfile": opens "@outgoing/<name>" and asks the server.
// Returns 1 (the console took the line).
int net_start_upload(const char* name);

// Steps run by the client every tic while a socket is open.
void reliable_stream_step();
void upload_step();

// Frees both lists and the upload, sequence numbers back to 0.
void reliable_reset();
// Records waiting in the outgoing queue and held in the incoming window.
int reliable_queued();
int reliable_held();
int reliable_next_incoming();


// 1 while a file is being uploaded.
int upload_open();

// The reliable stream: the outgoing queue (one record in flight, resent
// every 0.5 s until acknowledged), the incoming window of records that came
// ahead of their turn, and the handling of each record type the server
// sends. Every record's fields are checked against its length first.
#include "net/net_reliable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "core/hooks.h"
#include "net/net_local.h"
#include "race/session.h"
#include "replay/demo_record.h"
#include "riders/lap_timing.h"
#include "riders/rider.h"
#include "terrain/erosion.h"

namespace {

struct record_node {
    double resend_time; // game clock; 0 sends at once
    record_node* next;
    uint32_t sequence;
    int used;
    uint8_t bytes[kReliableBytes];
};

// Records waiting for the server. A client that queues faster than the
// server acknowledges (a dead server, a flood of chat) stops at this many;
// the upload waits for the queue instead of adding to it.
constexpr int kMaxQueuedRecords = 1024;

record_node* outgoing = nullptr;
int outgoing_count = 0;
uint32_t next_outgoing = 0;
record_node* held = nullptr; // sorted by rising sequence number
int held_count = 0;
uint32_t next_incoming = 0;

void free_list(record_node*& list)
{
    while (list) {
        record_node* n = list->next;
        free(list);
        list = n;
    }
}

record_node* new_reliable_packet()
{
    auto* node = static_cast<record_node*>(alloc_or_die(sizeof(record_node)));
    memset(node, 0, sizeof *node);
    node->sequence = next_outgoing++;
    put_client_header(node->bytes, dg_reliable);
    put_le32(node->bytes + 9, node->sequence);
    node->used = kReliableHeader;
    record_node** tail = &outgoing;
    while (*tail)
        tail = &(*tail)->next;
    *tail = node;
    ++outgoing_count;
    return node;
}

void handle_gate_times(const uint8_t* d, int length)
{
    if (length < 14 || get_int(d + 6) != race_id)
        return;
    uint32_t count = get_le32(d + 10);
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t at = 14 + i * 12;
        if (at + 12 > uint64_t(length))
            break;
        int32_t slot = get_int(d + at), gate = get_int(d + at + 4), tic = get_int(d + at + 8);
        if (slot < 0 || slot >= kNetSlots || slot == own_slot || !rider_slots[slot])
            continue;
        if (gate < 0 || gate > kMaxNetGateIndex || tic < 0 || tic > kMaxServerTic)
            continue;
        rider_set_gate_time(rider_slots[slot], gate, tic);
        rider_reset_timing(rider_slots[slot], gate + 1);
    }
    if (!session.results_final)
        race_services.update_running_order();
}

// Record 32: "<race id> <text>"; the first white space after the number
// must be a space.
void handle_script_record(const uint8_t* d, int length)
{
    char text[kNetReceiveBytes + 1];
    int n = length - 6;
    memcpy(text, d + 6, size_t(n));
    text[n] = '\0';
    char* end = nullptr;
    long id = strtol(text, &end, 10);
    if (end == text || id != race_id)
        return;
    char* p = end;
    while (*p && !(*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    if (*p != ' ')
        return;
    net_get_services().script_message(p + 1);
    demo_write_record(demo_chunk_script, p + 1, int(strlen(p + 1)));
}

void handle_record(const uint8_t* d, int length)
{
    const uint8_t type = d[5];
    const int data_length = length - 6;
    switch (type) {
    case rec_chat: {
        char shown[kServerTextShown + 1];
        copy_shown_text(shown, int(sizeof shown), d + 6, data_length);
        core_show_message(shown);
        demo_write_record(demo_chunk_chat, d + 6, data_length);
        break;
    }
    case rec_keep_alive: {
        static const char kAlive[] = "Roger that!  Still alive!";
        net_send_reliable(rec_still_alive, kAlive, int(sizeof kAlive) - 1);
        break;
    }
    case rec_gate_times:
        handle_gate_times(d, length);
        break;
    case rec_command: {
        char text[kNetReceiveBytes + 1];
        memcpy(text, d + 6, size_t(data_length));
        text[data_length] = '\0';
        handle_server_command(text);
        break;
    }
    case rec_erosion:
        if (length < 10)
            break;
        if (get_int(d + 6) == race_id)
            apply_erosion_message(&race_terrain, d + 10, length - 10);
        demo_write_record(demo_chunk_erosion, d + 10, length - 10);
        break;
    case rec_script:
        handle_script_record(d, length);
        break;
    default:
        break;
    }
}

} // namespace

int net_send_reliable(int type, const void* data, int length)
{
    if (server_socket == -1) {
        core_show_message("Not connected to server");
        return 0;
    }
    if (outgoing_count >= kMaxQueuedRecords) {
        core_show_message("Too many records waiting for the server");
        return 0;
    }
    if (length < 0)
        length = 0;
    if (length > kReliableData)
        length = kReliableData;
    record_node* node = new_reliable_packet();
    node->bytes[kReliableHeader] = uint8_t(type);
    if (length > 0)
        memcpy(node->bytes + kReliableHeader + 1, data, size_t(length));
    node->used = kReliableHeader + 1 + length;
    return 1;
}

void send_erosion_data(const uint8_t* message, int length)
{
    if (server_socket == -1) {
        apply_erosion_message(&race_terrain, message, length);
        return;
    }
    uint8_t data[kReliableData];
    int n = length < 0 ? 0 : length > kReliableData - 4 ? kReliableData - 4 : length;
    put_le32(data, uint32_t(race_id));
    memcpy(data + 4, message, size_t(n));
    net_send_reliable(rec_erosion, data, n + 4);
}

void handle_reliable_record(const uint8_t* d, int length)
{
    if (!d || length < 6)
        return;
    if (length > kNetReceiveBytes)
        length = kNetReceiveBytes;
    handle_record(d, length);
}

void handle_reliable_datagram(const uint8_t* d, int length)
{
    if (length < 6)
        return;
    const uint32_t s = get_le32(d + 1);
    const int32_t ahead = int32_t(s - next_incoming);
    // Beyond the window the record is neither kept nor acknowledged: the
    // server sends it again, and by then the window has moved on.
    if (ahead >= kOutOfOrderWindow)
        return;
    send_datagram_ack(s);
    if (ahead < 0)
        return;
    if (ahead == 0) {
        ++next_incoming;
        handle_reliable_record(d, length);
        while (held && server_socket != -1 && int32_t(held->sequence - next_incoming) <= 0) {
            record_node* n = held;
            held = n->next;
            --held_count;
            if (n->sequence == next_incoming) {
                ++next_incoming;
                handle_reliable_record(n->bytes, n->used);
            }
            free(n);
        }
        return;
    }
    // Ahead of its turn: kept once, in order. Records of more than 480
    // bytes keep their first 480.
    record_node** at = &held;
    while (*at && int32_t((*at)->sequence - s) < 0)
        at = &(*at)->next;
    if (*at && (*at)->sequence == s)
        return;
    auto* node = static_cast<record_node*>(alloc_or_die(sizeof(record_node)));
    memset(node, 0, sizeof *node);
    node->sequence = s;
    node->used = length < kReliableBytes ? length : kReliableBytes;
    memcpy(node->bytes, d, size_t(node->used));
    node->next = *at;
    *at = node;
    ++held_count;
}

void handle_reliable_ack(uint32_t sequence)
{
    if (!outgoing || outgoing->sequence != sequence)
        return;
    record_node* n = outgoing;
    outgoing = n->next;
    --outgoing_count;
    free(n);
}

void reliable_stream_step()
{
    if (!outgoing || !(net.clock > outgoing->resend_time))
        return;
    outgoing->resend_time = net.clock + kResendSeconds;
    // The slot and session id are those of now: a record queued before the
    // accept goes out with the numbers the server gave.
    put_client_header(outgoing->bytes, dg_reliable);
    send_to_server(outgoing->bytes, outgoing->used);
}

void reliable_reset()
{
    free_list(outgoing);
    free_list(held);
    outgoing_count = 0;
    held_count = 0;
    next_outgoing = 0;
    next_incoming = 0;
    upload_reset();
}

int reliable_queued()
{
    return outgoing_count;
}

int reliable_held()
{
    return held_count;
}

int reliable_next_incoming()
{
    return int(next_incoming);
}

// The test race server: the socket, the per-client handshake, the race
// clock with its timing and state updates, the reliable stream in both
// directions, and the log of what came and went. See race_server.h for the
// exchange it plays.
#include "race_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace race_server {
namespace {

// Plays the server's side of the race protocol over one loopback UDP socket. Incoming datagrams
// are read by pump and routed by handle to the peer with that port, whose answers carry it from
// hello through peer info, track info, rider infos and race start to racing. The clocks move in
// tick, which also repeats unacknowledged records and sends timing and states to racing peers.
// Tests either step the two themselves with poll and advance, or let the thread of start do it,
// with one mutex around the shared state. The socket must be opened before anything can travel.
constexpr int kEntriesPerUpdate = (kClientReceiveBytes - 17) / kEntryBytes;  // 21
constexpr uint32_t kResendTics = kTicsPerSecond / 2;   // a reliable record goes again after 0.5 s
// A restart notice is repeated at this pace until the client echoes it.
constexpr uint32_t kRestartResendTics = kTicsPerSecond;
constexpr size_t kOutOfOrderLimit = 256;               // records held ahead of a gap, per peer
constexpr size_t kUploadLimit = 16u << 20;             // bytes one upload may grow to
constexpr size_t kLogLimit = 200000;                   // datagrams kept per direction

// Low byte first, whatever the host's byte order: 0x01020304 is appended as 04 03 02 01.
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Neither a length nor a terminator is written, so the text has to be the last field; its end is
// the end of the datagram.
void put_text(std::vector<uint8_t>& b, const std::string& text)
{
    b.insert(b.end(), text.begin(), text.end());
}

// The bytes are widened before the shift, since a byte of 128 or more shifted by 24 would not fit
// a signed int. The caller must have checked that four bytes are there.
uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Writes the low bytes of v in place and drops the rest, so the caller picks a width that holds
// the value.
void put_le(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The made-up rider's frame: a circle of a tenth of the ground's extent
// about its middle, one turn in 16 s, halfway up the height range, upright,
// in first gear.
void circle_frame(int slot, uint32_t tic, uint8_t frame[kFrameBytes])
{
    memset(frame, 0, kFrameBytes);
    // The slot is added as an angle in radians, which spreads the riders round the circle. Slot 0
    // after 4 s is at a quarter turn: cos 0 and sin 1 give 0.5 and 0.6 of the extent.
    double a = (tic / double(kTicsPerSecond)) * (2 * M_PI / 16) + slot;
    // Clamps to 0..1 and scales to the largest 24-bit number, so the result fits the three bytes
    // written: 0.5 gives 8388607.5, rounded to 8388608.
    auto frac24 = [](double f) { return uint32_t(std::lround(std::fmin(std::fmax(f, 0.0), 1.0) * 16777215.0)); };
    put_le(frame + 0, frac24(0.5 + 0.1 * std::cos(a)), 3);
    put_le(frame + 3, frac24(0.5), 3);
    put_le(frame + 6, frac24(0.5 + 0.1 * std::sin(a)), 3);
    // Quaternions (w, x, y, z) in 16 bits over -1..1: identity.
    for (int at : {9, 26}) {
        // Over -1..1 the top value 65535 is 1, and 32768 is the nearest step above 0, as the exact
        // middle would be 32767.5.
        put_le(frame + at, 65535, 2);
        for (int i = 1; i < 4; ++i)
            put_le(frame + at + 2 * i, 32768, 2);
    }
    frame[17] = frame[18] = frame[19] = 128;   // steering, swingarm, fork at mid travel
    for (int i = 0; i < 3; ++i)
        put_le(frame + 20 + 2 * i, 32768, 2);   // torso on the frame
    // The low eight bits of the tic are kept, so these two bytes start again at 0 after 256 tics.
    frame[34] = uint8_t(tic);
    frame[35] = uint8_t(tic);
    frame[36] = 1;                             // first gear, no throttle
    put_le(frame + 37, 4000, 2);               // 2000 rpm
}

// The bytes are the finished datagram, so a resend repeats the same sequence number and content.
struct out_record {
    uint32_t sequence;
    std::vector<uint8_t> bytes;
    uint32_t due;   // server clock tic of the next send
};

// Peers live by value in a vector, so a pointer or reference to one is good only until a client is
// added or removed.
struct peer {
    client_view v;
    sockaddr_in addr{};
    bool informed = false;          // peer information accepted
    // Set by restart and cleared once the client echoes the notice or acknowledges the new track;
    // while it is set, tick repeats the notice.
    bool restart_pending = false;
    uint32_t restart_due = 0;
    uint32_t next_out = 0;
    std::deque<out_record> queue;
    // Keyed by sequence number, so a record that arrives twice is held once and the next one in
    // order is found directly.
    std::map<uint32_t, record> ahead;   // out-of-order records from it
    uint32_t race_started_for = 0;      // race id whose start it was sent
    int upload = -1;                    // index into uploads, -1 none
};

struct rider_entry {
    int slot;
    std::string identity;
};

} // namespace

struct test_race_server::impl {
    // The methods of impl take no lock; the public functions that call them hold this one. It is
    // recursive because a wait_until predicate runs under it and calls public functions that lock
    // again on the same thread.
    mutable std::recursive_mutex mu;
    int fd = -1;
    uint16_t port = 0;
    std::string error;

    // settings
    std::string password;
    int version = kProtocolVersion;
    int capacity = kSlots;
    int first_slot = 0;
    race_setup race;
    uint32_t race_id = 1;
    // Track info is held back until this many clients have given their peer information.
    int wait_for = 1;
    std::vector<synthetic_rider> synthetic;
    bool relay = true;
    // Counted on the race clock; 0 or less turns the states off, and the timing interval below
    // works the same way.
    int state_interval = 4;
    int timing_interval = 32;
    bool send_states = true;
    std::string redirect_host;
    bool redirect_wrong_nonce = false;
    bool accept_uploads = true;
    bool answer_keepalive = true;
    bool restart_on_request = false;
    // Returns true for a datagram that is to be lost on its way out; an empty function lets
    // everything through.
    std::function<bool(const std::vector<uint8_t>&)> drop;

    // clocks: `clock` counts every tic since the server started (resends);
    // `race_tic` is the race clock, 0 until the race's first start goes out.
    uint32_t clock = 0;
    uint32_t race_tic = 0;

    std::vector<peer> clients;
    // Counts clients given a slot since the server was made; it does not fall when one
    // disconnects.
    int accepted = 0;
    std::vector<datagram> in_log, out_log;
    std::vector<record> records;
    std::vector<upload> uploads;
    std::vector<std::string> events;

    std::thread thread;
    std::atomic<bool> running{false};

    // Text past 511 characters is cut. It returns void so that a void handler can log and leave in
    // one statement, as in return event(...).
    void event(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[512];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (events.size() < kLogLimit)
            events.push_back(text);
    }

    peer* by_slot(int slot)
    {
        for (peer& c : clients)
            if (c.v.slot == slot)
                return &c;
        return nullptr;
    }

    // Peers are told apart by port alone, which is enough because the socket is bound to loopback
    // and they share one address. The port is in host byte order.
    peer* by_port(uint16_t port_host)
    {
        for (peer& c : clients)
            if (c.v.port == port_host)
                return &c;
        return nullptr;
    }

    void send_to(const sockaddr_in& to, const std::vector<uint8_t>& bytes)
    {
        if (fd < 0)
            return;
        // A dropped datagram leaves an event but no entry in the outgoing log, so sent_count does
        // not include it. The caller is not told, and a lost record is therefore resent like one
        // lost on the network.
        if (drop && drop(bytes)) {
            event("dropped outgoing type %d (%zu bytes)", bytes.empty() ? -1 : bytes[0], bytes.size());
            return;
        }
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (out_log.size() < kLogLimit)
            out_log.push_back({bytes, ntohs(to.sin_port), race_tic});
    }

    void send(peer& c, const std::vector<uint8_t>& bytes)
    {
        send_to(c.addr, bytes);
    }

    // --- reliable records out ---
    void queue_record(peer& c, uint8_t type, const std::string& data)
    {
        // The header is six bytes: the datagram type, four of sequence number and the record type,
        // with the data after them.
        std::vector<uint8_t> b{kReliable};
        put32(b, c.next_out);
        b.push_back(type);
        put_text(b, data);
        c.queue.push_back({c.next_out++, b, clock});
        c.v.records_in = c.next_out;
        c.v.unacked_out = int(c.queue.size());
        // One record is under way at a time. With an empty queue the new one goes out now;
        // otherwise it waits until the acknowledgement of the one before it sends it.
        if (c.queue.size() == 1)
            send_head(c);
    }

    void send_head(peer& c)
    {
        if (c.queue.empty())
            return;
        send(c, c.queue.front().bytes);
        // The wait is counted from this send, so tick repeats the record at this interval until
        // its acknowledgement removes it from the queue.
        c.queue.front().due = clock + kResendTics;
    }

    // --- the race offered ---
    std::vector<rider_entry> riders_other_than(int slot)
    {
        // The map sorts by slot, which the bike acknowledgement relies on when it takes the last
        // entry as the highest slot. A client entered below replaces a synthetic rider with the
        // same slot.
        std::map<int, std::string> by;
        for (const synthetic_rider& s : synthetic)
            if (s.slot != slot)
                by[s.slot] = s.identity;
        // A peer without accepted information has no identity to announce yet, so it is left out.
        for (const peer& c : clients)
            if (c.informed && c.v.slot != slot)
                by[c.v.slot] = c.v.identity;
        std::vector<rider_entry> list;
        for (auto& [s, id] : by)
            list.push_back({s, id});
        return list;
    }

    // Synthetic riders hold slots as clients do, so a newcomer is not given one of theirs.
    int slot_taken(int slot)
    {
        for (const synthetic_rider& s : synthetic)
            if (s.slot == slot)
                return 1;
        return by_slot(slot) != nullptr;
    }

    int informed_count()
    {
        int n = 0;
        for (const peer& c : clients)
            n += c.informed;
        return n;
    }

    void send_track_info(peer& c)
    {
        std::vector<uint8_t> b{kTrackInfo};
        put32(b, race_id);
        put32(b, race.length_tics);
        put32(b, uint32_t(race.laps));
        put32(b, race.gate_drop_tic);
        // The name starts at byte 37: one of type, four numbers of four bytes and the 20 of the
        // digest.
        b.insert(b.end(), race.digest.begin(), race.digest.end());  // 16 bytes, then the last 4
        put_text(b, race.track);
        send(c, b);
        event("slot %d: track info race %u '%s'", c.v.slot, race_id, race.track.c_str());
    }

    // Sends the riders the client has not confirmed. With others in slots 2, 5 and 9, an
    // acknowledgement of 5 sends 9 alone, and -1 sends the three.
    void send_rider_infos_above(peer& c, int above)
    {
        for (const rider_entry& r : riders_other_than(c.v.slot)) {
            if (r.slot <= above)
                continue;
            std::vector<uint8_t> b{kRiderInfo};
            put32(b, race_id);
            put32(b, uint32_t(r.slot));
            put_text(b, r.identity);
            send(c, b);
        }
    }

    void send_race_start(peer& c)
    {
        std::vector<uint8_t> b{kRaceStart};
        put32(b, race_id);
        put32(b, uint32_t(race.race_state));
        // The client gets its own identity back here; the rider infos leave it out.
        put_text(b, c.v.identity);
        send(c, b);
        c.race_started_for = race_id;
        // The first start of a race sets the clock going, at 1 because 0 means not started. Later
        // starts in the same race find it running and leave it.
        if (race_tic == 0)
            race_tic = 1;
        event("slot %d: race start race %u state %d", c.v.slot, race_id, race.race_state);
    }

    void release_track_info()
    {
        if (informed_count() < wait_for)
            return;
        // Peers that have already acknowledged the track have left this phase and are skipped.
        // Those with a restart pending get their track info when they echo the notice.
        for (peer& c : clients)
            if (c.informed && c.v.phase == kClientInfo && !c.restart_pending)
                send_track_info(c);
    }

    // --- the race clock's datagrams ---
    void send_timing(peer& c)
    {
        std::vector<uint8_t> b{kTiming};
        put32(b, race_id);
        put32(b, race_tic);
        // Tells the client the tic of the newest state received from it, 0 if there was none in
        // this race.
        put32(b, c.v.last_state_tic);
        send(c, b);
    }

    struct entry {
        uint16_t slot, lag;
        uint32_t tic;
        std::array<uint8_t, kFrameBytes> frame;
    };

    // Gathers the other riders as of now and splits them over as many datagrams as they need. The
    // client's own slot is left out.
    void send_state_updates(peer& c)
    {
        std::vector<entry> entries;
        for (const synthetic_rider& s : synthetic) {
            if (s.slot == c.v.slot)
                continue;
            // A made-up rider's frame is computed for this very tic; its lag is the configured
            // number and not a measured delay.
            entry e{uint16_t(s.slot), s.lag, race_tic, {}};
            if (s.frame)
                s.frame(race_tic, e.frame.data());
            else
                circle_frame(s.slot, race_tic, e.frame.data());
            entries.push_back(e);
        }
        if (relay)
            for (const peer& o : clients) {
                // A peer that has sent no state in this race has no frame worth passing on, and
                // one that is not racing may still hold an old one.
                if (&o == &c || o.v.states == 0 || !o.v.racing)
                    continue;
                // Tells how old the relayed frame is. At race tic 100 a state of tic 94 is 6
                // behind; one of tic 103 counts as 0, since the unsigned difference would wrap to
                // a huge number.
                uint32_t behind = race_tic > o.v.last_state_tic ? race_tic - o.v.last_state_tic : 0;
                entries.push_back({uint16_t(o.v.slot), uint16_t(behind > 65535 ? 65535 : behind),
                                   o.v.last_state_tic, o.v.last_frame});
            }
        size_t at = 0;
        // The body runs at least once, so a client with no other riders still gets an update with
        // a count of 0 and the two tics. With 21 entries to a datagram, 50 riders go out as 21, 21
        // and 8.
        do {
            size_t n = std::min(entries.size() - at, size_t(kEntriesPerUpdate));
            std::vector<uint8_t> b{kState};
            put32(b, race_id);
            put32(b, race_tic);
            put32(b, c.v.last_state_tic);
            put32(b, uint32_t(n));
            for (size_t i = at; i < at + n; ++i) {
                put16(b, entries[i].slot);
                put16(b, entries[i].lag);
                put32(b, entries[i].tic);
                b.insert(b.end(), entries[i].frame.begin(), entries[i].frame.end());
            }
            send(c, b);
            at += n;
        } while (at < entries.size());
    }

    void tick()
    {
        ++clock;
        // The race clock stands at 0 until a race start has gone out; the resend clock above runs
        // regardless.
        if (race_tic)
            ++race_tic;
        for (peer& c : clients) {
            // The signed difference keeps the order right when the counter wraps: at clock
            // 0xFFFFFFFE a record due at 5 gives -7 and is not sent yet.
            if (!c.queue.empty() && int32_t(clock - c.queue.front().due) >= 0)
                send_head(c);
            if (c.restart_pending && int32_t(clock - c.restart_due) >= 0) {
                std::vector<uint8_t> b{kRestart};
                put32(b, race_id);
                send(c, b);
                c.restart_due = clock + kRestartResendTics;
            }
            // Resends and restart notices come before this test because peers still in the
            // handshake need them; timing and states are for racing peers.
            if (!c.v.racing || race_tic == 0)
                continue;
            if (timing_interval > 0 && race_tic % uint32_t(timing_interval) == 0)
                send_timing(c);
            if (send_states && state_interval > 0 && race_tic % uint32_t(state_interval) == 0)
                send_state_updates(c);
        }
    }

    // --- reliable records in ---
    void deliver(peer& c, const record& r)
    {
        // Records reach this point once and in sequence order, as reliable_in has dropped repeats
        // and filled the gaps. They are kept for the tests whether or not they are relayed.
        records.push_back(r);
        event("slot %d: record %u type %d (%zu bytes)", c.v.slot, r.sequence, r.type, r.data.size());
        switch (r.type) {
        case kRecordIdentity:
            // Rider infos sent from now on carry the new identity; those already sent are not
            // repeated.
            c.v.identity = r.data;
            break;
        case kRecordChat:
            // Chat goes to peers that have given their information, even if they are not racing
            // yet, unlike the race records below.
            if (relay)
                for (peer& o : clients)
                    if (&o != &c && o.informed)
                        queue_record(o, kRecordChat, r.data);
            break;
        case kRecordGateTimes:
            // Twelve bytes hold the three numbers read below; a shorter record is kept in the list
            // but not relayed.
            if (relay && r.data.size() >= 12) {
                // race id, gate index, tic: passed on as one entry of the sender
                const uint8_t* p = reinterpret_cast<const uint8_t*>(r.data.data());
                std::vector<uint8_t> b;
                put32(b, get32(p));
                // The relayed form is a list with a count, here 1, and names the rider's slot,
                // which the client's own record does not carry.
                put32(b, 1);
                put32(b, uint32_t(c.v.slot));
                put32(b, get32(p + 4));
                put32(b, get32(p + 8));
                for (peer& o : clients)
                    if (&o != &c && o.v.racing)
                        queue_record(o, kRecordGateTimes, std::string(b.begin(), b.end()));
            }
            break;
        case kRecordErosion:
        case kRecordScript:
            if (relay)
                for (peer& o : clients)
                    if (&o != &c && o.v.racing)
                        queue_record(o, r.type, r.data);
            break;
        case kRecordCommand:
            upload_record(c, r.data);
            break;
        case kRecordKeepAlive:
            // Ask back, as a server checking on a quiet client does: the
            // client answers with record 31.
            if (answer_keepalive)
                queue_record(c, kRecordKeepAlive, "");
            break;
        default:
            break;
        }
    }

    void upload_record(peer& c, const std::string& text)
    {
        // An upload runs from sendfile, answered by sendready or senddenied, through parts with
        // this prefix to namefile, which ends it. Other command texts change nothing here.
        static const std::string part = "sendpart -", name = "namefile ";
        if (text == "sendfile") {
            if (!accept_uploads) {
                queue_record(c, kRecordCommand, "senddenied");
                return;
            }
            uploads.push_back({c.v.slot, "", "", 0, false});
            // An index is kept and not a pointer, since the vector may move its elements when
            // another upload begins.
            c.upload = int(uploads.size()) - 1;
            queue_record(c, kRecordCommand, "sendready");
        } else if (text.compare(0, part.size(), part) == 0) {
            if (c.upload < 0)
                return event("slot %d: upload part without sendfile", c.v.slot);
            upload& u = uploads[size_t(c.upload)];
            // A part that would pass the limit is left out whole, though the count below still
            // includes it.
            if (u.bytes.size() + text.size() - part.size() <= kUploadLimit)
                u.bytes.append(text, part.size(), std::string::npos);
            ++u.parts;
        } else if (text.compare(0, name.size(), name) == 0) {
            if (c.upload < 0)
                return event("slot %d: upload name without sendfile", c.v.slot);
            upload& u = uploads[size_t(c.upload)];
            u.name = text.substr(name.size());
            u.finished = true;
            // Ends the upload for this client, so a further part is refused until it sends
            // sendfile again.
            c.upload = -1;
        }
    }

    void reliable_in(peer& c, const uint8_t* p, size_t n)
    {
        // Fourteen bytes come before the data: the type, slot, session id and sequence number,
        // then the record type at 13.
        if (n < 14)
            return event("slot %d: short reliable record (%zu bytes)", c.v.slot, n);
        uint32_t seq = get32(p + 9);
        // The acknowledgement goes out before the repeat check, because a repeat often means that
        // the last acknowledgement was lost; without a new one the client would keep resending.
        std::vector<uint8_t> ack{kAck};
        put32(ack, seq);
        send(c, ack);
        record r{c.v.slot, seq, p[13], std::string(reinterpret_cast<const char*>(p + 14), n - 14)};
        if (int32_t(seq - c.v.records_expected) < 0)
            return;  // a repeat
        // A record ahead of its turn waits. If 3 is expected and 5 and 4 arrive first, both are
        // held, and the arrival of 3 then delivers 3, 4 and 5.
        if (seq != c.v.records_expected) {
            if (c.ahead.size() < kOutOfOrderLimit)
                c.ahead.emplace(seq, r);
            return;
        }
        ++c.v.records_expected;
        deliver(c, r);
        for (auto it = c.ahead.find(c.v.records_expected); it != c.ahead.end();
             it = c.ahead.find(c.v.records_expected)) {
            // Copied out first, as erasing the entry destroys the record.
            record next = it->second;
            c.ahead.erase(it);
            ++c.v.records_expected;
            deliver(c, next);
        }
    }

    // --- datagrams in ---
    void handle(const sockaddr_in& from, const uint8_t* p, size_t n)
    {
        uint16_t from_port = ntohs(from.sin_port);
        // Logged before any check, so tests also see malformed datagrams and those of strangers.
        if (in_log.size() < kLogLimit)
            in_log.push_back({std::vector<uint8_t>(p, p + n), from_port, race_tic});
        // UDP allows empty datagrams, and without this the type read below would be a byte left
        // over from an earlier one.
        if (n == 0)
            return;
        peer* c = by_port(from_port);
        // Handled ahead of the peer check because a newcomer has no peer entry yet.
        if (p[0] == kHello)
            return hello(from, c, p, n);
        if (!c)
            return event("port %u: type %d from no peer", from_port, p[0]);
        // Every other datagram of a peer carries its slot and session id.
        if (n < 9 || get32(p + 1) != uint32_t(c->v.slot) || get32(p + 5) != c->v.session_id)
            return event("slot %d: type %d with a wrong slot or session (%zu bytes)", c->v.slot, p[0], n);
        switch (p[0]) {
        case kClientInfo: return client_info(*c, p, n);
        case kTrackAck:
            // An answer to an earlier race can still arrive after a restart; its race id no longer
            // matches and it is ignored.
            if (n < 13 || get32(p + 9) != race_id)
                return;
            c->v.phase = kTrackAck;
            c->v.racing = false;
            // Acknowledging this race's track shows that the client knows of the restart, so the
            // notice need not be repeated.
            c->restart_pending = false;
            // With nobody else in the race there are no rider infos to confirm, so the start
            // follows directly.
            if (riders_other_than(c->v.slot).empty())
                send_race_start(*c);
            else
                send_rider_infos_above(*c, -1);
            return;
        case kBikeAck: {
            if (n < 17 || get32(p + 9) != race_id)
                return;
            c->v.phase = kBikeAck;
            // Read as signed, so that -1 can say that no rider is confirmed yet.
            int highest = int32_t(get32(p + 13));
            c->v.highest_bike_ack = highest;
            std::vector<rider_entry> others = riders_other_than(c->v.slot);
            // The list is sorted, so its last slot is the highest. With others in 2 and 5, an
            // acknowledgement of 2 sends 5 again and one of 5 brings the start.
            if (others.empty() || highest >= others.back().slot)
                send_race_start(*c);
            else
                send_rider_infos_above(*c, highest);
            return;
        }
        case kStartAck:
            if (n < 13 || get32(p + 9) != race_id)
                return;
            // A start acknowledgement may be repeated; the event marks just the change to racing.
            if (!c->v.racing)
                event("slot %d: racing in race %u", c->v.slot, race_id);
            c->v.phase = kStartAck;
            c->v.racing = true;
            // Sent right away so that the client has the server's tic without waiting for the next
            // timing interval.
            if (race_tic)
                send_timing(*c);
            return;
        case kState:
            // The frame follows 21 bytes: the type, then slot, session id, race id and two tics of
            // four bytes each.
            if (n < 21 + kFrameBytes || get32(p + 9) != race_id)
                return;
            c->v.last_server_tic_seen = get32(p + 13);
            c->v.last_state_tic = get32(p + 17);
            memcpy(c->v.last_frame.data(), p + 21, kFrameBytes);
            ++c->v.states;
            return;
        case kRestartRequest:
            ++c->v.restart_requests;
            event("slot %d: restart requested", c->v.slot);
            if (restart_on_request)
                restart(race);
            return;
        case kRestart:
            // Once the first echo has cleared the flag, later copies are ignored; otherwise they
            // would throw a client that has moved on back to this phase.
            if (n < 13 || get32(p + 9) != race_id || !c->restart_pending)
                return;
            c->restart_pending = false;
            c->v.racing = false;
            c->v.phase = kRestart;
            send_track_info(*c);
            return;
        case kDisconnect: {
            std::vector<uint8_t> b{kDisconnect};
            send(*c, b);
            event("slot %d: disconnected", c->v.slot);
            // The index comes from the pointer's distance to the first element. The pointer no
            // longer stands for this peer afterwards, so the reply and the event come first. The
            // slot is free for the next hello.
            clients.erase(clients.begin() + (c - clients.data()));
            return;
        }
        case kReliable: return reliable_in(*c, p, n);
        case kAck:
            // Just the head of the queue is under way, so a late acknowledgement of an earlier
            // record does not match and cannot remove the wrong one.
            if (n >= 13 && !c->queue.empty() && get32(p + 9) == c->queue.front().sequence) {
                c->queue.pop_front();
                c->v.unacked_out = int(c->queue.size());
                // The next record goes out now and does not wait for a tick.
                send_head(*c);
            }
            return;
        default:
            event("slot %d: unknown type %d", c->v.slot, p[0]);
        }
    }

    void hello(const sockaddr_in& from, peer* c, const uint8_t* p, size_t n)
    {
        if (n < 17 || get32(p + 9) != 43)
            return event("port %u: malformed hello (%zu bytes)", ntohs(from.sin_port), n);
        uint32_t nonce = get32(p + 13);
        // Comes before a peer is made, so a redirected client takes no slot and is not counted as
        // accepted.
        if (!redirect_host.empty()) {
            std::vector<uint8_t> b{kRedirect};
            // The wrong nonce differs in its lowest bit, so 6 is answered with 7.
            put32(b, redirect_wrong_nonce ? nonce ^ 1u : nonce);
            put_text(b, redirect_host);
            send_to(from, b);
            event("port %u: redirected to '%s'", ntohs(from.sin_port), redirect_host.c_str());
            return;
        }
        // A hello from a known port keeps its slot and session id and is answered again, which
        // covers an accept that was lost.
        if (!c) {
            if (int(clients.size()) >= capacity) {
                send_to(from, {kServerFull});
                return event("port %u: server full", ntohs(from.sin_port));
            }
            // Takes the lowest free slot from first_slot up: with first_slot 0, a made-up rider in
            // 0 and a client in 1, the newcomer gets 2.
            int slot = first_slot;
            while (slot < kSlots && slot_taken(slot))
                ++slot;
            if (slot >= kSlots) {
                send_to(from, {kServerFull});
                return;
            }
            clients.emplace_back();
            ++accepted;
            // Taken after the element is added, since growing the vector may move the peers.
            c = &clients.back();
            c->addr = from;
            c->v.slot = slot;
            c->v.port = ntohs(from.sin_port);
            // Session ids differ per client and per run of the clock, and
            // are never 0 (a peer's "none").
            c->v.session_id = 0x51E55000u + uint32_t(slot) * 7919u + clock * 31u + 1u;
            event("port %u: slot %d session %u", c->v.port, slot, c->v.session_id);
        }
        c->v.nonce = nonce;
        c->v.hello_password_flag = p[1];
        c->v.phase = kHello;
        std::vector<uint8_t> b{kAccept};
        put32(b, uint32_t(c->v.slot));
        put32(b, c->v.session_id);
        put32(b, uint32_t(version));
        send(*c, b);
    }

    void client_info(peer& c, const uint8_t* p, size_t n)
    {
        // The identity text starts at byte 41 and may be empty.
        if (n < 41)
            return event("slot %d: short peer info (%zu bytes)", c.v.slot, n);
        c.v.proof = get32(p + 9);
        // Without a password any proof is accepted. Otherwise it must match the one computed from
        // the password and this peer's session id.
        c.v.password_ok = password.empty() || c.v.proof == password_proof(password, c.v.session_id);
        // A differing nonce is logged for the tests but does not turn the client away.
        if (get32(p + 17) != c.v.nonce)
            event("slot %d: peer info nonce %u, hello had %u", c.v.slot, get32(p + 17), c.v.nonce);
        // The phase and the informed flag stay as they were, so a client that was refused can send
        // its information again.
        if (!c.v.password_ok) {
            std::vector<uint8_t> b{kServerText};
            put_text(b, "Wrong password\n");
            send(c, b);
            return event("slot %d: wrong password proof %08x", c.v.slot, c.v.proof);
        }
        c.v.identity.assign(reinterpret_cast<const char*>(p + 41), n - 41);
        c.v.phase = kClientInfo;
        // The first information may complete the number waited for and release the other waiting
        // peers too. A repeat counts no second time and concerns this peer alone.
        if (!c.informed) {
            c.informed = true;
            release_track_info();
        } else if (informed_count() >= wait_for) {
            send_track_info(c);   // the peer did not get the last one
        }
    }

    // Taken by value, so the server's own race can be passed to run it once more under a new id.
    void restart(race_setup next)
    {
        race = next;
        ++race_id;
        // The clock stands still until the first race start of the new race sets it to 1.
        race_tic = 0;
        // Peers that have not given their information yet just carry on with the handshake and are
        // offered the new race.
        for (peer& c : clients)
            if (c.informed) {
                c.restart_pending = true;
                c.restart_due = clock;   // the next tic sends it
                c.v.racing = false;
                // Its states of the last race are not relayed into the next.
                c.v.states = 0;
                c.v.last_state_tic = 0;
            }
        event("restart: race %u on '%s'", race_id, next.track.c_str());
    }

    void pump()
    {
        if (fd < 0)
            return;
        // Larger than a UDP datagram can be, so nothing is cut on receipt.
        uint8_t buffer[65536];
        for (;;) {
            sockaddr_in from{};
            socklen_t from_len = sizeof from;
            // Does not wait: an empty socket gives -1 and ends the loop, and so does another error
            // until the next call.
            ssize_t n = recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &from_len);
            if (n < 0)
                break;
            handle(from, buffer, size_t(n));
        }
    }
};

test_race_server::test_race_server() : d(new impl) {}

test_race_server::~test_race_server()
{
    // The thread uses the socket, so it has to end before the socket is closed.
    stop();
    if (d->fd >= 0)
        close(d->fd);
}

bool test_race_server::open(uint16_t port)
{
    std::lock_guard<std::recursive_mutex> lock(d->mu);
    // A second call keeps the socket and port of the first and ignores the port given.
    if (d->fd >= 0)
        return true;
    d->fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (d->fd < 0) {
        d->error = std::string("socket: ") + strerror(errno);
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // With port 0 the system picks a free one; getsockname then writes it into addr, from where it
    // is stored.
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(d->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(d->fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // The text is made before close, which may change errno.
        d->error = std::string("bind: ") + strerror(errno);
        close(d->fd);
        d->fd = -1;
        return false;
    }
    d->port = ntohs(addr.sin_port);
    return true;
}

uint16_t test_race_server::port() const
{
    return d->port;
}

std::string test_race_server::address() const
{
    return "127.0.0.1:" + std::to_string(d->port);
}

const std::string& test_race_server::error() const
{
    return d->error;
}

// Holds the lock to the end of the enclosing block. It declares a local named lock, so it can
// stand once in a block.
#define LOCKED std::lock_guard<std::recursive_mutex> lock(d->mu)

void test_race_server::set_password(const std::string& password) { LOCKED; d->password = password; }
void test_race_server::set_protocol_version(int version) { LOCKED; d->version = version; }
void test_race_server::set_capacity(int clients) { LOCKED; d->capacity = clients; }
void test_race_server::set_first_slot(int slot) { LOCKED; d->first_slot = slot; }
void test_race_server::set_race(const race_setup& race) { LOCKED; d->race = race; }
void test_race_server::set_race_id(uint32_t id) { LOCKED; d->race_id = id; }
// Lowering the number can complete it: with one informed client waiting for two, setting 1 sends
// its track info from here.
void test_race_server::set_wait_for_clients(int clients) { LOCKED; d->wait_for = clients; d->release_track_info(); }
void test_race_server::add_synthetic_rider(const synthetic_rider& rider) { LOCKED; d->synthetic.push_back(rider); }
void test_race_server::set_relay(bool on) { LOCKED; d->relay = on; }
void test_race_server::set_state_interval(int tics) { LOCKED; d->state_interval = tics; }
void test_race_server::set_timing_interval(int tics) { LOCKED; d->timing_interval = tics; }
void test_race_server::set_send_states(bool on) { LOCKED; d->send_states = on; }
void test_race_server::set_accept_uploads(bool on) { LOCKED; d->accept_uploads = on; }
void test_race_server::set_answer_keepalive(bool on) { LOCKED; d->answer_keepalive = on; }
void test_race_server::set_restart_on_request(bool on) { LOCKED; d->restart_on_request = on; }

// A non-empty host turns the redirect on for later hellos, from known peers too; an empty one
// turns it off.
void test_race_server::set_redirect_on_hello(const std::string& host, bool wrong_nonce)
{
    LOCKED;
    d->redirect_host = host;
    d->redirect_wrong_nonce = wrong_nonce;
}

// The filter gets the whole datagram and is called with the lock held, for resends as well as
// first sends.
void test_race_server::set_outgoing_filter(std::function<bool(const std::vector<uint8_t>&)> drop)
{
    LOCKED;
    d->drop = std::move(drop);
}

// Answers what has arrived but moves no clock, so resends, timing and states wait for advance.
void test_race_server::poll()
{
    LOCKED;
    d->pump();
}

void test_race_server::advance(uint32_t tics)
{
    LOCKED;
    for (uint32_t i = 0; i < tics; ++i) {
        // Reads the socket before each tic, so an acknowledgement that has arrived can still
        // prevent a resend due in this tic.
        d->pump();
        d->tick();
    }
}

uint32_t test_race_server::tic() const
{
    LOCKED;
    return d->race_tic;
}

void test_race_server::start()
{
    // A second call while the thread runs does nothing, so there is at most one.
    if (d->running.exchange(true))
        return;
    d->thread = std::thread([this] {
        using clock = std::chrono::steady_clock;
        auto begin = clock::now();
        uint64_t done = 0;
        while (d->running) {
            // Waits up to 1 ms for a datagram without the lock, which lets the test's thread in
            // between turns.
            pollfd p{d->fd, POLLIN, 0};
            ::poll(&p, 1, 1);
            LOCKED;
            d->pump();
            // Tics are counted from the begin time and not from turn to turn, so lateness does not
            // add up: if three came due while the thread slept, the three run now.
            auto due = uint64_t(std::chrono::duration<double>(clock::now() - begin).count() * kTicsPerSecond);
            while (done < due) {
                d->tick();
                ++done;
            }
        }
    });
}

void test_race_server::stop()
{
    // Returns at once if no thread is running, so the destructor can call it after a test has
    // stopped the server itself.
    if (!d->running.exchange(false))
        return;
    // Must not be reached with the lock held, as from a wait_until predicate: the thread may be
    // waiting for that lock and would then not end.
    d->thread.join();
}

bool test_race_server::wait_until(const std::function<bool(test_race_server&)>& pred, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        {
            LOCKED;
            // Without the thread this reads datagrams but moves no clock, so a condition that
            // needs tics has to be waited for with start or advance.
            if (!d->running)
                d->pump();
            // Checked under the lock, and at least once even with 0 seconds. The lock is released
            // before the sleep below so that the thread can work.
            if (pred(*this))
                return true;
        }
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A slot without a client is ignored. The record joins the queue and may wait for earlier ones to
// be acknowledged.
void test_race_server::send_reliable(int slot, uint8_t type, const std::string& data)
{
    LOCKED;
    if (peer* c = d->by_slot(slot))
        d->queue_record(*c, type, data);
}

// Goes past the queue: the number is the caller's, next_out stays, and there is no resend. That
// allows repeats and gaps on purpose.
void test_race_server::send_record_raw(int slot, uint32_t sequence, uint8_t type, const std::string& data)
{
    LOCKED;
    peer* c = d->by_slot(slot);
    if (!c)
        return;
    std::vector<uint8_t> b{kReliable};
    put32(b, sequence);
    b.push_back(type);
    put_text(b, data);
    d->send(*c, b);
}

// The number the next queued record will get; an unknown slot also gives 0.
uint32_t test_race_server::next_sequence(int slot) const
{
    LOCKED;
    peer* c = d->by_slot(slot);
    return c ? c->next_out : 0;
}

void test_race_server::send_command(int slot, const std::string& text) { send_reliable(slot, kRecordCommand, text); }
void test_race_server::send_chat(int slot, const std::string& text) { send_reliable(slot, kRecordChat, text); }
void test_race_server::send_keepalive_request(int slot) { send_reliable(slot, kRecordKeepAlive, ""); }
void test_race_server::send_ready(int slot) { send_command(slot, "sendready"); }
void test_race_server::send_denied(int slot) { send_command(slot, "senddenied"); }
void test_race_server::send_script_message(int slot, const std::string& text) { send_reliable(slot, kRecordScript, text); }

// The tics follow the word in the given order: 300 and 200 make "knockout 300 200".
void test_race_server::send_knockout(int slot, const std::vector<int>& tics)
{
    std::string text = "knockout";
    for (int t : tics)
        text += " " + std::to_string(t);
    send_command(slot, text);
}

void test_race_server::send_erode(int slot, uint32_t race_id, int rate)
{
    send_command(slot, "erode " + std::to_string(race_id) + " " + std::to_string(rate));
}

void test_race_server::send_redirect_command(int slot, const std::string& host)
{
    send_command(slot, "redirect " + host);
}

// Eight bytes of race id and count, then twelve for each time, so two times make 32 bytes.
void test_race_server::send_gate_times(int slot, uint32_t race_id, const std::vector<gate_time>& times)
{
    std::vector<uint8_t> b;
    put32(b, race_id);
    put32(b, uint32_t(times.size()));
    for (const gate_time& t : times) {
        put32(b, uint32_t(t.slot));
        put32(b, uint32_t(t.gate));
        put32(b, uint32_t(t.tic));
    }
    send_reliable(slot, kRecordGateTimes, std::string(b.begin(), b.end()));
}

void test_race_server::send_erosion(int slot, uint32_t race_id, const std::string& message)
{
    std::vector<uint8_t> b;
    put32(b, race_id);
    // The race id goes in as raw bytes, zeros included; building from iterators keeps them, where
    // a C string would end at the first.
    send_reliable(slot, kRecordErosion, std::string(b.begin(), b.end()) + message);
}

// A plain datagram outside the record queue, so it is not repeated if it is lost.
void test_race_server::send_server_text(int slot, const std::string& text)
{
    std::vector<uint8_t> b{kServerText};
    put_text(b, text);
    send_raw(slot, b);
}

// The peer stays in the list with its slot; just the client is told.
void test_race_server::send_disconnected(int slot)
{
    send_raw(slot, {kDisconnect});
}

// The nonce is the test's to choose, so it can match the client's hello or not.
void test_race_server::send_redirect_datagram(int slot, uint32_t nonce, const std::string& host)
{
    std::vector<uint8_t> b{kRedirect};
    put32(b, nonce);
    put_text(b, host);
    send_raw(slot, b);
}

// Sent once as it stands, without a queue, but still subject to the outgoing filter and log.
void test_race_server::send_raw(int slot, const std::vector<uint8_t>& bytes)
{
    LOCKED;
    if (peer* c = d->by_slot(slot))
        d->send(*c, bytes);
}

// Reaches a port that has no peer, which the functions taking a slot cannot.
void test_race_server::send_raw_to_port(uint16_t port, const std::vector<uint8_t>& bytes)
{
    LOCKED;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    d->send_to(to, bytes);
}

void test_race_server::restart_race(const race_setup& race)
{
    LOCKED;
    d->restart(race);
}

uint32_t test_race_server::race_id() const
{
    LOCKED;
    return d->race_id;
}

// A copy, so a test can go through it while the thread goes on adding; the other list getters do
// the same.
std::vector<datagram> test_race_server::received() const
{
    LOCKED;
    return d->in_log;
}

// Takes no lock itself; the callers hold it while the log is read.
static std::vector<datagram> datagrams_of(const std::vector<datagram>& log, uint8_t type)
{
    std::vector<datagram> out;
    for (const datagram& g : log)
        if (!g.bytes.empty() && g.bytes[0] == type)
            out.push_back(g);
    return out;
}

std::vector<datagram> test_race_server::received_of(uint8_t type) const
{
    LOCKED;
    return datagrams_of(d->in_log, type);
}

int test_race_server::received_count(uint8_t type) const
{
    return int(received_of(type).size());
}

std::vector<datagram> test_race_server::sent() const
{
    LOCKED;
    return d->out_log;
}

// Resends count one by one, and datagrams the filter dropped are left out.
int test_race_server::sent_count(uint8_t type) const
{
    LOCKED;
    return int(datagrams_of(d->out_log, type).size());
}

std::vector<record> test_race_server::records() const
{
    LOCKED;
    return d->records;
}

std::vector<record> test_race_server::records_of(uint8_t type) const
{
    LOCKED;
    std::vector<record> out;
    for (const record& r : d->records)
        if (r.type == type)
            out.push_back(r);
    return out;
}

std::vector<upload> test_race_server::uploads() const
{
    LOCKED;
    return d->uploads;
}

std::vector<client_view> test_race_server::clients() const
{
    LOCKED;
    std::vector<client_view> out;
    for (const peer& c : d->clients)
        out.push_back(c.v);
    return out;
}

int test_race_server::clients_accepted() const
{
    LOCKED;
    return d->accepted;
}

// The view is copied out if the slot has a client and out is not null; otherwise out is left as it
// was. A null out merely asks whether the client is there.
bool test_race_server::client(int slot, client_view* out) const
{
    LOCKED;
    peer* c = d->by_slot(slot);
    if (c && out)
        *out = c->v;
    return c != nullptr;
}

std::vector<std::string> test_race_server::events() const
{
    LOCKED;
    return d->events;
}

// Empties both datagram logs and the records; events, uploads and the peers with their counters
// stay.
void test_race_server::clear_received()
{
    LOCKED;
    d->in_log.clear();
    d->out_log.clear();
    d->records.clear();
}

} // namespace race_server

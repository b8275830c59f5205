// A bare UDP peer on 127.0.0.1 for the race server's own tests: it sends the
// bytes a client would and reads back what the server answers, so the tests
// check the wire format byte by byte without the game's client.
#pragma once

#include "race_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace race_server {

inline void le32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline uint32_t read32(const std::vector<uint8_t>& b, size_t at)
{
    if (at + 4 > b.size())
        return 0xDEADBEEFu;
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class raw_peer {
public:
    explicit raw_peer(uint16_t server_port)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in me{};
        me.sin_family = AF_INET;
        me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&me), sizeof me);
        socklen_t len = sizeof me;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&me), &len);
        port_ = ntohs(me.sin_port);
        server_.sin_family = AF_INET;
        server_.sin_port = htons(server_port);
        server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~raw_peer()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    raw_peer(const raw_peer&) = delete;
    raw_peer& operator=(const raw_peer&) = delete;

    uint16_t port() const { return port_; }

    void send(const std::vector<uint8_t>& bytes)
    {
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&server_), sizeof server_);
    }

    // The next datagram, waiting up to timeout_ms; empty when none came.
    std::vector<uint8_t> receive(int timeout_ms = 0)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0)
            return {};
        std::vector<uint8_t> b(65536);
        ssize_t n = recv(fd_, b.data(), b.size(), 0);
        b.resize(n > 0 ? size_t(n) : 0);
        return b;
    }

    // Every datagram waiting now.
    std::vector<std::vector<uint8_t>> drain()
    {
        std::vector<std::vector<uint8_t>> all;
        for (std::vector<uint8_t> b = receive(); !b.empty(); b = receive())
            all.push_back(b);
        return all;
    }

    // The next datagram of the type within wait_ms, skipping others; empty
    // when none came.
    std::vector<uint8_t> next_of(uint8_t type)
    {
        for (std::vector<uint8_t> b = receive(wait_ms); !b.empty(); b = receive(wait_ms))
            if (b[0] == type)
                return b;
        return {};
    }

    // Hello, then slot and session from the accept; false without one.
    bool accept(uint32_t nonce_sent, bool password = false)
    {
        nonce = nonce_sent;
        hello(nonce, password);
        pump();
        std::vector<uint8_t> a = next_of(kAccept);
        if (a.size() != 13)
            return false;
        slot = int(read32(a, 1));
        session = read32(a, 5);
        return true;
    }

    // After the client information, through to racing as a client goes:
    // track ack, a bike ack for each rider information, start ack. race
    // takes the race id; false when an answer does not come.
    bool take_race()
    {
        std::vector<uint8_t> info = next_of(kTrackInfo);
        if (info.size() < 37)
            return false;
        race = read32(info, 1);
        ack_of(kTrackAck, race);
        pump();
        for (;;) {
            std::vector<uint8_t> b = receive(wait_ms);
            if (b.empty())
                return false;
            if (b[0] == kRaceStart)
                break;
            if (b[0] == kRiderInfo) {
                riders_told.push_back(int(read32(b, 5)));
                bike_ack(race, riders_told.back());
                pump();
            }
        }
        ack_of(kStartAck, race);
        pump();
        return true;
    }

    bool join(const std::string& identity, uint32_t proof = 0)
    {
        if (!accept(nonce))
            return false;
        client_info(proof, nonce, identity);
        pump();
        return take_race();
    }

    // The client's datagrams, as the client lays them out.
    void hello(uint32_t nonce, bool password = false)
    {
        std::vector<uint8_t> b{kHello, uint8_t(password ? 1 : 0), 0, 0, 0, 0, 0, 0, 0};
        le32(b, 43);
        le32(b, nonce);
        le32(b, 0);
        send(b);
    }
    std::vector<uint8_t> header(uint8_t type) const
    {
        std::vector<uint8_t> b{type};
        le32(b, uint32_t(slot));
        le32(b, session);
        return b;
    }
    void client_info(uint32_t proof, uint32_t nonce, const std::string& identity)
    {
        std::vector<uint8_t> b = header(kClientInfo);
        le32(b, proof);
        le32(b, 0);
        le32(b, nonce);
        b.resize(41, 0);
        b.insert(b.end(), identity.begin(), identity.end());
        send(b);
    }
    void ack_of(uint8_t type, uint32_t value)   // track, start and restart acks: one int
    {
        std::vector<uint8_t> b = header(type);
        le32(b, value);
        send(b);
    }
    void bike_ack(uint32_t race_id, int highest)
    {
        std::vector<uint8_t> b = header(kBikeAck);
        le32(b, race_id);
        le32(b, uint32_t(highest));
        send(b);
    }
    void state(uint32_t race_id, uint32_t server_tic, uint32_t tic, uint8_t fill)
    {
        std::vector<uint8_t> b = header(kState);
        le32(b, race_id);
        le32(b, server_tic);
        le32(b, tic);
        b.resize(60, fill);
        send(b);
    }
    void reliable(uint32_t sequence, uint8_t type, const std::string& data)
    {
        std::vector<uint8_t> b = header(kReliable);
        le32(b, sequence);
        b.push_back(type);
        b.insert(b.end(), data.begin(), data.end());
        send(b);
    }

    int slot = 0;
    uint32_t session = 0;
    uint32_t nonce = 77;
    uint32_t race = 0;
    std::vector<int> riders_told;          // slots of the rider information, as it came
    int wait_ms = 200;                     // how long an answer may take
    std::function<void()> pump = [] {};    // makes a stepped server answer (its poll)

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    sockaddr_in server_{};
};

} // namespace race_server

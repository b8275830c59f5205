// The client's unit tests: the client reset, messages captured (as the race
// tests capture them), and a bare
// UDP peer on 127.0.0.1 standing in for the server, so a test can read
// every datagram the client sends and hand the client any bytes it likes.
#pragma once
#include "../race/race_fixture.h"
#include "core/hooks.h"
#include "net/net_client.h"
#include "net/net_local.h"
#include "net/net_reliable.h"
#include "platform/udp_socket.h"
#include "race/session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace net_test {

// The race tests' message capture.
using race_test::any_message_has;
using race_test::capture;
using race_test::messages;

// Little-endian datagram building.
struct bytes {
    std::vector<uint8_t> b;
    bytes& u8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    bytes& u16(uint16_t v)
    {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
        return *this;
    }
    bytes& i32(int64_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(uint64_t(v) >> (8 * i)));
        return *this;
    }
    bytes& text(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    bytes& zeros(int n)
    {
        b.insert(b.end(), size_t(n), 0);
        return *this;
    }
};

inline void feed(const bytes& d)
{
    handle_server_datagram(d.b.data(), int(d.b.size()));
}

// A peer socket the client's server address points at.
class ClientFixture : public ::testing::Test {
protected:
    int peer = -1;
    int peer_port = 0;

    void SetUp() override
    {
        net_client_reset_all();
        messages().clear();
        core_hooks c = {};
        c.show_message = capture;
        set_core_hooks(&c);
        int error = 0;
        peer = udp_open(&error);
        ASSERT_GE(peer, 0);
        peer_port = udp_bind_loopback(peer, 0, &error);
        ASSERT_GT(peer_port, 0);
    }

    void TearDown() override
    {
        net_client_reset_all();
        udp_close(peer);
        set_core_hooks(nullptr);
    }

    // Opens the client's socket towards the peer, as a connect would.
    void open_client()
    {
        const uint8_t loopback[4] = {127, 0, 0, 1};
        udp_address_set(&net.server_address, loopback, peer_port);
        server_socket = net_open_udp();
        ASSERT_NE(server_socket, -1);
        int error = 0;
        own_port = udp_bind_loopback(server_socket, 0, &error);
        ASSERT_GT(own_port, 0);
    }

    // The client as the server's accept leaves it, then in a state.
    void accepted(int slot = 3, int session = 77, int state = client_info)
    {
        open_client();
        own_slot = slot;
        session_id = session;
        client_state = state;
    }

    // Every datagram the peer has received since the last call.
    std::vector<std::vector<uint8_t>> sent()
    {
        std::vector<std::vector<uint8_t>> out;
        uint8_t buffer[2048];
        udp_address from;
        int error = 0;
        for (;;) {
            int n = udp_receive(peer, buffer, int(sizeof buffer), &from, &error);
            if (n < 0)
                break;
            out.emplace_back(buffer, buffer + n);
        }
        return out;
    }

    std::vector<std::vector<uint8_t>> sent_of(uint8_t type)
    {
        std::vector<std::vector<uint8_t>> out;
        for (auto& d : sent())
            if (!d.empty() && d[0] == type)
                out.push_back(d);
        return out;
    }

    // Sends bytes from the peer to the client's socket.
    void send_to_client(const bytes& d, int from_socket = -1)
    {
        udp_address to;
        const uint8_t loopback[4] = {127, 0, 0, 1};
        int error = 0;
        udp_address_set(&to, loopback, client_port());
        udp_send(from_socket < 0 ? peer : from_socket, d.b.data(), int(d.b.size()), &to, &error);
    }

    int own_port = 0;
    int client_port() { return own_port; }
};

inline uint32_t le32(const std::vector<uint8_t>& d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

} // namespace net_test

// The socket layer: host texts with and without ports, the port range, an
// empty receive, error names and a loopback round trip.
#include "net/net_socket.h"

#include "../test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// Exercises the socket layer with real UDP sockets on the loopback interface and checks return
// values together with net_last_error. One table of host texts goes through net_resolve, while the
// NetSocket tests open sockets of their own, bind them to port 0 so that the system picks a free
// port, and close them at the end. The error text is state shared by the calls, so a check reads
// it right after the call it belongs to.
struct resolve_case {
    const char* name;
    const char* host;
    int ok;
    int port;
};

class Resolve : public ::testing::TestWithParam<resolve_case> {};

TEST_P(Resolve, ReadsThePortAfterTheLastColonOrUsesTheDefault)
{
    const resolve_case& c = GetParam();
    net_address a;
    ASSERT_EQ(net_resolve(&a, c.host, 19800), c.ok) << (net_last_error ? net_last_error : "");
    // The length is checked for failing cases too, so net_resolve has to set it even when it
    // returns 0.
    EXPECT_EQ(a.length, 16);
    if (c.ok) {
        EXPECT_EQ(udp_address_port(&a), c.port);
        EXPECT_EQ(a.bytes[4], 127);
        EXPECT_EQ(a.bytes[7], 1);
    } else {
        EXPECT_NE(net_last_error, nullptr);
    }
}

// 85336 cut to 16 bits is 85336 - 65536 = 19800, the default port, so a parser that truncates
// would seem to work; the range has to be checked on the full number.
INSTANTIATE_TEST_SUITE_P(
    Names, Resolve,
    ::testing::Values(resolve_case{"WithPort", "127.0.0.1:19801", 1, 19801},
                      resolve_case{"WithoutPort", "127.0.0.1", 1, 19800},
                      resolve_case{"HostName", "localhost:2000", 1, 2000},
                      // Letters after the colon are part of the name, which does not resolve.
                      resolve_case{"LettersAfterColon", "localhost:abc", 0, 0},
                      resolve_case{"HighestPort", "127.0.0.1:65535", 1, 65535},
                      resolve_case{"PortZero", "127.0.0.1:0", 0, 0},
                      resolve_case{"PortPastTheRange", "127.0.0.1:65536", 0, 0},
                      resolve_case{"PortWrappingToAnother", "127.0.0.1:85336", 0, 0},
                      resolve_case{"NegativePort", "127.0.0.1:-1", 0, 0},
                      resolve_case{"PortBeyondInt", "127.0.0.1:99999999999", 0, 0},
                      resolve_case{"EmptyHost", "", 0, 0}),
    [](const ::testing::TestParamInfo<resolve_case>& i) { return std::string(i.param.name); });

TEST(NetSocket, AnEmptyReceiveGivesMinusOneAndNoErrorText)
{
    int s = net_open_udp();
    ASSERT_GE(s, 0);
    int error = 0;
    ASSERT_GT(udp_bind_loopback(s, 0, &error), 0);
    uint8_t buffer[kNetReceiveBytes];
    net_address from;
    // Nothing was sent to this port, so the call has to return at once; on a blocking socket the
    // test would hang here.
    EXPECT_EQ(net_receive(s, buffer, kNetReceiveBytes, &from), -1);
    EXPECT_EQ(net_last_error, nullptr);
    net_close(s);
}

TEST(NetSocket, ErrorCodesBecomeTheirNamesOrDecimalDigits)
{
    net_error_text(10100);
    ASSERT_NE(net_last_error, nullptr);
    EXPECT_STREQ(net_last_error, "10100");
    net_error_text(ECONNREFUSED);
    EXPECT_STREQ(net_last_error, "ECONNREFUSED");
    net_error_text(EMSGSIZE);
    EXPECT_STREQ(net_last_error, "EMSGSIZE");
    // The text of EMSGSIZE is still set at this point, so the null below shows that the call
    // clears it and does not merely leave it alone.
    net_error_text(EAGAIN);
    EXPECT_EQ(net_last_error, nullptr);
    net_error_text(EINTR);
    EXPECT_EQ(net_last_error, nullptr);
}

TEST(NetSocket, ADatagramArrivesWithItsSenderAndIsCutToTheReceiveRoom)
{
    int a = net_open_udp(), b = net_open_udp();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    int error = 0;
    int port_a = udp_bind_loopback(a, 0, &error), port_b = udp_bind_loopback(b, 0, &error);
    ASSERT_GT(port_a, 0);
    ASSERT_GT(port_b, 0);
    net_address to_b;
    char name[32];
    snprintf(name, sizeof name, "127.0.0.1:%d", port_b);
    ASSERT_EQ(net_resolve(&to_b, name, 1), 1);
    uint8_t big[1500];
    for (int i = 0; i < 1500; ++i)
        big[i] = uint8_t(i);
    ASSERT_EQ(net_send(a, big, 1500, &to_b), 1500);
    uint8_t buffer[kNetReceiveBytes];
    net_address from;
    int n = -1;
    // The receive does not wait, so it is tried again until the datagram has come through or 1000
    // tries are used up.
    for (int tries = 0; tries < 1000 && n < 0; ++tries)
        n = net_receive(b, buffer, kNetReceiveBytes, &from);
    EXPECT_EQ(n, kNetReceiveBytes);
    EXPECT_EQ(memcmp(buffer, big, kNetReceiveBytes), 0);
    EXPECT_EQ(udp_address_port(&from), port_a);
    net_close(a);
    net_close(b);
}

} // namespace

// IPv4 UDP sockets over POSIX: name resolution with getaddrinfo, one
// non-blocking datagram socket, send and receive with the peer's address,
// and errno names. The race-server client's socket layer (net/net_socket.h)
// is the only user; nothing here shows a message.
#pragma once
#include <cstdint>

// An address record: the length of the socket address (16) and the
// IPv4 socket address itself (family, port in network byte order, the four
// address bytes, zero padding), as the client compares and stores it.
struct udp_address {
    int length;
    uint8_t bytes[16];
};

// The port (host order) and the four address bytes of a record.
int udp_address_port(const udp_address* a);
// 1 when both records name the same IPv4 address and port.
int udp_address_equal(const udp_address* a, const udp_address* b);
// Fills a record for 127.0.0.1 (or any four bytes) and a port (host order).
void udp_address_set(udp_address* a, const uint8_t ip[4], int port);

// Resolves an IPv4 host name or dotted address into the record with the
// given port (1..65535). Returns 1, or 0 with *error the getaddrinfo code
// (negative, EAI_*).
int udp_resolve(const char* host, int port, udp_address* out, int* error);

// A non-blocking UDP socket, or -1 with *error the errno value.
int udp_open(int* error);
// Binds the socket to 127.0.0.1 and a port (0: any free one, tests).
// Returns the bound port, or -1 with *error the errno value.
int udp_bind_loopback(int socket, int port, int* error);
void udp_close(int socket);

// Sends one datagram; the bytes sent, or -1 with *error the errno value.
int udp_send(int socket, const void* data, int length, const udp_address* to, int* error);
// Receives one waiting datagram (cut to capacity) and its sender; the
// length, or -1 with *error the errno value (EAGAIN when none waits).
int udp_receive(int socket, void* buffer, int capacity, udp_address* from, int* error);

// 1 for the errno values that mean "nothing to do now" (would block,
// interrupted): an empty non-blocking receive reports no failure.
int udp_error_is_quiet(int error);
// The name of an errno value ("ECONNREFUSED") or of a negative getaddrinfo
// code ("EAI_NONAME"); null for a value without a name in the table.
const char* udp_error_name(int error);

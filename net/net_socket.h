// The socket layer of the race-server client: resolving "host" or
// "host:port" into an IPv4 address, one non-blocking UDP socket, sending and
// receiving datagrams with their sender, and the text of the last failure.
// No other part of the program touches sockets. Main thread only.
#pragma once
#include "platform/udp_socket.h"

// An address record (length 16, then the IPv4 socket address).
using net_address = udp_address;

// The largest part of a received datagram the client reads.
constexpr int kNetReceiveBytes = 1023;

// The text of the last failure, or null. Cleared at the start of every
// resolve, open, send and receive; an empty non-blocking receive leaves it
// null. The decimal text of an unnamed code is valid until the next failure.
extern const char* net_last_error;

// Marks the layer started; nothing else is needed on this system. Safe to
// call more than once; the other calls start it themselves.
void net_startup();
void net_cleanup();
int net_started();

// Fills the record from "host" or "host:port". The text after the last ':'
// is the port when it reads as a decimal number, else the whole name is the
// host with the default port. Ports outside 1..65535 are refused. Returns 1,
// or 0 with net_last_error set.
int net_resolve(net_address* record, const char* name, int default_port);

// A non-blocking UDP socket, or -1 with net_last_error set.
int net_open_udp();
void net_close(int socket);

// The bytes sent, or -1 with net_last_error set.
int net_send(int socket, const void* data, int length, const net_address* to);
// The datagram's length (cut to capacity) with the sender in *from, or -1
// (also when nothing is waiting; then net_last_error stays null).
int net_receive(int socket, void* buffer, int capacity, net_address* from);

// Sets net_last_error from an errno value (or a negative resolver code):
// null for "would block" and "interrupted", the constant's name when known,
// else the code in decimal.
void net_error_text(int code);

// POSIX side of the UDP sockets: getaddrinfo for AF_INET, fcntl O_NONBLOCK,
// sendto and recvfrom, and a fixed table of errno names.
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Wraps a non-blocking IPv4 datagram socket and keeps peer addresses as plain byte records. A
// socket comes from udp_open, may be bound to loopback, then carries datagrams through udp_send
// and udp_receive until udp_close. Addresses turn into sockaddr_in and back only through
// from_record and to_record, so the port inside a record stays in network order. Calls that take
// an error pointer clear it on entry and fill it when they fail.
static_assert(sizeof(sockaddr_in) == 16, "the address record holds a 16-byte IPv4 socket address");

namespace {

void to_record(const sockaddr_in& in, udp_address* out)
{
    memset(out, 0, sizeof *out);
    out->length = int(sizeof in);
    memcpy(out->bytes, &in, sizeof in);
}

// Copies the bytes out because the record's byte array need not be aligned for a sockaddr_in, so a
// pointer cast would not do.
sockaddr_in from_record(const udp_address* a)
{
    sockaddr_in in;
    memcpy(&in, a->bytes, sizeof in);
    return in;
}

struct error_name {
    int code;
    const char* name;
};

// Searched from the top, so the first row with a matching code gives the name.
const error_name kErrorNames[] = {
    {EPERM, "EPERM"},
    {EBADF, "EBADF"},
    {ENOMEM, "ENOMEM"},
    {EACCES, "EACCES"},
    {EFAULT, "EFAULT"},
    {EINVAL, "EINVAL"},
    {ENFILE, "ENFILE"},
    {EMFILE, "EMFILE"},
    {EPIPE, "EPIPE"},
    {EIO, "EIO"},
    {ENAMETOOLONG, "ENAMETOOLONG"},
    {ELOOP, "ELOOP"},
    {ENOTSOCK, "ENOTSOCK"},
    {EDESTADDRREQ, "EDESTADDRREQ"},
    {EMSGSIZE, "EMSGSIZE"},
    {EPROTOTYPE, "EPROTOTYPE"},
    {ENOPROTOOPT, "ENOPROTOOPT"},
    {EPROTONOSUPPORT, "EPROTONOSUPPORT"},
    {ESOCKTNOSUPPORT, "ESOCKTNOSUPPORT"},
    {EOPNOTSUPP, "EOPNOTSUPP"},
    {EPFNOSUPPORT, "EPFNOSUPPORT"},
    {EAFNOSUPPORT, "EAFNOSUPPORT"},
    {EADDRINUSE, "EADDRINUSE"},
    {EADDRNOTAVAIL, "EADDRNOTAVAIL"},
    {ENETDOWN, "ENETDOWN"},
    {ENETUNREACH, "ENETUNREACH"},
    {ENETRESET, "ENETRESET"},
    {ECONNABORTED, "ECONNABORTED"},
    {ECONNRESET, "ECONNRESET"},
    {ENOBUFS, "ENOBUFS"},
    {EISCONN, "EISCONN"},
    {ENOTCONN, "ENOTCONN"},
    {ESHUTDOWN, "ESHUTDOWN"},
    {ETOOMANYREFS, "ETOOMANYREFS"},
    {ETIMEDOUT, "ETIMEDOUT"},
    {ECONNREFUSED, "ECONNREFUSED"},
    {EHOSTDOWN, "EHOSTDOWN"},
    {EHOSTUNREACH, "EHOSTUNREACH"},
    {EALREADY, "EALREADY"},
    {EINPROGRESS, "EINPROGRESS"},
    {-EAI_AGAIN, "EAI_AGAIN"},
    {-EAI_BADFLAGS, "EAI_BADFLAGS"},
    {-EAI_FAIL, "EAI_FAIL"},
    {-EAI_FAMILY, "EAI_FAMILY"},
    {-EAI_MEMORY, "EAI_MEMORY"},
    {-EAI_NONAME, "EAI_NONAME"},
    {-EAI_SERVICE, "EAI_SERVICE"},
    {-EAI_SOCKTYPE, "EAI_SOCKTYPE"},
    {-EAI_SYSTEM, "EAI_SYSTEM"},
};

} // namespace

int udp_address_port(const udp_address* a)
{
    return ntohs(from_record(a).sin_port);
}

// Compares family, port and address field by field, so differing padding bytes or length fields do
// not make two records unequal.
int udp_address_equal(const udp_address* a, const udp_address* b)
{
    sockaddr_in x = from_record(a), y = from_record(b);
    return x.sin_family == y.sin_family && x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
}

// The four bytes are in written order, {127, 0, 0, 1} for 127.0.0.1. That is already network
// order, so only the port is swapped.
void udp_address_set(udp_address* a, const uint8_t ip[4], int port)
{
    sockaddr_in in = {};
    in.sin_family = AF_INET;
    in.sin_port = htons(uint16_t(port));
    memcpy(&in.sin_addr, ip, 4);
    to_record(in, a);
}

int udp_resolve(const char* host, int port, udp_address* out, int* error)
{
    *error = 0;
    // Port 0 is refused too, since it cannot name a peer to send to.
    if (port < 1 || port > 65535) {
        *error = -EAI_SERVICE;
        return 0;
    }
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // No service name is passed, so the port in the result is not set and is filled in below.
    int r = getaddrinfo(host, nullptr, &hints, &found);
    if (r != 0 || !found) {
        *error = r != 0 ? -r : -EAI_NONAME;
        if (found)
            freeaddrinfo(found);
        return 0;
    }
    sockaddr_in in;
    // Only the first address found is used, and it must be copied out before the list that owns it
    // is freed.
    memcpy(&in, found->ai_addr, sizeof in);
    freeaddrinfo(found);
    in.sin_port = htons(uint16_t(port));
    to_record(in, out);
    return 1;
}

int udp_open(int* error)
{
    *error = 0;
    // SOCK_CLOEXEC keeps the socket from leaking into child programs.
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        *error = errno;
        return -1;
    }
    // F_SETFL replaces all the status flags, so the current ones are read first and O_NONBLOCK is
    // added to them.
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
        *error = errno;
        // errno was saved before this call, because close may change it.
        close(s);
        return -1;
    }
    return s;
}

int udp_bind_loopback(int socket, int port, int* error)
{
    *error = 0;
    sockaddr_in in = {};
    in.sin_family = AF_INET;
    in.sin_port = htons(uint16_t(port));
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(socket, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) {
        *error = errno;
        return -1;
    }
    socklen_t len = sizeof in;
    // With port 0 the system picks the port, so the address is read back to learn which one was
    // bound.
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&in), &len) != 0) {
        *error = errno;
        return -1;
    }
    return ntohs(in.sin_port);
}

void udp_close(int socket)
{
    // Accepts the -1 of a failed udp_open and does nothing.
    if (socket >= 0)
        close(socket);
}

int udp_send(int socket, const void* data, int length, const udp_address* to, int* error)
{
    *error = 0;
    // A negative length would turn into a huge size_t in the call below.
    if (length < 0) {
        *error = EINVAL;
        return -1;
    }
    sockaddr_in in = from_record(to);
    // MSG_NOSIGNAL turns a broken-pipe condition into an EPIPE error instead of a SIGPIPE.
    ssize_t n = sendto(socket, data, size_t(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&in), sizeof in);
    if (n < 0) {
        *error = errno;
        return -1;
    }
    return int(n);
}

int udp_receive(int socket, void* buffer, int capacity, udp_address* from, int* error)
{
    *error = 0;
    if (capacity < 0) {
        *error = EINVAL;
        return -1;
    }
    // Large enough for an address of any family, so the sender is never cut short before its
    // family is checked.
    sockaddr_storage any = {};
    socklen_t len = sizeof any;
    ssize_t n = recvfrom(socket, buffer, size_t(capacity), 0, reinterpret_cast<sockaddr*>(&any), &len);
    if (n < 0) {
        *error = errno;
        return -1;
    }
    // A sender that is not IPv4 leaves the record all zero, with length 0. On failure the function
    // has already returned and from is untouched.
    memset(from, 0, sizeof *from);
    if (any.ss_family == AF_INET) {
        sockaddr_in in;
        memcpy(&in, &any, sizeof in);
        to_record(in, from);
    }
    // 0 is a valid result, an empty datagram, and does not mean the peer has closed.
    return int(n);
}

int udp_error_is_quiet(int error)
{
    // POSIX lets EAGAIN and EWOULDBLOCK differ, so both are tested.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// The names are string literals, so the caller may keep the pointer and must not free it.
const char* udp_error_name(int error)
{
    for (const error_name& e : kErrorNames)
        if (e.code == error)
            return e.name;
    return nullptr;
}

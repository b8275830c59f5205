// The client's socket layer over the platform's UDP sockets; see
// net_socket.h.
#include "net/net_socket.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* net_last_error = nullptr;

namespace {

int started = 0;
char unnamed_code[16];

// The decimal port after the last ':' as "%d" reads it (leading blanks and
// a sign allowed, digits up to the first non-digit); 0 when none is read.
// Values that do not fit an int read as out of range.
int read_port(const char* text, long* port)
{
    char* end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text)
        return 0;
    if (errno == ERANGE || v > INT_MAX || v < INT_MIN)
        v = -1;
    *port = v;
    return 1;
}

} // namespace

void net_startup()
{
    started = 1;
}

void net_cleanup()
{
    started = 0;
}

int net_started()
{
    return started;
}

void net_error_text(int code)
{
    if (code >= 0 && udp_error_is_quiet(code)) {
        net_last_error = nullptr;
        return;
    }
    if (const char* name = udp_error_name(code)) {
        net_last_error = name;
        return;
    }
    snprintf(unnamed_code, sizeof unnamed_code, "%d", code);
    net_last_error = unnamed_code;
}

int net_resolve(net_address* record, const char* name, int default_port)
{
    net_startup();
    net_last_error = nullptr;
    memset(record, 0, sizeof *record);
    record->length = 16;
    if (!name)
        return 0;
    char host[256];
    long port = default_port;
    const char* colon = strrchr(name, ':');
    long parsed = 0;
    if (colon && read_port(colon + 1, &parsed)) {
        size_t n = size_t(colon - name);
        if (n >= sizeof host) {
            net_error_text(ENAMETOOLONG);
            return 0;
        }
        memcpy(host, name, n);
        host[n] = '\0';
        port = parsed;
    } else {
        if (strlen(name) >= sizeof host) {
            net_error_text(ENAMETOOLONG);
            return 0;
        }
        snprintf(host, sizeof host, "%s", name);
    }
    // A port outside 1..65535 would wrap silently into another one.
    if (port < 1 || port > 65535) {
        net_last_error = "port out of range";
        return 0;
    }
    int error = 0;
    if (!udp_resolve(host, int(port), record, &error)) {
        net_error_text(error);
        return 0;
    }
    return 1;
}

int net_open_udp()
{
    net_startup();
    net_last_error = nullptr;
    int error = 0;
    int s = udp_open(&error);
    if (s < 0)
        net_error_text(error);
    return s;
}

void net_close(int socket)
{
    udp_close(socket);
}

int net_send(int socket, const void* data, int length, const net_address* to)
{
    net_last_error = nullptr;
    int error = 0;
    int n = udp_send(socket, data, length, to, &error);
    if (n < 0)
        net_error_text(error);
    return n;
}

int net_receive(int socket, void* buffer, int capacity, net_address* from)
{
    net_last_error = nullptr;
    int error = 0;
    int n = udp_receive(socket, buffer, capacity, from, &error);
    if (n < 0)
        net_error_text(error);
    return n;
}

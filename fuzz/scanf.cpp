// Fuzz target: the stream layer's scanf engine. The first byte picks one of
// the formats the game's readers use (each with destinations of its types);
// the rest is the text, scanned again and again until it is used up.
#include "core/files.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct destinations {
    int i[4];
    short h;
    signed char hh;
    long l;
    long long ll;
    float f[4];
    double d;
    long double ld;
    char s[2][64];
};

int scan(file_stream* stream, int which, destinations& o)
{
    switch (which) {
    case 0: return file_scanf(stream, "[ %f %f %f ]", &o.f[0], &o.f[1], &o.f[2]);
    case 1: return file_scanf(stream, "%d %d %d", &o.i[0], &o.i[1], &o.i[2]);
    case 2: return file_scanf(stream, "%i %o %x %X", &o.i[0], &o.i[1], &o.i[2], &o.i[3]);
    case 3: return file_scanf(stream, "%63s %63s", o.s[0], o.s[1]);
    case 4: return file_scanf(stream, "%63[^\n]%n", o.s[0], &o.i[0]);
    case 5: return file_scanf(stream, " #%*[^\n]%n", &o.i[0]);
    case 6: return file_scanf(stream, "%lf %Lf %f", &o.d, &o.ld, &o.f[0]);
    case 7: return file_scanf(stream, "%3c%hd", o.s[0], &o.h);
    case 8: return file_scanf(stream, "VM%d %63s %f", &o.i[0], o.s[0], &o.f[0]);
    case 9: return file_scanf(stream, "%*[a-z0-9]%15[]a-f-]%hn", o.s[0], &o.h);
    case 10: return file_scanf(stream, "%%%d%n", &o.i[0], &o.i[1]);
    case 11: return file_scanf(stream, "%hhd %lld %ld", &o.hh, &o.ll, &o.l);
    case 12: return file_scanf(stream, "%5f%2d%*3s%4[^ ]", &o.f[0], &o.i[0], o.s[0]);
    default:
        file_skip_comments(stream);
        return file_read_int(stream) != -2147483647 - 1;
    }
}

constexpr int kFormats = 14;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    int which = (unsigned(data[0]) - '0') % kFormats;
    file_stream* stream = file_open_bytes(data + 1, size - 1, 0);
    if (!stream)
        return 0;
    destinations o;
    for (int call = 0; call < 256 && file_peek(stream) >= 0; ++call) {
        memset(&o, 0x55, sizeof o);
        int result = scan(stream, which, o);
        if (result < -1 || result > 4)
            abort();
        for (const char* text : o.s)
            if (memchr(text, 0, 64) == nullptr && memchr(text, 0x55, 64) == nullptr)
                abort();
        // A call that consumed nothing is followed by taking one byte, so
        // the scan always moves on.
        if (result <= 0)
            file_getc(stream);
    }
    file_close(stream);
    return 0;
}

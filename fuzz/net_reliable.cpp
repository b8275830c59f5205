// Fuzz target: the reliable stream from a race server. The first two bytes
// set the client up (state, own slot, race id); each [length][bytes] chunk
// is the body of a type-17 datagram (sequence number, record type, data),
// so records arrive in and out of order, repeated and far ahead, and every
// record type and server command is handled.
#include "net_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    net_fuzz::begin(data[0], data[1]);
    uint8_t datagram[kNetReceiveBytes];
    net_fuzz::each_chunk(data + 2, size - 2, [&](const uint8_t* d, int n) {
        if (n > kNetReceiveBytes - 1)
            n = kNetReceiveBytes - 1;
        datagram[0] = dg_reliable;
        memcpy(datagram + 1, d, size_t(n));
        handle_reliable_datagram(datagram, n + 1);
        net_fuzz::check();
    });
    net_fuzz::end();
    return 0;
}

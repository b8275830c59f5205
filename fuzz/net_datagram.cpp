// Fuzz target: datagrams of any type from a race server, in any state of
// the client. The first byte chooses the state, the second the own slot and
// the race id; then [length][datagram] chunks are handled in turn, with a
// client step (resends, the timed datagrams) after each.
#include "net_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    net_fuzz::begin(data[0], data[1]);
    double clock = 1.0;
    net_fuzz::each_chunk(data + 2, size - 2, [&](const uint8_t* d, int n) {
        handle_server_datagram(d, n > kNetReceiveBytes ? kNetReceiveBytes : n);
        net_fuzz::check();
        clock += 0.3;
        net.clock = clock;
        upload_step();
        reliable_stream_step();
    });
    net_fuzz::end();
    return 0;
}

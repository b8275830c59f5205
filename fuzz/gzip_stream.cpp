// Fuzz target: gzip streams over arbitrary bytes (header parsing, inflation,
// the output window), read with every kind of read in turn. Output is capped
// so a small input that inflates hugely still ends soon.
#include "core/files.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    file_stream* stream = file_open_bytes(data, size, 1);
    if (!stream)
        return 0;
    char buffer[1500];
    size_t total = 0;
    for (int step = 0; total < (1u << 20); ++step) {
        size_t got = 0;
        switch (step % 4) {
        case 0:
            got = file_getc(stream) >= 0;
            break;
        case 1:
            got = file_read(stream, buffer, 1 + (size_t(step) * 37) % sizeof buffer);
            if (got > sizeof buffer)
                abort();
            break;
        case 2:
            if (char* line = file_read_line(stream, buffer, int(sizeof buffer)))
                for (const char* p = line; *p; ++p)
                    ++got;
            break;
        default:
            got = file_peek(stream) >= 0;
            break;
        }
        if (got == 0 && step % 4 != 3 && file_peek(stream) < 0)
            break;
        total += got;
    }
    if (file_seek(stream, 0) != 0) // gzip streams never seek
        abort();
    file_close(stream);
    return 0;
}

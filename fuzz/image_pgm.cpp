// Fuzz target: read_pgm on a stream over the input.
#include "core/alloc.h"
#include "core/files.h"
#include "core/images.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    file_stream* stream = file_open_bytes(data, size, 0);
    if (!stream)
        return 0;
    uint8_t* pixels = nullptr;
    int width, height;
    if (read_pgm(stream, &pixels, &width, &height))
        checked_free(pixels);
    file_close(stream);
    return 0;
}

// Fuzz target: read_v6 on a stream over the input, after the first token is
// read as the texture cache reads it.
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
    char token[16];
    uint8_t* pixels = nullptr;
    int width, height;
    if (file_scanf(stream, "%15s", token) == 1 && read_v6(token, stream, &pixels, &width, &height))
        checked_free(pixels);
    file_close(stream);
    return 0;
}

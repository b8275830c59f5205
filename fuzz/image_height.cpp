// Fuzz target: the 16-bit grey height reader (read_image) on a stream over
// the input.
#include "core/alloc.h"
#include "core/files.h"
#include "core/images_local.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    file_stream* stream = file_open_bytes(data, size, 0);
    if (!stream)
        return 0;
    uint16_t* samples = nullptr;
    int width, height;
    if (read_image_stream(stream, "fuzz.png", &samples, &width, &height))
        checked_free(samples);
    file_close(stream);
    return 0;
}

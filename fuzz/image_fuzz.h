// Shared by the fuzz targets of the texture cache's token-led image readers:
// the input as a stream, its first token read as the texture cache reads it,
// and the reader run on the rest.
#pragma once

#include "core/alloc.h"
#include "core/files.h"
#include "core/images.h"

#include <cstddef>
#include <cstdint>

using token_image_reader = int (*)(const char* token, file_stream* stream, uint8_t** pixels, int* width,
                                   int* height);

inline int fuzz_token_image_reader(token_image_reader reader, const uint8_t* data, size_t size)
{
    file_stream* stream = file_open_bytes(data, size, 0);
    if (!stream)
        return 0;
    char token[16];
    uint8_t* pixels = nullptr;
    int width, height;
    if (file_scanf(stream, "%15s", token) == 1 && reader(token, stream, &pixels, &width, &height))
        checked_free(pixels);
    file_close(stream);
    return 0;
}

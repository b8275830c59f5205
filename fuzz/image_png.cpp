// Fuzz target: the texture PNG reader on a stream over the input, through the
// same callbacks and chain building as read_png (text chunks may ask for
// "[mip_custom]" or "[mip_max_alpha]").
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
    png_texture t;
    if (read_png_stream(stream, "fuzz.png", &t)) {
        finish_png_texture("fuzz.png", &t);
        checked_free(t.pixels);
        checked_free(t.info);
    }
    file_close(stream);
    return 0;
}

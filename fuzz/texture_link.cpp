// Fuzz target: the "LINK" redirect reader. The input is a link file's text
// after its token, read for the name "@fuzz-link.png"; targets are looked
// for in the run's own data folder, which holds the white texture and two
// links that name each other.
#include "fuzz_gl.h"

#include "core/textures.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        fuzz_support::put("colors/white.png", "P3 1 1 255 255 255 255\n");
        fuzz_support::put("a.png", "LINK @b.png\n");
        fuzz_support::put("b.png", "LINK @a.png\n");
        return true;
    }();
    (void)ready;
    file_stream* stream = file_open_bytes(data, size, 0);
    if (!stream)
        return 0;
    read_texture_link(stream, "@fuzz-link.png");
    read_texture("@fuzz-link.png");
    delete_textures(1);
    return 0;
}

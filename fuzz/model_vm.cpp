// Fuzz target: the ".vm" model reader (magic and version, mesh blocks, the
// legacy form, weights, tangents, triangle checks and the upload to the fake
// GL) on a stream over the input.
#include "fuzz_gl.h"

#include "core/models.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::start_fake_gl();
    file_stream* stream = file_open_bytes(data, size, 0);
    if (!stream)
        return 0;
    model* m = read_model_stream(stream, "@fuzz.vm");
    file_close(stream);
    if (m) {
        const float at[3] = {0, 0, 0};
        file_stream* out = file_open("/dev/null", "wb");
        if (out) {
            write_model_pov(m, out);
            file_close(out);
        }
        (void)choose_model_level(m, at);
        free_model_levels(m);
    }
    return 0;
}

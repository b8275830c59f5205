// Fuzz target: the ".seq" texture animation reader after its "ANIM1" token,
// with the frame update and the script-drawn frame run over what loaded.
// Frames named as PNG files are looked for in the run's own data folder.
#include "fuzz_gl.h"

#include "core/textures.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::start_fake_gl();
    file_stream* stream = file_open_bytes(data, size, 0);
    if (!stream)
        return 0;
    char token[16];
    int tid = 0;
    if (file_scanf(stream, "%15s", token) == 1 && strcmp(token, "ANIM1") == 0)
        tid = load_texture_animation(stream, 0);
    file_close(stream);
    if (tid) {
        for (int tic : {0, 1, 7, 100, 1 << 20})
            update_animated_textures(tic);
        if (begin_custom_frame(tid)) {
            paste_custom_frame(tid, 0, -0.25f, 0.5f, 0.25f, -0.5f, 1.0f, 2.0f);
            end_custom_frame(tid);
        }
    }
    // Nothing is registered under the tid, so the sweep frees the animation.
    delete_textures(1);
    if (tid) {
        GLuint name = GLuint(tid);
        glDeleteTextures(1, &name);
    }
    return 0;
}

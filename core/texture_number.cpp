// Number-plate textures: a rider's number drawn in the numbers font into a
// fresh image, recoloured from white and black to the plate's background and
// foreground, with a transparent one-pixel frame on every level so that
// clamped sampling never smears the plate's edge.
#include "core/textures.h"

#include "core/alloc.h"
#include "core/fonts.h"
#include "core/mips.h"
#include "core/texture_upload.h"

#include <cstring>

namespace {

constexpr uint8_t kClear[4] = {255, 255, 255, 0};

void clear_frame(uint8_t* level, int width, int height)
{
    for (int x = 0; x < width; ++x) {
        memcpy(level + size_t(x) * 4, kClear, 4);
        memcpy(level + (size_t(height - 1) * width + x) * 4, kClear, 4);
    }
    for (int y = 0; y < height; ++y) {
        memcpy(level + size_t(y) * width * 4, kClear, 4);
        memcpy(level + (size_t(y) * width + width - 1) * 4, kClear, 4);
    }
}

} // namespace

int make_number_texture(const char* text, int width, int height, const uint8_t background[3],
                        const uint8_t foreground[3])
{
    uint8_t* pixels = alloc_image_chain(width, height, 4);
    if (!pixels)
        return 0;
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i)
        memcpy(pixels + i * 4, kClear, 4);
    draw_number_into_image(pixels, width, height, 1.0f, 1.0f, 1.0f, 1.0f, text);

    // White becomes the background and black the foreground.
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) {
            uint8_t* v = pixels + i * 4 + c;
            const float f = float(foreground[c]), b = float(background[c]);
            *v = uint8_t(f + (b - f) * (float(*v) * (1.0f / 255.0f)));
        }
    build_rgba_mips(pixels, width, height, 0);

    // Every level of the chain, down to 1 x 1.
    uint8_t* level = pixels;
    int w = width, h = height;
    for (int i = 0, levels = image_chain_levels(width, height); i < levels; ++i) {
        clear_frame(level, w, h);
        level += size_t(w) * size_t(h) * 4;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    const int tid = upload_texture_prebuilt_mips(pixels, width, height, 4);
    checked_free(pixels);
    return tid;
}

// Plain colour textures under "colors/": "white.png", the texture a "LINK"
// file shows until its target has loaded, and whatever asks for plain white.
#include "tools/default_data.h"

#include <vector>

namespace default_data {

int write_colours(const generator_paths& paths)
{
    constexpr int kSide = 4;
    std::vector<uint8_t> white(size_t(kSide) * kSide * 4, 255);
    return write_png_pixels(paths.data + "colors/white.png", white.data(), kSide, kSide, 4);
}

} // namespace default_data

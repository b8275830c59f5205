// Plain colour textures under "colors/": "white.png", the texture a "LINK"
// file shows until its target has loaded, and whatever asks for plain white.
#include "datagen.h"

#include <vector>

namespace datagen {

bool make_colour_textures(const std::string& data_folder)
{
    constexpr int kSide = 4;
    std::vector<uint8_t> white(size_t(kSide) * kSide * 4, 255);
    return write_rgba_picture(data_folder + "/colors/white.png", white.data(), kSide, kSide);
}

} // namespace datagen

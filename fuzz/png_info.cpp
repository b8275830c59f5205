// Fuzz target: the ".info" side file that may stand beside any PNG the
// program reads (a track's skins and textures carry their plate colours and
// flags in it). A small PNG is written once; each input becomes its side
// file, and the info text read with the picture must end with the side
// file's text up to its first NUL, whatever its bytes.
#include "core/alloc.h"
#include "core/file_index.h"
#include "core/images.h"
#include "riders/rider_skins.h"
#include "terrain_fuzz_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string g_png;

void prepare()
{
    if (!g_png.empty())
        return;
    g_png = terrain_fuzz::folder() + "/skin.png";
    const uint8_t rgb[4 * 4 * 3] = {200, 10, 10, 10, 200, 10};
    write_png_file(g_png.c_str(), rgb, 4, 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    prepare();
    terrain_fuzz::write("skin.png.info", data, size);
    uint8_t* pixels = nullptr;
    char* info = nullptr;
    int width = 0, height = 0, channels = 0;
    if (!read_png(g_png.c_str(), &pixels, &width, &height, &channels, &info))
        __builtin_trap();
    if (width != 4 || height != 4 || !pixels)
        __builtin_trap();
    size_t side = strnlen(reinterpret_cast<const char*>(data), size);
    size_t have = info ? strlen(info) : 0;
    if (have < side || (side > 0 && memcmp(info + have - side, data, side) != 0))
        __builtin_trap();
    // What the rider build reads from it.
    uint8_t colour[3];
    parse_number_colour(info, "[numberbackground:", colour);
    parse_number_colour(info, "[numberforeground:", colour);
    checked_free(pixels);
    checked_free(info);
    return 0;
}

// Fuzz target: the tile table readers, "tileinfo" and "texturelist", over the
// same bytes (cut at the first NUL, as a text line would be).
#include "terrain_fuzz_folder.h"

#include "terrain/terrain.h"
#include "terrain/terrain_hooks.h"
#include "terrain/tileinfo.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    terrain_fuzz::silence();
    std::string text(reinterpret_cast<const char*>(data), size);
    auto t = std::make_unique<terrain>();
    terrain_reset(t.get());
    read_tileinfo_text(t.get(), text.c_str());
    if (t->tile_count < 0 || t->tile_count > terrain_max_tiles)
        __builtin_trap();
    terrain_reset(t.get());
    read_texturelist_text(t.get(), text.c_str());
    if (t->tile_count < 0 || t->tile_count > terrain_max_tiles)
        __builtin_trap();
    terrain_set_hooks(nullptr);
    return 0;
}

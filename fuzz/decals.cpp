// Fuzz target: the "decals" reader over a small field (order 6, 2 ft
// spacing), then the bucket operations the editor and the texture passes
// use on what it read. Pictures "load" as numbered textures without a GL.
#include "terrain_fuzz_folder.h"

#include "terrain/decals.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_hooks.h"

#include "core/files.h"

#include <cstdint>

namespace {

int next_texture = 0;

int numbered_texture(const char*)
{
    return ++next_texture;
}

terrain* field()
{
    static terrain_fuzz::field_ptr made;
    if (!made) {
        made = terrain_fuzz::make_field(6, 2.0f, 0.0f, 10.0f);
        terrain_finish_heights(made.get());
    }
    return made.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    terrain_hooks hooks = {};
    hooks.show_message = terrain_fuzz::quiet;
    hooks.loading_status_reset = terrain_fuzz::quiet;
    hooks.loading_progress_dots = terrain_fuzz::quiet;
    hooks.loading_done = terrain_fuzz::quiet;
    hooks.read_texture = numbered_texture;
    terrain_set_hooks(&hooks);
    terrain* t = field();
    t->texture_frame = 1; // so changes stamp the slots and rings
    file_stream* stream = file_open_bytes(data, size, 0);
    if (stream) {
        read_decals(t, stream);
        file_close(stream);
    }
    int count = decal_count(t);
    for (int i = 0; i < count; ++i) {
        decal_remove(t, i);
        decal_insert(t, i);
    }
    const dyn_array* all = decal_clip_to_ground(t, -1e30f, -1e30f, 1e30f, 1e30f);
    if (all && all->count > count)
        __builtin_trap();
    decal_clip_to_ground(t, 10.0f, 10.0f, 20.0f, 20.0f);
    free_decals(t);
    terrain_set_hooks(nullptr);
    return 0;
}

// The terrain's hook table and its defaults: messages go to the core's message
// line, status steps to the log, textures are not loaded (and have no names)
// and the block refresh is the ground renderer's own, until the game installs
// the real services.
#include "terrain/terrain_hooks.h"
#include "terrain/ground.h"

#include "core/alloc.h"
#include "core/hooks.h"
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The core's message line, which logs the text until the game installs its own.
void default_show_message(const char* text)
{
    core_show_message(text);
}

void default_status(const char* text)
{
    log_printf("%s\n", text);
}

void default_dots(const char*)
{
}

void default_done(const char* text)
{
    log_printf("%.64s...done\n", text);
}

int default_read_texture(const char*)
{
    return 0;
}

void default_refresh_blocks(terrain* t)
{
    terrain_refresh_blocks(t);
}

const char* default_texture_name(int)
{
    return nullptr;
}

model* default_load_model(const char*)
{
    return nullptr;
}

sphere_set* default_load_shape(const char*)
{
    return nullptr;
}

void default_free_shape(sphere_set* shape)
{
    checked_free(shape);
}

constexpr terrain_hooks defaults = {
    default_show_message, default_status,         default_dots,       default_done,
    default_read_texture, default_refresh_blocks, default_load_model, default_load_shape,
    default_free_shape,   default_texture_name,
};

terrain_hooks current = defaults;

} // namespace

const terrain_hooks* terrain_get_hooks()
{
    return &current;
}

void terrain_set_hooks(const terrain_hooks* hooks)
{
    current = defaults;
    if (!hooks)
        return;
    if (hooks->show_message)
        current.show_message = hooks->show_message;
    if (hooks->loading_status_reset)
        current.loading_status_reset = hooks->loading_status_reset;
    if (hooks->loading_progress_dots)
        current.loading_progress_dots = hooks->loading_progress_dots;
    if (hooks->loading_done)
        current.loading_done = hooks->loading_done;
    if (hooks->read_texture)
        current.read_texture = hooks->read_texture;
    if (hooks->refresh_blocks)
        current.refresh_blocks = hooks->refresh_blocks;
    if (hooks->load_model)
        current.load_model = hooks->load_model;
    if (hooks->load_shape)
        current.load_shape = hooks->load_shape;
    if (hooks->free_shape)
        current.free_shape = hooks->free_shape;
    if (hooks->texture_name)
        current.texture_name = hooks->texture_name;
}

void terrain_message(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    current.show_message(text);
}

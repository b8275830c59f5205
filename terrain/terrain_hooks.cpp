// The terrain's hook table and its defaults: messages go to the core's message
// line, status steps to the log, textures are not loaded (and have no names),
// the block refresh is the ground renderer's own, erosion messages go into
// this machine's erode queue and the status line draws nothing until the
// game installs the real services.
#include "terrain/terrain_hooks.h"
#include "terrain/erosion.h"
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

// With nobody to send to, the message is this machine's alone.
void default_send_erosion_data(const terrain* t, const uint8_t* data, int length)
{
    apply_erosion_message(t, data, length);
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

int default_begin_status_frame(float*, float*)
{
    return 0;
}

void nothing()
{
}

void default_draw_loading_screen(const char*)
{
}

constexpr terrain_hooks defaults = {
    default_show_message,       default_status,         default_dots,       default_done,
    default_read_texture,       default_refresh_blocks, default_load_model, default_load_shape,
    default_free_shape,         default_begin_status_frame, nothing,        default_draw_loading_screen,
    nothing,                    nothing,                default_texture_name,
    default_send_erosion_data,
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
    if (hooks->begin_status_frame)
        current.begin_status_frame = hooks->begin_status_frame;
    if (hooks->end_status_frame)
        current.end_status_frame = hooks->end_status_frame;
    if (hooks->draw_loading_screen)
        current.draw_loading_screen = hooks->draw_loading_screen;
    if (hooks->discard_input_events)
        current.discard_input_events = hooks->discard_input_events;
    if (hooks->release_controls)
        current.release_controls = hooks->release_controls;
    if (hooks->texture_name)
        current.texture_name = hooks->texture_name;
    if (hooks->send_erosion_data)
        current.send_erosion_data = hooks->send_erosion_data;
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

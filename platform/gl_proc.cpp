// GL entry points by name, from the SDL GL loader. Works once SDL's video
// layer has loaded a GL library; without one every lookup gives null.
#include "platform/gl_context.h"

#include <SDL.h>

void* gl_get_proc_address(window*, const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

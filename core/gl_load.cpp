// Fills the entry-point table by name, through the window's lookup or a
// loader installed by a test (the recording fake GL). Built without the name
// macros so the table's fields can be named here.
#define TQ_GL_NO_NAME_MACROS
#include "core/gl_api.h"

#include "platform/gl_context.h"

gl_entry_point_table gl_entry_points;

namespace {

gl_loader_fn g_loader = nullptr;

void* lookup(const char* name)
{
    return g_loader ? g_loader(name) : gl_get_proc_address(nullptr, name);
}

} // namespace

void gl_set_loader(gl_loader_fn loader)
{
    g_loader = loader;
}

void gl_load_entry_points()
{
#define TQ_GL_LOAD(type, name) gl_entry_points.name = reinterpret_cast<type>(lookup(#name));
    TQ_GL_ENTRY_POINTS(TQ_GL_LOAD)
#undef TQ_GL_LOAD
}

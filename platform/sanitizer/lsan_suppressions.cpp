// Leak-checker set-up built into every test program and into the sanitized
// game (a folder of its own, outside the platform library, since only
// programs link it): the suppressions for
// what other people's libraries keep, the sanitizer's dynamic-TLS record
// left off, and the GL driver kept mapped until exit so that the leak check
// can name the code behind its blocks.
//
// Under xvfb-run there is no session bus, and libdbus keeps the buffers of
// SDL's attempts to reach one until SDL_Quit; Mesa keeps its driver state for
// the process. Neither is ours to fix; every other leak still fails the run
// (the leak_probe tests prove it).
#include <dlfcn.h>
#include <link.h>

#include <cstring>

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n";
}

// The sanitizer's record of dynamic TLS is left off. With it on, every
// __tls_get_addr call (Mesa's GL libraries make them by the million) records
// the block it returns, and where the block lies in no static TLS the
// runtime guesses its extent from a glibc 2.19 header it assumes 16 bytes
// before a block that starts 16 bytes into a page. glibc 2.36 allocates
// these blocks with malloc, so a block that happens to start there gets a
// made-up extent ("DTLS 11 at 0x1fa3-0x18000030a5"), and the leak check's
// exit scan of it crashes in the tracer ("Tracer caught signal 11") after
// every check of the test has passed; whether it does depends on where the
// heap happens to put that block, so it came and went with the load of the
// machine. Our code keeps no heap pointers in dynamic TLS (the program's
// own TLS is static), and the blocks glibc allocates for the GL libraries'
// TLS are allocated from their frames, which the suppressions above name.
// ASAN_OPTIONS can still turn it on.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

namespace {

// Mesa's part of the GL: its GLX and EGL vendor libraries and its DRI
// drivers ("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so").
bool is_gl_driver(void* handle)
{
    link_map* map = nullptr;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return false;
    const char* name = map->l_name;
    const size_t n = strlen(name);
    return strstr(name, "/dri/") != nullptr || (n >= 7 && strcmp(name + n - 7, "_dri.so") == 0) ||
           strstr(name, "libGLX_mesa.so") != nullptr || strstr(name, "libEGL_mesa.so") != nullptr;
}

} // namespace

// These programs never unload the GL driver. libGLX_mesa and libEGL_mesa close
// Mesa's DRI driver (swrast_dri.so) whenever the last display using it goes,
// that is at every SDL_Quit. The driver keeps blocks for the process that
// only its own globals point to: on AMD Zen processors its CPU detection,
// run once per load, keeps an array of 128-byte L3-cache affinity masks
// grown by realloc. Once the driver is unloaded those blocks are pointed at
// from nowhere and were allocated by code in no module, so the leak checker
// reports them against "<unknown module>", which no suppression can name.
// The same holds for libEGL_mesa, which SDL loads and drops again when the X
// display cannot be reached and it falls back to its EGL-only video driver.
// Kept mapped, their globals stay roots of the leak check and anything they
// still leak is reported against their own names. Every other library is
// closed as usual. This definition takes the place of the C library's for
// every caller in the program (the sanitizer's own is a weak symbol).
extern "C" int dlclose(void* handle)
{
    using dlclose_fn = int (*)(void*);
    static const dlclose_fn next = reinterpret_cast<dlclose_fn>(dlsym(RTLD_NEXT, "dlclose"));
    if (is_gl_driver(handle))
        return 0;
    return next ? next(handle) : -1;
}

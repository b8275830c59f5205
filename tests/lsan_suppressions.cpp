// Leak-checker set-up built into every test program: the suppressions for
// what other people's libraries keep, and every library kept mapped until
// exit so that the leak check can name the code behind each block.
//
// Under xvfb-run there is no session bus, and libdbus keeps the buffers of
// SDL's attempts to reach one until SDL_Quit; Mesa keeps its driver state for
// the process. Neither is ours to fix; every other leak still fails the run
// (the leak_probe tests prove it).

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n";
}

// Test programs never unload a library. Libraries loaded at run time keep
// process-wide blocks reachable only from their own globals, and unloading
// them leaves those blocks pointed at from nowhere, allocated by code in no
// module: the leak checker then reports "<unknown module>", which no
// suppression can name. Two such cases are known:
// - Mesa's DRI driver (swrast_dri.so), which libGLX_mesa and libEGL_mesa
//   close whenever the last display using it goes (every SDL_Quit). On AMD
//   Zen processors its CPU detection, run once per load, keeps an array of
//   128-byte L3-cache affinity masks, grown by realloc per L3 cache found.
// - libwayland-client, which SDL loads and closes again when it cannot reach
//   the X display and tries Wayland instead.
// Kept mapped, their globals stay roots of the leak check, and whatever they
// still leak is reported against their own names. This definition takes the
// place of the C library's for every caller in the program (the sanitizer's
// own is a weak symbol), so SDL's and Mesa's dlclose calls land here.
extern "C" int dlclose(void*)
{
    return 0;
}

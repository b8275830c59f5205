// Leak-checker suppressions built into every test program. Under xvfb-run
// there is no session bus, and libdbus keeps the buffers of SDL's attempts to
// reach one until SDL_Quit; Mesa keeps its driver state for the process.
// Neither is ours to fix; every other leak still fails the run.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n";
}

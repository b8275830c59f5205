// Proof that the sanitizer builds' leak check still fails a run on a leak of
// ours, with the test programs' suppressions and GL-driver set-up in place.
// The probe starts and ends video with a GL context twice, as the GL tests
// do (when there is a display), so the driver is loaded, closed and loaded
// again. Then "leak" drops blocks of its own and "clean" frees them. CTest
// runs both: "clean" must pass (the driver leaves nothing behind) and "leak"
// must fail (our leak is reported).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void* volatile g_block;

void cycle_video()
{
    if (!getenv("DISPLAY"))
        return;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "leak probe: no video: %s\n", SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("leak probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window) {
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context)
            SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
    }
    SDL_Quit();
}

// Out of line, so no copy of the pointer outlives the call in a register or
// in main's frame.
__attribute__((noinline)) void make_blocks(bool keep)
{
    for (int i = 0; i < 8; ++i) {
        void* block = malloc(100);
        memset(block, 0x5a, 100);
        g_block = block;
        if (!keep)
            free(block);
    }
    g_block = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || (strcmp(argv[1], "leak") != 0 && strcmp(argv[1], "clean") != 0)) {
        fprintf(stderr, "usage: %s leak|clean\n", argv[0]);
        return 2;
    }
    cycle_video();
    cycle_video();
    make_blocks(strcmp(argv[1], "leak") == 0);
    return 0;
}

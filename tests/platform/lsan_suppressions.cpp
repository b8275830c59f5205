// Leak-checker suppressions for the platform test program. SDL's audio
// thread raises its priority through D-Bus, and libdbus keeps what it
// allocated until SDL_Quit, which only the program's final shutdown calls;
// the tests open and close audio without it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

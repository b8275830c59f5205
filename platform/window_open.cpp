// Opening and closing the window, on the calling thread or, with the option
// "threaded", on a window thread of its own that creates the window, handles
// its messages and closes it again.
#include "platform/input_drivers.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/window.h"
#include "platform/window_local.h"

#include <SDL.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

std::mutex g_option_mutex;
int g_threaded_read = 0;
int g_threaded = 0;

std::atomic<window_thread_hook> g_thread_start_hook{nullptr};
std::atomic<int> g_report_timeout_ms{10000};
std::atomic<int> g_threads_running{0};

enum : int { report_none = 0, report_ready = 1, report_ended = 2 };

int threaded_option()
{
    std::lock_guard lock(g_option_mutex);
    if (!g_threaded_read) {
        g_threaded = option_bool("threaded", 0);
        g_threaded_read = 1;
        log_printf("Options:\n");
        log_printf("%10s [%s]\n", "threaded:", g_threaded ? "on" : "off");
    }
    return g_threaded;
}

window* make_record(const char* title)
{
    size_t len = strlen(title);
    void* memory = malloc(sizeof(window) + len + 1);
    if (!memory)
        return nullptr;
    window* w = new (memory) window();
    char* text = reinterpret_cast<char*>(w + 1);
    memcpy(text, title, len + 1);
    w->title = text;
    return w;
}

void free_record(window* w)
{
    w->~window();
    free(w);
}

// Creates the window on the calling thread. 0 on failure, after logging; what
// was made is closed by close_window.
int create_window(window* w)
{
    w->window_thread = pthread_self();
    int width = w->client_width;
    int height = w->client_height;
    if (width == 0 || height == 0) {
        registry_size(&width, &height);
        w->client_width = width;
        w->client_height = height;
    }
    log_printf("Creating window\n");
    // Made hidden, so a fullscreen window is switched before it is first seen.
    uint32_t sdl_flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (!(w->flags & window_fullscreen))
        sdl_flags |= SDL_WINDOW_RESIZABLE;
    w->handle = SDL_CreateWindow(w->title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, sdl_flags);
    if (!w->handle) {
        log_error("Can't create window!\n");
        log_printf("SDL_CreateWindow: %s\n", SDL_GetError());
        return 0;
    }
    w->sdl_id = SDL_GetWindowID(w->handle);
    w->input.sdl_window_id = w->sdl_id;
    w->cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    if (w->cursor)
        SDL_SetCursor(w->cursor);
    if (w->flags & window_fullscreen) {
        go_fullscreen(w, width, height);
    } else {
        SDL_ShowWindow(w->handle);
    }
    bring_to_front(w);
    SDL_StartTextInput();
    return 1;
}

// Closes what create_window made, on the thread that made it.
void close_window(window* w)
{
    input_close_devices(&w->input);
    if (w->handle) {
        log_printf("Destroying window\n");
        // A window SDL destroyed itself must not be touched again.
        if (!w->lost.load())
            SDL_DestroyWindow(w->handle);
        w->handle = nullptr;
    }
    if (w->cursor) {
        SDL_FreeCursor(w->cursor);
        w->cursor = nullptr;
    }
    // What is still queued was meant for this window; the next one must not
    // see it.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    log_printf("Window shutdown complete\n");
}

// Records the thread's report; false when the opener has given up waiting,
// and the thread must then close and free everything itself.
bool send_report(window* w, int report)
{
    std::lock_guard lock(w->report_mutex);
    if (w->abandoned)
        return false;
    w->report = report;
    w->report_changed.notify_all();
    return true;
}

// However the window thread leaves before its first report (an early end of
// the thread included), the opener hears that it ended.
struct first_report_guard {
    window* w;
    bool reported = false;
    ~first_report_guard()
    {
        if (reported)
            return;
        if (!send_report(w, report_ended))
            free_record(w);
        g_threads_running.fetch_sub(1);
    }
};

void* window_thread_main(void* arg)
{
    window* w = static_cast<window*>(arg);
    {
        first_report_guard guard{w};
        if (window_thread_hook hook = g_thread_start_hook.load())
            hook(w);
        if (!create_window(w)) {
            close_window(w);
            return nullptr; // the guard reports the end
        }
        guard.reported = true;
        if (!send_report(w, report_ready)) {
            close_window(w);
            free_record(w);
            g_threads_running.fetch_sub(1);
            return nullptr;
        }
    }
    while (!w->closing.load()) {
        SDL_Event e;
        // The timeout only bounds how late a closing flag set without a
        // message is seen; pushed messages wake the wait.
        if (SDL_WaitEventTimeout(&e, 10))
            handle_window_event(w, e);
        else
            window_handle_messages(w); // notices a window destroyed under us
    }
    close_window(w);
    send_report(w, report_ended);
    g_threads_running.fetch_sub(1);
    return nullptr;
}

// Starts the window thread and waits for its first report. 0 when there is no
// window; the record is then freed (or left to the thread, when it did not
// answer in time).
int open_on_thread(window* w)
{
    log_printf("Starting message processing thread\n");
    g_threads_running.fetch_add(1);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, window_thread_main, w) != 0) {
        g_threads_running.fetch_sub(1);
        log_error("Can't create thread!\n");
        free_record(w);
        return 0;
    }
    int report;
    {
        std::unique_lock lock(w->report_mutex);
        auto timeout = std::chrono::milliseconds(g_report_timeout_ms.load());
        w->report_changed.wait_for(lock, timeout, [w] { return w->report != report_none; });
        report = w->report;
        if (report == report_none)
            w->abandoned = 1;
    }
    if (report == report_ready)
        return 1;
    if (report == report_none) {
        // The thread may still be making the window; from now on it cleans up
        // after itself.
        log_error("Message processing thread did not answer\n");
        pthread_detach(thread);
        return 0;
    }
    pthread_join(thread, nullptr);
    // A thread that ended without closing what it made: close it from here.
    if (w->handle)
        close_window(w);
    free_record(w);
    return 0;
}

void pump_window(void* context)
{
    window_handle_messages(static_cast<window*>(context));
}

} // namespace

window* window_open(const char* title, int width, int height, int flags)
{
    window* w = make_record(title);
    disable_display_scaling();
    get_display_modes();
    int threaded = threaded_option();
    if (!w)
        return nullptr;
    // The clock already counts whole milliseconds; no timer resolution to ask for.
    w->client_width = width;
    w->client_height = height;
    w->colour_bits = flags & 0xFF;
    w->flags = window_has_gl;
    if (threaded)
        w->flags |= window_threaded;
    if (flags & window_open_fullscreen)
        w->flags |= window_fullscreen;
    w->opener_thread = pthread_self();
    if (!video_init()) {
        free_record(w);
        return nullptr;
    }
    if (threaded) {
        if (!open_on_thread(w))
            return nullptr;
    } else if (!create_window(w)) {
        close_window(w);
        free_record(w);
        return nullptr;
    }
    w->input.threaded = threaded;
    w->input.pump_messages = pump_window;
    w->input.pump_context = w;
    // The device roll calls (DirectInput, XInput, cursor), the axis-name
    // list and the cursor button aliases.
    input_open_devices(&w->input);
    return w;
}

void window_destroy(window* w)
{
    if (!w)
        return;
    if (w->flags & window_threaded) {
        log_printf("Setting close flag\n");
        w->closing.store(1);
        post_window_message(w, window_msg_close, 0);
        pthread_join(w->window_thread, nullptr);
        log_printf("Message processing thread done\n");
    } else {
        w->closing.store(1);
        close_window(w);
    }
    free_record(w);
}

void window_set_thread_start_hook(window_thread_hook hook)
{
    g_thread_start_hook.store(hook);
}

void window_set_report_timeout_ms(int ms)
{
    g_report_timeout_ms.store(ms);
}

int window_threads_running()
{
    return g_threads_running.load();
}

void window_forget_threaded_option()
{
    std::lock_guard lock(g_option_mutex);
    g_threaded_read = 0;
}

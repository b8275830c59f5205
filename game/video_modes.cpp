// The Video Mode items.
#include "game/video_modes.h"

#include "core/alloc.h"
#include "core/fatal.h"
#include "game/setting_widgets.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdio>

void build_video_modes(const display_mode* modes)
{
    // Also resets a choice past the two fixed items, so a rebuild does not carry over an index
    // into the old list.
    free_video_modes();
    int listed = 0;
    if (modes)
        while (modes[listed].width != 0)
            ++listed;
    // Room for the worst case; modes dropped by the depth test below leave their rows unused.
    auto* items = static_cast<video_mode_item*>(alloc_or_die(sizeof(video_mode_item) * size_t(listed + 2)));
    int count = 0;
    // These two must stay in front: clamp_window_size skips them by index. Their zero size is a
    // placeholder, not a measurement.
    for (const char* label : {"Default Fullscreen", "Windowed"}) {
        video_mode_item& item = items[count++];
        snprintf(item.label, sizeof item.label, "%s", label);
        item.width = item.height = 0;
    }
    // Only the depth of the first mode: the desktop's when it is usable.
    for (int i = 0; i < listed; ++i) {
        // Listed depths of 32, 32 and 16 give two mode items, so count ends at 4.
        if (modes[i].bits_per_pixel != modes[0].bits_per_pixel)
            continue;
        video_mode_item& item = items[count++];
        snprintf(item.label, sizeof item.label, "%dx%d", modes[i].width, modes[i].height);
        item.width = modes[i].width;
        item.height = modes[i].height;
    }
    auto* labels = static_cast<const char**>(alloc_or_die(sizeof(const char*) * size_t(count)));
    // The labels point into the items, so both arrays must live and be freed together.
    for (int i = 0; i < count; ++i)
        labels[i] = items[i].label;
    program.video_modes = items;
    program.video_mode_labels = labels;
    program.video_mode_count = count;
    video_mode_choice.items = labels;
    video_mode_choice.count = count;
    if (video_mode_choice.current >= count)
        video_mode_choice.current = 0;
}

void free_video_modes()
{
    checked_free(program.video_modes);
    checked_free(program.video_mode_labels);
    program.video_modes = nullptr;
    program.video_mode_labels = nullptr;
    program.video_mode_count = 0;
    // The choice must not keep pointing at the freed labels, so it falls back to a fixed list.
    video_mode_choice.items = kWindowedOnlyItems;
    video_mode_choice.count = 2;
    if (video_mode_choice.current >= 2)
        video_mode_choice.current = 0;
}

int clamp_window_size(int* width, int* height)
{
    int most_width = 0, most_height = 0;
    // Width and height are taken separately: 1920x1080 and 1600x1200 together allow 1920x1200.
    for (int i = video_mode_windowed + 1; i < program.video_mode_count; ++i) {
        most_width = std::max(most_width, program.video_modes[i].width);
        most_height = std::max(most_height, program.video_modes[i].height);
    }
    if (most_width <= 0 || most_height <= 0)
        most_width = most_height = kMostWindowSide;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    int w = std::clamp(*width, kLeastWindowWidth, std::max(most_width, kLeastWindowWidth));
    int h = std::clamp(*height, kLeastWindowHeight, std::max(most_height, kLeastWindowHeight));
    int changed = w != *width || h != *height;
    *width = w;
    *height = h;
    return changed;
}

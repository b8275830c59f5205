// The Video Mode choice's items, built once at start-up from the display's
// mode list.
#pragma once
#include "game/program.h"

struct display_mode;

// "Default Fullscreen" and "Windowed", then one "%dx%d" item per listed mode
// whose depth equals the first listed mode's, in list order. The list ends
// with a row of width 0; a null list gives the two fixed items. Replaces
// program.video_modes. Out of memory is fatal.
void build_video_modes(const display_mode* modes);

void free_video_modes();

// A windowed size that the display can show: each side held between the
// least the menus read at (320 x 240) and the largest listed mode's (16384
// without a list). 1 when a side had to change (a hand-edited "@config").
constexpr int kLeastWindowWidth = 320;
constexpr int kLeastWindowHeight = 240;
constexpr int kMostWindowSide = 16384;
int clamp_window_size(int* width, int* height);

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

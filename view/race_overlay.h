// The in-race overlay: the text layer over every view (the title screen and
// the editor too) while the HUD is shown: the column of read-outs and the
// newest lines of the message log. The results table and the read-outs of
// the race, the network and the renderer join it with their modules.
#pragma once

// Draws the overlay for the watched slot in the 50-line overlay space, and
// starts the frame-step records of the frame loop again (the FPS read-out
// shows the longest step since the previous overlay).
void draw_race_overlay(int watched_slot);

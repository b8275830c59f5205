// The loading screen: the title picture over the whole window, an optional
// caption on the top text line and the build stamp at the bottom right. It
// is the view while no track is loaded, and every start-up, loading and
// shutdown step draws it with the step as the caption.
#pragma once

// The build stamp shown on the title screen and logged at start-up.
constexpr const char* kBuildStamp = "2021-11-26-1614 snapshot";

// "!@title.png", loaded by start-up; 0 until then or when it is missing.
extern int title_texture;

// Draws the title screen with the caption ("" for none). Needs
// set_projection; leaves depth testing off.
void draw_loading_screen(const char* caption);

// One white quad with the texture's top left at (x0, y0), drawn with the
// unlit program and blending off; texture 0 is bound afterwards.
void draw_textured_quad(int texture, float x0, float y0, float x1, float y1);

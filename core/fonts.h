// Fonts and text: one bitmap font cut out of "@font.png" draws every text on
// screen, and two number fonts ("@numbers.png", "@numbers-condensed.png")
// are blitted into number-plate images. A font image marks its own cell grid
// with pixels of the colour of its top-left pixel: row tops in column 0, cell
// lefts in each row top, so glyphs may have any width.
//
// Text is one unit high, its first line on 0 <= y <= 1 and each further line
// one unit lower, starting at x = 0; callers place and scale it with the
// emulated matrices. ESC "[" ... "m" sequences switch among 16 colours
// (30-37 foreground, 1 bright, 22 not bright, 0 back to the caller's colour;
// 40-47 colour the drop shadow).
#pragma once

#include <cstdint>

struct font {
    int texture;         // GL texture, 0 when none (the number fonts never get one)
    uint8_t* pixels;     // RGBA chain kept for the number fonts; null for the main font once uploaded
    int width;           // level 0, pixels
    int height;
    float glyphs[256][4]; // per character: s0, t0, s1, t1 (t0 at the cell's top row)
    float advances[256];  // cell width / cell height; 2/3 without a cell
};

extern font text_font;             // "@font.png", the 94 printable characters from "!" to "~"
extern font number_font;           // "@numbers.png", "0123456789"
extern font condensed_number_font; // "@numbers-condensed.png", "0123456789"

// The glyph strings of the fonts.
extern const char* const kTextFontGlyphs;
extern const char* const kNumberFontGlyphs;

// Text flag bits while a string is drawn.
enum : int {
    text_colour_mask = 15,
    text_bright = 8,
    text_caller_colour = 0x10,
    text_shadow_pass = 0x20,
};

// The 16 colours of the escape codes, red, green, blue.
extern const float kTextColours[16][3];

// Cuts a font out of an image. A missing image shows "Can't open font" and
// leaves the font empty.
void load_font(font* f, const char* image_name, const char* glyphs);

// The three fonts; the main font gets its texture and drops its pixels.
void load_fonts();
void free_fonts();

// Width of the widest line in the main font, in text units.
float text_width(const char* text);

// The drawers: nothing is drawn for an empty or blank text, or without the
// main font's texture. They select the unlit program, enable blending and
// leave it enabled.
void draw_text(float red, float green, float blue, float alpha, const char* text);
void draw_text_white(const char* text);
void draw_text_shadow(float red, float green, float blue, float alpha, const char* text);
void draw_text_grey_shadow(const char* text);
void draw_text_centered(float red, float green, float blue, float alpha, float left, float right, const char* text);
void draw_text_centered_shadow(float red, float green, float blue, float alpha, float left, float right,
                               const char* text);
void draw_text_right_shadow(float red, float green, float blue, float alpha, float right, const char* text);

// The length of the escape sequence at text (its ESC): ESC, an optional "[",
// and the bytes up to and including the first byte from "@" to "~" (or the
// text's end).
int text_escape_length(const char* text);

// Interprets the escape sequence at text (its ESC) into the flags and
// returns its length. Only ESC "[" numbers "m" changes anything.
int parse_text_escape(const char* text, int* flags);

// The pixel size of a text in a font: the glyphs' widths summed, the
// tallest glyph's height; escape sequences take no room.
void font_text_extent(const font* f, const char* text, int* width, int* height);

// Blits the text centred into an RGBA image (rows from the top) in the
// numbers font, or the condensed one when it is wider than 9/8 of the
// image. Colour factors and alpha run from 0 to 1.
void draw_number_into_image(uint8_t* image, int width, int height, float red, float green, float blue, float alpha,
                            const char* text);

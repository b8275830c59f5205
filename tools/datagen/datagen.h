// Shared by the default-data generator: deterministic noise, pictures, and
// writing text and images into the data folder through the project's own
// file layer and image writers.
#pragma once
#include "core/random.h"

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

// Smooth value noise on a square lattice that repeats every `period` cells,
// from a fixed seed: at(x, y) lies in -1..1.
class value_noise {
public:
    value_noise(uint32_t seed, int period);
    float at(float x, float y) const;

private:
    int period_;
    std::vector<float> lattice_;
};

// Octaves of value noise, each twice as fine and half as strong; with
// periodic octaves (period * 2^k) the sum repeats every `period` units.
class fractal_noise {
public:
    fractal_noise(uint32_t seed, int period, int octaves);
    float at(float x, float y) const; // about -1..1

private:
    std::vector<value_noise> octaves_;
};

inline float smoothstep(float t)
{
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return t * t * (3.0f - 2.0f * t);
}

inline float lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// A rise from 0 to 1 as earthworks are shaped: two parabolas meeting at
// the middle, so the curvature stays bounded (4 / L^2 over a ramp of
// length L, a third less than a smoothstep's peak of 6 / L^2).
inline float rise(float t)
{
    if (t <= 0.0f)
        return 0.0f;
    if (t >= 1.0f)
        return 1.0f;
    return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
}

// An RGB picture, rows from the top.
struct picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    picture(int w, int h) : width(w), height(h), rgb((size_t)w * h * 3) {}
    uint8_t* at(int x, int y) { return &rgb[3 * ((size_t)x + (size_t)y * width)]; }
};

// Writes the picture as an RGB PNG. false after a message on standard error.
bool write_picture(const std::string& path, const picture& p);

// Writes text to a file. false after a message on standard error.
bool write_text(const std::string& path, const std::string& text);

// Creates the folders of a path.
void make_folders(const std::string& path);

// The default track folder below the data folder. false after a message.
bool make_default_track(const std::string& data_folder);

// The default points series with events on both default tracks.
bool make_default_series(const std::string& data_folder);

// The particle picture of the dirt spray, "roost.png" in the data folder.
bool make_roost_texture(const std::string& data_folder);

// The three font images rendered from DejaVu Sans ("font.png", "numbers.png",
// "numbers-condensed.png") and the plain colour textures ("colors/white.png").
// false after a message on standard error.
bool make_fonts(const std::string& data_folder);
bool make_colour_textures(const std::string& data_folder);
// The default engine sounds: "@default<class>.braap" for each bike class,
// the sound tables and their samples in "sounds/".
bool make_engine_sounds(const std::string& data_folder);
// "title.png", the title screen's picture.
bool make_title_picture(const std::string& data_folder);

// The HUD pictures: "tach.png" (the tachometer face), "shifter.png" (a 3x3
// grid of gear symbols) and "pitboard.png" (the lap readout's board).
bool make_hud_pictures(const std::string& data_folder);

// Draws text in DejaVu Sans Bold centred on (centre_x, centre_y) of an RGBA
// picture, digits digit_height pixels high, blended over what is there.
bool draw_label(uint8_t* rgba, int width, int height, const char* text, double centre_x, double centre_y,
                double digit_height, const uint8_t rgb[3]);

// An 8-bit RGBA PNG, rows from the top, folders made as needed, with the
// text as a text chunk when one is given. false after a message on standard
// error.
bool write_rgba_picture(const std::string& path, const uint8_t* rgba, int width, int height,
                        const char* text = nullptr);
// The whole file, or false when it cannot be read.
bool read_whole_file(const std::string& path, std::string* bytes);
// Prints "datagen: " and the text on standard error; returns false.
bool generator_failure(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace datagen

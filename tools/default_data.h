// The default-data generator: the program the build runs to write the
// game's data folder from code alone (fixed inputs, so every build writes
// the same bytes). Each part of the data set is one writer below, called in
// turn by tools/make_default_data.cpp; a writer returns 1, or 0 after
// printing why on standard error.
#pragma once

#include <cstdint>
#include <string>

namespace default_data {

// Where the generator writes and where it finds the fonts it renders from.
struct generator_paths {
    std::string data;  // the data folder, ending with "/"
    std::string fonts; // folder of the DejaVu TrueType files, ending with "/"
};

// "@font.png", "@numbers.png", "@numbers-condensed.png".
int write_fonts(const generator_paths& paths);
// "@colors/white.png".
int write_colours(const generator_paths& paths);
// "@title.png", the title screen's picture.
int write_title(const generator_paths& paths);

// An 8-bit PNG (rows from the top, 3 or 4 channels) written through the file
// streams; folders are made as needed. 1 on success.
int write_png_pixels(const std::string& path, const uint8_t* pixels, int width, int height, int channels);

// The whole file, or false when it cannot be read.
bool read_whole_file(const std::string& path, std::string* bytes);

// Prints "make_default_data: " and the text on standard error; returns 0.
int fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace default_data

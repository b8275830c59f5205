// The default track's decals with their normal and highlight maps. The
// pictures are RGBA: the decal pass blends them over the ground by their
// alpha, so everything but the marks and lines is transparent. A decal's length runs along its picture's columns
// (first texture coordinate) and its size along the rows; the length is laid
// along the direction of travel.
#include "default_decals.h"
#include "datagen.h"

#include "core/files.h"
#include "core/images.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <vector>

namespace datagen {

namespace {

struct rgba_picture {
    int width, height;
    std::vector<uint8_t> pixels;
    rgba_picture(int w, int h) : width(w), height(h), pixels((size_t)w * h * 4) {}
    uint8_t* at(int x, int y) { return &pixels[4 * ((size_t)x + (size_t)y * width)]; }
};

// libpng's errors jump back here; no destructor lies between.
struct png_writer {
    png_structp png;
    png_infop info;
};

bool encode_rgba(file_stream* stream, const rgba_picture& p)
{
    png_writer w = {png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr), nullptr};
    if (!w.png)
        return false;
    w.info = png_create_info_struct(w.png);
    if (!w.info || setjmp(png_jmpbuf(w.png))) {
        png_destroy_write_struct(&w.png, &w.info);
        return false;
    }
    png_set_write_fn(w.png, stream, png_write_callback, png_flush_callback);
    png_set_IHDR(w.png, w.info, (png_uint_32)p.width, (png_uint_32)p.height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    for (int y = 0; y < p.height; ++y)
        png_write_row(w.png, const_cast<png_bytep>(&p.pixels[4 * (size_t)y * (size_t)p.width]));
    png_write_end(w.png, w.info);
    png_destroy_write_struct(&w.png, &w.info);
    return true;
}

bool write_rgba(const std::string& path, const rgba_picture& p)
{
    file_stream* s = file_open(path.c_str(), "wb");
    bool ok = s && encode_rgba(s, p);
    if (s && file_close(s) != 0)
        ok = false;
    if (!ok)
        fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
    return ok;
}

uint8_t byte(float v)
{
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    return (uint8_t)(v + 0.5f);
}

constexpr int tyre_length = 256, tyre_width = 32;

// The tread blocks of a knobby tyre pressed into the dirt: 1 where a block
// pressed, 0 in the gaps.
bool tread_block(int x, int y)
{
    return ((x / 10) + (y / 8)) % 2 == 0;
}

// How strongly the print shows: soft at the sides, fading out at both
// ends, stronger where the blocks pressed.
float tyre_alpha(int x, int y)
{
    static const fractal_noise grit(41, 16, 3);
    float u = (x + 0.5f) / tyre_length, v = (y + 0.5f) / tyre_width;
    float across = 1.0f - std::fabs(2.0f * v - 1.0f);
    float along = smoothstep(u * 6.0f) * smoothstep((1.0f - u) * 4.0f);
    float a = smoothstep(across * 3.0f) * along * (tread_block(x, y) ? 0.8f : 0.55f);
    return a * (0.85f + 0.15f * grit.at(u * 16.0f, v * 2.0f));
}

rgba_picture paint_tyre_mark()
{
    rgba_picture p(tyre_length, tyre_width);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint8_t* px = p.at(x, y);
            float shade = tread_block(x, y) ? 34.0f : 48.0f;
            px[0] = byte(shade + 6.0f);
            px[1] = byte(shade);
            px[2] = byte(shade - 6.0f);
            px[3] = byte(tyre_alpha(x, y) * 255.0f);
        }
    return p;
}

// The print's normal map: the walls of the block pressings tilt the ground
// (x along the mark, y across it, z up, each packed as 0..255).
rgba_picture paint_tyre_normals()
{
    rgba_picture p(tyre_length, tyre_width);
    auto depth = [](int x, int y) { return tread_block(x, y) ? -1.0f : 0.0f; };
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            int xl = x > 0 ? x - 1 : x, xr = x + 1 < p.width ? x + 1 : x;
            int yl = y > 0 ? y - 1 : y, yr = y + 1 < p.height ? y + 1 : y;
            float gx = (depth(xr, y) - depth(xl, y)) * 0.35f, gy = (depth(x, yr) - depth(x, yl)) * 0.35f;
            float len = std::sqrt(gx * gx + gy * gy + 1.0f);
            uint8_t* px = p.at(x, y);
            px[0] = byte((-gx / len * 0.5f + 0.5f) * 255.0f);
            px[1] = byte((-gy / len * 0.5f + 0.5f) * 255.0f);
            px[2] = byte((1.0f / len * 0.5f + 0.5f) * 255.0f);
            px[3] = byte(tyre_alpha(x, y) * 255.0f);
        }
    return p;
}

// A highlight picture of the ground programs: strength in red, exponent / 128
// in green, where the alpha covers.
rgba_picture paint_specular(const rgba_picture& colour, float strength, float exponent)
{
    rgba_picture p(colour.width, colour.height);
    for (size_t k = 0; k < p.pixels.size(); k += 4) {
        p.pixels[k] = byte(strength * 255.0f);
        p.pixels[k + 1] = byte(exponent / 128.0f * 255.0f);
        p.pixels[k + 2] = 255;
        p.pixels[k + 3] = colour.pixels[k + 3];
    }
    return p;
}

// A normal map that leaves the ground's normals as they are where it covers.
rgba_picture paint_flat_normals(const rgba_picture& colour)
{
    rgba_picture p(colour.width, colour.height);
    for (size_t k = 0; k < p.pixels.size(); k += 4) {
        p.pixels[k] = 128;
        p.pixels[k + 1] = 128;
        p.pixels[k + 2] = 255;
        p.pixels[k + 3] = colour.pixels[k + 3];
    }
    return p;
}

// White lines of a start box: its outline, a thicker line at the gate end
// (the picture's last columns), and lane marks across it.
rgba_picture paint_start_box()
{
    rgba_picture p(256, 256);
    const int line = 6, gate_line = 14, lanes = 8;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            bool outline = x < line || y < line || y >= p.height - line;
            bool gate = x >= p.width - gate_line;
            bool lane = (y % (p.height / lanes)) < line / 2 && x < p.width / 3;
            uint8_t* px = p.at(x, y);
            px[0] = 242;
            px[1] = 240;
            px[2] = 230;
            px[3] = (outline || gate || lane) ? 235 : 0;
        }
    return p;
}

// The centre line sample nearest a lap position and the direction of travel
// there.
void along_lap(const track_layout& layout, float s, float* x, float* z, float* dx, float* dz)
{
    size_t n = layout.centre.size();
    size_t best = 0;
    float best_d = 1e30f;
    for (size_t i = 0; i < n; ++i) {
        float d = std::fabs(layout.centre[i].s - s);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    const centre_sample& a = layout.centre[best];
    const centre_sample& b = layout.centre[(best + 1) % n];
    float ex = b.x - a.x, ez = b.z - a.z, len = std::hypot(ex, ez);
    *x = a.x;
    *z = a.z;
    *dx = len > 0 ? ex / len : 1.0f;
    *dz = len > 0 ? ez / len : 0.0f;
}

// One "decals" line: the length (size * aspect) along (dx, dz), so the
// decal's length axis (cos a, -sin a) is the direction of travel.
std::string decal_line(float x, float z, float dx, float dz, float size, float length, const std::string& name)
{
    char text[512];
    snprintf(text, sizeof text, "[ %.3f %.3f ] %.6f %.3f %.4f %s\n", x, z, std::atan2(-dz, dx), size, length / size,
             name.c_str());
    return text;
}

} // namespace

bool write_default_decals(const std::string& folder, const std::string& track_name, const track_layout& layout)
{
    // Each picture has its normal and highlight maps ("_tnorm", "_tspec"):
    // rubber is a little shiny, road paint more so.
    rgba_picture tyre_picture = paint_tyre_mark(), box_picture = paint_start_box();
    if (!write_rgba(folder + "/tyre_mark.png", tyre_picture) ||
        !write_rgba(folder + "/tyre_mark_tnorm.png", paint_tyre_normals()) ||
        !write_rgba(folder + "/tyre_mark_tspec.png", paint_specular(tyre_picture, 0.25f, 24.0f)) ||
        !write_rgba(folder + "/start_box.png", box_picture) ||
        !write_rgba(folder + "/start_box_tnorm.png", paint_flat_normals(box_picture)) ||
        !write_rgba(folder + "/start_box_tspec.png", paint_specular(box_picture, 0.5f, 40.0f)))
        return false;
    std::string tyre = "@" + track_name + "/tyre_mark.png";
    std::string box = "@" + track_name + "/start_box.png";

    std::string text;
    // The start box fills the gate's width from the gate back 24 ft.
    float x, z, dx, dz;
    along_lap(layout, layout.gate_s, &x, &z, &dx, &dz);
    const float box_length = 24.0f;
    text += decal_line(x - dx * (box_length / 2 + 1.0f), z - dz * (box_length / 2 + 1.0f), dx, dz,
                       layout.gate_width, box_length, box);
    // Pairs of tyre marks where riders brake and turn, a little off the
    // centre line.
    const float marks[] = {0.12f, 0.31f, 0.47f, 0.66f, 0.83f};
    for (float f : marks) {
        float s = std::fmod(layout.gate_s + f * layout.length, layout.length);
        along_lap(layout, s, &x, &z, &dx, &dz);
        float nx = -dz, nz = dx; // across the track
        for (float side : {-2.5f, 1.5f})
            text += decal_line(x + nx * side, z + nz * side, dx, dz, 2.0f, 16.0f, tyre);
    }
    return write_text(folder + "/decals", text);
}

} // namespace datagen

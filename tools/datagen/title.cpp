// "title.png", the title screen's picture: 2:1, painted from code. A sky
// graded to the horizon with a low sun, two ranges of rolling hills, and a
// dirt track winding down the near slope over a jump. The loading screen
// stretches it over the window's height (or width) and puts the caption and
// the build stamp over it, so the top line and the bottom right are kept
// quiet.
#include "datagen.h"

#include <cmath>
#include <vector>

namespace datagen {

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 512;
constexpr double kPi = 3.14159265358979323846;

struct colour {
    double r, g, b;
};

colour mix(colour a, colour b, double t)
{
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Height of a hill range above the picture's bottom at column x, in rows.
double ridge(double x, double base, double amplitude, double phase)
{
    double u = x / kWidth;
    return base + amplitude * (0.55 * std::sin(2.0 * kPi * (1.3 * u + phase)) +
                               0.30 * std::sin(2.0 * kPi * (3.1 * u + 2.0 * phase)) +
                               0.15 * std::sin(2.0 * kPi * (7.7 * u + 0.5 * phase)));
}

// A fixed ripple standing in for grass and dirt texture.
double grain(int x, int y)
{
    unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xff) / 255.0 - 0.5;
}

colour pixel(int x, int y)
{
    const double row_from_bottom = kHeight - 1 - y;
    const double horizon = 0.42 * kHeight;

    // Sky: deep blue overhead to a warm haze at the horizon, the sun low on
    // the left with a glow around it.
    colour sky = mix({0.20, 0.42, 0.78}, {0.93, 0.86, 0.72}, (row_from_bottom - horizon) < 0
                                                                  ? 1.0
                                                                  : 1.0 - (row_from_bottom - horizon) / (kHeight - horizon));
    double sun_dx = x - 0.22 * kWidth, sun_dy = row_from_bottom - 0.60 * kHeight;
    double sun_distance = std::sqrt(sun_dx * sun_dx + sun_dy * sun_dy);
    sky = mix(sky, {1.0, 0.97, 0.85}, sun_distance < 26.0 ? 1.0 : 0.45 * std::exp(-(sun_distance - 26.0) / 60.0));
    colour c = sky;

    double far = ridge(x, 0.50 * kHeight, 0.07 * kHeight, 0.10);
    if (row_from_bottom < far)
        c = mix({0.36, 0.50, 0.52}, {0.46, 0.58, 0.58}, (far - row_from_bottom) / 40.0);

    double near = ridge(x, 0.36 * kHeight, 0.10 * kHeight, 0.63);
    if (row_from_bottom < near) {
        double depth = (near - row_from_bottom) / near; // 0 at the crest, 1 at the bottom
        c = mix({0.42, 0.60, 0.25}, {0.22, 0.42, 0.14}, depth);
        c = mix(c, {0.0, 0.0, 0.0}, 0.06 * grain(x, y) + 0.03);

        // The track: a band that widens as it comes down the slope toward
        // the viewer, swinging from side to side.
        double centre = kWidth * (0.55 + 0.22 * std::sin(depth * 2.6 + 0.4));
        double half = 6.0 + 120.0 * depth * depth;
        double across = std::fabs(x - centre) / half;
        if (across < 1.0) {
            colour dirt = mix({0.55, 0.40, 0.25}, {0.43, 0.30, 0.18}, across);
            // Ruts along the racing line.
            dirt = mix(dirt, {0.30, 0.21, 0.13}, 0.5 * std::exp(-std::pow((across - 0.35) * 9.0, 2.0)));
            // The face of the jump, lit from the sun's side.
            double jump = depth - 0.55;
            if (jump > 0.0 && jump < 0.08)
                dirt = mix(dirt, {0.70, 0.55, 0.36}, 1.0 - jump / 0.08);
            c = mix(dirt, {0.0, 0.0, 0.0}, 0.08 * grain(x, y) + 0.04);
        }
    }
    return c;
}

} // namespace

bool make_title_picture(const std::string& data_folder)
{
    picture out(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            colour c = pixel(x, y);
            uint8_t* p = out.at(x, y);
            p[0] = uint8_t(std::lround(255.0 * (c.r < 0 ? 0 : c.r > 1 ? 1 : c.r)));
            p[1] = uint8_t(std::lround(255.0 * (c.g < 0 ? 0 : c.g > 1 ? 1 : c.g)));
            p[2] = uint8_t(std::lround(255.0 * (c.b < 0 ? 0 : c.b > 1 ? 1 : c.b)));
        }
    return write_picture(data_folder + "/title.png", out);
}

} // namespace datagen

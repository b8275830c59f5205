// The HUD pictures, drawn from code:
//  - "tach.png": the tachometer face. The HUD turns its needle clockwise from
//    135 degrees left of straight up at 0 rpm through 270 degrees to
//    16000 rpm, so the scale's ticks stand every 1000 rpm on that arc, with
//    the thousands written at every second tick and a red arc from 13000.
//  - "shifter.png": a 3 x 3 grid of gear symbols, gear n in column n mod 3 and
//    row n div 3: 1 2 3 / 4 5 6 / two empty cells. The riders' gear is an
//    index into the gearbox ratios with no neutral, 0 the lowest gear, so
//    cell n shows the gear number n + 1.
//  - "pitboard.png": a square picture whose rows 0.1875 to 0.875 of the
//    height hold the pit board (pale, with a dark frame and black text drawn
//    over it by the lap readout); the rest is clear.
#include "datagen.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace datagen {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct rgba_image {
    int size;
    std::vector<uint8_t> px;
    explicit rgba_image(int s) : size(s), px(size_t(s) * size_t(s) * 4, 0) {}
    uint8_t* at(int x, int y) { return &px[(size_t(y) * size_t(size) + size_t(x)) * 4]; }
};

// Blends a colour of the given coverage (0..1) over a pixel.
void blend(uint8_t* p, const uint8_t rgb[3], double coverage)
{
    coverage = std::clamp(coverage, 0.0, 1.0);
    const int a = int(std::lround(coverage * 255.0));
    for (int k = 0; k < 3; ++k)
        p[k] = uint8_t((rgb[k] * a + p[k] * (255 - a) + 127) / 255);
    p[3] = uint8_t(a + p[3] * (255 - a) / 255);
}

// Coverage of a band [inner, outer] at distance r, anti-aliased over a pixel.
double band(double r, double inner, double outer)
{
    return std::clamp(std::min(r - inner, outer - r) + 0.5, 0.0, 1.0);
}

// Angle of an engine speed on the dial, radians clockwise from straight up.
double dial_angle(double rpm)
{
    return (rpm * 4.6875e-5 - 0.375) * 2.0 * kPi;
}

bool make_tach(const std::string& data_folder)
{
    constexpr int kSize = 256;
    constexpr double c = kSize / 2.0;
    const uint8_t face[3] = {24, 26, 30}, rim[3] = {200, 204, 210}, tick[3] = {240, 240, 240}, red[3] = {220, 40, 30};
    rgba_image img(kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c, r = std::hypot(dx, dy);
            uint8_t* p = img.at(x, y);
            blend(p, face, band(r, -1.0, 0.94 * c));
            blend(p, rim, band(r, 0.90 * c, 0.97 * c));
            // Clockwise from straight up, in the picture's rows-down frame.
            const double angle = std::atan2(dx, -dy);
            if (angle >= dial_angle(13000) && angle <= dial_angle(16000))
                blend(p, red, band(r, 0.74 * c, 0.86 * c));
        }
    // Ticks: a thin wedge along each 1000 rpm, longer at the even thousands.
    for (int k = 0; k <= 16; ++k) {
        const double a = dial_angle(k * 1000.0);
        const double inner = (k % 2 == 0 ? 0.70 : 0.78) * c, outer = 0.88 * c;
        const double half_width = k % 2 == 0 ? 2.2 : 1.4;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const double dx = x + 0.5 - c, dy = y + 0.5 - c;
                // Distance along and across the tick's ray.
                const double along = dx * std::sin(a) - dy * std::cos(a);
                const double across = dx * std::cos(a) + dy * std::sin(a);
                if (along < inner - 1 || along > outer + 1)
                    continue;
                const double cover = std::clamp(half_width + 0.5 - std::abs(across), 0.0, 1.0) *
                                     band(along, inner, outer);
                blend(img.at(x, y), tick, cover);
            }
        if (k % 2 == 0) {
            const std::string label = std::to_string(k);
            const double lr = 0.55 * c;
            if (!draw_label(img.px.data(), kSize, kSize, label.c_str(), c + lr * std::sin(a), c - lr * std::cos(a),
                            16.0, tick))
                return false;
        }
    }
    const uint8_t dim[3] = {150, 155, 165};
    if (!draw_label(img.px.data(), kSize, kSize, "x1000", c, c + 0.42 * c, 10.0, dim))
        return false;
    return write_rgba_picture(data_folder + "/tach.png", img.px.data(), kSize, kSize);
}

bool make_shifter(const std::string& data_folder)
{
    // Textures are powers of two, so the thirds fall between pixels.
    constexpr int kSize = 256;
    constexpr double kCell = kSize / 3.0;
    const char* symbols[9] = {"1", "2", "3", "4", "5", "6", "", "", ""};
    const uint8_t shadow[3] = {0, 0, 0}, gear[3] = {255, 255, 255};
    rgba_image img(kSize);
    for (int n = 0; n < 9; ++n) {
        if (!symbols[n][0])
            continue;
        const double cx = (n % 3 + 0.5) * kCell, cy = (n / 3 + 0.5) * kCell;
        // A soft dark outline keeps the symbol readable over any ground.
        for (int ox = -2; ox <= 2; ox += 2)
            for (int oy = -2; oy <= 2; oy += 2)
                if ((ox || oy) && !draw_label(img.px.data(), img.size, img.size, symbols[n], cx + ox, cy + oy, 52.0,
                                              shadow))
                    return false;
        if (!draw_label(img.px.data(), img.size, img.size, symbols[n], cx, cy, 52.0, gear))
            return false;
    }
    return write_rgba_picture(data_folder + "/shifter.png", img.px.data(), img.size, img.size);
}

bool make_pitboard(const std::string& data_folder)
{
    constexpr int kSize = 256;
    const int top = int(0.1875 * kSize), bottom = int(0.875 * kSize);
    const uint8_t frame[3] = {30, 30, 34}, board[3] = {246, 232, 160};
    rgba_image img(kSize);
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int edge = std::min({x, kSize - 1 - x, y - top, bottom - 1 - y});
            blend(img.at(x, y), edge < 6 ? frame : board, 1.0);
        }
    return write_rgba_picture(data_folder + "/pitboard.png", img.px.data(), kSize, kSize);
}

} // namespace

bool make_hud_pictures(const std::string& data_folder)
{
    return make_tach(data_folder) && make_shifter(data_folder) && make_pitboard(data_folder);
}

} // namespace datagen

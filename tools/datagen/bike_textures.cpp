// The painted textures of the bikes and the rider: per make a bike texture
// (graphics panel, plastics, plate panel, frame, engine, exhaust, seat and
// the small parts), the shared wheels texture (one tread knob, rims, spokes,
// hub, disc, sprocket), the rider's kit and the helmet. Every area is a flat
// colour worked over with fixed-seed noise and a few painted lines, opaque
// throughout (the lit program cuts out texels below three quarters alpha).
#include "bike_art.h"
#include "objects_art.h"

#include <cmath>
#include <cstdio>

namespace datagen {

namespace {

struct painter {
    rgba_picture picture;
    int side;
    explicit painter(int s) : picture(s, s), side(s) {}

    void put(int x, int y, rgb_colour c)
    {
        uint8_t* o = picture.at(x, y);
        auto byte = [](float v) { return (uint8_t)(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f + 0.5f); };
        o[0] = byte(c.r), o[1] = byte(c.g), o[2] = byte(c.b), o[3] = 255;
    }

    // Fills an area (given as its uv_rect) pixel by pixel: shade(u, v) with
    // u, v running 0..1 across it, v down.
    template <typename F> void fill(const uv_rect& r, F shade)
    {
        int x0 = (int)std::lround(r.x0 * side), x1 = (int)std::lround(r.x1 * side);
        int y0 = (int)std::lround(r.y0 * side), y1 = (int)std::lround(r.y1 * side);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                put(x, y, shade(((float)(x - x0) + 0.5f) / (float)(x1 - x0), ((float)(y - y0) + 0.5f) / (float)(y1 - y0)));
    }
};

rgb_colour scale(rgb_colour c, float k)
{
    return {c.r * k, c.g * k, c.b * k};
}

rgb_colour blend(rgb_colour a, rgb_colour b, float t)
{
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t)};
}

// A colour with a little grain, so large panels do not look flat.
rgb_colour grain(rgb_colour c, const fractal_noise& n, float u, float v, float amount)
{
    return scale(c, 1.0f + amount * n.at(u * 8.0f, v * 8.0f));
}

const rgb_colour kBlack = {0.07f, 0.07f, 0.08f};
const rgb_colour kDarkGrey = {0.22f, 0.22f, 0.24f};
const rgb_colour kSteel = {0.62f, 0.63f, 0.66f};
const rgb_colour kChrome = {0.85f, 0.86f, 0.9f};
const rgb_colour kWhite = {0.93f, 0.93f, 0.93f};

std::string plate_text(const bike_look& look)
{
    char text[160];
    snprintf(text, sizeof text, "[numberbackground:%.3f,%.3f,%.3f][numberforeground:%.3f,%.3f,%.3f]", look.plate.r,
             look.plate.g, look.plate.b, look.number.r, look.number.g, look.number.b);
    return text;
}

} // namespace

bool write_bike_texture(const std::string& path, const bike_look& look)
{
    painter p(kBikeTextureSide);
    fractal_noise n(look.seed, 8, 3);
    const float slant = 0.35f + 0.25f * (float)look.generation;
    // The graphics panel: the make's colour, a slanted stripe of the second
    // colour with a dark edge, and a darker sweep at the bottom.
    p.fill(bike_area::graphic, [&](float u, float v) {
        float d = v - 0.55f + slant * (u - 0.5f);
        rgb_colour c = look.plastic;
        if (std::fabs(d) < 0.12f)
            c = look.secondary;
        else if (std::fabs(d) < 0.16f)
            c = kBlack;
        if (v > 0.85f - 0.1f * u)
            c = scale(look.plastic, 0.6f);
        return grain(c, n, u, v, 0.05f);
    });
    p.fill(bike_area::plastic, [&](float u, float v) { return grain(look.plastic, n, u, v, 0.04f); });
    p.fill(bike_area::plate, [&](float u, float v) { return grain(look.plate, n, u, v, 0.02f); });
    p.fill(bike_area::frame, [&](float u, float v) { return grain(look.frame, n, u, v, 0.08f); });
    // Engine cases: dark castings with the fins' lines.
    p.fill(bike_area::engine, [&](float u, float v) {
        float fin = std::fmod(v * 8.0f, 1.0f) < 0.2f ? 0.6f : 1.0f;
        return grain(scale(kDarkGrey, fin), n, u, v, 0.1f);
    });
    // The pipe: a bright band down the middle of a round tube.
    p.fill(bike_area::exhaust, [&](float u, float v) {
        float shine = 0.75f + 0.25f * std::cos((u - 0.35f) * 6.2831853f);
        return grain(scale(look.four_stroke ? kSteel : kDarkGrey, shine), n, u, v, 0.05f);
    });
    // Seat cover: black with grip ribs and a trim stripe along its sides.
    p.fill(bike_area::seat, [&](float u, float v) {
        if (u < 0.12f || u > 0.88f)
            return look.seat_trim;
        float rib = std::fmod(v * 10.0f, 1.0f) < 0.15f ? 0.7f : 1.0f;
        return grain(scale(kBlack, rib), n, u, v, 0.2f);
    });
    p.fill(bike_area::black, [&](float u, float v) { return grain(kBlack, n, u, v, 0.15f); });
    p.fill(bike_area::fork_tube, [&](float u, float v) {
        rgb_colour gold = {0.78f, 0.6f, 0.22f};
        return grain(scale(gold, 0.8f + 0.2f * std::cos((u - 0.3f) * 6.2831853f)), n, u, v, 0.03f);
    });
    p.fill(bike_area::chrome, [&](float u, float) { return scale(kChrome, 0.75f + 0.25f * std::cos((u - 0.3f) * 6.2831853f)); });
    p.fill(bike_area::secondary, [&](float u, float v) { return grain(look.secondary, n, u, v, 0.04f); });
    p.fill(bike_area::chain, [&](float u, float v) {
        float link = std::fmod(u * 16.0f, 1.0f) < 0.5f ? 0.8f : 1.1f;
        return grain(scale(kDarkGrey, link), n, u, v, 0.1f);
    });
    p.fill(bike_area::radiator, [&](float u, float v) {
        bool line = std::fmod(u * 12.0f, 1.0f) < 0.3f || std::fmod(v * 12.0f, 1.0f) < 0.3f;
        return line ? kBlack : scale(kSteel, 0.6f);
    });
    p.fill(bike_area::anodised, [&](float u, float v) { return grain(scale(look.plastic, 0.7f), n, u, v, 0.05f); });
    // The shock spring: the make's second colour with its coils' shadows.
    p.fill(bike_area::spring, [&](float u, float v) {
        float coil = 0.6f + 0.4f * std::fabs(std::sin(v * 3.14159265f * 7.0f));
        rgb_colour c = look.secondary.r + look.secondary.g + look.secondary.b > 2.4f ? rgb_colour{0.9f, 0.75f, 0.1f}
                                                                                      : look.secondary;
        return grain(scale(c, coil), n, u, v, 0.03f);
    });
    std::string text = plate_text(look);
    return write_rgba_picture(path, p.picture.rgba.data(), p.side, p.side, text.c_str());
}

bool write_wheels_texture(const std::string& path)
{
    return write_wheels_texture_rims(path, kBlack, 0);
}

bool write_wheels_texture_rims(const std::string& path, rgb_colour rim, uint32_t seed)
{
    painter p(kWheelsTextureSide);
    fractal_noise n(4711u + seed, 8, 3);
    // One tread block on rubber: every face of the tyre shows one knob.
    p.fill(wheel_area::tread, [&](float u, float v) {
        bool knob = u > 0.18f && u < 0.82f && v > 0.22f && v < 0.78f;
        rgb_colour c = knob ? rgb_colour{0.16f, 0.16f, 0.16f} : rgb_colour{0.06f, 0.06f, 0.06f};
        return grain(c, n, u, v, 0.25f);
    });
    p.fill(wheel_area::rim, [&](float u, float v) { return grain(rim, n, u, v, 0.2f); });
    p.fill(wheel_area::spoke, [&](float u, float) { return scale(kChrome, 0.7f + 0.3f * u); });
    p.fill(wheel_area::hub, [&](float u, float v) { return grain(kSteel, n, u, v, 0.1f); });
    p.fill(wheel_area::disc, [&](float u, float v) {
        bool hole = std::fmod(u * 10.0f, 1.0f) < 0.3f && v > 0.4f && v < 0.6f;
        return hole ? kBlack : grain(kSteel, n, u, v, 0.15f);
    });
    p.fill(wheel_area::sprocket, [&](float u, float v) { return grain(scale(kSteel, 0.8f), n, u, v, 0.1f); });
    p.fill(wheel_area::sidewall, [&](float u, float v) { return grain({0.09f, 0.09f, 0.09f}, n, u, v, 0.1f); });
    return write_rgba_picture(path, p.picture.rgba.data(), p.side, p.side);
}

bool write_body_texture(const std::string& path)
{
    return write_body_texture_kit(path, kit_colours{});
}

bool write_head_texture(const std::string& path)
{
    return write_head_texture_kit(path, kit_colours{});
}

bool write_body_texture_kit(const std::string& path, const kit_colours& kit)
{
    painter p(kBodyTextureSide);
    fractal_noise n(1917u + kit.seed, 8, 3);
    const rgb_colour main_colour = kit.main, accent = kit.accent;
    // Jersey: the main colour with a chevron of the accent on chest and
    // back and white side panels. The torso wraps the area once round: its
    // sides at u 0 and 0.5, its back at 0.25 and its chest at 0.75.
    p.fill(body_area::jersey, [&](float u, float v) {
        rgb_colour c = main_colour;
        float f = std::fmod(u * 2.0f, 1.0f);
        float chevron = v - 0.45f - 0.8f * std::fabs(f - 0.5f);
        if (std::fabs(chevron) < 0.07f)
            c = accent;
        if (f < 0.06f || f > 0.94f)
            c = kWhite;
        return grain(c, n, u, v, 0.06f);
    });
    p.fill(body_area::sleeve, [&](float u, float v) {
        return grain(std::fmod(v * 3.0f, 1.0f) < 0.2f ? accent : main_colour, n, u, v, 0.06f);
    });
    p.fill(body_area::gloves, [&](float u, float v) {
        return grain(u > 0.5f ? accent : kBlack, n, u, v, 0.1f);
    });
    p.fill(body_area::pants, [&](float u, float v) {
        rgb_colour c = kit.pants;
        if (std::fabs(u - 0.5f) < 0.08f)
            c = accent;
        return grain(c, n, u, v, 0.08f);
    });
    p.fill(body_area::pants_side, [&](float u, float v) { return grain(kit.pants, n, u, v, 0.08f); });
    p.fill(body_area::armour, [&](float u, float v) { return grain(kBlack, n, u, v, 0.2f); });
    // Boots: white with black buckles.
    p.fill(body_area::boots, [&](float u, float v) {
        bool buckle = std::fmod(v * 4.0f, 1.0f) < 0.18f && u > 0.6f;
        return grain(buckle ? kBlack : kWhite, n, u, v, 0.05f);
    });
    p.fill(body_area::sole, [&](float u, float v) { return grain(kBlack, n, u, v, 0.3f); });
    p.fill(body_area::neck, [&](float u, float v) { return grain(kDarkGrey, n, u, v, 0.1f); });
    return write_rgba_picture(path, p.picture.rgba.data(), p.side, p.side);
}

bool write_head_texture_kit(const std::string& path, const kit_colours& kit)
{
    painter p(kHeadTextureSide);
    fractal_noise n(2718u + kit.seed, 8, 3);
    const rgb_colour accent = kit.accent, main_colour = kit.main;
    // The shell: white with a stripe of the main colour over the crown and
    // flanks of the accent.
    p.fill(head_area::shell, [&](float u, float v) {
        rgb_colour c = kWhite;
        if (std::fabs(u - 0.5f) < 0.1f)
            c = main_colour;
        else if (v > 0.65f)
            c = accent;
        return grain(c, n, u, v, 0.04f);
    });
    p.fill(head_area::peak, [&](float u, float v) { return grain(accent, n, u, v, 0.05f); });
    // Goggle lens: a mirrored gradient from amber to purple.
    p.fill(head_area::lens, [&](float u, float v) {
        return blend(rgb_colour{0.85f, 0.55f, 0.1f}, rgb_colour{0.3f, 0.1f, 0.45f}, v * 0.8f + 0.1f * u);
    });
    p.fill(head_area::strap, [&](float u, float v) {
        return grain(std::fmod(u * 4.0f, 1.0f) < 0.5f ? accent : kBlack, n, u, v, 0.05f);
    });
    return write_rgba_picture(path, p.picture.rgba.data(), p.side, p.side);
}

} // namespace datagen

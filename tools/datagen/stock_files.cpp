// The files every track shares, in the data folder's root: the seven stock
// collision shapes of the bike and rider (their digest is the built-in one
// of the start-up shape check, so their numbers change only with it; the
// shapes themselves are fitted to the bikes in bike_files.cpp), the
// starting gate's model, texture and shape, the six default sky faces and
// the lens-flare picture.
#include "bike_art.h"
#include "objects_art.h"

#include "riders/stock_shapes.h"

#include <cmath>
#include <cstdio>

namespace datagen {

namespace {

uint8_t to_byte(float v)
{
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    return (uint8_t)(v + 0.5f);
}

// The sky is a function of the view direction, sampled onto each face where
// the sky drawer puts it, so neighbouring faces agree along their shared
// edges: one haze-to-zenith gradient by elevation, one cloud deck projected
// from a horizontal plane overhead, one ring of distant hills by heading.
//
// Each face as the drawer lays it (x east, y up, z south): the direction of
// the picture's top-left corner, then the steps across a row and down a
// column over the whole face. Order: north, east, south, west, up.
struct sky_face_axes {
    float origin[3], across[3], down[3];
};

constexpr sky_face_axes kSkyFaces[5] = {
    {{-1, 1, -1}, {2, 0, 0}, {0, -2, 0}},
    {{1, 1, -1}, {0, 0, 2}, {0, -2, 0}},
    {{1, 1, 1}, {-2, 0, 0}, {0, -2, 0}},
    {{-1, 1, 1}, {0, 0, -2}, {0, -2, 0}},
    {{-1, 1, 1}, {2, 0, 0}, {0, 0, -2}},
};

struct sky_model {
    fractal_noise clouds{900u, 8, 4};

    // Height of the hills' silhouette above the horizon (sine of the
    // elevation) at a heading: periodic, so it closes around the ring.
    static float hill_top(float heading)
    {
        return 0.018f + 0.014f * std::sin(3.0f * heading + 0.7f) + 0.008f * std::sin(7.0f * heading + 2.1f) +
               0.004f * std::sin(17.0f * heading + 0.3f);
    }

    void colour(const float dir[3], float rgb[3]) const
    {
        float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        float dx = dir[0] / len, dy = dir[1] / len, dz = dir[2] / len;
        float heading = std::atan2(dx, -dz);
        float hill = hill_top(heading);
        if (dy < hill) {
            // Hills: hazy at their tops, greener lower down.
            float t = smoothstep((hill - dy) * 8.0f);
            rgb[0] = lerp(150, 84, t), rgb[1] = lerp(166, 104, t), rgb[2] = lerp(160, 70, t);
            return;
        }
        float elevation = std::asin(dy) / 1.5707963f; // 0 at the horizon, 1 overhead
        float t = smoothstep(elevation * 1.6f);
        // The cloud deck: where the ray meets a plane one unit up. Near the
        // horizon the deck's far parts thin into the haze.
        float cover = 0.0f;
        if (dy > 0.0f) {
            float px = dx / dy, pz = dz / dy;
            float fade = smoothstep((dy - 0.02f) / 0.2f);
            cover = smoothstep(clouds.at(px * 1.2f, pz * 1.2f) * 1.6f + 0.15f) * 0.8f * fade;
        }
        rgb[0] = lerp(lerp(196, 70, t), 240, cover);
        rgb[1] = lerp(lerp(214, 120, t), 242, cover);
        rgb[2] = lerp(lerp(236, 204, t), 245, cover);
    }
};

picture sky_face(const sky_model& sky, int face)
{
    const int n = 128;
    const sky_face_axes& a = kSkyFaces[face];
    picture p(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Texel centres, so the texels on both sides of an edge sample
            // directions half a texel from it.
            float u = ((float)x + 0.5f) / (float)n, v = ((float)y + 0.5f) / (float)n;
            float dir[3], rgb[3];
            for (int c = 0; c < 3; ++c)
                dir[c] = a.origin[c] + u * a.across[c] + v * a.down[c];
            sky.colour(dir, rgb);
            uint8_t* o = p.at(x, y);
            for (int c = 0; c < 3; ++c)
                o[c] = to_byte(rgb[c]);
        }
    return p;
}

// The reflection map: the sky's colours without detail.
// A smooth gradient holds no detail that a bigger picture would keep: at
// 16 x 16 the texture cache uploads it as it is, where it would reduce a
// larger one and say so on screen.
picture sky_environment()
{
    const int n = 16;
    picture p(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float t = (float)y / (float)(n - 1);
            uint8_t* o = p.at(x, y);
            o[0] = to_byte(lerp(110, 150, t));
            o[1] = to_byte(lerp(150, 160, t));
            o[2] = to_byte(lerp(215, 130, t));
        }
    return p;
}

rgba_picture flare_picture()
{
    const int n = 64;
    rgba_picture p(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float dx = ((float)x + 0.5f) / (n / 2) - 1.0f, dy = ((float)y + 0.5f) / (n / 2) - 1.0f;
            float r = std::sqrt(dx * dx + dy * dy);
            float glow = r < 1.0f ? (1.0f - r) * (1.0f - r) : 0.0f;
            float ring = std::exp(-(r - 0.8f) * (r - 0.8f) * 200.0f) * 0.4f;
            uint8_t* o = p.at(x, y);
            o[0] = o[1] = o[2] = 255;
            o[3] = to_byte(255.0f * std::fmin(1.0f, glow + ring));
        }
    return p;
}

// The starting gate: a steel plate 3.25 ft wide and 3 ft long, drawn in its
// lowered pose: flat on the ground, hinged along its far edge (the model's
// origin) and reaching 3 ft back towards the riders (+z), which is where the
// gate line stands. The race raises it by turning it 33.75 degrees about the
// hinge, so before the drop its back edge stands up in front of the wheels and
// after it the riders roll over a plate lying flat, not into a wall.
bool make_start_gate(const std::string& root)
{
    vm_mesh gate;
    gate.shininess = 48.0f;
    const float plate_c[3] = {0, 0.06f, 1.5f}, plate_h[3] = {1.6f, 0.06f, 1.5f};
    gate.add_box(plate_c, plate_h, 0, 0, 1, 0.75f);
    for (float x : {-1.66f, 1.66f}) {
        const float hinge_c[3] = {x, 0.1f, 0}, hinge_h[3] = {0.06f, 0.1f, 0.08f};
        gate.add_box(hinge_c, hinge_h, 0, 0.75f, 0.1f, 1);
    }
    picture steel(128, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            uint8_t* o = steel.at(x, y);
            bool stripe = y >= 20 && y < 28;
            bool rib = x % 32 < 2;
            uint8_t g = (uint8_t)(stripe ? 40 : (rib ? 120 : 168 + (x * 7 + y * 3) % 12));
            o[0] = stripe ? 220 : g;
            o[1] = stripe ? 60 : g;
            o[2] = stripe ? 30 : g;
        }
    std::vector<sphere> shape;
    // Spheres sunk under the plate so their tops lie at its surface, 0.1 ft
    // up: lowered, a wheel rolls over them; raised, the back row stands up.
    for (float z : {0.6f, 1.5f, 2.4f})
        for (float x : {-1.1f, 0.0f, 1.1f})
            shape.push_back({x, -0.5f, z, 0.6f, 0.5f, 30000.0f, 800.0f});
    return write_vm(root + "/startgate.vm", gate) && write_ppm(root + "/startgate.ppm", steel) &&
           write_shape(root + "/startgate.shp", shape);
}

} // namespace

bool make_stock_files(const std::string& data_folder)
{
    // Every row shares the geometry the shapes are fitted to.
    std::vector<stock_shape> shapes = stock_shapes(bike_models[0]);
    for (int i = 0; i < stock_shape_count; ++i) {
        // The files the start-up check digests, in its order.
        if (std::string("@") + shapes[i].file != stock_shape_names[i]) {
            fprintf(stderr, "datagen: stock shape %d is not %s\n", i, stock_shape_names[i]);
            return false;
        }
        if (!write_shape(data_folder + "/" + shapes[i].file, shapes[i].spheres))
            return false;
    }
    if (!make_start_gate(data_folder))
        return false;
    const char* const faces[5] = {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm", "sky-u.ppm"};
    sky_model sky;
    for (int face = 0; face < 5; ++face)
        if (!write_ppm(data_folder + "/" + faces[face], sky_face(sky, face)))
            return false;
    return write_ppm(data_folder + "/sky-env.ppm", sky_environment()) &&
           write_rgba_picture(data_folder + "/flare.png", flare_picture());
}

} // namespace datagen

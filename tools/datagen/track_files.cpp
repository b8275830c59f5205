// The default track's object and timing files: "lighting", "timing_gates",
// "statues", "billboards", "flaggers" and "cameras", and the racing lines
// that follow the same gates, laid out along the track's centre line and
// written through the project's own writers, with the models, pictures and
// shapes the objects name.
#include "default_lines.h"
#include "field_boundary.h"
#include "objects_art.h"
#include "frills.h"
#include "track_files.h"

#include "terrain/flaggers_cameras.h"
#include "terrain/lighting.h"
#include "terrain/objects.h"
#include "terrain/terrain.h"
#include "terrain/timing_gates.h"
#include "terrain/track.h"

#include "core/dyn_array.h"
#include "core/intern.h"
#include "core/random.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace datagen {

namespace {

constexpr float pi = 3.14159265358979f;
constexpr int gate_places = 40;
constexpr float gate_spacing = 3.25f;
constexpr int checkpoint_count = 12;
constexpr float finish_after_gate = 60.0f; // feet along the start straight
constexpr float holeshot_after_gate = 30.0f;
constexpr float tree_camera_clearance = 80.0f; // feet from a trackside camera to the nearest tree

// Where the track is at a distance s along the lap.
struct track_point {
    float x, z;   // centre line
    float dx, dz; // unit direction of travel
    float nx, nz; // unit normal to the left
    float half_width;
    float curvature;
};

class track_walk {
public:
    explicit track_walk(const track_layout& l) : layout_(l) {}
    track_point at(float s) const
    {
        int n = (int)layout_.centre.size();
        float u = std::fmod(s, layout_.length);
        if (u < 0)
            u += layout_.length;
        int i = (int)(u / 0.5f) % n;
        const centre_sample& a = layout_.centre[i];
        const centre_sample& b = layout_.centre[(i + 1) % n];
        float dx = b.x - a.x, dz = b.z - a.z, l = std::sqrt(dx * dx + dz * dz);
        return {a.x, a.z, dx / l, dz / l, a.nx, a.nz, a.half_width, a.curvature};
    }
    float length() const { return layout_.length; }
    float gate_s() const { return layout_.gate_s; }
    // Distance from (x, z) to the nearest centre-line sample, less its half width.
    float clearance(float x, float z) const
    {
        float best = 1e30f;
        for (size_t i = 0; i < layout_.centre.size(); i += 8) {
            const centre_sample& c = layout_.centre[i];
            float d = std::sqrt((x - c.x) * (x - c.x) + (z - c.z) * (z - c.z)) - c.half_width;
            best = d < best ? d : best;
        }
        return best;
    }

private:
    const track_layout& layout_;
};

// The heading that faces riders along (dx, dz): bikes face their -z.
float facing_heading(float dx, float dz)
{
    return std::atan2(-dx, -dz);
}

// The heading a statue takes to stand along (dx, dz).
float along_heading(float dx, float dz)
{
    return std::atan2(dx, dz);
}

statue file_statue(float x, float height, float z, float angle, const char* model, const char* texture,
                   const char* shape)
{
    statue s = {};
    s.position[0] = x;
    s.position[2] = z;
    s.height = height;
    s.angle = angle;
    s.model_name = intern_text(model);
    s.texture_name = intern_text(texture);
    s.shape_name = intern_text(shape);
    return s;
}

int add_billboard(float x, float height, float z, float size, float aspect, const char* texture, uint32_t tint)
{
    billboard b = {};
    b.position[0] = x;
    b.position[2] = z;
    b.height = height;
    b.size = size;
    b.aspect = aspect;
    b.texture_name = intern_text(texture);
    b.tint[0] = (uint8_t)(tint >> 16);
    b.tint[1] = (uint8_t)(tint >> 8);
    b.tint[2] = (uint8_t)tint;
    b.tint[3] = 255;
    dyn_array_append(&track.billboards, &b);
    int zero = 0;
    dyn_array_append(&track.billboard_sort_indices, &zero);
    dyn_array_append(&track.billboard_sort_indices, &zero);
    return track.billboards.count - 1;
}

std::string name_in(const std::string& track_folder, const char* leaf)
{
    return "@" + track_folder + "/" + leaf;
}

// ---- pictures ----

uint8_t byte_of(float v)
{
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    return (uint8_t)(v + 0.5f);
}

picture straw()
{
    picture p(64, 64);
    fractal_noise n(4001, 8, 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float v = 0.5f + 0.5f * n.at((float)x / 8.0f, (float)y / 2.0f);
            uint8_t* o = p.at(x, y);
            o[0] = byte_of(lerp(170, 230, v));
            o[1] = byte_of(lerp(140, 200, v));
            o[2] = byte_of(lerp(60, 110, v));
        }
    return p;
}

picture planks()
{
    picture p(64, 64);
    fractal_noise n(4002, 8, 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float v = 0.5f + 0.5f * n.at((float)x / 1.5f, (float)y / 12.0f);
            bool gap = x % 16 == 0;
            uint8_t* o = p.at(x, y);
            o[0] = byte_of(gap ? 60 : lerp(120, 160, v));
            o[1] = byte_of(gap ? 40 : lerp(85, 115, v));
            o[2] = byte_of(gap ? 25 : lerp(50, 70, v));
        }
    return p;
}

// The board: white with a black and white check along its top.
picture board()
{
    picture p(128, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            bool check = y < 16 && ((x / 8 + y / 8) & 1);
            uint8_t v = check ? 20 : 235;
            uint8_t* o = p.at(x, y);
            o[0] = o[1] = o[2] = v;
        }
    return p;
}

// A banner: white cloth with darker lettering, tinted by its billboards.
picture banner()
{
    picture p(128, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x) {
            bool letter = y > 8 && y < 24 && (x % 12) < 8 && ((x / 12 + y / 4) % 3) != 0;
            bool edge = y < 2 || y > 29;
            uint8_t v = letter ? 70 : (edge ? 150 : 250);
            uint8_t* o = p.at(x, y);
            o[0] = o[1] = o[2] = v;
        }
    return p;
}

// A stadium light tower: a steel mast with a bank of lamps at its head,
// drawn on a transparent ground.
rgba_picture light_tower()
{
    rgba_picture p(32, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* o = p.at(x, y);
            o[0] = o[1] = o[2] = o[3] = 0;
            bool frame = y < 22 && (y < 2 || y > 19 || x < 2 || x > 29);
            bool lamp = y < 22 && !frame && (x - 2) % 7 < 5 && (y - 2) % 6 < 4;
            bool panel = y < 22;
            bool mast = y >= 22 && std::fabs((float)x - 15.5f) < 1.5f + (float)(y - 22) * 0.02f;
            bool rung = y >= 22 && (y % 10) == 0 && std::fabs((float)x - 15.5f) < 3.0f;
            if (lamp) {
                o[0] = 255;
                o[1] = 250;
                o[2] = 225;
            } else if (panel || mast || rung) {
                o[0] = frame ? 70 : 90;
                o[1] = frame ? 75 : 95;
                o[2] = frame ? 80 : 105;
            } else {
                continue;
            }
            o[3] = 255;
        }
    return p;
}

rgba_picture tree()
{
    rgba_picture p(64, 128);
    fractal_noise leaves(4003, 8, 4);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* o = p.at(x, y);
            float cx = ((float)x - 31.5f) / 30.0f, cy = ((float)y - 50.0f) / 48.0f;
            float crown = 1.0f - (cx * cx + cy * cy) + 0.35f * leaves.at((float)x / 8.0f, (float)y / 8.0f);
            bool trunk = y > 80 && std::fabs((float)x - 31.5f) < 3.5f + (float)(y - 80) * 0.05f;
            if (crown > 0.0f) {
                float shade = 0.5f + 0.5f * leaves.at((float)x / 4.0f + 9.0f, (float)y / 4.0f);
                o[0] = byte_of(lerp(30, 70, shade));
                o[1] = byte_of(lerp(70, 120, shade));
                o[2] = byte_of(lerp(25, 45, shade));
                o[3] = 255;
            } else if (trunk) {
                o[0] = 90, o[1] = 64, o[2] = 40, o[3] = 255;
            } else {
                o[0] = o[1] = o[2] = o[3] = 0;
            }
        }
    return p;
}

// A flag man: a figure in overalls holding what the frame shows (a board,
// a flag), drawn on a transparent ground.
rgba_picture flag_man(uint32_t held, bool raised, bool checked)
{
    rgba_picture p(32, 64);
    auto put = [&p](int x, int y, uint32_t c) {
        if (x < 0 || y < 0 || x >= p.width || y >= p.height)
            return;
        uint8_t* o = p.at(x, y);
        o[0] = (uint8_t)(c >> 16), o[1] = (uint8_t)(c >> 8), o[2] = (uint8_t)c, o[3] = 255;
    };
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x) {
            float dx = (float)x - 16.0f;
            if (y >= 22 && y < 46 && std::fabs(dx) < 5.0f)
                put(x, y, 0x2a3a80); // overalls
            if (y >= 46 && std::fabs(std::fabs(dx) - 2.5f) < 1.5f)
                put(x, y, 0x20202a); // legs
            if (y >= 14 && y < 22 && dx * dx + (float)(y - 18) * (float)(y - 18) < 14.0f)
                put(x, y, 0xe0b090); // head
        }
    int top = raised ? 0 : 20;
    for (int y = top; y < top + 12; ++y)
        for (int x = 19; x < 31; ++x) {
            bool dark = checked && (((x - 19) / 3 + (y - top) / 3) & 1);
            put(x, y, dark ? 0x101010 : held);
        }
    for (int y = top; y < 34; ++y)
        put(19, y, 0x404040); // the pole
    return p;
}

// ---- the files ----

void fill_lighting()
{
    lighting_defaults(&track_light);
    track_light.sun_vector[0] = 0.42f;
    track_light.sun_vector[1] = 0.78f;
    track_light.sun_vector[2] = -0.46f;
    float l = std::sqrt(0.42f * 0.42f + 0.78f * 0.78f + 0.46f * 0.46f);
    for (float& c : track_light.sun_vector)
        c /= l;
    const float sun[3] = {1.0f, 0.96f, 0.86f}, ambient[3] = {0.46f, 0.48f, 0.52f}, global[3] = {0.18f, 0.19f, 0.22f};
    memcpy(track_light.sun_colour, sun, sizeof sun);
    memcpy(track_light.ambient, ambient, sizeof ambient);
    memcpy(track_light.global_ambient, global, sizeof global);
    track_light.near_plane = 0.5f;
    track_light.far_plane = 6000.0f;
    track_light.dynamic_lighting = 0;
    const float fog[3] = {0.74f, 0.8f, 0.88f};
    memcpy(track_sky.fog_colour, fog, sizeof fog);
    track_sky.fog_density = 0.00025f;
    const char* const skies[sky_face_count] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm",
                                               "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm"};
    for (int i = 0; i < sky_face_count; ++i)
        track_sky.sky_names[i] = intern_text(skies[i]);

    // One flare along the sun: a bright core and three ghosts across the
    // screen centre.
    dyn_array_free(&track_sky.lens_flares);
    dyn_array_init(&track_sky.lens_flares, sizeof(lens_flare));
    lens_flare f = {};
    f.kind = 1;
    memcpy(f.position, track_light.sun_vector, sizeof f.position);
    const float place[4][2] = {{0, 1}, {0, 0.4f}, {0, -0.3f}, {0, -0.8f}};
    const float colour[4][3] = {{1, 0.95f, 0.8f}, {0.6f, 0.7f, 1}, {1, 0.6f, 0.4f}, {0.5f, 1, 0.6f}};
    const float size[4] = {0.35f, 0.06f, 0.1f, 0.04f};
    for (int k = 0; k < 4; ++k) {
        f.placement[k][0] = place[k][0];
        f.placement[k][1] = place[k][1];
        memcpy(f.colour[k], colour[k], sizeof colour[k]);
        f.size[k] = size[k];
        f.names[k] = intern_text("@flare.png");
    }
    f.count = 4;
    dyn_array_append(&track_sky.lens_flares, &f);
}

// Starting gates across the start straight and their statues, then the
// checkpoints around the loop: the finish gate last in both laps, and a
// flagged holeshot gate that opens the first.
void fill_timing(const track_walk& walk, const terrain* t, float checkpoint_s[checkpoint_count])
{
    track_point g = walk.at(walk.gate_s());
    float heading = facing_heading(g.dx, g.dz);
    for (int k = 0; k < gate_places; ++k) {
        float offset = ((float)k - (gate_places - 1) * 0.5f) * gate_spacing;
        float x = g.x + g.nx * offset, z = g.z + g.nz * offset;
        track.starting_gate_x[k] = x;
        track.starting_gate_y[k] = 0.0f;
        track.starting_gate_z[k] = z;
        track.starting_gate_heading[k] = heading;
        track.gate_statue[k] = track.statues.count;
        statue s = file_statue(x - 3.0f * std::sin(heading), 0.0f, z - 3.0f * std::cos(heading), heading,
                               default_gate_model, default_gate_texture, default_gate_shape);
        dyn_array_append(&track.statues, &s);
    }
    track.starting_gate_count = gate_places;

    auto gate_at = [&](int index, float s) {
        track_point p = walk.at(s);
        timing_gate& tg = track.timing_gates[index];
        tg.position[0] = p.x;
        tg.position[1] = terrain_height_at(t, p.x, p.z);
        tg.position[2] = p.z;
        tg.direction[0] = p.dx;
        tg.direction[1] = 0.0f;
        tg.direction[2] = p.dz;
        tg.width = p.half_width + 10.0f;
    };
    float start = walk.gate_s() + finish_after_gate;
    for (int k = 0; k < checkpoint_count; ++k) {
        checkpoint_s[k] = start + (float)(k + 1) * walk.length() / checkpoint_count;
        gate_at(k, checkpoint_s[k]);
    }
    gate_at(checkpoint_count, walk.gate_s() + holeshot_after_gate);
    track.timing_gate_count = checkpoint_count + 1;

    int n = 0;
    track.lap_gate_list[n++] = flagged_gate + checkpoint_count; // the holeshot
    for (int k = 0; k < checkpoint_count; ++k)
        track.lap_gate_list[n++] = k;
    track.first_lap_length = n;
    for (int k = 0; k < checkpoint_count; ++k)
        track.lap_gate_list[n++] = k;
    track.normal_lap_length = checkpoint_count;
}

void fill_statues(const track_walk& walk, const std::string& folder)
{
    std::string bale = name_in(folder, "haybale.vm"), bale_tex = name_in(folder, "haybale.png"),
                bale_shape = name_in(folder, "haybale.shp");
    // Hay bales on the outside of the sharpest turns.
    const int bales = 10;
    for (int k = 0; k < bales; ++k) {
        float best_s = 0, best_c = 0;
        float from = walk.length() * (float)k / bales, to = walk.length() * (float)(k + 1) / bales;
        for (float s = from; s < to; s += 4.0f) {
            float c = std::fabs(walk.at(s).curvature);
            if (c > best_c) {
                best_c = c;
                best_s = s;
            }
        }
        track_point p = walk.at(best_s);
        float outside = p.curvature > 0.0f ? -1.0f : 1.0f;
        float reach = p.half_width + 16.0f;
        statue s = file_statue(p.x + outside * p.nx * reach, 0.0f, p.z + outside * p.nz * reach,
                               along_heading(p.dx, p.dz), bale.c_str(), bale_tex.c_str(), bale_shape.c_str());
        dyn_array_append(&track.statues, &s);
    }
    // The start tower beside the gate, kept level; the board by the finish
    // turns to face the camera.
    track_point g = walk.at(walk.gate_s() - 20.0f);
    float reach = g.half_width + 14.0f;
    statue tower = file_statue(g.x + g.nx * reach, 0.0f, g.z + g.nz * reach, along_heading(g.dx, g.dz) - 4.0f * pi,
                               name_in(folder, "tower.vm").c_str(), name_in(folder, "tower.png").c_str(),
                               name_in(folder, "tower.shp").c_str());
    dyn_array_append(&track.statues, &tower);
    track_point f = walk.at(walk.gate_s() + finish_after_gate);
    statue sign = file_statue(f.x - f.nx * (f.half_width + 10.0f), 4.0f, f.z - f.nz * (f.half_width + 10.0f), 3.5f,
                              name_in(folder, "board.vm").c_str(), name_in(folder, "board.png").c_str(), nullptr);
    dyn_array_append(&track.statues, &sign);
}

// Flag men: the starter beside the gate, the lap man at the finish and a
// post before every third checkpoint. Their billboards come before the
// file's own.
void fill_flaggers(const track_walk& walk, const std::string& folder, const float checkpoint_s[])
{
    flagger_record& f = track.flaggers;
    track_point g = walk.at(walk.gate_s() - 10.0f);
    float reach = g.half_width + 6.0f;
    const float start[3] = {g.x + g.nx * reach, 0.0f, g.z + g.nz * reach};
    const float end[3] = {start[0] + g.nx * 10.0f, 0.0f, start[2] + g.nz * 10.0f};
    memcpy(f.start_point, start, sizeof start);
    memcpy(f.end_point, end, sizeof end);
    f.start_size = 6.0f;
    f.start_aspect = 0.5f;
    f.walk_time = 2.5f;
    for (int k = 0; k < start_flagger_frames; ++k)
        f.start_names[k] = intern_text(name_in(folder, ("flagger_start" + std::to_string(k + 1) + ".png").c_str()).c_str());
    f.start_billboard = add_billboard(start[0], start[1], start[2], f.start_size, f.start_aspect, f.start_names[0], 0xffffff);

    track_point fin = walk.at(walk.gate_s() + finish_after_gate);
    float side = fin.half_width + 5.0f;
    const float lap[3] = {fin.x - fin.nx * side, 1.0f, fin.z - fin.nz * side};
    memcpy(f.lap_point, lap, sizeof lap);
    f.lap_size = 6.0f;
    f.lap_aspect = 0.5f;
    for (int k = 0; k < lap_flagger_frames; ++k)
        f.lap_names[k] = intern_text(name_in(folder, ("flagger_lap" + std::to_string(k + 1) + ".png").c_str()).c_str());
    f.lap_billboard = add_billboard(lap[0], lap[1], lap[2], f.lap_size, f.lap_aspect, f.lap_names[0], 0xffffff);

    const char* post = intern_text(name_in(folder, "flagger_post.png").c_str());
    const char* alert = intern_text(name_in(folder, "flagger_alert.png").c_str());
    for (int k = 2; k < checkpoint_count; k += 3) {
        track_point p = walk.at(checkpoint_s[k] - 25.0f);
        float r = p.half_width + 4.0f;
        flagger_post fp = {};
        fp.billboard = add_billboard(p.x + p.nx * r, 0.0f, p.z + p.nz * r, 6.0f, 0.5f, post, 0xffffff);
        fp.normal_frame = fp.alert_frame = 0;
        fp.gates[0] = k;
        fp.gates[1] = (k + 1) % checkpoint_count;
        fp.gates[2] = fp.gates[3] = -1;
        fp.names[0] = post;
        fp.names[1] = alert;
        dyn_array_append(&track.flagger_posts, &fp);
    }
}

// Light towers round a stadium: one at each rounded corner and three
// along each side, standing on the stands 30 ft behind the wall, 70 ft tall.
void light_towers(const track_layout& layout, const std::string& folder)
{
    const char* light_name = intern_text(name_in(folder, "light_tower.png").c_str());
    const track_layout::arena_floor& a = layout.arena;
    const float out = 30.0f;
    const int along = 3; // towers along each side between the corners
    for (int i = 0; i <= along + 1; ++i)
        for (int j = 0; j <= along + 1; ++j) {
            bool edge_x = i == 0 || i == along + 1, edge_z = j == 0 || j == along + 1;
            if (!edge_x && !edge_z)
                continue; // the floor
            float x = a.x0 + (a.x1 - a.x0) * (float)i / (float)(along + 1);
            float z = a.z0 + (a.z1 - a.z0) * (float)j / (float)(along + 1);
            // Out onto the stands; a corner's tower stands back along the
            // diagonal of the rounded corner.
            float reach = edge_x && edge_z ? 0.7f * out : out;
            if (edge_x)
                x += i == 0 ? -reach : reach;
            if (edge_z)
                z += j == 0 ? -reach : reach;
            add_billboard(x, 0.0f, z, 70.0f, 0.3f, light_name, 0xffffff);
        }
}

void fill_billboards(const track_walk& walk, const terrain* t, const track_layout& layout, const std::string& folder)
{
    track.first_file_billboard = track.billboards.count;
    const char* tree_name = intern_text(name_in(folder, "tree.png").c_str());
    mt19937_state rng;
    mt19937_seed(&rng, 5150);
    auto uniform = [&rng](float lo, float hi) {
        return lo + (hi - lo) * (float)(mt19937_next(&rng) >> 8) * (1.0f / 16777216.0f);
    };
    // Trees of 30 to 60 ft (a bike is 4 ft high), off the track, off the
    // wall round the field, and clear of the trackside cameras, which a
    // tree beside them would fill with one green block.
    auto near_a_camera = [](float x, float z) {
        for (int k = 0; k < track.cameras.count; ++k) {
            const track_camera* c = track_camera_at(k);
            if (std::hypot(x - c->position[0], z - c->position[2]) < tree_camera_clearance)
                return true;
        }
        return false;
    };
    int trees = 0;
    // A stadium has no trees: light towers stand on its stands instead.
    if (layout.arena.walled) {
        trees = 48;
        light_towers(layout, folder);
    }
    while (trees < 48) {
        float x = uniform(30.0f, t->extent - 30.0f), z = uniform(30.0f, t->extent - 30.0f);
        if (walk.clearance(x, z) < 30.0f || inside_bank(default_field_boundary(), t->extent, x, z) < 10.0f ||
            near_a_camera(x, z))
            continue;
        add_billboard(x, 0.0f, z, uniform(30.0f, 60.0f), 0.55f, tree_name, 0xffffff);
        ++trees;
    }
    // Banners along the start straight in three colours.
    const char* banner_name = intern_text(name_in(folder, "banner.png").c_str());
    const uint32_t tints[3] = {0xff8000, 0x2060ff, 0xffffff};
    for (int k = 0; k < 6; ++k) {
        track_point p = walk.at(walk.gate_s() + 40.0f + 25.0f * (float)k);
        float r = p.half_width + 3.0f;
        add_billboard(p.x - p.nx * r, 0.0f, p.z - p.nz * r, 3.0f, 4.0f, banner_name, tints[k % 3]);
    }
}

// Cameras on poles beside the track; each checkpoint cuts to the camera
// that watches the stretch after it.
void fill_cameras(const track_walk& walk, const float checkpoint_s[])
{
    const int cameras = 6;
    for (int k = 0; k < cameras; ++k) {
        int gate = 2 * k; // the camera watches the stretch from this checkpoint on
        track_point p = walk.at(checkpoint_s[gate] + 0.5f * walk.length() / checkpoint_count);
        float r = p.half_width + 25.0f;
        track_camera c = {};
        c.position[0] = p.x + p.nx * r;
        c.position[2] = p.z + p.nz * r;
        c.height = 10.0f + 2.0f * (float)(k % 3);
        c.fov = k % 2 ? 70.0f : 90.0f;
        c.autofovsize = k == 3 ? 12.0f : 0.0f;
        dyn_array_append(&track.cameras, &c);
        track.gate_camera_table[(gate + checkpoint_count - 1) % checkpoint_count] = k;
        track.gate_camera_table[gate] = k;
    }
}

bool write_object_art(const std::string& dir)
{
    vm_mesh bale;
    const float bale_c[3] = {0, 0.6f, 0}, bale_h[3] = {1.0f, 0.6f, 2.0f};
    bale.add_box(bale_c, bale_h);
    vm_mesh tower;
    for (float x : {-3.5f, 3.5f})
        for (float z : {-3.5f, 3.5f}) {
            const float leg_c[3] = {x, 6.0f, z}, leg_h[3] = {0.25f, 6.0f, 0.25f};
            tower.add_box(leg_c, leg_h, 0, 0, 0.25f, 1);
        }
    const float deck_c[3] = {0, 12.25f, 0}, deck_h[3] = {4.0f, 0.25f, 4.0f};
    const float hut_c[3] = {0, 14.0f, 0}, hut_h[3] = {3.5f, 1.5f, 3.5f};
    tower.add_box(deck_c, deck_h);
    tower.add_box(hut_c, hut_h);
    vm_mesh sign;
    const float board_c[3] = {0, 0, 0}, board_h[3] = {4.0f, 2.0f, 0.1f};
    sign.add_box(board_c, board_h);
    std::vector<sphere> bale_shape = {{0, 0.6f, -1.2f, 0.9f, 0.7f, 8000.0f, 600.0f},
                                      {0, 0.6f, 0.0f, 0.9f, 0.7f, 8000.0f, 600.0f},
                                      {0, 0.6f, 1.2f, 0.9f, 0.7f, 8000.0f, 600.0f}};
    std::vector<sphere> tower_shape;
    for (float x : {-3.5f, 3.5f})
        for (float z : {-3.5f, 3.5f})
            for (float y : {1.0f, 4.0f, 7.0f, 10.0f})
                tower_shape.push_back({x, y, z, 0.6f, 0.5f, 40000.0f, 1000.0f});
    bool ok = write_vm(dir + "/haybale.vm", bale) && write_picture(dir + "/haybale.png", straw()) &&
              write_shape(dir + "/haybale.shp", bale_shape) && write_vm(dir + "/tower.vm", tower) &&
              write_picture(dir + "/tower.png", planks()) && write_shape(dir + "/tower.shp", tower_shape) &&
              write_vm(dir + "/board.vm", sign) && write_picture(dir + "/board.png", board()) &&
              write_picture(dir + "/banner.png", banner()) && write_rgba_picture(dir + "/tree.png", tree()) &&
              write_rgba_picture(dir + "/light_tower.png", light_tower());
    // The starter's boards: 30 seconds, sideways, 5 seconds, raised as he
    // walks off, then gone with the gate; the lap man's flags.
    const uint32_t start_boards[5] = {0xf0f0f0, 0xe0c020, 0xe02020, 0x30a040, 0x404040};
    for (int k = 0; k < 5 && ok; ++k)
        ok = write_rgba_picture(dir + "/flagger_start" + std::to_string(k + 1) + ".png",
                                flag_man(start_boards[k], k >= 2, false));
    const uint32_t lap_flags[4] = {0x2050d0, 0x30a040, 0xf8f8f8, 0xf8f8f8};
    for (int k = 0; k < 4 && ok; ++k)
        ok = write_rgba_picture(dir + "/flagger_lap" + std::to_string(k + 1) + ".png",
                                flag_man(lap_flags[k], k >= 2, k == 3));
    return ok && write_rgba_picture(dir + "/flagger_post.png", flag_man(0x30a040, false, false)) &&
           write_rgba_picture(dir + "/flagger_alert.png", flag_man(0xf0d020, true, false));
}

// Ridgeback's script objects: the flag over the middle of the holeshot
// gate, where every gate sees it, and the turning board past it on the
// right.
frills_places place_frills(const track_walk& walk)
{
    track_point h = walk.at(walk.gate_s() + holeshot_after_gate);
    track_point b = walk.at(walk.gate_s() + holeshot_after_gate + 120.0f);
    float board_reach = b.half_width + 12.0f;
    return {h.x, h.z, b.x - b.nx * board_reach, b.z - b.nz * board_reach, 60.0f};
}

} // namespace

bool make_track_files(const std::string& dir, const std::string& folder, const track_layout& layout,
                      const terrain* t)
{
    track_walk walk(layout);
    track_objects_create();
    float checkpoint_s[checkpoint_count];
    fill_lighting();
    fill_timing(walk, t, checkpoint_s);
    track.first_file_statue = track.statues.count;
    fill_statues(walk, folder);
    fill_flaggers(walk, folder, checkpoint_s);
    fill_cameras(walk, checkpoint_s);
    fill_billboards(walk, t, layout, folder);
    bool ok = write_object_art(dir) && write_lighting((dir + "/lighting").c_str()) &&
              write_timing_gates_file((dir + "/timing_gates").c_str()) &&
              write_statues_file((dir + "/statues").c_str()) && write_billboards_file((dir + "/billboards").c_str()) &&
              write_flaggers((dir + "/flaggers").c_str()) && write_cameras((dir + "/cameras").c_str()) &&
              make_default_lines(dir, layout, t, layout.gate_s, checkpoint_s, checkpoint_count);
    if (ok && folder == "tracks/ridgeback")
        ok = write_frills(dir, folder, place_frills(walk));
    printf("datagen: %s: %d starting gates, %d timing gates, %d statues, %d billboards, %d flag posts, %d cameras\n",
           folder.c_str(), track.starting_gate_count, track.timing_gate_count,
           track.statues.count - track.first_file_statue, track.billboards.count - track.first_file_billboard,
           track.flagger_posts.count, track.cameras.count);
    track_objects_free();
    dyn_array_free(&track_sky.lens_flares);
    return ok;
}

} // namespace datagen

// Every file the stock bike table names: for each row's file stem the six
// bike models and the bike texture, then the files all rows share (wheels,
// rider, helmet and their textures), each made once however many rows name
// it. The look of a stem comes from the first row that names it: the make
// from the row's name, the engine from its class, the bodywork generation
// from the stem's model year.
#include "bike_art.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

namespace datagen {

namespace {

struct make_colours {
    const char* prefix; // of the row name, after a "rs50" mini's prefix
    rgb_colour plastic, secondary, frame, seat_trim, plate, number;
};

// The makes' colours and the plate colours their race teams run.
const make_colours kMakes[] = {
    {"cr", {0.8f, 0.06f, 0.06f}, {0.95f, 0.95f, 0.95f}, {0.72f, 0.73f, 0.75f}, {0.8f, 0.06f, 0.06f},
     {0.8f, 0.06f, 0.06f}, {1.0f, 1.0f, 1.0f}},
    {"kx", {0.38f, 0.78f, 0.1f}, {0.08f, 0.08f, 0.08f}, {0.55f, 0.72f, 0.3f}, {0.38f, 0.78f, 0.1f},
     {0.38f, 0.78f, 0.1f}, {0.0f, 0.0f, 0.0f}},
    {"rm", {0.96f, 0.82f, 0.06f}, {0.1f, 0.2f, 0.62f}, {0.7f, 0.7f, 0.72f}, {0.1f, 0.2f, 0.62f},
     {0.96f, 0.82f, 0.06f}, {0.0f, 0.0f, 0.0f}},
    {"yz", {0.06f, 0.22f, 0.72f}, {0.95f, 0.95f, 0.95f}, {0.12f, 0.22f, 0.55f}, {0.06f, 0.22f, 0.72f},
     {0.06f, 0.22f, 0.72f}, {1.0f, 1.0f, 1.0f}},
    {"fc", {0.94f, 0.94f, 0.94f}, {0.05f, 0.15f, 0.45f}, {0.1f, 0.2f, 0.5f}, {0.96f, 0.8f, 0.1f},
     {0.94f, 0.94f, 0.94f}, {0.05f, 0.15f, 0.45f}},
};
// KTM rows are named by size first ("125sx", "450sxf(2018)").
const make_colours kOrange = {"", {0.96f, 0.45f, 0.02f}, {0.08f, 0.08f, 0.08f}, {0.96f, 0.45f, 0.02f},
                              {0.96f, 0.45f, 0.02f}, {0.95f, 0.95f, 0.95f}, {0.0f, 0.0f, 0.0f}};

const make_colours& make_of(const char* name)
{
    if (strncmp(name, "rs50", 4) == 0)
        name += 4;
    for (const make_colours& m : kMakes)
        if (strncmp(name, m.prefix, strlen(m.prefix)) == 0)
            return m;
    return kOrange;
}

// "v2007" style model years in the stem: before 2011, 2011 to 2013, later.
int generation_of(const char* stem)
{
    const char* v = strrchr(stem, 'v');
    int year = v ? atoi(v + 1) : 0;
    return year >= 2014 ? 2 : (year >= 2011 ? 1 : 0);
}

uint32_t hash_of(const char* text)
{
    uint32_t h = 2166136261u; // FNV-1a: any fixed spread of the stem will do
    for (; *text; ++text)
        h = (h ^ (uint8_t)*text) * 16777619u;
    return h;
}

// "@<stem>.png"; the whole name when it is not of that form.
std::string stem_of(const bike_model& row)
{
    std::string texture = row.files[bike_file_bike_texture];
    if (texture.size() < 6 || texture[0] != '@' || texture.compare(texture.size() - 4, 4, ".png") != 0)
        return texture;
    return texture.substr(1, texture.size() - 5);
}

} // namespace

bike_look look_of(const bike_model& row)
{
    const make_colours& m = make_of(row.name);
    bike_look look;
    look.plastic = m.plastic;
    look.secondary = m.secondary;
    look.frame = m.frame;
    look.seat_trim = m.seat_trim;
    look.plate = m.plate;
    look.number = m.number;
    look.four_stroke = strchr(row.bike_class, 'f') != nullptr;
    look.big_bore = strcmp(row.bike_class, "450f") == 0;
    std::string stem = stem_of(row);
    look.generation = generation_of(stem.c_str());
    look.seed = hash_of(stem.c_str());
    return look;
}

std::vector<stock_shape> stock_shapes(const bike_model& row)
{
    // Spheres are placed in bike coordinates and stored in each part's own
    // frame (less its body's centre). Bike parts are stiff; the rider is
    // softer and grips less.
    const float mu = 0.8f, kp = 20000.0f, kd = 400.0f;
    auto in = [](const float centre[3], vec3 p, float r, float f, float k, float d) {
        return sphere{p.x - centre[0], p.y - centre[1], p.z - centre[2], r, f, k, d};
    };
    auto bike = [&](const float centre[3], vec3 p, float r) { return in(centre, p, r, mu, kp, kd); };
    auto rider = [&](vec3 p, float r) { return in(row.torso_pos, p, r, 0.6f, 10000.0f, 300.0f); };
    std::vector<stock_shape> out;

    // Frame: steering head, tank and shrouds, seat front and back, engine,
    // and the rear fender's tail.
    out.push_back({"generic_frame.shp",
                   {bike(row.frame_pos, {0, 2.85f, 2.3f}, 0.3f), bike(row.frame_pos, {0, 2.8f, 3.05f}, 0.4f),
                    bike(row.frame_pos, {0, 2.85f, 4.1f}, 0.36f), bike(row.frame_pos, {0, 2.9f, 5.1f}, 0.3f),
                    bike(row.frame_pos, {0, 1.6f, 3.25f}, 0.42f), bike(row.frame_pos, {0, 3.1f, 6.4f}, 0.25f)}});

    // Upper fork: the clamps, the bar's middle and ends, the front fender.
    const float* u = row.upper_fork_pos;
    vec3 top = {u[0], u[1], u[2]};
    vec3 grip_l = top + vec3{row.body_points.grips[0][0], row.body_points.grips[0][1], row.body_points.grips[0][2]};
    vec3 grip_r = top + vec3{row.body_points.grips[1][0], row.body_points.grips[1][1], row.body_points.grips[1][2]};
    vec3 wheel = {row.front_wheel.centre[0], row.front_wheel.centre[1], row.front_wheel.centre[2]};
    out.push_back({"generic_fork_upper.shp",
                   {bike(u, top, 0.25f), bike(u, (grip_l + grip_r) * 0.5f - vec3{0, 0.3f, 0.15f}, 0.25f),
                    bike(u, grip_l, 0.15f), bike(u, grip_r, 0.15f),
                    bike(u, wheel + vec3{0, row.front_wheel.ring_radius + row.front_wheel.tube_radius + 0.3f, 0}, 0.2f)}});

    // Lower fork: down the legs' middle to above the axle.
    const float* l = row.lower_fork_pos;
    vec3 low = {l[0], l[1], l[2]};
    vec3 down = low - top;
    out.push_back({"generic_fork_lower.shp",
                   {bike(l, top + down * 0.6f, 0.16f), bike(l, low, 0.16f), bike(l, top + down * 1.45f, 0.15f)}});

    // Swingarm: pivot to axle.
    vec3 pivot = {row.pivot_pos[0], row.pivot_pos[1], row.pivot_pos[2]};
    vec3 axle = {row.rear_wheel.centre[0], row.rear_wheel.centre[1], row.rear_wheel.centre[2]};
    std::vector<sphere> arm;
    for (float t : {0.0f, 0.33f, 0.66f, 0.95f})
        arm.push_back(bike(row.swingarm_pos, mix(pivot, axle, t), t == 0.0f ? 0.22f : 0.2f));
    out.push_back({"generic_swingarm.shp", arm});

    // Wheels: a ring of spheres in the wheel plane inside the tyre, for
    // contacts with other riders and objects; the tyre itself is a torus.
    // The ring reaches R + 0.45 r from the hub, so the spheres stay clear of
    // the ground while the tyre sinks up to half its tube (about 0.11 ft
    // under a standing bike).
    for (int front = 1; front >= 0; --front) {
        const bike_wheel& w = front ? row.front_wheel : row.rear_wheel;
        std::vector<sphere> ring;
        float r = front ? 0.32f : 0.34f;
        float at = std::round((w.ring_radius + 0.45f * w.tube_radius - r) * 100.0f) / 100.0f;
        for (int k = 0; k < 8; ++k) {
            float a = (float)k * 0.78539816f;
            ring.push_back({0, at * std::cos(a), at * std::sin(a), r, 0.9f, kp, kd});
        }
        out.push_back({front ? "front_wheel.shp" : "rear_wheel.shp", ring});
    }

    // Rider: pelvis, chest, shoulders, helmet and knees.
    vec3 t = {row.torso_pos[0], row.torso_pos[1], row.torso_pos[2]};
    const bike_body_points& b = row.body_points;
    auto at_torso = [&](const float p[3]) { return t + vec3{p[0], p[1], p[2]}; };
    out.push_back({"generic_rider.shp",
                   {rider(at_torso(b.rest_bones[8]), 0.42f), rider(t, 0.5f),
                    rider((at_torso(b.shoulders[0]) + at_torso(b.shoulders[1])) * 0.5f, 0.42f),
                    rider(at_torso(b.head), 0.42f), rider(at_torso(b.rest_bones[4]), 0.25f),
                    rider(at_torso(b.rest_bones[5]), 0.25f)}});
    return out;
}

bool make_bike_files(const std::string& data_folder)
{
    std::set<std::string> made;
    auto file = [&](const char* name) { return data_folder + "/" + (name + 1); };
    // A file named by several rows is made from the first of them.
    auto once = [&](const char* name, const std::function<bool(const std::string&)>& make) {
        if (!made.insert(name).second)
            return true;
        if (name[0] != '@')
            return generator_failure("bike file %s is not an \"@\" name", name);
        return make(file(name));
    };
    auto model = [&](const char* name, const std::function<vm2_model()>& build) {
        return once(name, [&](const std::string& path) { return write_vm2(path, build()); });
    };
    // A model with its coarser levels beside it, "<stem>_lod<n>.vm"; a level
    // with no fewer triangles than the one before it would only cost a load
    // and is not written, and one a data folder kept from an earlier run of
    // the generator is removed, as the game would load it.
    auto triangles = [](const vm2_model& m) {
        size_t n = 0;
        for (const mesh_block& mesh : m.meshes)
            n += mesh.triangles.size() / 3;
        return n;
    };
    auto levelled = [&](const char* name, const std::function<vm2_model(const detail_level&)>& build) {
        return once(name, [&](const std::string& path) {
            vm2_model full = build(kFullDetail);
            if (!write_vm2(path, full))
                return false;
            size_t before = triangles(full);
            const std::string stem = path.substr(0, path.size() - 3); // less ".vm"
            for (const detail_level& level : kDetailLevels) {
                vm2_model coarser = build(level);
                const std::string level_path = stem + "_lod" + std::to_string(level.lod) + ".vm";
                if (triangles(coarser) >= before) {
                    std::error_code ignored;
                    std::filesystem::remove(level_path, ignored);
                    continue;
                }
                before = triangles(coarser);
                if (!write_vm2(level_path, coarser))
                    return false;
            }
            return true;
        });
    };
    const std::vector<stock_shape> shapes = stock_shapes(bike_models[0]);
    for (const bike_model& row : bike_models) {
        bike_look look = look_of(row);
        const auto& f = row.files;
        bool ok =
            levelled(f[bike_file_frame_model], [&](const detail_level& d) { return frame_model(row, look, d); }) &&
            levelled(f[bike_file_upper_fork_model], [&](const detail_level& d) { return upper_fork_model(row, look, d); }) &&
            levelled(f[bike_file_lower_fork_model], [&](const detail_level& d) { return lower_fork_model(row, look, d); }) &&
            levelled(f[bike_file_swingarm_model], [&](const detail_level& d) { return swingarm_model(row, look, d); }) &&
            model(f[bike_file_side_plates_model], [&] { return side_plates_model(row); }) &&
            model(f[bike_file_front_plate_model], [&] { return front_plate_model(row); }) &&
            levelled(f[bike_file_front_wheel_model], [&](const detail_level& d) { return wheel_model(row, true, d); }) &&
            levelled(f[bike_file_rear_wheel_model], [&](const detail_level& d) { return wheel_model(row, false, d); }) &&
            levelled(f[bike_file_head_model], [&](const detail_level& d) { return rider_head_model(row, d); }) &&
            levelled(f[bike_file_body_model], [&](const detail_level& d) { return rider_body_model(row, false, d); }) &&
            levelled(f[bike_file_body_fp_model], [&](const detail_level& d) { return rider_body_model(row, true, d); }) &&
            levelled(f[bike_file_rider_plate_model], [&](const detail_level& d) { return rider_plate_model(row, d); }) &&
            once(f[bike_file_bike_texture], [&](const std::string& p) { return write_bike_texture(p, look); }) &&
            once(f[bike_file_wheels_texture], write_wheels_texture) &&
            once(f[bike_file_body_texture], write_body_texture) &&
            once(f[bike_file_head_texture], write_head_texture);
        if (!ok)
            return false;
        // The shapes are the stock ones every row names (written with the
        // other shared files); a row naming another would need its own.
        const int shape_slots[] = {bike_file_frame_shape, bike_file_upper_fork_shape, bike_file_lower_fork_shape,
                                   bike_file_swingarm_shape, bike_file_front_wheel_shape,
                                   bike_file_rear_wheel_shape, bike_file_rider_shape};
        for (int slot : shape_slots) {
            bool stock = false;
            for (const stock_shape& s : shapes)
                stock |= std::string("@") + s.file == f[slot];
            if (!stock)
                return generator_failure("%s names the shape %s, which is not a stock shape", row.name, f[slot]);
        }
    }
    return true;
}

} // namespace datagen

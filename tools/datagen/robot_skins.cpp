// The computer riders' skins, so riders of one make still look apart: three
// rider kits (body and helmet), two wheel sets with coloured rims, and for
// each bike the robot table rides, one or two "-alt" liveries of the make's
// bike texture in other colours.
#include "bike_art.h"
#include "datagen.h"

#include "riders/bike_table.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace datagen {

namespace {

// The first table row of a robot bike name ("crf250" names the rows
// "crf250(2007)" and on; "cr125" its own row).
const bike_model* row_of(const char* bike)
{
    size_t n = strlen(bike);
    for (const bike_model& row : bike_models)
        if (strncmp(row.name, bike, n) == 0 && (row.name[n] == 0 || row.name[n] == '('))
            return &row;
    return nullptr;
}

struct robot_bike {
    const char* name;
    int liveries; // "-alt1" only, or "-alt1" and "-alt2"
};

const robot_bike robot_bikes[] = {
    {"kx125", 1},  {"yz125", 1},  {"cr125", 1},  {"rm125", 1},
    {"crf250", 2}, {"kx250f", 2}, {"yz250f", 2}, {"rmz250", 2},
};

const kit_colours kits[3] = {
    {{0.72f, 0.08f, 0.1f}, {0.95f, 0.95f, 0.95f}, {0.9f, 0.9f, 0.92f}, 101u},  // red and white
    {{0.08f, 0.45f, 0.22f}, {0.98f, 0.85f, 0.1f}, {0.1f, 0.12f, 0.1f}, 202u},  // green and yellow
    {{0.35f, 0.12f, 0.5f}, {0.2f, 0.85f, 0.9f}, {0.25f, 0.25f, 0.3f}, 303u},   // purple and cyan
};

const rgb_colour rims[2] = {{0.85f, 0.65f, 0.12f}, {0.15f, 0.35f, 0.8f}}; // gold, blue

// A livery: alt 1 swaps the make's two colours; alt 2 is white plastic
// with the make's colour as the stripe.
bike_look livery(const bike_model& row, int alt)
{
    bike_look look = look_of(row);
    if (alt == 1) {
        rgb_colour c = look.plastic;
        look.plastic = look.secondary;
        look.secondary = c;
    } else {
        look.secondary = look.plastic;
        look.plastic = {0.92f, 0.92f, 0.9f};
    }
    look.seed += 7919u * (uint32_t)alt;
    return look;
}

} // namespace

bool make_robot_skins(const std::string& data_folder)
{
    char name[64];
    for (int k = 0; k < 3; ++k) {
        snprintf(name, sizeof name, "/rider_body-alt%d.png", k + 1);
        if (!write_body_texture_kit(data_folder + name, kits[k]))
            return false;
        snprintf(name, sizeof name, "/rider_head-alt%d.png", k + 1);
        if (!write_head_texture_kit(data_folder + name, kits[k]))
            return false;
    }
    for (int k = 0; k < 2; ++k) {
        snprintf(name, sizeof name, "/wheels-alt%d.png", k + 1);
        if (!write_wheels_texture_rims(data_folder + name, rims[k], 31u * (uint32_t)(k + 1)))
            return false;
    }
    for (const robot_bike& b : robot_bikes) {
        const bike_model* row = row_of(b.name);
        if (!row)
            return generator_failure("no bike row for the robot bike %s", b.name);
        for (int alt = 1; alt <= b.liveries; ++alt) {
            snprintf(name, sizeof name, "/%s-alt%d.png", b.name, alt);
            if (!write_bike_texture(data_folder + name, livery(*row, alt)))
                return false;
        }
    }
    return true;
}

} // namespace datagen

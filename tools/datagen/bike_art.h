// Shared by the generator's bike and rider files: the look of a stock bike
// (make colours, plate colours, two- or four-stroke engine), the places of
// the painted areas in the bike, wheels, rider body and helmet textures, and
// the makers of the models, textures and stock collision shapes.
#pragma once
#include "meshes.h"

#include "riders/bike_table.h"
#include "riders/sphere_set.h"

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

struct rgb_colour {
    float r, g, b; // 0..1
};

// What a bike looks like, from the first row that names its files.
struct bike_look {
    rgb_colour plastic;    // the make's colour
    rgb_colour secondary;  // stripes and the rear fender
    rgb_colour frame;
    rgb_colour seat_trim;
    rgb_colour plate;      // number-plate background
    rgb_colour number;     // number colour on the plates
    bool four_stroke;
    bool big_bore;         // a 450 (or 350) four-stroke's larger cylinder head
    int generation;        // 0, 1, 2: older to newer bodywork
    uint32_t seed;         // of the graphics' noise, from the file stem
};

bike_look look_of(const bike_model& row);

// Texture sides, pixels.
constexpr int kBikeTextureSide = 256;
constexpr int kWheelsTextureSide = 256;
constexpr int kBodyTextureSide = 256;
constexpr int kHeadTextureSide = 128;

// Areas of a bike texture: 64-pixel squares on a 4 x 4 grid, the graphics
// panel two squares wide.
namespace bike_area {
inline const uv_rect graphic = pixel_rect(0, 0, 128, 64, kBikeTextureSide);
inline const uv_rect plastic = pixel_rect(128, 0, 64, 64, kBikeTextureSide);
inline const uv_rect plate = pixel_rect(192, 0, 64, 64, kBikeTextureSide);
inline const uv_rect frame = pixel_rect(0, 64, 64, 64, kBikeTextureSide);
inline const uv_rect engine = pixel_rect(64, 64, 64, 64, kBikeTextureSide);
inline const uv_rect exhaust = pixel_rect(128, 64, 64, 64, kBikeTextureSide);
inline const uv_rect seat = pixel_rect(192, 64, 64, 64, kBikeTextureSide);
inline const uv_rect black = pixel_rect(0, 128, 64, 64, kBikeTextureSide);
inline const uv_rect fork_tube = pixel_rect(64, 128, 64, 64, kBikeTextureSide);
inline const uv_rect chrome = pixel_rect(128, 128, 64, 64, kBikeTextureSide);
inline const uv_rect secondary = pixel_rect(192, 128, 64, 64, kBikeTextureSide);
inline const uv_rect chain = pixel_rect(0, 192, 64, 64, kBikeTextureSide);
inline const uv_rect radiator = pixel_rect(64, 192, 64, 64, kBikeTextureSide);
inline const uv_rect anodised = pixel_rect(128, 192, 64, 64, kBikeTextureSide);
inline const uv_rect spring = pixel_rect(192, 192, 64, 64, kBikeTextureSide);
} // namespace bike_area

namespace wheel_area {
inline const uv_rect tread = pixel_rect(0, 0, 128, 128, kWheelsTextureSide); // one knob
inline const uv_rect rim = pixel_rect(128, 0, 64, 64, kWheelsTextureSide);
inline const uv_rect spoke = pixel_rect(192, 0, 64, 64, kWheelsTextureSide);
inline const uv_rect hub = pixel_rect(128, 64, 64, 64, kWheelsTextureSide);
inline const uv_rect disc = pixel_rect(192, 64, 64, 64, kWheelsTextureSide);
inline const uv_rect sprocket = pixel_rect(0, 128, 64, 64, kWheelsTextureSide);
inline const uv_rect sidewall = pixel_rect(64, 128, 64, 64, kWheelsTextureSide);
} // namespace wheel_area

namespace body_area {
inline const uv_rect jersey = pixel_rect(0, 0, 128, 128, kBodyTextureSide);
inline const uv_rect sleeve = pixel_rect(128, 0, 64, 64, kBodyTextureSide);
inline const uv_rect gloves = pixel_rect(192, 0, 64, 64, kBodyTextureSide);
inline const uv_rect pants = pixel_rect(0, 128, 128, 64, kBodyTextureSide);
inline const uv_rect pants_side = pixel_rect(128, 64, 64, 64, kBodyTextureSide);
inline const uv_rect armour = pixel_rect(192, 64, 64, 64, kBodyTextureSide);
inline const uv_rect boots = pixel_rect(128, 128, 64, 64, kBodyTextureSide);
inline const uv_rect sole = pixel_rect(192, 128, 64, 64, kBodyTextureSide);
inline const uv_rect neck = pixel_rect(0, 192, 64, 64, kBodyTextureSide);
} // namespace body_area

namespace head_area {
inline const uv_rect shell = pixel_rect(0, 0, 64, 64, kHeadTextureSide);
inline const uv_rect peak = pixel_rect(64, 0, 64, 64, kHeadTextureSide);
inline const uv_rect lens = pixel_rect(0, 64, 64, 64, kHeadTextureSide);
inline const uv_rect strap = pixel_rect(64, 64, 64, 64, kHeadTextureSide);
} // namespace head_area

// Textures. The bike texture carries its plate colours as
// "[numberbackground:r,g,b][numberforeground:r,g,b]" in a text chunk.
bool write_bike_texture(const std::string& path, const bike_look& look);
// The rider's kit: the jersey's and helmet's main and accent colours and
// the pants' colour. The default is the navy and orange of the stock kit.
struct kit_colours {
    rgb_colour main = {0.1f, 0.16f, 0.42f};
    rgb_colour accent = {0.95f, 0.5f, 0.06f};
    rgb_colour pants = {0.14f, 0.14f, 0.16f};
    uint32_t seed = 0; // added to the noise seeds
};
bool write_wheels_texture(const std::string& path);
// Wheels with rims of the given colour (black on the stock wheels).
bool write_wheels_texture_rims(const std::string& path, rgb_colour rim, uint32_t seed);
bool write_body_texture(const std::string& path);
bool write_head_texture(const std::string& path);
bool write_body_texture_kit(const std::string& path, const kit_colours& kit);
bool write_head_texture_kit(const std::string& path, const kit_colours& kit);

// The computer riders' skins: rider bodies and helmets "-alt1" to "-alt3",
// wheels "-alt1" and "-alt2" and the bikes' "-alt" textures the robot
// table names, each painted in colours of its own.
bool make_robot_skins(const std::string& data_folder);

// The coarser levels of detail written beside the bike, wheel and rider
// models as "<stem>_lod<n>.vm": the model drawer switches to a level from
// 2^n ft (16, 32, 64, 128; times the level-of-detail scale, less its
// bias). On a 1280 x 720 view with the 90-degree field a foot at distance d
// covers about 480 / d pixels: a bike is about 200 pixels long at 16 ft and
// 25 at 128 ft, while the chase camera's own rider, about 11 to 13 ft
// away, and every rider nearer than 16 ft keep the full models. A field of
// 40 at the gate puts most riders in view between 16 and 64 ft, where each
// full rider's thousands of triangles cost the software GL more than the
// pixels they cover. Half, three tenths, a fifth and a seventh of the faces
// round the curved parts keep their facets within about two pixels from the
// level's nearest distance, and parts thinner than about a third of a pixel
// there (d / 1280 ft) are left out. The number panels are a few flat slabs
// and have no levels.
struct detail_level {
    int lod;          // the n of "_lod<n>"
    float detail;     // of mesh_builder
    float least_size; // feet, of mesh_builder
};
inline constexpr detail_level kFullDetail = {0, 1.0f, 0.0f};
inline constexpr detail_level kDetailLevels[] = {{4, 0.5f, 16.0f / 1280.0f},
                                                 {5, 0.3f, 32.0f / 1280.0f},
                                                 {6, 0.2f, 64.0f / 1280.0f},
                                                 {7, 0.14f, 128.0f / 1280.0f}};

// The models of a row's look at a level of detail (kFullDetail for the
// models themselves); the six bike models are each centred on their body.
vm2_model frame_model(const bike_model& row, const bike_look& look, const detail_level& level);
vm2_model upper_fork_model(const bike_model& row, const bike_look& look, const detail_level& level);
vm2_model lower_fork_model(const bike_model& row, const bike_look& look, const detail_level& level);
vm2_model swingarm_model(const bike_model& row, const bike_look& look, const detail_level& level);
// The part of the 128 x 128 number-plate texture a number panel shows: the
// digits stand in the middle half of its height, and four condensed digits
// fill its width.
inline const uv_rect kNumberArea = {0.06f, 0.2f, 0.94f, 0.8f};

// The number panels: drawn with the number-plate texture, just outside the
// plate-coloured panels of the frame and upper fork models.
vm2_model side_plates_model(const bike_model& row);
vm2_model front_plate_model(const bike_model& row);

// The wheels, centred on their hubs: a tyre torus of the row's R and r.
vm2_model wheel_model(const bike_model& row, bool front, const detail_level& level);

// The rider, in the torso body's frame and skinned to the nine bones at the
// row's rest points: the body, the first-person body (no torso or neck in
// front of the eyes), the back number and the helmet (centred on the head
// point, facing the front).
vm2_model rider_body_model(const bike_model& row, bool first_person, const detail_level& level);
vm2_model rider_plate_model(const bike_model& row, const detail_level& level);
vm2_model rider_head_model(const bike_model& row, const detail_level& level);

// The seven stock collision shapes, in the order of stock_shape_names, for
// the geometry every row shares.
struct stock_shape {
    const char* file; // without the "@"
    std::vector<sphere> spheres;
};
std::vector<stock_shape> stock_shapes(const bike_model& row);

// Every file the 80 rows name, in the data folder. false after a message.
bool make_bike_files(const std::string& data_folder);

} // namespace datagen

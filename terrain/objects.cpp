// Statues and billboards on the ground: their creation with models,
// textures and shapes, the ground orientation, and the colour prefix of
// billboard texture names. The model cache, the texture cache and the shape
// loader are reached through the terrain's hooks, each from one call site
// here (load_statue_model, load_texture, load_statue_shape).
#include "terrain/objects.h"
#include "terrain/terrain.h"
#include "terrain/track_local.h"

#include "core/alloc.h"
#include "core/fatal.h"
#include "core/intern.h"
#include "core/limits.h"
#include "platform/log.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace track_detail;

namespace {

// At or above this angle a statue stands upright with the identity orientation, and create_statue
// reads the angle as an exponent for face_radius instead of a heading.
constexpr float upright_angle = 3.25f;
// Sine and cosine repeat every full turn, so a heading less one turn still points the same way
// while selecting the level case: -1 becomes about -7.28.
constexpr float level_angle = -6.28318530717958648f; // -2 pi

// Without a loaded ground the height is 0, so objects can still be placed and oriented.
float ground_height(float x, float z)
{
    return track.ground ? terrain_height_at(track.ground, x, z) : 0.0f;
}

void identity(float m[9])
{
    static const float i[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(m, i, sizeof i);
}

// Reads the statue's x, z and angle, so those must be set before the call.
void statue_orientation(statue* s)
{
    if (s->angle >= upright_angle)
        identity(s->orientation);
    else
        ground_frame(s->orientation, s->position[0], s->position[2], s->angle);
}

model* load_statue_model(const char* name)
{
    return name ? hooks().load_model(name) : nullptr;
}

int load_texture(const char* name)
{
    return name ? hooks().read_texture(name) : 0;
}

sphere_set* load_statue_shape(const char* name)
{
    if (!name)
        return nullptr;
    sphere_set* shape = hooks().load_shape(name);
    // A shape that fails to load is only reported; the statue is still created, with a null shape.
    if (!shape)
        terrain_message("Warning: missing shape file %.900s", name);
    return shape;
}

// The first companion map that loads, 0 when none does.
int companion_texture(const char* texture_name, const char* model_name, const char* kind)
{
    char names[9][1024];
    int n = statue_companion_names(texture_name, model_name, kind, names);
    // Order decides the result: names derived from the texture come before those derived from the
    // model, and the first nonzero id ends the search.
    for (int i = 0; i < n; ++i)
        if (int id = hooks().read_texture(names[i]))
            return id;
    return 0;
}

bool ends_with(const char* text, const char* tail)
{
    size_t n = strlen(text), m = strlen(tail);
    // The length test must come first, since n - m is unsigned and would wrap for a text shorter
    // than the tail.
    return n >= m && strcmp(text + n - m, tail) == 0;
}

// Writes name with its tail from `from` replaced by each suffix in turn.
int replace_tail(const char* name, const char* from, const char* kind, const char* const* suffixes, int count,
                 char out[][1024])
{
    // Counts apart from i, so a name left out leaves no gap in out.
    int written = 0;
    size_t stem = (size_t)(from - name), kind_length = strlen(kind);
    for (int i = 0; i < count; ++i) {
        size_t suffix_length = strlen(suffixes[i]);
        // A name that would not fit in 1023 characters is left out.
        if (stem + kind_length + suffix_length >= 1024)
            continue;
        char* p = out[written++];
        memcpy(p, name, stem);
        memcpy(p + stem, kind, kind_length);
        // The extra byte copies the terminating NUL, for which the length test above kept room.
        memcpy(p + stem + kind_length, suffixes[i], suffix_length + 1);
    }
    return written;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void ground_frame(float out[9], float x, float z, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    float n[3] = {0.0f, 1.0f, 0.0f};
    if (angle > level_angle) {
        // Heights one foot away along x and z give the slope. Ground rising 0.5 per foot in x
        // gives (-0.5, 1, 0), which normalises to about (-0.447, 0.894, 0).
        float h0 = ground_height(x, z), h1 = ground_height(x + 1.0f, z), h2 = ground_height(x, z + 1.0f);
        n[0] = h0 - h1;
        n[2] = h0 - h2;
        float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        n[0] /= l;
        n[1] /= l;
        n[2] /= l;
    }
    // The heading lifted into the ground plane.
    float f[3] = {s, -(s * n[0] + c * n[2]) / n[1], c};
    // The y chosen above makes f perpendicular to n, but lengthens it on a slope. On that same
    // ground a heading along +x gives (1, 0.5, 0), scaled here to about (0.894, 0.447, 0).
    float l = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    f[0] /= l;
    f[1] /= l;
    f[2] /= l;
    // The cross product of n and f, already unit length because both are unit and perpendicular.
    // Level ground with angle 0 gives (1, 0, 0), hence the identity.
    float r[3] = {n[1] * f[2] - n[2] * f[1], n[2] * f[0] - n[0] * f[2], n[0] * f[1] - n[1] * f[0]};
    for (int i = 0; i < 3; ++i) {
        out[3 * i + 0] = r[i];
        out[3 * i + 1] = n[i];
        out[3 * i + 2] = f[i];
    }
}

int statue_companion_names(const char* texture_name, const char* model_name, const char* kind, char out[][1024])
{
    static const char* const repeat_suffixes[] = {"-repeat.seq", "-repeat.png", "-repeat.ppm"};
    static const char* const plain_suffixes[] = {".seq", ".png", ".ppm"};
    int n = 0;
    if (texture_name) {
        // Tested before the plain extension, which these names also have. "dirt-repeat.png" with
        // "_norm" must give "dirt_norm-repeat.png", not "dirt-repeat_norm.png".
        if (ends_with(texture_name, "-repeat.png") || ends_with(texture_name, "-repeat.ppm") ||
            ends_with(texture_name, "-repeat.seq")) {
            n += replace_tail(texture_name, strrchr(texture_name, '-'), kind, repeat_suffixes, 3, out + n);
        } else if (const char* dot = strrchr(texture_name, '.')) {
            n += replace_tail(texture_name, dot, kind, plain_suffixes, 3, out + n);
        }
    }
    if (model_name)
        if (const char* dot = strrchr(model_name, '.'))
            n += replace_tail(model_name, dot, kind, plain_suffixes, 3, out + n);
    return n;
}

int create_statue(float x, float height, float z, float angle, const char* model_name, const char* texture_name,
                  const char* shape_name)
{
    // Checked before anything is loaded, so a refused statue leaves no shape to release.
    if (track.statues.count >= kMaxTrackStatues) {
        log_printf("Too many statues: at most %d\n", kMaxTrackStatues);
        return -1;
    }
    statue s = {};
    // An angle of 4 gives a radius of 16; a statue with an ordinary heading gets 0.
    s.face_radius = angle >= upright_angle ? std::exp2(angle) : 0.0f;
    s.model_name = intern_text(model_name);
    s.texture_name = intern_text(texture_name);
    s.shape_name = intern_text(shape_name);
    s.model = load_statue_model(model_name);
    // Textures are looked up only for a model that loaded, and the companion maps also need a
    // texture name, even though some of their names come from the model.
    if (s.model && texture_name) {
        s.texture = load_texture(texture_name);
        s.normal_texture = companion_texture(texture_name, model_name, "_norm");
        s.specular_texture = companion_texture(texture_name, model_name, "_spec");
    }
    s.shape = load_statue_shape(shape_name);
    s.position[0] = x;
    s.position[1] = ground_height(x, z) + height;
    s.position[2] = z;
    // Kept apart from position[1] so that place_statue_on_ground can add it to the ground height
    // again later.
    s.height = height;
    s.angle = angle;
    statue_orientation(&s);
    if (!dyn_array_append(&track.statues, &s))
        fatal_out_of_memory();
    return track.statues.count - 1;
}

void place_statue_on_ground(statue* s)
{
    s->position[1] = ground_height(s->position[0], s->position[2]) + s->height;
    statue_orientation(s);
}

void free_statue(statue* s)
{
    // The model and textures come from caches and are not released here.
    if (s->shape)
        hooks().free_shape(s->shape);
    checked_free(s->bone_centres);
    checked_free(s->bone_rest);
    checked_free(s->bone_rotations);
    s->shape = nullptr;
    s->bone_centres = s->bone_rest = s->bone_rotations = nullptr;
    s->bone_count = 0;
}

const char* billboard_texture_part(const char* name, uint8_t tint[4])
{
    // Set first, so every early return below leaves the tint opaque white.
    tint[0] = tint[1] = tint[2] = tint[3] = 255;
    // The length test guarantees that name[7] exists before it is read.
    if (!name || strlen(name) <= 7 || name[0] != '#' || name[7] != '#')
        return name;
    unsigned v = 0;
    for (int i = 1; i < 7; ++i) {
        int d = hex_digit(name[i]);
        // One bad digit rejects the whole prefix: the name comes back uncut and the tint is
        // untouched.
        if (d < 0)
            return name;
        v = v << 4 | (unsigned)d;
    }
    // "#ff8000#" gives v = 0xff8000, so the tint becomes 255, 128, 0 with alpha still 255.
    tint[0] = (uint8_t)(v >> 16 & 255);
    tint[1] = (uint8_t)(v >> 8 & 255);
    tint[2] = (uint8_t)(v & 255);
    return name + 8;
}

int create_billboard(float x, float height, float z, float size, float aspect, const char* texture_name)
{
    if (track.billboards.count >= kMaxTrackBillboards) {
        log_printf("Too many billboards: at most %d\n", kMaxTrackBillboards);
        return -1;
    }
    billboard b = {};
    const char* name = billboard_texture_part(texture_name, b.tint);
    // The stored name has lost its colour prefix; the colour lives on only in tint.
    b.texture_name = intern_text(name);
    b.texture = name ? hooks().read_texture(name) : 0;
    b.position[0] = x;
    b.position[1] = height + ground_height(x, z);
    b.position[2] = z;
    b.size = size;
    b.height = height;
    b.aspect = aspect;
    // Two sort entries go in for each billboard, so five billboards bring ten. They are added
    // before the billboard itself, so it is never counted without them.
    if (!dyn_array_append(&track.billboard_sort_indices, nullptr) ||
        !dyn_array_append(&track.billboard_sort_indices, nullptr) || !dyn_array_append(&track.billboards, &b))
        fatal_out_of_memory();
    return track.billboards.count - 1;
}

// The track lighting: its defaults, the "lighting" reader with the sky and
// lens-flare textures, the fog of the shader programs, and the writer the
// data generator and the editor use.
#include "terrain/lighting.h"
#include "terrain/track_local.h"

#include "core/fatal.h"
#include "core/files.h"
#include "core/gl.h"
#include "core/intern.h"
#include "core/limits.h"

#include <cmath>
#include <cstring>

using namespace track_detail;

namespace {

constexpr float min_near_plane = 0.0009765625f; // 2^-10
constexpr float max_near_plane = 0.875f;
constexpr float max_far_plane = 1048576.0f;

// The sun is (1, 1, 1) as it stands: only a file that was read normalises it.
constexpr track_lighting defaults = {
    {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, 0.25f, 5000.0f, 0,
};

const char* const sky_keywords[sky_face_count] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u", "sky_env"};
const char* const sky_defaults[sky_face_count] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm",
                                                  "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm"};

const char* const status_text = "Loading lighting";

// Entries of the file being read that were dropped or held to range.
int g_bad_entries = 0;

bool is_space_char(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void begin_flare(lens_flare* f)
{
    *f = {};
    f->kind = 1;
    for (int k = 0; k < flare_element_count; ++k) {
        f->colour[k][0] = f->colour[k][1] = f->colour[k][2] = 1.0f;
        f->size[k] = 1.0f;
    }
}

// " [ %f %f %f ] " into v: the components the scan reaches, up to the
// first that is not a usable number, replace the old ones. The scan's result
// cannot say how far it got (a missing "]" or a stray word gives -1 after
// three numbers), so the components start as NaN, which "%f" never stores.
void scan_vector(const char* arg, float v[3])
{
    float got[3] = {NAN, NAN, NAN};
    file_scan_text(arg, " [ %f %f %f ] ", &got[0], &got[1], &got[2]);
    for (int i = 0; i < 3; ++i) {
        if (std::isnan(got[i]) || !track_number_ok(got[i])) {
            ++g_bad_entries;
            break;
        }
        v[i] = got[i];
    }
}

// A clip plane: any finite number, clamped afterwards.
void scan_number(const char* arg, float* v)
{
    float got;
    if (file_scan_text(arg, "%f", &got) == 1 && std::isfinite(got))
        *v = got;
    else
        ++g_bad_entries;
}

int load_texture(const char* name)
{
    return name ? hooks().read_texture(name) : 0;
}

// Splits a line into its keyword and argument in place. False for a line
// without a word.
bool split_line(char* line, char** keyword, char** arg)
{
    char* p = line;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!*p || is_space_char(*p))
        return false;
    *keyword = p;
    while (*p && !is_space_char(*p))
        ++p;
    if (*p)
        *p++ = 0;
    while (*p == ' ' || *p == '\t')
        ++p;
    char* end = p + strlen(p);
    while (end > p && is_space_char(end[-1]))
        *--end = 0;
    *arg = p;
    return true;
}

// One line's keyword. False for an unknown keyword, which ends the reading.
bool handle_keyword(const char* keyword, const char* arg, lens_flare* pending)
{
    track_lighting& l = track_light;
    if (strcmp(keyword, "sun_vector") == 0) {
        scan_vector(arg, l.sun_vector);
    } else if (strcmp(keyword, "sun_color") == 0) {
        scan_vector(arg, l.sun_colour);
    } else if (strcmp(keyword, "ambient") == 0) {
        scan_vector(arg, l.ambient);
    } else if (strcmp(keyword, "global_ambient") == 0) {
        scan_vector(arg, l.global_ambient);
    } else if (strcmp(keyword, "near_plane") == 0) {
        scan_number(arg, &l.near_plane);
    } else if (strcmp(keyword, "far_plane") == 0) {
        scan_number(arg, &l.far_plane);
    } else if (strcmp(keyword, "dynamic_lighting") == 0) {
        int v = 0;
        int got = file_scan_text(arg, "%d", &v);
        g_bad_entries += got != 1;
        l.dynamic_lighting = got == 1 && v > 0;
    } else if (strcmp(keyword, "fog") == 0) {
        float v[4];
        if (file_scan_text(arg, " [ %f %f %f ] %f ", &v[0], &v[1], &v[2], &v[3]) == 4 && track_numbers_ok(v, 4)) {
            memcpy(track_sky.fog_colour, v, sizeof track_sky.fog_colour);
            track_sky.fog_density = v[3];
        } else {
            ++g_bad_entries;
        }
    } else if (strcmp(keyword, "flare_element") == 0) {
        static char name[kMaxTextToken + 1];
        float v[6];
        if (file_scan_text(arg, " [ %f %f ] [ %f %f %f ] %f %1023s", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], name) ==
                7 &&
            track_numbers_ok(v, 6) && pending->count < flare_element_count) {
            int k = pending->count++;
            pending->placement[k][0] = v[0];
            pending->placement[k][1] = v[1];
            memcpy(pending->colour[k], v + 2, sizeof pending->colour[k]);
            pending->size[k] = v[5];
            pending->names[k] = intern_text(file_name(name, true));
            pending->texture[k] = load_texture(pending->names[k]);
        } else {
            ++g_bad_entries;
        }
    } else if (strcmp(keyword, "flare_point") == 0 || strcmp(keyword, "flare_vector") == 0) {
        scan_vector(arg, pending->position);
        pending->kind = strcmp(keyword, "flare_point") == 0 ? 0 : 1;
        if (track_sky.lens_flares.count < kMaxLensFlares) {
            if (!dyn_array_append(&track_sky.lens_flares, pending))
                fatal_out_of_memory();
        } else {
            ++g_bad_entries;
        }
        begin_flare(pending);
    } else {
        for (int i = 0; i < sky_face_count; ++i)
            if (strcmp(keyword, sky_keywords[i]) == 0) {
                track_sky.sky_names[i] = intern_text(file_name(arg, true));
                track_sky.sky_textures[i] = load_texture(track_sky.sky_names[i]);
                return true;
            }
        terrain_message("Error reading lighting: Unknown identifier '%.950s'\n", keyword);
        return false;
    }
    return true;
}

// The steps after the last line: clip planes in range, a unit sun vector.
void finish_values()
{
    track_lighting& l = track_light;
    const float near_read = l.near_plane, far_read = l.far_plane;
    if (l.near_plane < min_near_plane)
        l.near_plane = min_near_plane;
    if (l.near_plane > max_near_plane)
        l.near_plane = max_near_plane;
    if (l.near_plane > l.far_plane)
        l.far_plane = l.near_plane;
    else if (l.far_plane > max_far_plane)
        l.far_plane = max_far_plane;
    g_bad_entries += (l.near_plane != near_read) + (l.far_plane != far_read);
    float length = std::sqrt(l.sun_vector[0] * l.sun_vector[0] + l.sun_vector[1] * l.sun_vector[1] +
                             l.sun_vector[2] * l.sun_vector[2]);
    // A sun vector of length 0 has no direction: it takes the default one
    // rather than turning every light value into a NaN.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        ++g_bad_entries;
        memcpy(l.sun_vector, defaults.sun_vector, sizeof l.sun_vector);
        length = std::sqrt(3.0f);
    }
    for (float& c : l.sun_vector)
        c /= length;
}

void print_vector(file_stream* out, const char* keyword, const float v[3])
{
    file_printf(out, "%s [%f %f %f]\n", keyword, v[0], v[1], v[2]);
}

} // namespace

track_lighting track_light = defaults;
track_atmosphere track_sky = {{1.0f, 1.0f, 1.0f}, 0.0f, {}, {}, {nullptr, 0, 0, sizeof(lens_flare)}};

void lighting_defaults(track_lighting* l)
{
    *l = defaults;
}

void read_lighting_stream(file_stream* stream, const char* name)
{
    g_bad_entries = 0;
    track_light = defaults;
    track_sky.fog_density = 0.0f;
    for (int i = 0; i < sky_face_count; ++i) {
        track_sky.sky_textures[i] = 0;
        track_sky.sky_names[i] = nullptr;
    }
    dyn_array_free(&track_sky.lens_flares);
    dyn_array_init(&track_sky.lens_flares, sizeof(lens_flare));
    lens_flare pending;
    begin_flare(&pending);

    // Without a file the defaults stay as they are: the sun (1, 1, 1), no
    // sky textures, and the programs' fog untouched (read_lighting).
    if (!stream)
        return;
    hooks().loading_status_reset(status_text);
    static char line[kMaxTextToken + 1];
    while (file_read_line(stream, line, sizeof line)) {
        hooks().loading_progress_dots(status_text);
        char *keyword, *arg;
        if (!split_line(line, &keyword, &arg))
            continue;
        if (!handle_keyword(keyword, arg, &pending))
            break;
    }
    finish_values();
    if (g_bad_entries > 0)
        terrain_message("%s: %d bad entries dropped or held to range\n", name + (name[0] == '@'), g_bad_entries);
    for (int i = 0; i < sky_face_count; ++i) {
        if (track_sky.sky_textures[i])
            continue;
        if (i < sky_face_count - 1)
            hooks().loading_progress_dots(status_text);
        track_sky.sky_textures[i] = hooks().read_texture(sky_defaults[i]);
    }
    hooks().loading_done(status_text);
}

void lighting_apply_fog()
{
    const int programs[] = {shader_norm_spec_lit, shader_terrain, shader_unlit};
    for (int p : programs) {
        tqglUseShader(p);
        tqglFogDensity(track_sky.fog_density);
        tqglFogColor(track_sky.fog_colour[0], track_sky.fog_colour[1], track_sky.fog_colour[2]);
    }
}

void read_lighting(const char* path)
{
    file_stream* stream = file_open(path, "rb");
    read_lighting_stream(stream, path);
    if (!stream)
        return;
    file_close(stream);
    lighting_apply_fog();
}

int write_lighting(const char* path)
{
    file_stream* out = open_for_writing(path, "lighting");
    if (!out)
        return 0;
    const track_lighting& l = track_light;
    print_vector(out, "sun_vector", l.sun_vector);
    print_vector(out, "sun_color", l.sun_colour);
    print_vector(out, "ambient", l.ambient);
    print_vector(out, "global_ambient", l.global_ambient);
    file_printf(out, "near_plane %f\nfar_plane %f\n", l.near_plane, l.far_plane);
    file_printf(out, "dynamic_lighting %d\n", l.dynamic_lighting);
    file_printf(out, "fog [%f %f %f] %f\n", track_sky.fog_colour[0], track_sky.fog_colour[1], track_sky.fog_colour[2],
                track_sky.fog_density);
    for (int i = 0; i < sky_face_count; ++i)
        if (track_sky.sky_names[i])
            file_printf(out, "%s %s\n", sky_keywords[i], track_sky.sky_names[i]);
    for (int f = 0; f < track_sky.lens_flares.count; ++f) {
        const lens_flare* flare = track_flare(f);
        for (int k = 0; k < flare->count; ++k)
            file_printf(out, "flare_element [%f %f] [%f %f %f] %f %s\n", flare->placement[k][0],
                        flare->placement[k][1], flare->colour[k][0], flare->colour[k][1], flare->colour[k][2],
                        flare->size[k], written_name(flare->names[k]));
        file_printf(out, "%s [%f %f %f]\n", flare->kind == 0 ? "flare_point" : "flare_vector", flare->position[0],
                    flare->position[1], flare->position[2]);
    }
    return close_written(out, "lighting");
}

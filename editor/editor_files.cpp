// The editor's files: saving every file of the track folder the editor can
// change (through the "@" names, so each goes to a temporary file renamed
// over the home copy), the gradients' own file "edinfo", and the POV-Ray
// scene "track.pov".
//
// Numbers are written as printf's "%f" would write them in the C locale,
// whatever locale the process runs in, so a saved track reads back the same
// everywhere; the file layer's scanner reads them locale-free too.
#include "editor/editor.h"

#include "core/alloc.h"
#include "core/fatal.h"
#include "core/files.h"
#include "core/limits.h"
#include "core/models.h"
#include "core/textures.h"
#include "race/track_load.h"
#include "terrain/objects.h"
#include "terrain/terrain.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_hooks.h"
#include "terrain/timing_gates.h"
#include "terrain/track.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct profile_point {
    float along, height;
};

// The longest edinfo line read; the rest of a longer line is skipped.
constexpr int kEdinfoLine = 1000;

bool track_path(const char* leaf, char* out, size_t room)
{
    int n = snprintf(out, room, "@%s/%s", track.folder, leaf);
    return n > 0 && size_t(n) < room;
}

// Skips the rest of a line that did not fit the buffer.
void skip_rest_of_line(file_stream* in)
{
    for (int c = file_getc(in); c >= 0 && c != '\n'; c = file_getc(in)) {
    }
}

// The word at text when it is exactly word (then white space or the end):
// the text after it and its white space, else null.
const char* after_word(const char* text, const char* word)
{
    size_t n = strlen(word);
    if (strncmp(text, word, n) != 0)
        return nullptr;
    const char* rest = text + n;
    if (*rest && !isspace((unsigned char)*rest))
        return nullptr;
    while (*rest && isspace((unsigned char)*rest))
        ++rest;
    return rest;
}

bool finite_all(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

editor_gradient* gradient_at(int g)
{
    if (g < 0 || g >= editor.gradients.count)
        return nullptr;
    return static_cast<editor_gradient*>(editor.gradients.data) + g;
}

} // namespace

void editor_put_number(file_stream* out, double value)
{
    char text[400];
    auto result = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        snprintf(text, sizeof text, "%s", std::isnan(value) ? "nan" : "0.000000");
    else
        *result.ptr = '\0';
    file_puts(out, text);
}

void editor_write_edinfo_stream(file_stream* out)
{
    for (int g = 0; g < editor.gradients.count; ++g) {
        const editor_gradient* e = gradient_at(g);
        file_puts(out, "add_gradient ");
        const float ends[4] = {e->x0, e->z0, e->x1, e->z1};
        for (int k = 0; k < 4; ++k) {
            if (k)
                file_putc(out, ' ');
            editor_put_number(out, ends[k]);
        }
        file_putc(out, '\n');
        const profile_point* p = static_cast<const profile_point*>(e->points.data);
        for (int i = 0; i < e->points.count; ++i) {
            int type = i < e->types.count ? static_cast<const uint8_t*>(e->types.data)[i] : 0;
            file_printf(out, "add_point %d ", type);
            editor_put_number(out, p[i].along);
            file_putc(out, ' ');
            editor_put_number(out, p[i].height);
            file_putc(out, '\n');
        }
    }
}

void editor_load_stream(file_stream* in)
{
    if (!in)
        return;
    char line[kEdinfoLine + 2];
    while (file_read_line(in, line, sizeof line)) {
        size_t n = strlen(line);
        if (n > 0 && line[n - 1] != '\n' && n + 1 >= sizeof line)
            skip_rest_of_line(in);
        const char* text = line;
        while (*text && isspace((unsigned char)*text))
            ++text;
        if (const char* rest = after_word(text, "add_gradient")) {
            float v[4];
            if (file_scan_text(rest, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4 || !finite_all(v, 4))
                continue;
            if (editor.gradients.count >= kMaxEditorGradients)
                continue;
            gradient_new();
            editor_gradient* e = gradient_at(editor.gradients.count - 1);
            if (!e || editor.selected_gradient != editor.gradients.count - 1)
                continue;
            e->points.count = e->types.count = 0;
            e->x0 = v[0], e->z0 = v[1], e->x1 = v[2], e->z1 = v[3];
        } else if (const char* rest2 = after_word(text, "add_point")) {
            int type = 0;
            float v[2];
            if (file_scan_text(rest2, "%d %f %f", &type, &v[0], &v[1]) != 3 || !finite_all(v, 2))
                continue;
            editor_gradient* e = gradient_at(editor.selected_gradient);
            if (!e || e->points.count >= kMaxGradientPoints)
                continue;
            gradient_add_point(e, v[0], v[1], type == 1 ? 1 : 0);
        }
    }
}

void editor_load()
{
    char path[kMaxDataPath + 1];
    if (!track_path("edinfo", path, sizeof path))
        return;
    file_stream* in = file_open(path, "rb");
    if (!in)
        return;
    editor_load_stream(in);
    file_close(in);
}

int editor_write_edinfo()
{
    char path[kMaxDataPath + 1];
    file_stream* out = track_path("edinfo", path, sizeof path) ? file_open(path, "wb") : nullptr;
    if (!out) {
        terrain_get_hooks()->show_message("Can't open 'edinfo'\n");
        return 0;
    }
    editor_write_edinfo_stream(out);
    if (file_close(out) != 0) {
        terrain_get_hooks()->show_message("Can't write 'edinfo'\n");
        return 0;
    }
    return 1;
}

void editor_save()
{
    // Objects a track script added lie beyond the file's counts (the
    // editor's own additions are kept inside them) and are not saved: the
    // script makes them again at the next load.
    int ok = write_billboards(track_state.file_billboard_count);
    ok &= write_timing_gates();
    if (editor.ground)
        ok &= save_terrain(editor.ground);
    ok &= write_statues(track_state.file_statue_count);
    ok &= editor_write_edinfo();
    // A save that did not reach every file keeps the track marked changed,
    // so the quit screen still warns; the files that were written are whole
    // and the old ones of the rest are untouched.
    if (ok && editor.ground)
        editor.ground->edit_flags &= ~2;
    editor_set_status(ok ? "Saved!" : "Save failed!");
}

namespace {

// Every identifier the export makes starts with this, so none can be a
// POV-Ray keyword or one of the scene's own names ("statues", "billboards",
// "ground"), and none starts with a digit.
constexpr const char* kPovPrefix = "tq_";

// A file name inside a POV-Ray string: quotes and backslashes escaped,
// control characters left out.
void put_pov_string(file_stream* out, const char* text)
{
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\')
            file_putc(out, '\\');
        if ((unsigned char)*c >= 32)
            file_putc(out, (unsigned char)*c);
    }
}

void put_vector(file_stream* out, const float* v, int n)
{
    file_putc(out, '<');
    for (int i = 0; i < n; ++i) {
        if (i)
            file_putc(out, ',');
        editor_put_number(out, v[i]);
    }
}

bool ends_with_ppm(const char* name)
{
    size_t n = strlen(name);
    return n > 4 && strcmp(name + n - 4, ".ppm") == 0;
}

void export_statue_models(file_stream* out)
{
    int count = track.statues.count;
    uint8_t* declared = static_cast<uint8_t*>(alloc_or_die(size_t(count) + 1));
    memset(declared, 0, size_t(count) + 1);
    for (int i = 0; i < count; ++i) {
        const statue* s = track_statue(i);
        if (declared[i] || !s->model)
            continue;
        const char* name = get_model_name(s->model);
        for (int j = i + 1; j < count; ++j) {
            const statue* o = track_statue(j);
            if (declared[j] || !o->model)
                continue;
            const char* other = get_model_name(o->model);
            if (o->model == s->model || (name && other && strcmp(name, other) == 0))
                declared[j] = 1;
        }
        file_puts(out, "#declare ");
        pov_identifier(out, name);
        file_puts(out, " = ");
        write_model_pov(s->model, out);
    }
    checked_free(declared);
}

void export_statue_union(file_stream* out)
{
    file_puts(out, "#declare statues = union {\n");
    for (int i = 0; i < track.statues.count; ++i) {
        const statue* s = track_statue(i);
        if (!s->model)
            continue;
        file_puts(out, "\tobject {\n\t\t");
        pov_identifier(out, get_model_name(s->model));
        file_puts(out, "\n");
        const char* texture = s->texture ? get_texture_name(s->texture) : nullptr;
        if (texture) {
            if (texture[0] == '@')
                ++texture;
            file_printf(out, "\t\ttexture { uv_mapping pigment { image_map { %s \"", ends_with_ppm(texture) ? "ppm" : "png");
            put_pov_string(out, texture);
            file_puts(out, "\"} } scale <1,-1,1> }\n");
        }
        // The frame is stored row by row; POV-Ray's matrix takes it column
        // by column.
        const float* f = s->orientation;
        const float columns[12] = {f[0], f[3], f[6], f[1], f[4], f[7], f[2], f[5], f[8], 0, 0, 0};
        file_puts(out, "\t\tmatrix ");
        put_vector(out, columns, 9);
        file_puts(out, ",0,0,0>\n\t\ttranslate ");
        put_vector(out, s->position, 3);
        file_puts(out, ">\n\t}\n");
    }
    file_puts(out, "}\n");
}

} // namespace

void pov_identifier(file_stream* out, const char* name)
{
    file_puts(out, kPovPrefix);
    if (!name)
        return;
    if (*name == '@')
        ++name;
    const char* slash = strrchr(name, '/');
    const char* start = slash ? slash + 1 : name;
    const char* dot = strrchr(start, '.');
    const char* end = dot ? dot : start + strlen(start);
    for (const char* c = start; c < end; ++c)
        file_putc(out, isalnum((unsigned char)*c) ? *c : '_');
}

void editor_export_pov_stream(file_stream* out)
{
    if (track.statues.count > 0) {
        export_statue_models(out);
        export_statue_union(out);
    }
    file_puts(out, "#declare billboards = union {\n");
    for (int i = 0; i < track.billboards.count; ++i) {
        const billboard* b = track_billboard(i);
        const char* name = b->texture ? get_texture_name(b->texture) : nullptr;
        if (!name)
            continue;
        file_puts(out, "object {\n\t");
        pov_identifier(out, name);
        file_puts(out, "()\n\ttranslate ");
        put_vector(out, b->position, 3);
        file_puts(out, ">\n}\n");
    }
    file_puts(out, "}\n");
    const terrain* t = editor.ground;
    float extent = t ? t->extent : 0.0f;
    float lo = t ? t->min_height : 0.0f, hi = t ? t->max_height : 0.0f;
    const float scale[3] = {extent, hi - lo, extent};
    file_puts(out, "#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n"
                   "\tscale ");
    put_vector(out, scale, 3);
    file_puts(out, ">\n\ttranslate <0,");
    editor_put_number(out, lo);
    file_puts(out, ",0>\n}\n");
}

void editor_export_pov()
{
    char path[kMaxDataPath + 1];
    file_stream* out = track_path("track.pov", path, sizeof path) ? file_open(path, "wb") : nullptr;
    if (!out) {
        terrain_get_hooks()->show_message("Can't open 'track.pov'\n");
        editor_set_status("Pov failed!");
        return;
    }
    editor_export_pov_stream(out);
    // The write goes to a temporary file renamed over the old export at the
    // close: a failed one leaves the old scene whole and says so.
    if (file_close(out) != 0) {
        terrain_get_hooks()->show_message("Can't write 'track.pov'\n");
        editor_set_status("Pov failed!");
        return;
    }
    editor_set_status("Pov!");
}

// "Decals" (mode 15): picking, moving, turning, placing, stamping, scaling
// and deleting the ground decals of the terrain's decal store.
//
// The decal array is in drawing order (later decals are painted over
// earlier ones), and the store's buckets list decals by index, so every
// insertion or deletion renumbers the buckets and shifts the current index
// and the selection with it. The current decal is never in the selection.
// Two decals are alike when they show the same picture: every decal comes
// from the track's file or is a copy of one, so the picture is what tells
// their kinds apart. A decal's handle lies 4 marker units from its centre
// in the direction (-sin a, -cos a): the way a trail laid by a drag runs.
#include "editor/editor.h"

#include "core/limits.h"
#include "terrain/decals.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979323846f;
// 2 pi / 32767: a random 15-bit number q gives the angle q * this - pi.
constexpr float kRandomAngleStep = 0.00019175345f;
// Moves and turns smaller than this (feet, radians) are not made.
constexpr float kDragEpsilon = 0.001f;

enum orientation : int { orient_copy = 0, orient_random = 1, orient_flow = 2, orient_flow2 = 3, orient_uphill = 4 };
enum level : int { level_top = 0, level_under_current = 1, level_over_current = 2, level_bottom = 3 };

terrain* ground()
{
    return editor.ground && editor.ground->decals ? editor.ground : nullptr;
}

bool valid(const terrain* t, int i)
{
    return t && i >= 0 && i < decal_count(t);
}

bool alike(const decal& a, const decal& b)
{
    return a.colour_texture == b.colour_texture;
}

bool hide_different()
{
    return editor_hide_different_choice.current == 1;
}

float pick_distance()
{
    return 0.5f * editor_marker_unit();
}

bool within(float x, float z, float cx, float cz, float r)
{
    float dx = x - cx, dz = z - cz;
    return dx * dx + dz * dz <= r * r;
}

void handle_of(const decal& d, float* hx, float* hz)
{
    float k = 4.0f * editor_marker_unit();
    *hx = d.x - d.sin_angle * k;
    *hz = d.z - d.cos_angle * k;
}

void set_angle(decal* d, float a)
{
    d->angle = a;
    d->sin_angle = std::sin(a);
    d->cos_angle = std::cos(a);
}

// a brought back into [-pi, pi] when it lies outside.
float wrap_angle(float a)
{
    if (a >= -kPi && a <= kPi)
        return a;
    float t = (a + kPi) / (2.0f * kPi);
    return (t - std::floor(t)) * 2.0f * kPi - kPi;
}

float random_angle()
{
    return float(editor_random15()) * kRandomAngleStep - kPi;
}

int* selection()
{
    return static_cast<int*>(editor.decal_selection.data);
}

int selection_find(int index)
{
    for (int k = 0; k < editor.decal_selection.count; ++k)
        if (selection()[k] == index)
            return k;
    return -1;
}

void selection_remove_at(int k)
{
    int* s = selection();
    memmove(s + k, s + k + 1, size_t(editor.decal_selection.count - 1 - k) * sizeof(int));
    --editor.decal_selection.count;
}

// A decal the current decal's test admits: every decal, or with "Hide
// different" only those alike with the current one (none without one).
bool admitted(const terrain* t, int i)
{
    if (!hide_different())
        return true;
    return valid(t, editor.current_decal) && alike(*decal_at(t, i), *decal_at(t, editor.current_decal));
}

// Inserts a copy of d at index i with the index fix-ups: the current
// decal and the selection entries at or after i move up, the buckets are
// renumbered and the new decal entered. 0 when memory runs out.
int insert_decal(terrain* t, const decal& d, int i)
{
    if (!dyn_array_insert(&t->decals->decals, &d, i))
        return 0;
    if (i <= editor.current_decal)
        ++editor.current_decal;
    for (int k = 0; k < editor.decal_selection.count; ++k)
        if (selection()[k] >= i)
            ++selection()[k];
    decal_renumber(t, i, 1);
    decal_insert(t, i);
    return 1;
}

// Deletes decal i with the fix-ups of the current decal and the selection;
// 1 when it was the current decal.
bool delete_decal(terrain* t, int i)
{
    int k = selection_find(i);
    if (k >= 0)
        selection_remove_at(k);
    decal_remove(t, i);
    dyn_array* a = &t->decals->decals;
    char* base = static_cast<char*>(a->data);
    size_t size = size_t(a->element_size);
    memmove(base + size_t(i) * size, base + size_t(i + 1) * size, size_t(a->count - 1 - i) * size);
    --a->count;
    for (int s = 0; s < editor.decal_selection.count; ++s)
        if (selection()[s] > i)
            --selection()[s];
    decal_renumber(t, i, -1);
    if (editor.current_decal > i) {
        --editor.current_decal;
    } else if (editor.current_decal == i) {
        editor.current_decal = -1;
        return true;
    }
    return false;
}

// Moves a decal to (x, z) with its buckets and ground refreshed.
void move_decal(terrain* t, int i, float x, float z)
{
    decal_remove(t, i);
    decal* d = decal_at(t, i);
    d->x = x;
    d->z = z;
    decal_insert(t, i);
}

void turn_decal(terrain* t, int i, float a)
{
    decal_remove(t, i);
    set_angle(decal_at(t, i), a);
    decal_insert(t, i);
}

// The decal D's back point: its centre less its size axis times size * h.
void back_point(const decal& d, float h, float* bx, float* bz)
{
    *bx = d.x - d.sin_angle * d.size * h;
    *bz = d.z - d.cos_angle * d.size * h;
}

} // namespace

int decal_insert_index(int k)
{
    terrain* t = ground();
    int count = decal_count(t);
    switch (editor_level_choice.current) {
    case level_top: return count;
    case level_bottom: return 0;
    case level_under_current: {
        if (k < 0)
            return 0;
        if (k >= count)
            return count;
        int j = k;
        while (j > 0 && alike(*decal_at(t, j - 1), *decal_at(t, k)))
            --j;
        return j;
    }
    default: {
        if (!valid(t, k))
            return k + 1 < 0 ? 0 : (k + 1 > count ? count : k + 1);
        int j = k;
        while (j + 1 < count && alike(*decal_at(t, j + 1), *decal_at(t, k)))
            ++j;
        return j + 1;
    }
    }
}

void decal_selection_move(const decal& from, const decal& to, float s)
{
    terrain* t = ground();
    if (!t)
        return;
    t->edit_flags = 7;
    float d = to.angle - from.angle;
    float cd = std::cos(d), sd = std::sin(d);
    for (int k = 0; k < editor.decal_selection.count; ++k) {
        int i = selection()[k];
        if (!valid(t, i))
            continue;
        decal_remove(t, i);
        decal* e = decal_at(t, i);
        float dx = e->x - from.x, dz = e->z - from.z;
        e->x = to.x + s * (dx * cd + dz * sd);
        e->z = to.z + s * (-dx * sd + dz * cd);
        set_angle(e, wrap_angle(e->angle - from.angle + to.angle));
        decal_insert(t, i);
    }
}

void decal_selection_scale(float f)
{
    terrain* t = ground();
    if (!valid(t, editor.current_decal))
        return;
    decal current = *decal_at(t, editor.current_decal);
    decal_selection_move(current, current, f);
}

void decal_place(int spaced)
{
    terrain* t = ground();
    if (!valid(t, editor.current_decal))
        return;
    // A place stamps the decal and a copy of every selected one; the store
    // never grows past what the decal reader keeps.
    if (decal_count(t) + 1 + editor.decal_selection.count > kMaxDecals)
        return;
    float cx, cz;
    editor_cursor_world(&cx, &cz);
    const decal D = *decal_at(t, editor.current_decal);
    const float step = D.size * float(editor_decal_spacing_slider.value);
    decal N = D;
    N.x = cx, N.z = cz;
    if (spaced) {
        float dx = cx - D.x, dz = cz - D.z;
        float len = std::sqrt(dx * dx + dz * dz);
        // On the decal itself the step goes on the way its handle points.
        float ux = len > 0.0f ? dx / len : -D.sin_angle, uz = len > 0.0f ? dz / len : -D.cos_angle;
        N.x = D.x + ux * step;
        N.z = D.z + uz * step;
    }
    switch (editor_orientation_choice.current) {
    case orient_copy: break;
    case orient_random: set_angle(&N, random_angle()); break;
    case orient_flow2: {
        float h = float(editor_decal_spacing_slider.value) / 2.0f;
        float bx, bz;
        back_point(D, h, &bx, &bz);
        set_angle(&N, std::atan2(bx - cx, bz - cz));
        if (spaced) {
            N.x = bx - N.sin_angle * D.size * h;
            N.z = bz - N.cos_angle * D.size * h;
        } else {
            N.x += N.sin_angle * D.size * h;
            N.z += N.cos_angle * D.size * h;
        }
        break;
    }
    case orient_uphill: {
        float n[3];
        terrain_normal_at(t, N.x, N.z, n);
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        float nx = len > 0.0f ? n[0] / len : 0.0f, nz = len > 0.0f ? n[2] / len : 0.0f;
        set_angle(&N, nx * nx + nz * nz < 1.0f / 1024.0f ? random_angle() : std::atan2(nx, nz));
        break;
    }
    default: set_angle(&N, std::atan2(D.x - cx, D.z - cz)); break;
    }
    t->edit_flags = 7;
    int i = decal_insert_index(editor.current_decal);
    if (!insert_decal(t, N, i))
        return;
    editor.current_decal = i;
    for (int k = 0; k < editor.decal_selection.count; ++k) {
        int s = selection()[k];
        if (!valid(t, s))
            continue;
        const decal copy = *decal_at(t, s);
        int j = decal_insert_index(s);
        if (!insert_decal(t, copy, j))
            break;
        selection()[k] = j;
    }
    decal_selection_move(D, N, 1.0f);
}

void decals_delete_within(float radius)
{
    terrain* t = ground();
    if (!t)
        return;
    t->edit_flags = 7;
    if (radius == 0.0f)
        radius = pick_distance();
    float cx, cz;
    editor_cursor_world(&cx, &cz);
    bool has_reference = valid(t, editor.current_decal);
    decal reference = has_reference ? *decal_at(t, editor.current_decal) : decal{};
    bool lost_current = !has_reference;
    for (int i = 0; i < decal_count(t);) {
        const decal* d = decal_at(t, i);
        float dx = d->x - cx, dz = d->z - cz;
        bool inside = dx * dx + dz * dz < radius * radius;
        if (inside && hide_different() && !(has_reference && alike(*d, reference)))
            inside = false;
        if (!inside) {
            ++i;
            continue;
        }
        lost_current |= delete_decal(t, i);
    }
    if (!lost_current)
        return;
    editor.decal_selection.count = 0;
    editor.current_decal = -1;
    if (has_reference)
        for (int i = decal_count(t) - 1; i >= 0; --i)
            if (alike(*decal_at(t, i), reference)) {
                editor.current_decal = i;
                break;
            }
}

void decals_select_within(float radius, int toggle)
{
    terrain* t = ground();
    if (!t)
        return;
    float p = pick_distance();
    if (radius < p)
        radius = p;
    float cx, cz;
    editor_cursor_world(&cx, &cz);
    for (int i = 0; i < decal_count(t); ++i) {
        if (i == editor.current_decal || !admitted(t, i))
            continue;
        const decal* d = decal_at(t, i);
        float hx, hz;
        handle_of(*d, &hx, &hz);
        if (!within(d->x, d->z, cx, cz, radius) && !within(hx, hz, cx, cz, radius))
            continue;
        int k = selection_find(i);
        if (k >= 0) {
            if (toggle)
                selection_remove_at(k);
        } else {
            dyn_array_append(&editor.decal_selection, &i);
        }
    }
}

void editor_decal_press(float cx, float cz)
{
    terrain* t = ground();
    if (!t)
        return;
    float p = pick_distance();
    int previous = editor.current_decal;
    for (int part = 1; part <= 2; ++part)
        for (int i = 0; i < decal_count(t); ++i) {
            if (!admitted(t, i))
                continue;
            const decal* d = decal_at(t, i);
            float x = d->x, z = d->z;
            if (part == 2)
                handle_of(*d, &x, &z);
            if (!within(x, z, cx, cz, p))
                continue;
            editor.current_decal = i;
            editor.grab_part = part;
            if (i != previous)
                editor.decal_selection.count = 0;
            return;
        }
    editor.grab_part = 0;
    decal_place(0);
}

void editor_decal_drag(float cx, float cz)
{
    terrain* t = ground();
    int c = editor.current_decal;
    if (!valid(t, c))
        return;
    const decal old = *decal_at(t, c);
    if (editor.grab_part == 1) {
        if (std::fabs(cx - old.x) < kDragEpsilon && std::fabs(cz - old.z) < kDragEpsilon)
            return;
        move_decal(t, c, cx, cz);
        decal_selection_move(old, *decal_at(t, c), 1.0f);
    } else if (editor.grab_part == 2) {
        float a = std::atan2(old.x - cx, old.z - cz);
        if (!(std::fabs(a - old.angle) >= kDragEpsilon))
            return;
        turn_decal(t, c, a);
        decal_selection_move(old, *decal_at(t, c), 1.0f);
    } else {
        const float step = old.size * float(editor_decal_spacing_slider.value);
        float dx = cx - old.x, dz = cz - old.z;
        float d = std::sqrt(dx * dx + dz * dz);
        if (editor_orientation_choice.current == orient_flow2) {
            float bx, bz;
            back_point(old, float(editor_decal_spacing_slider.value) / 2.0f, &bx, &bz);
            d = std::fmin(d, std::hypot(cx - bx, cz - bz));
        }
        if (d > step)
            decal_place(0);
    }
}

int editor_decal_key(uint32_t code)
{
    constexpr uint32_t kDelete = 127;
    switch (code) {
    case 'd': decal_place(1); return 1;
    case 'x':
    case kDelete: decals_delete_within(0.0f); return 1;
    case 'X': decals_delete_within(editor_brush_radius()); return 1;
    case 'm': decals_select_within(0.0f, 1); return 1;
    case 'M': decals_select_within(editor_brush_radius(), 0); return 1;
    case '{': decal_selection_scale(0.9375f); return 1;
    case '}': decal_selection_scale(1.0666667f); return 1;
    default: return 0;
    }
}

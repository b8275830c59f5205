// The height profile of the selected gradient, as the gradient brushes
// paint and add it: along the line from its first end (linear) or around
// the first end (radial). Profile points are {along, height} pairs; a
// segment is a straight line or a cubic Hermite curve whose end slopes come
// from gradient_slope_at. Without a selected gradient every height is 0.
#include "editor/editor.h"

#include "core/alloc.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstring>

#include "core/limits.h"

namespace {

const editor_gradient* selected()
{
    int g = editor.selected_gradient;
    if (g < 0 || g >= editor.gradients.count)
        return nullptr;
    return static_cast<const editor_gradient*>(editor.gradients.data) + g;
}

struct profile_point {
    float along, height;
};

const profile_point* points_of(const editor_gradient* e)
{
    return static_cast<const profile_point*>(e->points.data);
}

int type_of(const editor_gradient* e, int k)
{
    if (k < 0 || k >= e->types.count)
        return 0;
    return static_cast<const uint8_t*>(e->types.data)[k];
}

// Slope of segment k (points k and k + 1); 0 for a segment of no length.
float segment_slope(const editor_gradient* e, int k)
{
    const profile_point* p = points_of(e);
    float d = p[k + 1].along - p[k].along;
    return d != 0.0f ? (p[k + 1].height - p[k].height) / d : 0.0f;
}

float slope_at(const editor_gradient* e, int k)
{
    int count = e->points.count;
    if (count < 2)
        return 0.0f;
    if (k < 1)
        return segment_slope(e, 0);
    if (k >= count - 1)
        return segment_slope(e, count - 2);
    float in = segment_slope(e, k - 1), out = segment_slope(e, k);
    if (type_of(e, k - 1) == 1)
        return type_of(e, k) == 1 ? (in + out) * 0.5f : out;
    return in;
}

float curve_height(const editor_gradient* e, int k, float u)
{
    const profile_point* p = points_of(e);
    if (k >= e->points.count - 1)
        return p[e->points.count - 1].height;
    float D = p[k + 1].along - p[k].along;
    float h0 = p[k].height, h1 = p[k + 1].height;
    float m0 = slope_at(e, k) * D, m1 = slope_at(e, k + 1) * D;
    return h0 + u * (m0 + u * (3.0f * (h1 - h0) - 2.0f * m0 - m1 + u * (m0 + m1 - 2.0f * (h1 - h0))));
}

float profile_height(const editor_gradient* e, float a)
{
    int count = e->points.count;
    if (count < 1)
        return 0.0f;
    const profile_point* p = points_of(e);
    if (!(a >= p[0].along))
        return p[0].height;
    for (int k = 0; k + 1 < count; ++k) {
        if (a >= p[k + 1].along)
            continue;
        float D = p[k + 1].along - p[k].along;
        float u = D > 0.0f ? (a - p[k].along) / D : 0.0f;
        if (type_of(e, k) == 1)
            return curve_height(e, k, u);
        return p[k].height + u * (p[k + 1].height - p[k].height);
    }
    return p[count - 1].height;
}

} // namespace

float gradient_linear_height(float x, float z)
{
    const editor_gradient* e = selected();
    if (!e || e->points.count < 1)
        return 0.0f;
    float dx = e->x1 - e->x0, dz = e->z1 - e->z0;
    float len = std::sqrt(dx * dx + dz * dz);
    float along = len > 0.0f ? ((x - e->x0) * dx + (z - e->z0) * dz) / len : 0.0f;
    return profile_height(e, along);
}

float gradient_radial_height(float x, float z)
{
    const editor_gradient* e = selected();
    if (!e || e->points.count < 1)
        return 0.0f;
    float vx = x - e->x0, vz = z - e->z0;
    float dx = e->x1 - e->x0, dz = e->z1 - e->z0;
    float dot = vx * dx + vz * dz;
    float distance;
    if (dot >= 0.0f) {
        distance = std::sqrt(vx * vx + vz * vz);
    } else {
        float len2 = dx * dx + dz * dz;
        float k = len2 > 0.0f ? dot / len2 : 0.0f;
        float px = vx - k * dx, pz = vz - k * dz;
        distance = std::sqrt(px * px + pz * pz);
    }
    return profile_height(e, distance);
}

namespace {

editor_gradient* gradient_at(int g)
{
    if (g < 0 || g >= editor.gradients.count)
        return nullptr;
    return static_cast<editor_gradient*>(editor.gradients.data) + g;
}

void mark_edited()
{
    if (editor.ground)
        editor.ground->edit_flags = 7;
}

} // namespace

int gradient_add_point(editor_gradient* e, float along, float height, int type)
{
    profile_point p{along, height};
    uint8_t kind = type == 1 ? 1 : 0;
    if (!dyn_array_append(&e->points, &p))
        return 0;
    if (!dyn_array_append(&e->types, &kind)) {
        // The two arrays keep one count: the point goes again.
        --e->points.count;
        return 0;
    }
    return 1;
}

void gradient_flatten()
{
    mark_edited();
    editor_gradient* e = gradient_at(editor.selected_gradient);
    if (!e)
        return;
    e->points.count = e->types.count = 0;
    float dx = e->x1 - e->x0, dz = e->z1 - e->z0;
    gradient_add_point(e, 0.0f, 0.0f, 0);
    gradient_add_point(e, std::sqrt(dx * dx + dz * dz), 0.0f, 0);
    editor.selected_point = -1;
}

void gradient_new()
{
    editor_gradient e{};
    e.x0 = editor.view_x;
    e.z0 = editor.view_z;
    e.x1 = editor.view_x + 50.0f;
    e.z1 = editor.view_z;
    dyn_array_init(&e.points, int(sizeof(profile_point)));
    dyn_array_init(&e.types, 1);
    if (!dyn_array_append(&editor.gradients, &e)) {
        checked_free(dyn_array_shrink(&e.points));
        checked_free(dyn_array_shrink(&e.types));
        return;
    }
    editor.selected_gradient = editor.gradients.count - 1;
    mark_edited();
    gradient_flatten();
}

namespace {

profile_point* mutable_points(editor_gradient* e)
{
    return static_cast<profile_point*>(e->points.data);
}

uint8_t* types_of(editor_gradient* e)
{
    return static_cast<uint8_t*>(e->types.data);
}

// Shaped: more than two points, or a point off the ground.
bool shaped(const editor_gradient* e)
{
    if (e->points.count > 2)
        return true;
    const profile_point* p = points_of(e);
    for (int i = 0; i < e->points.count; ++i)
        if (p[i].height != 0.0f)
            return true;
    return false;
}

void remove_point(editor_gradient* e, int k)
{
    profile_point* p = mutable_points(e);
    uint8_t* t = types_of(e);
    int n = e->points.count;
    memmove(p + k, p + k + 1, size_t(n - 1 - k) * sizeof(profile_point));
    if (k < e->types.count)
        memmove(t + k, t + k + 1, size_t(e->types.count - 1 - k));
    --e->points.count;
    if (e->types.count > e->points.count)
        e->types.count = e->points.count;
}

// Inserts a point at k (0..count) of both arrays; 0 when memory runs out
// (then neither array changes).
int insert_point(editor_gradient* e, int k, float along, float height, int type)
{
    if (!gradient_add_point(e, along, height, type))
        return 0;
    profile_point* p = mutable_points(e);
    uint8_t* t = types_of(e);
    int n = e->points.count;
    profile_point last = p[n - 1];
    uint8_t kind = t[n - 1];
    memmove(p + k + 1, p + k, size_t(n - 1 - k) * sizeof(profile_point));
    memmove(t + k + 1, t + k, size_t(n - 1 - k));
    p[k] = last;
    t[k] = kind;
    return 1;
}

float snapped(float v, float g)
{
    return g > 0.0f ? std::floor(v / g + 0.5f) * g : v;
}

bool near_point(float x, float z, float cx, float cz, float r)
{
    float dx = x - cx, dz = z - cz;
    return dx * dx + dz * dz <= r * r;
}

void placement_press(float cx, float cz)
{
    editor_gradient* e = gradient_at(editor.selected_gradient);
    if (!e)
        return;
    float p = 0.5f * editor_marker_unit();
    if (near_point(e->x0, e->z0, cx, cz, p)) {
        editor.grab_part = 1;
        return;
    }
    if (near_point(e->x1, e->z1, cx, cz, p)) {
        editor.grab_part = 2;
        return;
    }
    editor.grab_part = 0;
    for (int g = 0; g < editor.gradients.count; ++g) {
        const editor_gradient* o = gradient_at(g);
        if (near_point(o->x0, o->z0, cx, cz, p) || near_point(o->x1, o->z1, cx, cz, p)) {
            editor.selected_gradient = g;
            editor.selected_point = -1;
        }
    }
}

void placement_drag(float cx, float cz)
{
    editor_gradient* e = gradient_at(editor.selected_gradient);
    if (!e || editor.grab_part == 0)
        return;
    mark_edited();
    bool keep_shape = shaped(e);
    if (editor.grab_part == 1) {
        if (keep_shape) {
            e->x1 += cx - e->x0;
            e->z1 += cz - e->z0;
        }
        e->x0 = cx;
        e->z0 = cz;
    } else if (editor.grab_part == 2) {
        if (keep_shape && e->points.count > 0) {
            float dx = cx - e->x0, dz = cz - e->z0;
            float len = std::sqrt(dx * dx + dz * dz);
            float L = points_of(e)[e->points.count - 1].along;
            // A cursor on the first end gives no direction: the end stays.
            if (len > 0.0f) {
                e->x1 = e->x0 + dx / len * L;
                e->z1 = e->z0 + dz / len * L;
            }
        } else {
            e->x1 = cx;
            e->z1 = cz;
        }
    }
}

void edit_press(float cx, float cz)
{
    editor_gradient* e = gradient_at(editor.selected_gradient);
    if (!e)
        return;
    float p = 0.5f * editor_marker_unit();
    const profile_point* pts = points_of(e);
    for (int i = 0; i < e->points.count; ++i) {
        if (near_point(e->x0 + pts[i].along, e->z0 - pts[i].height, cx, cz, p)) {
            editor.selected_point = i;
            editor.grab_part = 1;
            editor_segment_type_choice.current = type_of(e, i);
            return;
        }
    }
    editor.grab_part = 0;
    if (e->points.count < 2)
        return;
    float along = cx - e->x0;
    for (int k = 1; k < e->points.count; ++k) {
        if (!(along > pts[k - 1].along && along < pts[k].along))
            continue;
        if (!insert_point(e, k, along, e->z0 - cz, type_of(e, k - 1)))
            return;
        editor.selected_point = k;
        editor.grab_part = 1;
        editor_segment_type_choice.current = type_of(e, k);
        mark_edited();
        return;
    }
}

void edit_drag(float cx, float cz)
{
    editor_gradient* e = gradient_at(editor.selected_gradient);
    int k = editor.selected_point;
    if (!e || editor.grab_part != 1 || k < 0 || k >= e->points.count)
        return;
    mark_edited();
    float g = float(editor_granularity_slider.value);
    float along = snapped(cx - e->x0, g), height = snapped(e->z0 - cz, g);
    profile_point* p = mutable_points(e);
    if (k == 0 || k == e->points.count - 1) {
        p[k].height = height;
        return;
    }
    if (along > p[k - 1].along && along < p[k + 1].along) {
        p[k].along = along;
        p[k].height = height;
        return;
    }
    remove_point(e, k);
    editor.grab_part = 0;
    editor.selected_point = -1;
}

} // namespace

void gradient_copy()
{
    editor_gradient* old = gradient_at(editor.selected_gradient);
    if (!old) {
        editor_set_status("No gradient selected");
        return;
    }
    int from = editor.selected_gradient;
    gradient_new();
    if (editor.selected_gradient == from)
        return; // no room for the new gradient
    old = gradient_at(from);
    editor_gradient* e = gradient_at(editor.selected_gradient);
    float dx = old->x1 - old->x0, dz = old->z1 - old->z0;
    float D = std::sqrt(dx * dx + dz * dz);
    // A gradient of no length has no sideways direction: the copy goes 10
    // feet toward -z.
    float sx = D > 0.0f ? 10.0f * dz / D : 0.0f, sz = D > 0.0f ? 10.0f * dx / D : 10.0f;
    e->x0 = old->x0 + sx, e->z0 = old->z0 - sz;
    e->x1 = old->x1 + sx, e->z1 = old->z1 - sz;
    e->points.count = e->types.count = 0;
    const profile_point* p = points_of(old);
    for (int i = 0; i < old->points.count; ++i) {
        if (!gradient_add_point(e, p[i].along, p[i].height, type_of(old, i)))
            break;
    }
}

float gradient_slope_at(int k)
{
    const editor_gradient* e = selected();
    return e ? slope_at(e, k) : 0.0f;
}

float gradient_profile_height(float a)
{
    const editor_gradient* e = selected();
    return e ? profile_height(e, a) : 0.0f;
}

void gradient_set_type(int type)
{
    editor_gradient* e = gradient_at(editor.selected_gradient);
    int k = editor.selected_point;
    if (!e || k < 0 || k >= e->types.count)
        return;
    types_of(e)[k] = uint8_t(type == 1 ? 1 : 0);
    mark_edited();
}

void gradient_set_from_terrain()
{
    editor_gradient* e = gradient_at(editor.selected_gradient);
    const terrain* t = editor.ground;
    if (!e || !t)
        return;
    mark_edited();
    e->points.count = e->types.count = 0;
    float dx = e->x1 - e->x0, dz = e->z1 - e->z0;
    float L = std::sqrt(dx * dx + dz * dz);
    float ux = L > 0.0f ? dx / L : 0.0f, uz = L > 0.0f ? dz / L : 0.0f;
    float spacing = t->spacing;
    int level = t->order;
    for (int i = 0; i < kMaxGradientPoints - 1; ++i) {
        float a = float(i) * spacing;
        if (!(a < L))
            break;
        if (!gradient_add_point(e, a, editor_backup_height_at_level(level, e->x0 + a * ux, e->z0 + a * uz), 0))
            break;
    }
    gradient_add_point(e, L, editor_backup_height_at_level(level, e->x1, e->z1), 0);
    for (int i = 0; i < e->types.count; ++i)
        types_of(e)[i] = 1;

    // Straight runs become one line segment.
    constexpr float kSlopeTolerance = 1.0f / 8192.0f;
    float min_span = 2.0f * std::sqrt(2.0f * spacing);
    int w = e->points.count - 1;
    while (w > 1) {
        const profile_point* p = points_of(e);
        int A = w - 1;
        while (A >= 0) {
            float chord_d = p[w].along - p[A].along;
            float chord = chord_d != 0.0f ? (p[w].height - p[A].height) / chord_d : 0.0f;
            if (std::fabs(segment_slope(e, A) - chord) > kSlopeTolerance)
                break;
            --A;
        }
        int first = A + 1;
        if (w - first > 1 && p[w].along - p[first].along >= min_span) {
            for (int k = w - 1; k > first; --k)
                remove_point(e, k);
            types_of(e)[first] = 0;
            w = first;
        } else {
            --w;
        }
    }

    // Thinning: curve points that lie close to the chord of their neighbours.
    float tolerance = 1.0f / 128.0f;
    for (int pass = 0; pass < 6; ++pass, tolerance *= 2.0f) {
        for (int v = e->points.count - 2; v >= 1; --v) {
            const profile_point* p = points_of(e);
            if (type_of(e, v - 1) != 1 || type_of(e, v) != 1)
                continue;
            float span = p[v + 1].along - p[v - 1].along;
            float f = span != 0.0f ? (p[v].along - p[v - 1].along) / span : 0.0f;
            if (std::fabs((p[v].height - p[v - 1].height) - f * (p[v + 1].height - p[v - 1].height)) < tolerance)
                remove_point(e, v);
        }
    }
    editor.selected_point = -1;
}

void editor_gradient_press(float cx, float cz)
{
    if (editor.mode == editor_gradient_placement)
        placement_press(cx, cz);
    else if (editor.mode == editor_gradient_edit)
        edit_press(cx, cz);
}

void editor_gradient_drag(float cx, float cz)
{
    if (editor.mode == editor_gradient_placement)
        placement_drag(cx, cz);
    else if (editor.mode == editor_gradient_edit)
        edit_drag(cx, cz);
}

void editor_gradient_release()
{
    editor_gradient* e = gradient_at(editor.selected_gradient);
    if (editor.mode == editor_gradient_placement && editor.grab_part != 0 && e && e->points.count <= 2 && !shaped(e))
        gradient_flatten();
}

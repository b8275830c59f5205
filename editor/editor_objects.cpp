// The furnishing modes: timing gates (mode 11), billboards (mode 12) and
// statues (mode 13). They change the track's object arrays in place.
//
// The arrays hold, in order, the objects the game made before the track's
// files (roost particles, flaggers, starting-gate statues), the files' own
// objects from track.first_file_* up to track_state.file_*_count, and past
// that the objects the track script added, which scripts name by their
// offset from file_*_count. The editor adds and deletes only inside the
// file range and moves file_*_count with it, so every script handle keeps
// naming its object, a restart (which drops the script's objects) keeps the
// editor's, and a save writes exactly the file range.
#include "editor/editor.h"

#include "race/collisions.h"
#include "race/track_load.h"
#include "terrain/objects.h"
#include "terrain/terrain.h"
#include "terrain/track.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Lap-list entries at or above this mark a gate that begins no racing-line
// section (not a switch point for the computer riders).
constexpr int kMarkedGate = 100000;
// Statue angles at or above this stand upright facing the camera.
constexpr float kUprightAngle = 3.25f;

void mark_edited()
{
    if (editor.ground)
        editor.ground->edit_flags = 7;
}

bool locked()
{
    return editor.ground && editor.ground->edit_lock;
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

// a brought into [-pi, pi).
float wrap_angle(float a)
{
    float t = (a + kPi) / (2.0f * kPi);
    return (t - std::floor(t)) * 2.0f * kPi - kPi;
}

// --- timing gates ---

void gate_handle(const timing_gate* g, float* hx, float* hz)
{
    float dx = g->direction[0], dz = g->direction[2];
    float len = std::sqrt(dx * dx + dz * dz);
    float k = len > 0.0f ? g->width / len : 0.0f;
    *hx = g->position[0] + dx * k;
    *hz = g->position[2] + dz * k;
}

void gate_press(float cx, float cz)
{
    float p = pick_distance();
    for (int i = 0; i < track.timing_gate_count; ++i) {
        const timing_gate* g = &track.timing_gates[i];
        float hx, hz;
        gate_handle(g, &hx, &hz);
        if (within(g->position[0], g->position[2], cx, cz, p) || within(hx, hz, cx, cz, p)) {
            editor.current_gate = i;
            editor.grab_part = within(g->position[0], g->position[2], cx, cz, p) ? 1 : 2;
            return;
        }
    }
    for (int i = 0; i < track.timing_gate_count; ++i) {
        const timing_gate* g = &track.timing_gates[i];
        float vx = g->position[0] - cx, vz = g->position[2] - cz;
        if (vx * vx + vz * vz < g->width * g->width && vx * g->direction[0] + vz * g->direction[2] < 0.0f) {
            editor.current_gate = i;
            editor.grab_part = 0;
            return;
        }
    }
    editor.current_gate = -1;
    editor.grab_part = 0;
}

void gate_drag(float cx, float cz)
{
    int i = editor.current_gate;
    if (locked() || i < 0 || i >= track.timing_gate_count)
        return;
    timing_gate* g = &track.timing_gates[i];
    if (editor.grab_part == 1) {
        g->position[0] = cx;
        g->position[1] = 0.0f;
        g->position[2] = cz;
    } else if (editor.grab_part == 2) {
        float dx = cx - g->position[0], dz = cz - g->position[2];
        g->direction[0] = dx;
        g->direction[1] = 0.0f;
        g->direction[2] = dz;
        g->width = std::sqrt(dx * dx + dz * dz);
    } else {
        return;
    }
    mark_edited();
}

int lap_entries()
{
    int n = track.first_lap_length + track.normal_lap_length;
    return n < 0 ? 0 : (n > lap_gate_list_room ? lap_gate_list_room : n);
}

// Rewrites every lap entry equal to from as to.
void replace_lap_entries(int from, int to)
{
    mark_edited();
    int n = lap_entries();
    for (int k = 0; k < n; ++k)
        if (track.lap_gate_list[k] == from)
            track.lap_gate_list[k] = to;
}

// --- billboards ---

// The visiting order of a press: from after the current billboard (index 1
// when there is none), wrapping round once.
int billboard_visit_start()
{
    int count = track.billboards.count;
    int c = editor.current_billboard;
    if (count < 1)
        return 0;
    if (c < 0)
        return 1 % count;
    return ((c < count - 1 ? c : count - 1) + 1) % count;
}

// The first billboard within r of (cx, cz) in visiting order, -1 none.
int billboard_near(float cx, float cz, float r)
{
    int count = track.billboards.count;
    int start = billboard_visit_start();
    for (int k = 0; k < count; ++k) {
        int i = (start + k) % count;
        const billboard* b = track_billboard(i);
        if (within(b->position[0], b->position[2], cx, cz, r))
            return i;
    }
    return -1;
}

// Moves the element at index from (the last) down to index to, the ones
// between one place up.
void rotate_into_place(dyn_array* a, int from, int to)
{
    if (from <= to)
        return;
    size_t size = size_t(a->element_size);
    char* base = static_cast<char*>(a->data);
    char keep[sizeof(statue) > sizeof(billboard) ? sizeof(statue) : sizeof(billboard)];
    memcpy(keep, base + size_t(from) * size, size);
    memmove(base + size_t(to + 1) * size, base + size_t(to) * size, size_t(from - to) * size);
    memcpy(base + size_t(to) * size, keep, size);
}

// An index that named the object now at from and those from `at` up,
// after the last object moved down to at.
int shifted_up(int index, int at, int from)
{
    if (index == from)
        return at;
    return index >= at && index < from ? index + 1 : index;
}

// Removes element i, the later ones one place down.
void remove_at(dyn_array* a, int i)
{
    size_t size = size_t(a->element_size);
    char* base = static_cast<char*>(a->data);
    memmove(base + size_t(i) * size, base + size_t(i + 1) * size, size_t(a->count - 1 - i) * size);
    --a->count;
}

void billboard_press(float cx, float cz)
{
    int i = billboard_near(cx, cz, pick_distance());
    if (i >= 0) {
        editor.current_billboard = i;
        editor.placed_billboard = -1;
        editor_billboard_height_slider.value = track_billboard(i)->height;
        return;
    }
    int c = editor.current_billboard;
    if (c >= 0 && c < track.billboards.count)
        editor_add_billboard_at(cx, cz);
}

void billboard_drag(float cx, float cz)
{
    int count = track.billboards.count;
    int c = editor.current_billboard, placed = editor.placed_billboard;
    if (c < 0 || c >= count || placed < 0 || placed >= count)
        return;
    const billboard* last = track_billboard(placed);
    float e = last->size * last->aspect * float(editor_billboard_spacing_slider.value);
    if (within(last->position[0], last->position[2], cx, cz, e) || billboard_near(cx, cz, e) >= 0)
        return;
    editor_add_billboard_at(cx, cz);
}

void billboard_delete(float cx, float cz)
{
    int i = billboard_near(cx, cz, pick_distance());
    // Only the file's (and the editor's) billboards go: the others belong to
    // the game or are named by the track script.
    if (i < track.first_file_billboard || i >= track_state.file_billboard_count)
        return;
    remove_at(&track.billboards, i);
    if (track.billboard_sort_indices.count >= 2)
        track.billboard_sort_indices.count -= 2;
    --track_state.file_billboard_count;
    if (editor.placed_billboard == i)
        editor.placed_billboard = -1;
    else if (editor.placed_billboard > i)
        --editor.placed_billboard;
    mark_edited();
}

// --- statues ---

void statue_handle(const statue* s, float* hx, float* hz)
{
    float k = 4.0f * editor_marker_unit();
    *hx = s->position[0] - std::sin(s->angle) * k;
    *hz = s->position[2] - std::cos(s->angle) * k;
}

bool valid_statue(int i)
{
    return i >= 0 && i < track.statues.count;
}

void statue_press(float cx, float cz)
{
    float p = pick_distance();
    for (int i = 0; i < track.statues.count; ++i) {
        const statue* s = track_statue(i);
        if (within(s->position[0], s->position[2], cx, cz, p)) {
            editor.current_statue = i;
            editor.grab_part = 1;
            return;
        }
    }
    for (int i = 0; i < track.statues.count; ++i) {
        float hx, hz;
        statue_handle(track_statue(i), &hx, &hz);
        if (within(hx, hz, cx, cz, p)) {
            editor.current_statue = i;
            editor.grab_part = 2;
            return;
        }
    }
    editor.current_statue = -1;
    editor.grab_part = 0;
}

// The angle a turn toward direction (x, z) gives a statue whose angle was
// old: wrapped, and kept in the level band for a level statue.
float turned_angle(float old, float x, float z)
{
    float a = wrap_angle(std::atan2(x, z));
    return old <= -2.0f * kPi ? a - 4.0f * kPi : a;
}

void statue_drag(float cx, float cz)
{
    if (locked() || !valid_statue(editor.current_statue))
        return;
    statue* s = track_statue(editor.current_statue);
    if (editor.grab_part == 1) {
        s->position[0] = cx;
        s->position[1] = 0.0f;
        s->position[2] = cz;
        place_statue_on_ground(s);
        build_object_bins();
    } else if (editor.grab_part == 2) {
        if (s->angle >= kUprightAngle)
            return;
        s->angle = turned_angle(s->angle, s->position[0] - cx, s->position[2] - cz);
        place_statue_on_ground(s);
    } else {
        return;
    }
    mark_edited();
}

void statue_copy(float cx, float cz)
{
    if (locked() || !valid_statue(editor.current_statue))
        return;
    const statue* s = track_statue(editor.current_statue);
    int i = create_statue(cx, s->height, cz, s->angle, s->model_name, s->texture_name, s->shape_name);
    if (i < 0)
        return;
    int at = track_state.file_statue_count;
    rotate_into_place(&track.statues, i, at);
    editor.current_statue = shifted_up(editor.current_statue, at, i);
    ++track_state.file_statue_count;
    build_object_bins();
    mark_edited();
}

void statue_delete(float cx, float cz)
{
    if (locked())
        return;
    float p = pick_distance();
    for (int i = track.first_file_statue; i < track_state.file_statue_count && i < track.statues.count; ++i) {
        statue* s = track_statue(i);
        if (!within(s->position[0], s->position[2], cx, cz, p))
            continue;
        free_statue(s);
        remove_at(&track.statues, i);
        --track_state.file_statue_count;
        if (editor.current_statue == i)
            editor.current_statue = -1;
        else if (editor.current_statue > i)
            --editor.current_statue;
        build_object_bins();
        mark_edited();
        return;
    }
}

void statue_spread()
{
    int s = editor.current_statue, count = track.statues.count;
    if (locked() || s < 0 || s > count - 3)
        return;
    const statue* first = track_statue(s);
    for (int k = s + 1; k < count; ++k) {
        const statue* o = track_statue(k);
        if (o->model != first->model || o->texture != first->texture) {
            editor_set_status("Bad match for interpolate!");
            return;
        }
    }
    const statue* last = track_statue(count - 1);
    for (int k = s + 1; k < count - 1; ++k) {
        float t = float(k - s) / float(count - 1 - s);
        statue* o = track_statue(k);
        o->position[0] = first->position[0] + (last->position[0] - first->position[0]) * t;
        o->position[2] = first->position[2] + (last->position[2] - first->position[2]) * t;
        o->position[1] = 0.0f;
        place_statue_on_ground(o);
        mark_edited();
    }
    build_object_bins();
}

} // namespace

const char* editor_switch_point_text()
{
    if (lap_entries() < 1)
        return "Gate not referenced";
    int g = editor.current_gate;
    bool plain = false, marked = false;
    for (int k = 0; k < lap_entries(); ++k) {
        plain |= track.lap_gate_list[k] == g;
        marked |= track.lap_gate_list[k] == g + kMarkedGate;
    }
    if (plain && marked)
        return "Switch Point: Mixed";
    if (marked)
        return "Switch Point: No";
    if (plain)
        return "Switch Point: Yes";
    return "Gate not referenced";
}

void editor_set_switch_point()
{
    replace_lap_entries(editor.current_gate + kMarkedGate, editor.current_gate);
}

void editor_clear_switch_point()
{
    replace_lap_entries(editor.current_gate, editor.current_gate + kMarkedGate);
}

void editor_add_billboard_at(float x, float z)
{
    int c = editor.current_billboard;
    if (c < 0 || c >= track.billboards.count)
        return;
    billboard model = *track_billboard(c);
    int i = create_billboard(x, model.height, z, model.size, model.aspect, model.texture_name);
    if (i < 0)
        return;
    billboard* b = track_billboard(i);
    b->tint[0] = model.tint[0];
    b->tint[1] = model.tint[1];
    b->tint[2] = model.tint[2];
    // Into the file range, ahead of the script's billboards.
    int at = track_state.file_billboard_count;
    rotate_into_place(&track.billboards, i, at);
    editor.current_billboard = shifted_up(editor.current_billboard, at, i);
    ++track_state.file_billboard_count;
    editor.placed_billboard = at;
    mark_edited();
}

void editor_billboard_height_changed()
{
    int c = editor.current_billboard;
    if (c < 0 || c >= track.billboards.count)
        return;
    billboard* b = track_billboard(c);
    b->height = float(editor_billboard_height_slider.value);
    b->position[1] = b->height + (editor.ground ? terrain_height_at(editor.ground, b->position[0], b->position[2]) : 0.0f);
    mark_edited();
}

void editor_snap_statue_to_gradient()
{
    int g = editor.selected_gradient;
    if (locked() || !valid_statue(editor.current_statue) || g < 0 || g >= editor.gradients.count)
        return;
    const editor_gradient* e = static_cast<const editor_gradient*>(editor.gradients.data) + g;
    statue* s = track_statue(editor.current_statue);
    float dx = s->position[0] - e->x0, dz = s->position[2] - e->z0;
    float len = std::sqrt(dx * dx + dz * dz);
    float ax = e->x1 - e->x0, az = e->z1 - e->z0;
    float aa = ax * ax + az * az;
    float k = aa > 0.0f ? (dx * ax + dz * az) / aa : 0.0f;
    float px = ax * k, pz = az * k;
    // The profile point nearest to the statue's distance from the first end.
    float along = 0.0f;
    const float* p = static_cast<const float*>(e->points.data);
    for (int i = 0; i < e->points.count; ++i)
        if (std::fabs(p[2 * i] - len) < std::fabs(along - len))
            along = p[2 * i];
    float off_axis = std::hypot(px - dx, pz - dz);
    if (std::fabs(along - len) > off_axis) {
        if (s->angle < kUprightAngle && (px != 0.0f || pz != 0.0f))
            s->angle = turned_angle(s->angle, -px, -pz);
        s->position[0] = e->x0 + px;
        s->position[2] = e->z0 + pz;
    } else if (len > 0.0f) {
        // A statue standing on the first end has no direction to the circle
        // and stays where it is.
        if (s->angle < kUprightAngle)
            s->angle = turned_angle(s->angle, -dz, dx);
        s->position[0] = e->x0 + dx * along / len;
        s->position[2] = e->z0 + dz * along / len;
    }
    s->position[1] = 0.0f;
    place_statue_on_ground(s);
    mark_edited();
}

void editor_objects_press(float cx, float cz)
{
    switch (editor.mode) {
    case editor_timing_gate: gate_press(cx, cz); break;
    case editor_billboards: billboard_press(cx, cz); break;
    case editor_statues: statue_press(cx, cz); break;
    default: break;
    }
}

void editor_objects_drag(float cx, float cz)
{
    switch (editor.mode) {
    case editor_timing_gate: gate_drag(cx, cz); break;
    case editor_billboards: billboard_drag(cx, cz); break;
    case editor_statues: statue_drag(cx, cz); break;
    default: break;
    }
}

int editor_objects_key(uint32_t code, float cx, float cz)
{
    constexpr uint32_t kDelete = 127;
    if (editor.mode == editor_billboards && (code == 'x' || code == kDelete)) {
        billboard_delete(cx, cz);
        return 1;
    }
    if (editor.mode != editor_statues)
        return 0;
    switch (code) {
    case 'd': statue_copy(cx, cz); return 1;
    case 'x':
    case kDelete: statue_delete(cx, cz); return 1;
    case 'i': statue_spread(); return 1;
    default: return 0;
    }
}

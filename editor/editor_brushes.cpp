// The ground-shaping modes: the height brushes (Raise, Lower, Smooth,
// Smudge and the four gradient brushes), Snap, and the snapshots with the
// undo ring.
//
// Every brush works relative to the backup, the heights of the last
// snapshot: a stroke sets a sample to backup + change and writes it only
// when that change is larger than the one already made since the snapshot,
// so strokes repeated while the button is held never pile up. A snapshot is
// taken at each press, at each release and on a mode change, so each press
// starts from the ground as it then is.
#include "editor/editor.h"

#include "core/fatal.h"
#include "terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The Smooth kernel's radius is capped at this many samples.
constexpr int kSmoothMaxRadius = 1024;

terrain* ground()
{
    return editor.ground;
}

float backup_at(const terrain* t, int i, int j)
{
    int last = t->size - 1;
    i = std::clamp(i, 0, last);
    j = std::clamp(j, 0, last);
    return editor.backup_heights[(size_t)i + (size_t)j * (size_t)t->size];
}

// The Smooth disc: half-widths w(d) of rows d = 0..k - 1 and the sample
// count of the whole disc.
struct disc_kernel {
    int k;
    int half_width[kSmoothMaxRadius];
    int count;
};

void make_disc(disc_kernel* disc, float s)
{
    int k = std::clamp((int)std::min(s, 1e6f), 1, kSmoothMaxRadius);
    disc->k = k;
    disc->count = 0;
    for (int d = 0; d < k; ++d) {
        disc->half_width[d] = (int)std::sqrt((double)k * k - (double)d * d);
        disc->count += (d == 0 ? 1 : 2) * (2 * disc->half_width[d] + 1);
    }
}

// The running disc sum of Smooth: a fresh sum at the start of a run of
// neighbouring samples, then one column in and one out per disc row.
struct disc_sum {
    double sum = 0.0;
    int last_i = -2, last_j = -2;
};

double disc_mean(const terrain* t, const disc_kernel& disc, disc_sum* run, int j, int i)
{
    int k = disc.k;
    if (i == run->last_i && j == run->last_j + 1) {
        for (int d = -(k - 1); d <= k - 1; ++d) {
            int w = disc.half_width[std::abs(d)];
            run->sum += backup_at(t, j + w, i + d);
            run->sum -= backup_at(t, j - w - 1, i + d);
        }
    } else {
        run->sum = 0.0;
        for (int d = -(k - 1); d <= k - 1; ++d) {
            int w = disc.half_width[std::abs(d)];
            for (int c = j - w; c <= j + w; ++c)
                run->sum += backup_at(t, c, i + d);
        }
    }
    run->last_i = i;
    run->last_j = j;
    return run->sum / disc.count;
}

// Smudge: the mean of the backup along the line from the sample toward the
// trailing point, in half-sample steps, for s samples.
float smudge_mean(const terrain* t, float x, float z, float ux, float uz, float s)
{
    int level = t->order;
    float sp = t->spacing;
    double sum = 0.0;
    int n = 0;
    float limit = s * sp;
    for (int k = 0;; ++k) {
        float d = (float)k * sp * 0.5f;
        if (!(d < limit) || k > 4 * kSmoothMaxRadius)
            break;
        sum += editor_backup_height_at_level(level, x + d * ux, z + d * uz);
        ++n;
    }
    return n ? (float)(sum / n) : editor_backup_height_at_level(level, x, z);
}

void after_change(terrain* t, int x0, int z0, int x1, int z1)
{
    editor_set_status("Update needed!");
    editor.snapshot_pending = 1;
    terrain_mark_textures_dirty(t, x0, z0, x1, z1);
    ++t->change_count;
}

editor_undo_slot* ring_slot(int k)
{
    return &editor.editor_undo_ring[k];
}

template <typename T> T* allocate(size_t count)
{
    return static_cast<T*>(alloc_or_die(count * sizeof(T)));
}

// The smallest sample rectangle holding every sample whose height differs
// from the other array; false when none does.
bool changed_rectangle(const terrain* t, const float* other, int* x0, int* z0, int* x1, int* z1)
{
    int n = t->size;
    *x0 = *z0 = n;
    *x1 = *z1 = -1;
    for (int i = 0; i < n; ++i) {
        const float* a = t->heights + (size_t)i * (size_t)n;
        const float* b = other + (size_t)i * (size_t)n;
        if (memcmp(a, b, (size_t)n * sizeof(float)) == 0)
            continue;
        // Bytes may differ where the values are equal (0 and -0).
        int first = 0, last = n - 1;
        while (first < n && a[first] == b[first])
            ++first;
        if (first == n)
            continue;
        while (a[last] == b[last])
            --last;
        *x0 = std::min(*x0, first);
        *x1 = std::max(*x1, last);
        *z0 = std::min(*z0, i);
        *z1 = i;
    }
    return *x1 >= 0;
}

} // namespace

float editor_backup_height_at_level(int level, float x, float z)
{
    const terrain* t = ground();
    if (!t || !editor.backup_heights)
        return 0.0f;
    int shift = std::clamp(t->order - level, 0, t->order + 1);
    return terrain_grid_height(t, editor.backup_heights, 1 << shift, x * t->inv_spacing, z * t->inv_spacing);
}

void editor_brush_stroke(float x0, float z0, float x1, float z1, float R, float r, float s)
{
    terrain* t = ground();
    if (!t || !editor.backup_heights || !(R > 0.0f))
        return;
    const int mode = editor.mode;
    const float sp = t->spacing;
    const int last = t->size - 1;
    // Indices are worked out in floats held to the field first, so a
    // stroke far off the field (or a huge radius) converts safely.
    auto index = [&](float v) { return (int)std::clamp(v, -1.0f, (float)last + 1.0f); };
    int j0 = std::clamp(index(std::floor((std::min(x0, x1) - R) / sp)), 0, last);
    int j1 = std::clamp(index(std::ceil((std::max(x0, x1) + R) / sp)), 0, last);
    int i0 = std::clamp(index(std::floor((std::min(z0, z1) - R) / sp)), 0, last);
    int i1 = std::clamp(index(std::ceil((std::max(z0, z1) + R) / sp)), 0, last);

    static disc_kernel disc;
    if (mode == editor_smooth)
        make_disc(&disc, s);
    disc_sum run;
    // Smudge pulls from the cursor (the stroke's end) toward the trailing
    // point.
    float ux = editor.smudge_x - x1, uz = editor.smudge_z - z1;
    float ul = std::sqrt(ux * ux + uz * uz);
    if (ul > 0.0f)
        ux /= ul, uz /= ul;
    const bool gradient = mode >= editor_gradient_linear_paint && mode <= editor_gradient_radial_add;
    const float f = std::clamp(s, 0.0f, 1.0f);
    const int sub_mode = editor_sub_mode_choice.current;

    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            float x = (float)j * sp, z = (float)i * sp;
            float P = editor_segment_distance(x, z, x0, z0, x1, z1);
            if (!(P < R))
                continue;
            float Q = 1.0f;
            if (!(P < r)) {
                float u = (P - r) / (R - r);
                Q = (2.0f * u - 3.0f) * u * u + 1.0f;
            }
            float W = backup_at(t, j, i);
            float V;
            switch (mode) {
            case editor_raise: V = s * Q; break;
            case editor_lower: V = -s * Q; break;
            case editor_smooth: V = ((float)disc_mean(t, disc, &run, j, i) - W) * Q; break;
            case editor_smudge: V = (smudge_mean(t, x, z, ux, uz, s) - W) * Q; break;
            case editor_gradient_linear_paint: V = (gradient_linear_height(x, z) - W) * Q; break;
            case editor_gradient_linear_add: V = gradient_linear_height(x, z) * Q; break;
            case editor_gradient_radial_paint: V = (gradient_radial_height(x, z) - W) * Q; break;
            case editor_gradient_radial_add: V = gradient_radial_height(x, z) * Q; break;
            default: return;
            }
            float h = t->heights[(size_t)j + (size_t)i * (size_t)t->size];
            if (!(std::fabs(V) > std::fabs(h - W)))
                continue;
            float N = W + V;
            if (gradient)
                N = V < 0.0f ? std::max(N, h + f * V) : std::min(N, h + f * V);
            if (sub_mode == editor_raise_only)
                N = std::max(N, W);
            else if (sub_mode == editor_lower_only)
                N = std::min(N, W);
            terrain_set_height(t, j, i, N);
        }
    after_change(t, j0, i0, j1, i1);
}

float editor_segment_distance(float px, float pz, float x0, float z0, float x1, float z1)
{
    float dx = x1 - x0, dz = z1 - z0;
    float len2 = dx * dx + dz * dz;
    float u = len2 > 0.0f ? ((px - x0) * dx + (pz - z0) * dz) / len2 : 0.0f;
    u = std::clamp(u, 0.0f, 1.0f);
    float ex = px - (x0 + u * dx), ez = pz - (z0 + u * dz);
    return std::sqrt(ex * ex + ez * ez);
}

void editor_stroke_step(float cx, float cz)
{
    if (editor.mode == editor_smudge) {
        float dx = editor.smudge_x - cx, dz = editor.smudge_z - cz;
        float d = std::sqrt(dx * dx + dz * dz);
        if (!(d >= 1.0f))
            return;
        editor.smudge_x = cx + dx / d;
        editor.smudge_z = cz + dz / d;
    }
    float sx = cx, sz = cz;
    if (editor.anchor_x >= 0.0f)
        sx = editor.anchor_x, sz = editor.anchor_z;
    editor.anchor_x = cx;
    editor.anchor_z = cz;
    if (editor.mode == editor_tilemap)
        tilemap_stroke(sx, sz, cx, cz, editor_brush_radius());
    else
        editor_brush_stroke(sx, sz, cx, cz, editor_brush_radius(), editor_brush_inner_radius(), editor_brush_strength());
}

int editor_snap_step(float S, float spacing)
{
    if (!(S > spacing))
        return 1;
    int h = 2;
    while ((float)h * spacing < S && h < (1 << 30))
        h *= 2;
    return h;
}

void editor_snap_origin(float cx, float cz, int h, int* ox, int* oz)
{
    const terrain* t = ground();
    auto origin = [&](float c) {
        float u = std::floor(c / t->spacing);
        if (!(u >= 0.0f))
            return 0;
        int k = (int)std::min(u, (float)(t->size - 1));
        return k & ~(h - 1);
    };
    *ox = t ? origin(cx) : 0;
    *oz = t ? origin(cz) : 0;
}

void editor_snap_cell(float cx, float cz)
{
    terrain* t = ground();
    if (!t || !editor.backup_heights)
        return;
    int h = editor_snap_step(editor_brush_strength(), t->spacing);
    const int last = t->size - 1;
    int ox, oz;
    editor_snap_origin(cx, cz, h, &ox, &oz);
    int x1 = std::min(ox + h, last), z1 = std::min(oz + h, last);
    for (int i = oz; i <= z1; ++i)
        for (int j = ox; j <= x1; ++j)
            terrain_set_height(t, j, i, terrain_grid_height(t, editor.backup_heights, h, (float)j, (float)i));
    after_change(t, ox - 1, oz - 1, x1 + 1, z1 + 1);
}

void editor_snapshot()
{
    editor_set_status("OK");
    terrain* t = ground();
    if (!editor.snapshot_pending || !t || !editor.backup_heights)
        return;
    editor.snapshot_pending = 0;
    size_t samples = (size_t)t->size * (size_t)t->size;
    memcpy(editor.backup_heights, t->heights, samples * sizeof(float));
    t->edit_flags &= ~4;
    editor_undo_slot* slot = ring_slot(editor.undo_next);
    if (!slot->heights)
        slot->heights = allocate<float>(samples);
    memcpy(slot->heights, t->heights, samples * sizeof(float));
    if (t->packed_normals) {
        if (!slot->packed_normals)
            slot->packed_normals = allocate<uint8_t>(3 * samples);
        memcpy(slot->packed_normals, t->packed_normals, 3 * samples);
    }
    editor.undo_next = (editor.undo_next + 1) % editor.undo_capacity;
    editor.undo_levels = std::min(editor.undo_levels + 1, editor.undo_capacity);
}

void editor_undo()
{
    terrain* t = ground();
    if (!t || t->edit_lock)
        return;
    editor_snapshot();
    if (editor.undo_levels < 2) {
        editor_set_status("No more undo levels!");
        return;
    }
    const int n = editor.undo_capacity;
    editor.undo_levels -= 1;
    editor.snapshot_pending = 0;
    editor.undo_next = (editor.undo_next + n - 1) % n;
    const editor_undo_slot* slot = ring_slot((editor.undo_next + n - 1) % n);
    size_t samples = (size_t)t->size * (size_t)t->size;
    int x0, z0, x1, z1;
    bool changed = changed_rectangle(t, slot->heights, &x0, &z0, &x1, &z1);
    memcpy(editor.backup_heights, slot->heights, samples * sizeof(float));
    memcpy(t->heights, slot->heights, samples * sizeof(float));
    // The restored packed normals are those of the restored heights; the
    // cached triangle normals are not, so they are all worked out again.
    if (t->normals_stale)
        memset(t->normals_stale, 0, ((samples + 31) / 32) * sizeof(uint32_t));
    if (t->packed_normals && slot->packed_normals)
        memcpy(t->packed_normals, slot->packed_normals, 3 * samples);
    if (t->triangle_normals_dirty) {
        size_t triangles = 2 * (size_t)(t->size - 1) * (size_t)(t->size - 1);
        memset(t->triangle_normals_dirty, 0xff, ((triangles + 31) / 32) * sizeof(uint32_t));
    }
    ++t->change_count;
    // Only the ground textures over samples that differ need redrawing;
    // on a large field that is a small share of them.
    if (changed)
        terrain_mark_blocks_dirty(t, x0, z0, x1, z1);
    // The ground differs from the saved track again, though no sample
    // went through terrain_set_height.
    t->edit_flags |= 2;
    editor_set_status("Undo!");
}

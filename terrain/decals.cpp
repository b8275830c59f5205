// The decal store: reading and writing the "decals" file, the 8 x 8 buckets
// kept in step with the array by the editor's operations, the query that
// lists the decals of a rectangle, and the refresh requests a change makes.
//
// Bucket entries are decal indices in ascending order, so the texture
// passes paint later decals over earlier ones. Every position and size is
// checked when a decal is read, so the conversions to cells and buckets
// below stay small; they are also held before converting, for decals the
// editor makes.
#include "terrain/decals.h"
#include "terrain/ground.h"
#include "terrain/terrain_hooks.h"
#include "terrain/terrain_local.h"

#include "core/alloc.h"
#include "core/files.h"
#include "core/limits.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace terrain_detail;

namespace {

const terrain_hooks& hooks()
{
    return *terrain_get_hooks();
}

// The pointer is good only until the next append to the array, which may move the data.
int* entries(const dyn_array* a)
{
    return static_cast<int*>(a->data);
}

// floor(v) held to lo..hi before the conversion; NaN gives lo.
int held_floor(double v, int lo, int hi)
{
    v = std::floor(v);
    if (!(v >= lo))
        return lo;
    if (v > hi)
        return hi;
    return (int)v;
}

// trunc(v) held to +-2^30 cells before the conversion.
int held_trunc(double v)
{
    constexpr double limit = 1073741824.0;
    // NaN fails this test and gives the lower limit, so the conversion to int below is always
    // defined.
    if (!(v >= -limit))
        return (int)-limit;
    if (v > limit)
        return (int)limit;
    return (int)v;
}

// With an extent of 1024 a bucket is 128 wide: 300 falls in bucket 2, while -50 is held to 0 and
// 1024 to 7. Decals beyond the field therefore sit in the edge buckets, where a query beyond the
// same edge also looks.
int bucket_of(const terrain* t, double world)
{
    return held_floor(world * decal_bucket_side / (double)t->extent, 0, decal_bucket_side - 1);
}

// Both ends are included, so a decal within one bucket has x0 == x1 and z0 == z1.
struct bucket_range {
    int x0, x1, z0, z1;
};

bucket_range buckets_under(const terrain* t, const decal* d)
{
    float gx, gz;
    decal_half_extents(d, &gx, &gz);
    return {bucket_of(t, (double)d->x - gx), bucket_of(t, (double)d->x + gx), bucket_of(t, (double)d->z - gz),
            bucket_of(t, (double)d->z + gz)};
}

// Inserts the index before the first entry greater than it (after any equal
// ones). A bucket that cannot grow goes without it.
void bucket_insert(dyn_array* bucket, int index)
{
    int at = 0;
    while (at < bucket->count && entries(bucket)[at] <= index)
        ++at;
    // The append only makes room at the end; the shift then opens the gap. Inserting 7 into 2, 5,
    // 9 gives at = 2, then 2, 5, 9, 7, one entry moved to make 2, 5, 9, 9, and finally 2, 5, 7, 9.
    // The entries are fetched again because the append may have moved them.
    if (!dyn_array_append(bucket, &index))
        return;
    int* e = entries(bucket);
    memmove(e + at + 1, e + at, (size_t)(bucket->count - 1 - at) * sizeof(int));
    e[at] = index;
}

void bucket_remove(dyn_array* bucket, int index)
{
    int* e = entries(bucket);
    for (int at = 0; at < bucket->count; ++at)
        if (e[at] == index) {
            memmove(e + at, e + at + 1, (size_t)(bucket->count - 1 - at) * sizeof(int));
            --bucket->count;
            return;
        }
}

// Both lists ascending; an index in both is written once.
void merge_into(dyn_array* out, const dyn_array* a, const dyn_array* b)
{
    // The output is emptied before the inputs are read, so it must be neither of them. Merging 1,
    // 4 with 1, 3 gives 1, 3, 4: equal heads advance both lists and are written once.
    out->count = 0;
    const int* pa = entries(a);
    const int* pb = entries(b);
    int i = 0, j = 0;
    while (i < a->count || j < b->count) {
        int v;
        if (j >= b->count || (i < a->count && pa[i] < pb[j]))
            v = pa[i++];
        else if (i >= a->count || pb[j] < pa[i])
            v = pb[j++];
        else {
            v = pa[i++];
            ++j;
        }
        dyn_array_append(out, &v);
    }
}

// A decal that can be drawn: finite numbers, the centre at most one field
// width outside the field and edges at most twice its width (and
// kMaxDecalEdge feet).
bool decal_fits(const terrain* t, float x, float z, float angle, float size, float aspect)
{
    if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(angle) || !std::isfinite(size) ||
        !std::isfinite(aspect))
        return false;
    double extent = t->extent;
    double edge_limit = 2.0 * extent < kMaxDecalEdge ? 2.0 * extent : (double)kMaxDecalEdge;
    // Taken in double, the product of two finite floats cannot overflow before it is compared.
    double length = (double)size * (double)aspect;
    if (std::fabs((double)size) > edge_limit || std::fabs(length) > edge_limit)
        return false;
    return x >= -extent && x <= 2.0 * extent && z >= -extent && z <= 2.0 * extent;
}

int init_store(decal_store* store)
{
    int ok = dyn_array_init(&store->decals, sizeof(decal));
    // The &= does not stop at a failure, so every array gets its init call and the result is still
    // 0 if one of them failed.
    for (dyn_array& b : store->buckets)
        ok &= dyn_array_init(&b, sizeof(int));
    for (dyn_array& l : store->lists)
        ok &= dyn_array_init(&l, sizeof(int));
    return ok;
}

} // namespace

void decal_half_extents(const decal* d, float* gx, float* gz)
{
    // Each half extent adds the projections of both half edges on that axis; absolute values make
    // it hold for every quadrant. Size 10 and aspect 3 at angle 0 give a length of 30, so gx is 15
    // and gz is 5.
    float sn = std::fabs(d->sin_angle), cs = std::fabs(d->cos_angle);
    float length = d->size * d->aspect;
    *gx = sn * d->size / 2 + cs * length / 2;
    *gz = cs * d->size / 2 + sn * length / 2;
}

int texture_companion(const char* name, const char* suffix)
{
    const char* dot = strrchr(name, '.');
    if (!dot)
        return 0;
    // "line.png" with "_tnorm.png" has a stem of 4 and becomes "line_tnorm.png". The suffix brings
    // its own extension, and tail + 1 copies its terminating zero as well.
    size_t stem = (size_t)(dot - name), tail = strlen(suffix);
    char* built = static_cast<char*>(checked_malloc(stem + tail + 1));
    if (!built)
        return 0;
    memcpy(built, name, stem);
    memcpy(built + stem, suffix, tail + 1);
    int id = hooks().read_texture(built);
    checked_free(built);
    return id;
}

int read_decals(terrain* t, file_stream* stream)
{
    free_decals(t);
    decal_store* store = static_cast<decal_store*>(checked_calloc(1, sizeof(decal_store)));
    if (!store || !init_store(store)) {
        // A partly made store is attached first so that free_decals can release whatever was set
        // up; when the allocation itself failed, it finds null and does nothing.
        t->decals = store;
        free_decals(t);
        terrain_message("Out of memory for the decals");
        return 0;
    }
    t->decals = store;

    hooks().loading_status_reset("Loading decals");
    int refused = 0, too_many = 0;
    for (;;) {
        hooks().loading_progress_dots("Loading decals");
        float x, z, angle, size, aspect;
        char name[kMaxTextToken + 1];
        // The width 1023 must stay below the size of name, which also holds the terminating zero.
        // The trailing blank skips the line end, so the next round starts at its "[".
        if (file_scanf(stream, "[ %f %f ] %f %f %f %1023s ", &x, &z, &angle, &size, &aspect, name) < 6)
            break;
        if (!decal_fits(t, x, z, angle, size, aspect)) {
            ++refused;
            continue;
        }
        // Refused decals do not count towards the limit, and the test comes before any picture is
        // loaded for the extra decal.
        if (store->decals.count >= kMaxDecals) {
            too_many = 1;
            break;
        }
        // The picture and its companions are asked for only under a name
        // that passed the outside-name check (a texture may carry one "!").
        if (!check_outside_name(name[0] == '!' ? name + 1 : name))
            continue;
        decal d = {};
        d.colour_texture = hooks().read_texture(name);
        d.normal_texture = texture_companion(name, "_tnorm.png");
        if (!d.normal_texture)
            d.normal_texture = texture_companion(name, "_tnorm.ppm");
        d.specular_texture = texture_companion(name, "_tspec.png");
        if (!d.specular_texture)
            d.specular_texture = texture_companion(name, "_tspec.ppm");
        d.x = x;
        d.z = z;
        d.angle = angle;
        d.size = size;
        d.aspect = aspect;
        // The box and the painting use these two, not the angle, so code that changes the angle
        // must set them again.
        d.sin_angle = (float)std::sin((double)angle);
        d.cos_angle = (float)std::cos((double)angle);
        if (d.colour_texture)
            dyn_array_append(&store->decals, &d);
    }
    hooks().loading_done("Loading decals");
    if (refused)
        terrain_message("%d decals refused: position or size out of range", refused);
    if (too_many)
        terrain_message("Only the first %d decals are kept", kMaxDecals);

    // The buckets are filled only now, when the array is complete and every index is final.
    decal_rebuild_all(t);
    return 1;
}

int write_decals(const terrain* t, const char* folder)
{
    if (!t->decals)
        return 1;
    char path[1024];
    snprintf(path, sizeof path, "%s/decals", folder);
    file_stream* out = file_open(path, "wb");
    if (!out) {
        terrain_message("Can't open 'decals'");
        return 0;
    }
    int nameless = 0;
    for (int i = 0; i < decal_count(t); ++i) {
        const decal* d = decal_at(t, i);
        const char* name = hooks().texture_name(d->colour_texture);
        if (!name) {
            ++nameless;
            continue;
        }
        file_printf(out, "[%f %f] %f %f %f %s\n", (double)d->x, (double)d->z, (double)d->angle, (double)d->size,
                    (double)d->aspect, name);
    }
    if (nameless)
        terrain_message("%d decals not written: their pictures have no name", nameless);
    // Buffered output may fail only when it is flushed, so success is decided by the close.
    if (file_close(out) != 0) {
        terrain_message("Can't write 'decals'");
        return 0;
    }
    return 1;
}

void free_decals(terrain* t)
{
    decal_store* store = t->decals;
    if (!store)
        return;
    dyn_array_free(&store->decals);
    for (dyn_array& b : store->buckets)
        dyn_array_free(&b);
    for (dyn_array& l : store->lists)
        dyn_array_free(&l);
    checked_free(store);
    // With the pointer cleared, decal_count gives 0 and the other operations return early.
    t->decals = nullptr;
}

// The decal must already be in the array, with its final values. Its index goes into every bucket
// its box meets, so one lying across a bucket corner is listed four times.
void decal_insert(terrain* t, int index)
{
    if (!t->decals || index < 0 || index >= decal_count(t))
        return;
    terrain_stamp_decal_area(t, index);
    bucket_range b = buckets_under(t, decal_at(t, index));
    for (int bz = b.z0; bz <= b.z1; ++bz)
        for (int bx = b.x0; bx <= b.x1; ++bx)
            bucket_insert(&t->decals->buckets[bz * decal_bucket_side + bx], index);
}

void decal_remove(terrain* t, int index)
{
    if (!t->decals || index < 0 || index >= decal_count(t))
        return;
    // The ground is stamped while the old box is still known, so that it gets rendered again
    // without the decal. The buckets are also found from that box, so a decal moved beforehand
    // would leave its index behind in the old ones.
    terrain_stamp_decal_area(t, index);
    bucket_range b = buckets_under(t, decal_at(t, index));
    for (int bz = b.z0; bz <= b.z1; ++bz)
        for (int bx = b.x0; bx <= b.x1; ++bx)
            bucket_remove(&t->decals->buckets[bz * decal_bucket_side + bx], index);
}

void decal_renumber(terrain* t, int first, int amount)
{
    if (!t->decals)
        return;
    // Shifting all later indices alike keeps each bucket ascending. Before an insert at 5, the
    // entries 2, 5, 6 become 2, 6, 7 and leave 5 free; after decal 5 is removed, 2, 6 becomes 2,
    // 5.
    for (dyn_array& bucket : t->decals->buckets) {
        int* e = entries(&bucket);
        for (int k = 0; k < bucket.count; ++k)
            if (e[k] >= first)
                e[k] += amount;
    }
}

void decal_rebuild_all(terrain* t)
{
    if (!t->decals)
        return;
    // The buckets are only emptied, not freed. Inserting in array order then puts each index at
    // the end of its buckets, and each insert also stamps the ground under its decal.
    for (dyn_array& bucket : t->decals->buckets)
        bucket.count = 0;
    for (int i = 0; i < decal_count(t); ++i)
        decal_insert(t, i);
}

const dyn_array* decal_clip_to_ground(terrain* t, float x0, float z0, float x1, float z1)
{
    decal_store* store = t->decals;
    if (!store)
        return nullptr;
    // The far edge counts as inside: with buckets 128 wide, a rectangle from 0 to 128 meets
    // buckets 0 and 1. The result is chosen by bucket, so it can hold decals that miss the
    // rectangle itself.
    int bx0 = bucket_of(t, x0), bx1 = bucket_of(t, x1);
    int bz0 = bucket_of(t, z0), bz1 = bucket_of(t, z1);
    if (bx0 == bx1 && bz0 == bz1)
        return &store->buckets[bz0 * decal_bucket_side + bx0];
    store->lists[0].count = 0;
    store->lists[1].count = 0;
    int current = 0;
    for (int bz = bz0; bz <= bz1; ++bz)
        for (int bx = bx0; bx <= bx1; ++bx) {
            // The two lists take turns, since a merge cannot write into its own input: the one at
            // current holds the result so far, the other receives it joined with the next bucket.
            // A decal found in several buckets stays listed once.
            merge_into(&store->lists[1 - current], &store->lists[current],
                       &store->buckets[bz * decal_bucket_side + bx]);
            current = 1 - current;
        }
    return &store->lists[current];
}

void terrain_stamp_decal_area(terrain* t, int index)
{
    if (!t->decals || index < 0 || index >= decal_count(t))
        return;
    const decal* d = decal_at(t, index);
    float gx, gz;
    decal_half_extents(d, &gx, &gz);
    int X0 = held_trunc(((double)d->x - gx) * t->inv_spacing), X1 = held_trunc(((double)d->x + gx) * t->inv_spacing);
    int Z0 = held_trunc(((double)d->z - gz) * t->inv_spacing), Z1 = held_trunc(((double)d->z + gz) * t->inv_spacing);
    if (t->detail_slot_stamps && t->order >= detail_slot_level) {
        // A slot covers 128 cells a side, hence the shift by 7. With order two above
        // detail_slot_level there are 4 x 4 slots and last is 3; cell 300 lies in column 2, which
        // in row 1 is entry (1 << 2) + 2 = 6. Cells outside the field clamp to the edge slots.
        int last = (1 << (t->order - detail_slot_level)) - 1;
        for (int r = clamp_int(Z0 >> 7, 0, last); r <= clamp_int(Z1 >> 7, 0, last); ++r)
            for (int c = clamp_int(X0 >> 7, 0, last); c <= clamp_int(X1 >> 7, 0, last); ++c) {
                int& stamp = t->detail_slot_stamps[(r << (t->order - detail_slot_level)) + c];
                // A slot already waiting keeps its earlier stamp, so repeated edits do not make
                // its request look newer.
                if (stamp == 0)
                    stamp = t->texture_frame;
            }
    }
    // The rings are stamped even when there are no detail slots, and they get the cell range
    // before any clamping to the field.
    terrain_stamp_rings(t, X0, Z0, X1, Z1);
}

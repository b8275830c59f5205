// Collision scheduling: the statue bins, gathering the statues near a rider,
// the speed order of the riders and the pass of one tic.
#include "race/collisions.h"

#include "race/running_order.h"

#include "race/session.h"
#include "riders/lap_timing.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/rider_collisions.h"
#include "riders/sphere_set.h"
#include "terrain/track.h"

#include "core/alloc.h"
#include "core/job_pool.h"

#include <cmath>
#include <cstring>

dyn_array object_bins[kObjectBins];

namespace {

dyn_array scratch[2];
rider* pass_list[rider_slot_count];
float pass_reach[rider_slot_count][4]; // frame position and reach of each listed rider

// Riders within this many feet of a bin border read the neighbouring bins.
constexpr float kGatherReach = 6.0f;
// Replayed riders knock the starting gates for this long after the drop.
constexpr double kGateStampSeconds = 10.0;

int* bin_data(const dyn_array* a)
{
    return static_cast<int*>(a->data);
}

float terrain_extent()
{
    return track.ground ? track.ground->extent : race_terrain.extent;
}

// Room for n ints in a scratch list (its storage is kept between tics).
bool reserve(dyn_array* a, int n)
{
    if (a->capacity >= n)
        return true;
    int room = a->capacity > 0 ? a->capacity : 16;
    while (room < n)
        room *= 2;
    void* grown = checked_realloc(a->data, size_t(room) * sizeof(int));
    if (!grown)
        return false;
    a->data = grown;
    a->capacity = room;
    return true;
}

// The frame a statue is tested in: the identity for one standing upright
// (it faces the camera), else its own orientation.
const float* collision_frame(const statue* s)
{
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return s->face_radius != 0.0f ? identity : s->orientation;
}

void test_statue(rider* r, int index)
{
    statue* s = track_statue(index);
    if (!s->shape)
        return;
    if (race_services.collide_object(r, s->shape, s->position, collision_frame(s)))
        s->contact_tic = current_tic;
}

bool gates_still_move()
{
    return current_tic * seconds_per_tic <= gate_drop_tic * seconds_per_tic + kGateStampSeconds;
}

void offline_pass()
{
    int n = 0;
    for (int slot = 0; slot < rider_slot_count; ++slot)
        if (rider_slots[slot] && slot_status[slot] != slot_from_history)
            pass_list[n++] = rider_slots[slot];
    // The ground contacts of every simulated rider on the job pool first
    // (they read nothing another rider's contacts change); the loop below
    // then makes them in slot order between the statues, as one thread did.
    if (race_services.collide_terrain == rider_collide_terrain)
        rider_prepare_ground_contacts(pass_list, n);
    for (int slot = 0; slot < rider_slot_count; ++slot) {
        rider* r = rider_slots[slot];
        if (!r)
            continue;
        if (slot_status[slot] != slot_from_history)
            gather_nearby_statues(r);
        else if (gates_still_move())
            stamp_gate_statue_contacts(r);
    }
    sort_riders_fastest_first(pass_list, n);
    // Each rider's bounding sphere, so pairs too far apart to touch are
    // passed over without the exact test (which would find nothing).
    for (int i = 0; i < n; ++i) {
        const dReal* p = dBodyGetPosition(rider_get_frame_body(pass_list[i]));
        pass_reach[i][0] = float(p[0]);
        pass_reach[i][1] = float(p[1]);
        pass_reach[i][2] = float(p[2]);
        pass_reach[i][3] = rider_reach(pass_list[i]) * 1.001f + 0.01f; // a margin for rounding
    }
    // The exact tests of the pairs on the job pool first, when the riders'
    // own test is installed: a pair found apart is then passed over.
    const bool prepared = race_services.collide_rider == rider_collide_rider;
    if (prepared)
        rider_prepare_pair_tests(pass_list, n);
    // The pass's last batch is done, and the world step's (when the pool
    // steps its islands) comes only after the one-thread work below, so the
    // pool's workers sleep now and leave their cores to the GL's rasteriser,
    // which draws the frame while the tics run; the step rests them again.
    job_pool_rest();
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) {
            float dx = pass_reach[a][0] - pass_reach[b][0];
            float dy = pass_reach[a][1] - pass_reach[b][1];
            float dz = pass_reach[a][2] - pass_reach[b][2];
            float reach = pass_reach[a][3] + pass_reach[b][3];
            if (dx * dx + dy * dy + dz * dz > reach * reach || (prepared && !rider_pair_may_touch(a, b)))
                continue;
            race_services.collide_rider(pass_list[a], pass_list[b], 0);
        }
    if (prepared)
        rider_forget_pair_tests();
}

void online_pass()
{
    int n = 0;
    for (int slot = 0; slot < rider_slot_count; ++slot) {
        rider* r = rider_slots[slot];
        if (!r || slot_status[slot] != slot_from_history || !rider_contact_enabled(slot))
            continue;
        pass_list[n++] = r;
        if (race_warmup() && gates_still_move())
            stamp_gate_statue_contacts(r);
    }
    rider* own = own_slot < rider_slot_count ? rider_slots[own_slot] : nullptr;
    if (!own)
        return;
    gather_nearby_statues(own);
    if (race_warmup())
        return;
    sort_riders_fastest_first(pass_list, n);
    for (int i = 0; i < n; ++i) {
        rider* r = pass_list[i];
        if (race_services.collide_rider(own, r, 1)) {
            rider_wake(r);
            if (rider_is_simulated(r))
                gather_nearby_statues(r);
        }
    }
}

} // namespace

int object_bin(float v, float extent)
{
    // Single-precision products as the bins were always made, the floor in
    // double: a statue on a border lands in the same bin everywhere.
    float inv = 1.0f / extent;
    float scaled = (v * inv - 0.125f) * float(1.3333333333333333) * 8.0f;
    double b = std::floor(double(scaled));
    if (!(b > 0.0))
        return 0;
    return b >= kObjectBinsSide - 1 ? kObjectBinsSide - 1 : int(b);
}

void object_bins_create()
{
    for (dyn_array& bin : object_bins) {
        dyn_array_free(&bin);
        dyn_array_init(&bin, sizeof(int));
    }
    for (dyn_array& s : scratch)
        if (!s.element_size)
            dyn_array_init(&s, sizeof(int));
}

void object_bins_free()
{
    for (dyn_array& bin : object_bins) {
        dyn_array_free(&bin);
        bin.element_size = sizeof(int);
    }
}

void build_object_bins()
{
    for (dyn_array& bin : object_bins) {
        bin.count = 0;
        bin.element_size = sizeof(int);
    }
    float extent = terrain_extent();
    if (!(extent > 0.0f))
        return;
    for (int i = 0; i < track.statues.count; ++i) {
        const statue* s = track_statue(i);
        if (!s->shape)
            continue;
        float r = sphere_set_radius(s->shape);
        int x0 = object_bin(s->position[0] - r, extent), x1 = object_bin(s->position[0] + r, extent);
        int z0 = object_bin(s->position[2] - r, extent), z1 = object_bin(s->position[2] + r, extent);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                dyn_array_append(&object_bins[z * kObjectBinsSide + x], &i);
    }
}

int merge_ascending(const int* a, int na, const int* b, int nb, int* out)
{
    int i = 0, j = 0, n = 0;
    while (i < na && j < nb) {
        if (a[i] < b[j])
            out[n++] = a[i++];
        else if (b[j] < a[i])
            out[n++] = b[j++];
        else {
            out[n++] = a[i++];
            ++j;
        }
    }
    while (i < na)
        out[n++] = a[i++];
    while (j < nb)
        out[n++] = b[j++];
    return n;
}

void gather_nearby_statues(rider* r)
{
    race_services.collide_terrain(r);
    float extent = terrain_extent();
    if (!(extent > 0.0f) || track.statues.count == 0)
        return;
    const dReal* p = dBodyGetPosition(rider_get_frame_body(r));
    float x = float(p[0]), z = float(p[2]);
    int x0 = object_bin(x - kGatherReach, extent), x1 = object_bin(x + kGatherReach, extent);
    int z0 = object_bin(z - kGatherReach, extent), z1 = object_bin(z + kGatherReach, extent);
    const int* list;
    int count;
    if (x0 == x1 && z0 == z1) {
        const dyn_array& bin = object_bins[z0 * kObjectBinsSide + x0];
        list = bin_data(&bin);
        count = bin.count;
    } else {
        int from = 0;
        scratch[0].count = scratch[1].count = 0;
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                const dyn_array& bin = object_bins[z * kObjectBinsSide + x];
                dyn_array& have = scratch[from];
                dyn_array& into = scratch[1 - from];
                if (!reserve(&into, have.count + bin.count))
                    continue;
                into.count = merge_ascending(bin_data(&have), have.count, bin_data(&bin), bin.count, bin_data(&into));
                from = 1 - from;
            }
        list = bin_data(&scratch[from]);
        count = scratch[from].count;
    }
    for (int k = 0; k < count; ++k)
        if (list[k] >= 0 && list[k] < track.statues.count)
            test_statue(r, list[k]);
}

void stamp_gate_statue_contacts(rider* r)
{
    for (int g = 0; g < track.starting_gate_count; ++g) {
        int index = track.gate_statue[g];
        if (index >= 0 && index < track.statues.count)
            test_statue(r, index);
    }
}

int rider_contact_enabled(int slot)
{
    rider* own = own_slot < rider_slot_count ? rider_slots[own_slot] : nullptr;
    if (!own)
        return 1;
    rider* r = rider_slot_record(slot) && rider_slots[slot] ? rider_slots[slot] : nullptr;
    if (!r)
        return 0;
    // A remote rider not heard from for a second is passed through.
    if (slot != own_slot &&
        float(current_tic - running_order_get_hooks().last_heard_tic(slot)) * float(seconds_per_tic) >= 1.0f)
        return 0;
    if (running_count <= 1)
        return 1;
    // Before the drop and for the first seconds after it everybody meets
    // everybody, so the pack is not thinned while the off-course test
    // cannot yet judge anyone.
    if ((current_tic - gate_drop_tic) * seconds_per_tic < off_course_bias)
        return 1;
    if (rider_is_finished(own) || race_services.rider_off_course(own))
        return 1;
    if (rider_is_finished(r) || race_services.rider_off_course(r))
        return 0;
    return 1;
}

float rider_speed(rider* r)
{
    const dReal* v = dBodyGetLinearVel(rider_get_frame_body(r));
    float x = float(v[0]), y = float(v[1]), z = float(v[2]);
    float sq = x * x + y * y + z * z;
    return float(std::sqrt(double(sq)));
}

void speed_heap_sift_down(rider** list, int n, int i)
{
    for (;;) {
        int child = 2 * i + 1;
        if (child >= n)
            return;
        if (child + 1 < n && rider_speed(list[child + 1]) < rider_speed(list[child]))
            ++child;
        if (!(rider_speed(list[i]) > rider_speed(list[child])))
            return;
        rider* t = list[i];
        list[i] = list[child];
        list[child] = t;
        i = child;
    }
}

void sort_riders_fastest_first(rider** list, int n)
{
    for (int i = n / 2 - 1; i >= 0; --i)
        speed_heap_sift_down(list, n, i);
    for (int l = 0; l < n; ++l) {
        int last = n - 1 - l;
        rider* t = list[0];
        list[0] = list[last];
        list[last] = t;
        speed_heap_sift_down(list, last, 0);
    }
}

void collision_pass()
{
    if (race_online())
        online_pass();
    else
        offline_pass();
}

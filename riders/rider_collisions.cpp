// Rider collisions with the ground, objects and other riders
// (rider_collisions.h).
#include "riders/rider_collisions.h"

#include "riders/contact_deferral.h"
#include "riders/ground_contacts.h"
#include "riders/rider.h"
#include "riders/rider_body_local.h"
#include "riders/rider_crash.h"
#include "riders/rider_parts_local.h"
#include "riders/rider_steering.h"
#include "riders/rider_step_local.h"
#include "riders/sphere_set.h"

#include "core/job_pool.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

using namespace ride;

namespace {

// The front parts: front wheel and lower fork.
constexpr int front_bits = part_bit_front_wheel | part_bit_lower_fork;

float frame_speed(const rider* r)
{
    return body_speed(r->bodies[body_frame]);
}

void raise_immunity(rider* r, float to)
{
    r->crash_immunity = max_f(r->crash_immunity, to);
}

// The front end of the hitter met the other rider: the hitter is spared a
// crash for a second at speed, and a rider already immune keeps it longer.
void front_hit(rider* hitter, rider* hit)
{
    if (hit->crash_timer < 1 && frame_speed(hit) >= 5.0f) {
        if (frame_speed(hitter) >= 10.0f)
            raise_immunity(hitter, 128.0f);
        if (hit->crash_immunity < 0.0f)
            hit->crash_immunity = min_f(hit->crash_immunity, -640.0f);
    }
}

// Rider contacts less than this apart (tics) make one run.
constexpr int contact_gap_tics = 32;
// A computer rider in recovery whose contacts with other riders have run
// this long (3 s) is tangled with them.
constexpr int tangled_tics = 384;

// Two computer riders in recovery that have touched riders without a
// break for 3 s are tangled: their bikes hooked together in a pile-up
// and each one's push dragged the other, both knocked down again and
// again at walking pace; a pair went round a whole lap so in four
// minutes. They pass through one another until one reaches a point of
// its path or meets another rider (a new run of contacts).
bool tangled(const rider* r)
{
    return r->personality_index > 0 && r->stuck_state > 0 && r->contact_since_tic >= 0 &&
           current_tic - r->contact_since_tic > tangled_tics;
}

}  // namespace

int body_shape_vs_terrain(sphere_set* shape, dBodyID body)
{
    if (!shape || !rider_ground)
        return 0;
    vec3 p;
    float rot[9];
    body_pose(body, &p, rot);
    return sphere_set_terrain_joints(shape, body, p, rot, rider_ground);
}

int body_shape_vs_set(sphere_set* shape, dBodyID body, sphere_set* other, dBodyID other_body, vec3 other_position,
                      const float other_rotation[9], int mode)
{
    if (!shape || !other)
        return 0;
    vec3 p;
    float rot[9];
    body_pose(body, &p, rot);
    return sphere_sets_contacts(shape, body, p, rot, other, other_body, other_position, other_rotation, mode);
}

int rider_parts_vs_set(rider* r, sphere_set* shape, dBodyID body, vec3 position, const float rotation[9], int mode,
                       int front_only_test)
{
    if (!shape)
        return 0;
    int front_mode = front_only_test ? -1 : mode;
    int bits = 0;
    // The set is the pair's second body (B): the tyre is A.
    if (sphere_set_wheel_contacts(shape, body, position, rotation, &r->front_contact, front_mode))
        bits |= part_bit_front_wheel;
    if (sphere_set_wheel_contacts(shape, body, position, rotation, &r->rear_contact, mode))
        bits |= part_bit_rear_wheel;
    struct {
        sphere_set* s;
        int body;
        int bit;
        int mode;
    } parts[] = {
        {r->frame.shape, body_frame, part_bit_frame, mode},
        {r->upper_fork.shape, body_upper_fork, part_bit_upper_fork, front_mode},
        {r->lower_fork.shape, body_lower_fork, part_bit_lower_fork, front_mode},
        {r->swingarm.shape, body_swingarm, part_bit_swingarm, mode},
        {r->rider_shape, body_torso, part_bit_rider, mode},
    };
    for (auto& p : parts)
        if (body_shape_vs_set(p.s, r->bodies[p.body], shape, body, position, rotation, p.mode))
            bits |= p.bit;
    return bits;
}

namespace {

// The ground contact a job worked out for a slot this tic, made when the
// pass asks for it: the tic plus 1 (0 none) and what it returned. A cache
// line each, as jobs of neighbouring slots write theirs at once.
// The job also works out the rider's bounding sphere for the pair tests
// (nothing between the ground contacts and the pairs moves a body), stamped
// with the tic plus 1 as well.
struct alignas(64) prepared_contact {
    int tic_plus_one;
    int touched;
    int bound_tic_plus_one;
    vec3 centre;
    float reach;
};
prepared_contact prepared[rider_slot_count];

int collide_terrain_now(rider* r);

// A rider's bounding sphere: its frame's position, and a hair more than
// its parts' own reach, so rounding never skips a pair the exact test would
// find touching.
void bounding_sphere(const rider* r, vec3* centre, float* reach)
{
    *centre = body_position(r->bodies[body_frame]);
    *reach = rider_reach(r) * 1.001f + 0.01f;
}

void prepare_job(int i, void* context)
{
    rider* r = static_cast<rider* const*>(context)[i];
    contact_deferral_begin(r->slot);
    int touched = collide_terrain_now(r);
    contact_deferral_end();
    prepared_contact& p = prepared[r->slot];
    p.tic_plus_one = current_tic + 1;
    p.touched = touched;
    bounding_sphere(r, &p.centre, &p.reach);
    p.bound_tic_plus_one = current_tic + 1;
}

}  // namespace

int rider_ground_contact_ops(const rider* r)
{
    // A joint and a force for each tyre, a joint for each part sphere.
    int ops = 4;
    const sphere_set* parts[] = {r->frame.shape, r->upper_fork.shape, r->lower_fork.shape, r->swingarm.shape,
                                 r->rider_shape};
    for (const sphere_set* p : parts)
        if (p)
            ops += p->count;
    return ops;
}

int rider_pool_min_riders = 16;

void rider_prepare_ground_contacts(rider* const* riders, int count)
{
    if (job_pool_threads() <= 1 || count < 2 || count < rider_pool_min_riders)
        return;
    job_pool_run(count, prepare_job, const_cast<rider**>(riders));
}

int rider_collide_terrain(rider* r)
{
    if (r->slot >= 0 && r->slot < rider_slot_count && prepared[r->slot].tic_plus_one == current_tic + 1) {
        prepared[r->slot].tic_plus_one = 0;
        contact_deferral_apply(r->slot);
        return prepared[r->slot].touched;
    }
    return collide_terrain_now(r);
}

namespace {

int collide_terrain_now(rider* r)
{
    const terrain* t = rider_ground;
    if (!t)
        return 0;
    dBodyID frame = r->bodies[body_frame];
    float grip = 1.0f;
    if (r->arcade)
        grip = 1.0f - 0.375f * clamp01(4.0f * std::fabs(body_lean_angle(frame)) / pi);
    int ground = 0;
    ground |= wheel_terrain_contact(t, &r->front_contact, grip);
    ground |= wheel_terrain_contact(t, &r->rear_contact, grip);
    ground |= body_shape_vs_terrain(r->frame.shape, frame);

    int parts = 0;
    parts |= body_shape_vs_terrain(r->upper_fork.shape, r->bodies[body_upper_fork]);
    parts |= body_shape_vs_terrain(r->lower_fork.shape, r->bodies[body_lower_fork]);
    parts |= body_shape_vs_terrain(r->swingarm.shape, r->bodies[body_swingarm]);

    dBodyID torso = r->bodies[body_torso];
    if (body_shape_vs_terrain(r->rider_shape, torso)) {
        parts = 1;
        vec3 up = body_world_vector(torso, {0.0f, 1.0f, 0.0f});
        if (up.y < 0.0f && body_speed_sq(torso) > 25.0f && r->crash_timer <= 0 && !(r->crash_immunity < 0.0f) &&
            !rider_walking_bike(r))
            rider_crash(r);
    }
    // A frame or wheel on the ground alone is riding, not down.
    if (parts && r->down == 0)
        r->down = 1;
    return ground | parts ? 1 : 0;
}

}  // namespace

int rider_collide_object(rider* r, sphere_set* shape, dBodyID body, const float position[3],
                         const float rotation[9])
{
    if (!shape)
        return 0;
    vec3 p = {position[0], position[1], position[2]};
    int bits = 0;
    if (sphere_set_wheel_contacts(shape, body, p, rotation, &r->front_contact, 0))
        bits |= part_bit_front_wheel;
    if (sphere_set_wheel_contacts(shape, body, p, rotation, &r->rear_contact, 0))
        bits |= part_bit_rear_wheel;
    part_ref parts[part_count];
    parts_of(r, parts);
    for (int i = first_solid_part; i < part_count; ++i) {
        const part_ref& q = parts[i];
        if (body_shape_vs_set(q.shape, r->bodies[q.body], shape, body, p, rotation, 0))
            bits |= q.bit;
    }

    if ((bits & part_bit_rider) && r->crash_timer == 0) {
        vec3 v = body_velocity(r->bodies[body_torso]);
        if (body)
            v = v - body_velocity(body);
        if (length_sq(v) > 400.0f && !(r->crash_immunity < 0.0f))
            rider_crash(r);
    }
    return bits;
}

int rider_collide_rider(rider* a, rider* b, int online)
{
    // One contact joint per pair and tic; a rider already in a rider
    // contact this tic gets penalty forces, so three riders in a heap do
    // not stack joints against each other.
    if (!online && tangled(a) && tangled(b))
        return 0;
    int mode = (a->rider_contact_tic == current_tic || b->rider_contact_tic == current_tic) ? 1 : 0;
    part_ref parts[part_count];
    parts_of(a, parts);
    int a_bits = 0, b_bits = 0;
    for (int i = 0; i < part_count; ++i) {
        const part_ref& p = parts[i];
        if (!p.shape)
            continue;
        int front_test = (p.bit == part_bit_front_wheel || p.bit == part_bit_upper_fork ||
                          p.bit == part_bit_lower_fork)
                             ? 0
                             : online;
        dBodyID body = a->bodies[p.body];
        vec3 pos;
        float rot[9];
        body_pose(body, &pos, rot);
        int hits = rider_parts_vs_set(b, p.shape, body, pos, rot, mode, front_test);
        b_bits |= hits;
        if (hits)
            a_bits |= p.bit;
    }
    if (b_bits == 0)
        return 0;

    if ((a_bits & front_bits) && (b_bits & front_bits)) {
        // Front to front: both spared at speed.
        if (frame_speed(a) >= 10.0f)
            raise_immunity(a, 64.0f);
        if (frame_speed(b) >= 10.0f)
            raise_immunity(b, 64.0f);
    } else if (a_bits & front_bits) {
        front_hit(a, b);
    } else if (b_bits & front_bits) {
        front_hit(b, a);
    }
    for (rider* x : {a, b}) {
        if (x->contact_since_tic < 0 || x->rider_contact_tic < 0 || current_tic - x->rider_contact_tic > contact_gap_tics)
            x->contact_since_tic = current_tic;
        x->rider_contact_tic = current_tic;
    }
    std::memset(a->picked_line_ids, 0, sizeof a->picked_line_ids);
    std::memset(b->picked_line_ids, 0, sizeof b->picked_line_ids);
    return b_bits;
}

int rider_noop(rider*)
{
    return 0;
}

float rider_reach(const rider* r)
{
    vec3 centre = body_position(r->bodies[body_frame]);
    part_ref parts[part_count];
    parts_of(r, parts);
    float reach = 0.0f;
    for (const part_ref& p : parts) {
        float size = p.shape ? p.shape->bounding_radius : 0.0f;
        // The tyres meet other sets as tori, whatever their own shapes.
        if (p.body == body_front_wheel)
            size = max_f(size, r->front_contact.ring_radius + r->front_contact.tube_radius);
        else if (p.body == body_rear_wheel)
            size = max_f(size, r->rear_contact.ring_radius + r->rear_contact.tube_radius);
        else if (!p.shape)
            continue;
        float d = length_of(body_position(r->bodies[p.body]) - centre) + size;
        reach = max_f(reach, d);
    }
    return reach;
}

namespace {

// Which pairs of the last prepared list were tested apart on the pool:
// bit j of row i (i < j) set when the pair was tested, and in touching
// when it touched. A cache line a row, as neighbouring rows are written at
// once.
constexpr int pair_words = (rider_slot_count + 63) / 64;
struct alignas(64) pair_row {
    uint64_t tested[pair_words];
    uint64_t touching[pair_words];
};
pair_row pair_rows[rider_slot_count];
int pair_rows_count = 0;

// What rider_collide_rider(a, b, 0) finds touching, written nowhere: each
// part of a with a shape, posed, against b's tyres and b's solid parts.
bool riders_touch(const rider* a, const rider* b)
{
    part_ref parts[part_count];
    parts_of(a, parts);
    struct {
        const sphere_set* s;
        int body;
    } solid[] = {{b->frame.shape, body_frame},
                 {b->upper_fork.shape, body_upper_fork},
                 {b->lower_fork.shape, body_lower_fork},
                 {b->swingarm.shape, body_swingarm},
                 {b->rider_shape, body_torso}};
    vec3 solid_position[5];
    float solid_rotation[5][9];
    for (int k = 0; k < 5; ++k)
        body_pose(b->bodies[solid[k].body], &solid_position[k], solid_rotation[k]);
    for (const part_ref& p : parts) {
        if (!p.shape)
            continue;
        vec3 position;
        float rotation[9];
        body_pose(a->bodies[p.body], &position, rotation);
        if (sphere_set_wheel_touches(p.shape, position, rotation, &b->front_contact) ||
            sphere_set_wheel_touches(p.shape, position, rotation, &b->rear_contact))
            return true;
        for (int k = 0; k < 5; ++k)
            if (solid[k].s && sphere_sets_touch(solid[k].s, solid_position[k], solid_rotation[k], p.shape, position,
                                                rotation))
                return true;
    }
    return false;
}

struct pair_job {
    rider* const* riders;
    int count;
    const vec3* centre;
    const float* reach;
};

// Row i: every later rider whose bounding sphere meets rider i's.
void pair_row_job(int i, void* context)
{
    const pair_job* job = static_cast<const pair_job*>(context);
    pair_row& row = pair_rows[i];
    for (uint64_t& w : row.tested)
        w = 0;
    for (uint64_t& w : row.touching)
        w = 0;
    for (int j = i + 1; j < job->count; ++j) {
        float s = job->reach[i] + job->reach[j];
        if (length_sq(job->centre[j] - job->centre[i]) >= s * s)
            continue;
        const uint64_t bit = uint64_t(1) << (j % 64);
        row.tested[j / 64] |= bit;
        if (riders_touch(job->riders[i], job->riders[j]))
            row.touching[j / 64] |= bit;
    }
}

// Centres and reaches once per rider (from the ground contacts' jobs when
// they ran this tic): the pair loops then only compare.
void bounding_spheres(rider* const* riders, int count, vec3* centre, float* reach)
{
    for (int i = 0; i < count; ++i) {
        const rider* r = riders[i];
        prepared_contact* p = r->slot >= 0 && r->slot < rider_slot_count ? &prepared[r->slot] : nullptr;
        const vec3 f = p ? body_position(r->bodies[body_frame]) : vec3{};
        if (p && p->bound_tic_plus_one == current_tic + 1 && f.x == p->centre.x && f.y == p->centre.y &&
            f.z == p->centre.z) {
            p->bound_tic_plus_one = 0;
            centre[i] = p->centre;
            reach[i] = p->reach;
        } else {
            bounding_sphere(r, &centre[i], &reach[i]);
        }
    }
}

bool pair_tests_on_pool(int count)
{
    return job_pool_threads() > 1 && count >= 2 && count >= rider_pool_min_riders;
}

// The pair tests from bounding spheres already worked out (count at most
// rider_slot_count).
void prepare_pair_tests(rider* const* riders, int count, const vec3* centre, const float* reach)
{
    pair_rows_count = 0;
    if (!pair_tests_on_pool(count))
        return;
    pair_job job = {riders, count, centre, reach};
    job_pool_run(count, pair_row_job, &job);
    pair_rows_count = count;
}

}  // namespace

void rider_prepare_pair_tests(rider* const* riders, int count)
{
    pair_rows_count = 0;
    if (!pair_tests_on_pool(count))
        return;
    if (count > rider_slot_count)
        count = rider_slot_count;
    vec3 centre[rider_slot_count];
    float reach[rider_slot_count];
    bounding_spheres(riders, count, centre, reach);
    prepare_pair_tests(riders, count, centre, reach);
}

int rider_pair_may_touch(int i, int j)
{
    if (i > j) {
        int t = i;
        i = j;
        j = t;
    }
    if (i < 0 || j >= pair_rows_count)
        return 1;
    const uint64_t bit = uint64_t(1) << (j % 64);
    const pair_row& row = pair_rows[i];
    return !(row.tested[j / 64] & bit) || (row.touching[j / 64] & bit) ? 1 : 0;
}

void rider_forget_pair_tests()
{
    pair_rows_count = 0;
}

int rider_collide_all(rider* const* riders, int count)
{
    vec3 centre[rider_slot_count];
    float reach[rider_slot_count];
    if (count > rider_slot_count)
        count = rider_slot_count;
    bounding_spheres(riders, count, centre, reach);
    prepare_pair_tests(riders, count, centre, reach);
    int touched = 0;
    if (pair_rows_count == count) {
        // Tested on the pool: the pairs found touching, in the same order.
        for (int i = 0; i < count; ++i)
            for (int w = 0; w < pair_words; ++w)
                for (uint64_t bits = pair_rows[i].touching[w]; bits; bits &= bits - 1) {
                    const int j = w * 64 + __builtin_ctzll(bits);
                    if (rider_collide_rider(riders[i], riders[j], 0))
                        ++touched;
                }
        rider_forget_pair_tests();
        return touched;
    }
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j) {
            float s = reach[i] + reach[j];
            if (length_sq(centre[j] - centre[i]) >= s * s || !rider_pair_may_touch(i, j))
                continue;
            if (rider_collide_rider(riders[i], riders[j], 0))
                ++touched;
        }
    rider_forget_pair_tests();
    return touched;
}

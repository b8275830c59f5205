// The roost particle pool: two lists through one array, spawning and
// freeing in constant time, nothing allocated during a race.
#include "race/roost_particles.h"

#include "riders/physics.h"

#include "terrain/terrain.h"
#include "terrain/track.h"

#include <algorithm>

namespace {

// Moves each particle between a free and an active list that share the one next pointer, so a
// particle is on one list at a time. Spawning pops the head of the free list and pushes it onto
// the active list; the tic update walks that list, moves each particle, copies its state to its
// billboard and returns the landed ones. A particle knows its billboard only by index, so
// attach_roost_billboards has to run again once a track's billboards are remade.
roost_particle pool[roost_pool_size];
roost_particle* free_list = nullptr;
roost_particle* active_list = nullptr;
int active_count = 0;
// Until the first reset every particle is free and owns no billboard.
bool pool_ready = false;
int first_pool_billboard = -1;

billboard* particle_billboard(const roost_particle* p)
{
    if (p->billboard < 0 || p->billboard >= track.billboards.count)
        return nullptr;
    return track_billboard(p->billboard);
}

void ensure_pool()
{
    // Before the first reset free_list is null, which a spawn would take for an exhausted pool.
    if (!pool_ready)
        reset_roost_particles();
}

uint8_t faded(uint8_t value, int8_t fade)
{
    // Summed as int and clamped, since a byte would wrap: 250 + 10 stops at 255, 5 - 10 at 0.
    return (uint8_t)std::clamp((int)value + (int)fade, 0, 255);
}

constexpr float gravity = 32.0f; // ft/s²

} // namespace

void attach_roost_billboards(int first_billboard)
{
    first_pool_billboard = first_billboard;
    reset_roost_particles();
}

void reset_roost_particles()
{
    for (int i = 0; i < roost_pool_size; ++i) {
        roost_particle& p = pool[i];
        p = {};
        p.billboard = first_pool_billboard >= 0 ? first_pool_billboard + i : -1;
        p.next = i + 1 < roost_pool_size ? &pool[i + 1] : nullptr;
        if (billboard* b = particle_billboard(&p))
            b->texture = 0;
    }
    free_list = &pool[0];
    active_list = nullptr;
    active_count = 0;
    pool_ready = true;
}

int spawn_roost_particle(const float position[3], const float velocity[3], const roost_type* type)
{
    ensure_pool();
    roost_particle* p = free_list;
    if (!p)
        return 0;
    // Read before next is reused for the active list below, or the rest of the free list would be
    // lost.
    free_list = p->next;
    for (int k = 0; k < 3; ++k) {
        p->position[k] = position[k];
        p->velocity[k] = velocity[k];
    }
    p->type = type;
    if (billboard* b = particle_billboard(p)) {
        b->size = type->size;
        b->texture = type->texture;
        for (int k = 0; k < 3; ++k)
            b->position[k] = p->position[k];
        for (int k = 0; k < 4; ++k)
            b->tint[k] = type->colour[k];
    }
    p->next = active_list;
    active_list = p;
    ++active_count;
    return 1;
}

void update_roost_particles()
{
    const float dt = (float)seconds_per_tic;
    // link is the address of the pointer that leads to p, so the head and a middle particle are
    // unlinked by the same store.
    roost_particle** link = &active_list;
    while (roost_particle* p = *link) {
        const roost_type* type = p->type;
        for (int k = 0; k < 3; ++k)
            p->position[k] += dt * p->velocity[k];
        float m = (float)(1.0 - (double)type->drag * seconds_per_tic);
        p->velocity[0] *= m;
        p->velocity[2] *= m;
        // Gravity takes 32 / 128 = 0.25 ft/s per tic; the position has already moved with the old
        // velocity.
        p->velocity[1] = m * p->velocity[1] - gravity * dt;
        billboard* b = particle_billboard(p);
        if (b) {
            for (int k = 0; k < 3; ++k)
                b->position[k] = p->position[k];
            b->size += type->grow * dt;
            for (int k = 0; k < 4; ++k)
                b->tint[k] = faded(b->tint[k], type->fade[k]);
        }
        // Only a falling particle lands: one thrown up from below the
        // surface flies until it comes down through it.
        if (p->velocity[1] < 0.0f && track.ground &&
            terrain_height_at(track.ground, p->position[0], p->position[2]) > p->position[1]) {
            if (b)
                b->texture = 0;
            *link = p->next;
            // Overwritten only after *link has taken the old value; link itself stays, as it now
            // leads to the following particle.
            p->next = free_list;
            free_list = p;
            --active_count;
            continue;
        }
        link = &p->next;
    }
}

const roost_particle* roost_active_particles()
{
    return active_list;
}

int roost_active_count()
{
    return active_count;
}

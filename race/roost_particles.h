// Roost particles: the dirt that spinning wheels throw up. A fixed pool of
// 2000, each owning one billboard of the track for as long as the track is
// loaded; a particle flies under drag and gravity, grows and fades, and
// goes back to the pool when it falls below the ground. They are
// simulation state: they move only with the race tic.
#pragma once

struct roost_type;

constexpr int roost_pool_size = 2000;

struct roost_particle {
    float position[3];        // feet
    float velocity[3];        // feet per second
    int billboard;            // index into the track's billboards; -1 none
    const roost_type* type;   // the tile's roost type it was thrown as
    roost_particle* next;     // on the free or the active list
};

// At track load, once the pool's 2000 billboards are made: particle i owns
// billboard first_billboard + i (-1: none) for as long as the track is
// loaded. Then resets the pool.
void attach_roost_billboards(int first_billboard);

// At every track load (also of the same track): every particle back on the
// free list in pool order, each of their billboards hidden (texture 0).
void reset_roost_particles();

// Launches one particle: 1, or 0 when the pool is exhausted (the particle
// is dropped). Installed as the riders' spawn hook.
int spawn_roost_particle(const float position[3], const float velocity[3], const roost_type* type);

// Advances every flying particle by one tic.
void update_roost_particles();

// The flying particles, newest first, for drawing; null when none.
const roost_particle* roost_active_particles();
int roost_active_count();

// Roost: a wheel touching the ground throws dirt (roost) or, on wet tiles,
// splashes. Once a tic per rider each wheel's contact reads the roost types
// of the ground tile under it and hands each new particle to the race's
// particle pool through the spawn_roost_particle hook (rider_hooks.h); the
// particles' motion, fading and drawing are the race's. Random numbers come
// from the simulation's generator (core/random.h), in a fixed order: per
// roost type the count draw, then per particle the angle draw (roost only),
// the three component draws and, for splashes, the speed draw.
#pragma once

struct rider;
struct wheel_contact;

// The particles of one wheel contact: at most max_count per roost type (so
// at most 4 x max_count), sprayed up the tyre within max_angle (rad) of the
// contact. Nothing when the wheel does not touch. Allocates nothing.
void emit_roost(const wheel_contact* wheel, int max_count, float max_angle);

// The spray angle of a spinning tyre: from slow_angle at slow_speed to
// fast_angle at fast_speed (wheel spin rates, rad/s, compared squared),
// capped at max_angle. Equal speed limits switch at that speed.
float roost_spray_angle(float spin_sq, float slow_angle, float fast_angle, float slow_speed, float fast_speed,
                        float max_angle);

// The tic's probe and roost of one rider: the roost limit from the
// roost-frequency setting (nothing at all this tic when it is 0), the
// probe of a rider not simulated here, then the front wheel's roost
// (within pi/8) and the rear wheel's (all round).
void rider_update_wheel_contacts(rider* r);

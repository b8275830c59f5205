// Services the riders library takes from the race code above it: messages
// for the player, whether a slot counts as absent and the roost particles.
// Each has a harmless default (the core's message line; a slot is absent
// when it holds no rider; a particle is dropped); the game installs the real functions at start-up and tests
// install their own.
#pragma once

struct roost_type;

struct rider_hooks {
    // Tells the player something (the game's message line).
    void (*show_message)(const char* text);
    // 1 when the slot is to be treated as absent (empty, not shown in an
    // online warm-up, a history rider out of date or out of contact).
    int (*rider_hidden)(int slot);
    // Takes one roost particle (world position and velocity, ft and ft/s)
    // of the ground's roost type into the race's particle pool: 1 when
    // taken, 0 when the pool is full. The default drops it.
    int (*spawn_roost_particle)(const float position[3], const float velocity[3], const roost_type* type);
};

// The hooks in force; never null, and no entry is null.
const rider_hooks* rider_get_hooks();

// Installs hooks; null entries (or a null table) take the defaults.
void rider_set_hooks(const rider_hooks* hooks);

// Formats a message for the player through the show_message hook.
void rider_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

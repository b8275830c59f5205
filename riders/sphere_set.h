// Collision shapes made of spheres (".shp" files), for every solid thing but
// a tyre: the seven parts of a rider and the track's statues. A shape is read
// once and cached by its exact file name; each owner holds its own instance,
// a copy whose centres are rewritten to world coordinates for its pose.
//
// The ".shp" text, read with the stream scanf: the sphere count "%d", then
// per sphere three "%f" reads (centre x, y, z in the owner's body frame) and
// one "%f %f %f %f" read (radius, friction, spring, damping). Units: feet,
// pounds per foot for the spring, pound-seconds per foot for the damping.
#pragma once
#include "riders/contact.h"
#include "riders/vec3.h"

#include <ode/ode.h>

struct terrain_hooks;

struct sphere {
    float x, y, z;
    float radius;
    float friction; // mu
    float spring;   // kp
    float damping;  // kd
};

// One allocation: this header, count sphere records, then the name and its
// terminating zero.
struct sphere_set {
    char* name;
    int count;
    sphere* spheres;
    const sphere_set* source; // the cached shape this instance copies; null in the cache
    float bounding_radius;    // largest |centre| + radius in the body frame; 0 when empty
};

// The cached shape of a file name, read on first use. Null without a message
// when the file cannot be opened or read, or holds a count or a value out of
// range (that one is logged); nothing is cached then.
const sphere_set* sphere_set_cache_get(const char* name);

// A new instance of the shape, owned by the caller and freed with
// checked_free. Null when the shape cannot be had.
sphere_set* load_sphere_set(const char* name);

// Rewrites the instance's centres as rotation x (the shape's centre) +
// position; rotation is 3 x 3, row by row. Radii and contact values stay.
void sphere_set_to_world(sphere_set* instance, vec3 position, const float rotation[9]);
// The same into out (room for the instance's count), the instance left as
// it is: the world spheres a reader may take while other threads read the
// instance too. A cached shape's spheres are copied as they stand.
void sphere_set_world_spheres(const sphere_set* instance, vec3 position, const float rotation[9], sphere* out);

const char* sphere_set_name(const sphere_set* instance);
float sphere_set_radius(const sphere_set* instance);

// 0 when index is not a sphere of the set; else 1 with the centre stored in
// the instance now (body frame until the first sphere_set_to_world) and the
// radius.
int sphere_set_sphere(const sphere_set* instance, int index, vec3* centre, float* radius);

// Frees every cached shape and the cache, at exit.
void free_sphere_sets();

// Writes a ".shp" file in the one fixed print format of shipped shapes (four
// decimals), so equal spheres give equal bytes and a stable digest. 1, or 0
// when the file cannot be written.
int write_sphere_set(const char* path, const sphere* spheres, int count);

// Fills the shape entries of a terrain hook table (statue shapes) with this
// library's loader and release.
void sphere_set_terrain_hooks(terrain_hooks* hooks);

// Parses ".shp" text already in memory into a new uncached shape named name
// (for the cache, the stock-shape check and fuzzing). Same rules as the cache.
sphere_set* read_sphere_set_text(const char* name, const char* text, int length);

// Modes of the contact routines.
constexpr int contact_mode_test = -1;  // overlap test only
constexpr int contact_mode_joint = 0;  // a contact joint in the contact group
constexpr int contact_mode_force = 1;  // any other value: a penalty force

// Springs never push harder than this, in pounds; penalty forces are cut to
// plus or minus penalty_force_limit.
constexpr float sphere_spring_force_limit = 2500.0f;
constexpr float penalty_force_limit = 1000.0f;

// The surface of one sphere pair at a depth: the weaker spring (cut so that
// depth x kp stays at or below the spring force limit), the weaker damping
// and friction, and the soft ERP and CFM made from them.
struct sphere_pair_surface {
    float kp, kd, mu;
    float erp, cfm;
};
sphere_pair_surface sphere_pair_softness(const sphere& a, const sphere& b, float depth);

// Two spheres: 1 when they overlap (touching exactly is no contact), else 0.
// Bodies may be null. The state record, when given, receives the contact.
int sphere_pair_contact(const sphere& a, dBodyID body_a, const sphere& b, dBodyID body_b, int mode,
                        contact_state* state);

// Whether two spheres overlap (touching exactly is no contact): the test
// that sphere_pair_contact makes first.
inline bool spheres_overlap(const sphere& a, const sphere& b)
{
    vec3 d = vec3{b.x, b.y, b.z} - vec3{a.x, a.y, a.z};
    float reach = a.radius + b.radius;
    return length_sq(d) < reach * reach;
}

// Every sphere of set A against every sphere of set B, both re-posed first;
// 1 when any pair overlaps.
int sphere_sets_contacts(sphere_set* a, dBodyID body_a, vec3 position_a, const float rotation_a[9], sphere_set* b,
                         dBodyID body_b, vec3 position_b, const float rotation_b[9], int mode);

// The set against a wheel's tyre. When the deepest touch is positive and the
// wheel has no ground contact this tic (depth exactly 0), the touch becomes
// the wheel's contact state. 1 when any sphere touches the tyre.
int sphere_set_wheel_contacts(sphere_set* set, dBodyID body, vec3 position, const float rotation[9],
                              wheel_contact* wheel, int mode);

// What sphere_sets_contacts and sphere_set_wheel_contacts return, found
// without writing anything (the sets' world spheres are worked out on the
// stack), so that several threads may test sets and wheels they share.
int sphere_sets_touch(const sphere_set* a, vec3 position_a, const float rotation_a[9], const sphere_set* b,
                      vec3 position_b, const float rotation_b[9]);
int sphere_set_wheel_touches(const sphere_set* set, vec3 position, const float rotation[9],
                             const wheel_contact* wheel);

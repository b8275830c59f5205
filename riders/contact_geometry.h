// The pure geometry behind every contact a bike makes: a wheel is a torus
// (ring radius R around the wheel centre, tube radius r), every other part a
// set of spheres, and the ground is handed over one triangle at a time.
// Nothing here keeps state or touches the physics engine.
//
// Triangles: vertices P0, P1, P2 ordered so that the face vector
// N = (P1 - P0) x (P2 - P0) points up, out of the ground; the inside tests
// rely on that order. Depth is positive for penetration (0 or less is no
// contact) and normals point from the ground into the touching body.
#pragma once
#include "riders/vec3.h"

struct contact_result {
    float depth;
    vec3 point;
    vec3 normal;
};

// Up to four Newton steps on f(t) = a0 + a1 t + a2 t^2 + a3 t^3 + a4 t^4 from
// start; a step that makes |f| larger is refused, and a derivative below
// 2^-30 in size stops the refinement.
float quartic_newton_root(const float a[5], float start);

// The point of the ring (radius R around centre, in the plane perpendicular
// to axis) nearest to point. A point on the axis still gets a ring point,
// taken from the first usable combination of the coordinate axes.
vec3 ring_closest_point(vec3 centre, vec3 axis, float R, vec3 point);

// The wheel torus against one triangle: the contact that drives the physics.
// Returns the depth. The normal is left unnormalised for an edge or vertex
// contact away from the tube's core; the caller normalises what it keeps.
float wheel_triangle_contact(vec3 centre, vec3 axle, float R, float r, const vec3 tri[3], contact_result* out);

// True when the three vertices lie on one side of the wheel's plane, each
// beyond the tube's reach of it (with a small margin for rounding). Every
// point of the tube lies within r of that plane, so such a triangle's edges
// and vertices cannot touch it: wheel_triangle_contact could give a positive
// depth only through its face steps (a wheel sunk under the face), which
// wheel_triangle_probe runs alone with the same result.
bool beyond_wheel_slab(vec3 centre, vec3 axle, float r, const vec3 tri[3]);

// The cheaper probe: face and disc contacts only, with a unit normal; 0 when
// only an edge or a vertex of the triangle could touch.
float wheel_triangle_probe(vec3 centre, vec3 axle, float R, float r, const vec3 tri[3], contact_result* out);

// A sphere against one triangle, with a unit normal. A centre more than a
// radius below the face counts only while it stands over the triangle.
float sphere_triangle_contact(vec3 centre, float radius, const vec3 tri[3], contact_result* out);

// The tests the contact routines share, exposed for their tests.
// Inside the triangle's prism (its edges extended along N), boundary included.
bool inside_prism(const vec3 tri[3], vec3 x);
// Over the triangle seen from above (horizontal plane only), boundary included.
bool over_triangle(const vec3 tri[3], vec3 x);

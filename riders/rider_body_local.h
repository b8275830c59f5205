// Small readers of body state shared by the seat, crash, dab, collision and
// roost files: positions, velocities and body points as single-precision
// vectors, in the order the physics engine gives them.
#pragma once
#include "riders/vec3.h"

#include <ode/ode.h>

#include <cmath>

namespace ride {

inline vec3 vec_of(const dReal* v)
{
    return {(float)v[0], (float)v[1], (float)v[2]};
}

inline vec3 vec_of3(const float* v)
{
    return {v[0], v[1], v[2]};
}

inline vec3 body_position(dBodyID b)
{
    return vec_of(dBodyGetPosition(b));
}

inline vec3 body_velocity(dBodyID b)
{
    return vec_of(dBodyGetLinearVel(b));
}

// A point given in the body's own frame, in world coordinates.
inline vec3 body_world_point(dBodyID b, vec3 p)
{
    dVector3 w;
    dBodyGetRelPointPos(b, p.x, p.y, p.z, w);
    return vec_of(w);
}

// A direction of the body's own frame, in world coordinates.
inline vec3 body_world_vector(dBodyID b, vec3 v)
{
    dVector3 w;
    dBodyVectorToWorld(b, v.x, v.y, v.z, w);
    return vec_of(w);
}

// The velocity of the body at a world point.
inline vec3 body_point_velocity(dBodyID b, vec3 p)
{
    dVector3 v;
    dBodyGetPointVel(b, p.x, p.y, p.z, v);
    return vec_of(v);
}

inline float body_speed(dBodyID b)
{
    return (float)std::sqrt((double)length_sq(body_velocity(b)));
}

inline float body_speed_sq(dBodyID b)
{
    return length_sq(body_velocity(b));
}

inline float length_of(vec3 v)
{
    return (float)std::sqrt((double)length_sq(v));
}

}  // namespace ride

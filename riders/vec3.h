// Single-precision 3-vectors for the contact code: y up, feet. The operators
// evaluate in float, in the written order, so results are the same on every
// machine built with -ffp-contract=off.
#pragma once

struct vec3 {
    float x, y, z;
};

inline vec3 operator+(vec3 a, vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline vec3 operator-(vec3 a, vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline vec3 operator-(vec3 a)
{
    return {-a.x, -a.y, -a.z};
}
inline vec3 operator*(vec3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline vec3 operator*(float s, vec3 a)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline float dot(vec3 a, vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline vec3 cross(vec3 a, vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length_sq(vec3 a)
{
    return dot(a, a);
}

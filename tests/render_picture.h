// What the render tests on a real GL context share: a camera looking at a
// point, where a world point lands on the picture read back, and keeping a
// picture as a PNG in the build's artifacts folder for people to look at.
#pragma once
#include "core/gl.h"
#include "core/gl_matrix.h"
#include "core/images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

// A camera at eye looking at target with y up, fov degrees tall over a
// width x height picture: its column-major model-view and projection are
// loaded into the GL stacks (model-view current) and kept in view and
// projection.
inline void load_look_at(const float eye[3], const float target[3], double fov_degrees, double near_plane,
                         double far_plane, int width, int height, float view[16], float projection[16])
{
    auto unit = [](float v[3]) {
        float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
    };
    float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    unit(f);
    float r[3] = {-f[2], 0.0f, f[0]}; // f x (0, 1, 0)
    unit(r);
    float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    auto dot = [eye](const float v[3]) { return v[0] * eye[0] + v[1] * eye[1] + v[2] * eye[2]; };
    float m[16] = {r[0], u[0], -f[0], 0, r[1], u[1], -f[1], 0, r[2], u[2], -f[2], 0, -dot(r), -dot(u), dot(f), 1};
    memcpy(view, m, sizeof m);
    double h = near_plane * std::tan(fov_degrees * 0.5 * M_PI / 180.0);
    double wd = h * width / height;
    tqglMatrixMode(GL_PROJECTION);
    tqglLoadIdentity();
    tqglFrustum(-wd, wd, -h, h, near_plane, far_plane);
    memcpy(projection, matrix_top(1), 16 * sizeof(float));
    tqglMatrixMode(GL_MODELVIEW);
    tqglLoadMatrixf(view);
}

// The window position (pixels, rows from the bottom) of a world point under
// the column-major model-view and projection; false behind the eye.
inline bool project_to_window(const float view[16], const float projection[16], int width, int height, float px,
                              float py, float pz, float* x, float* y)
{
    float e[4], c[4];
    for (int i = 0; i < 4; ++i)
        e[i] = view[i] * px + view[4 + i] * py + view[8 + i] * pz + view[12 + i];
    for (int i = 0; i < 4; ++i)
        c[i] = projection[i] * e[0] + projection[4 + i] * e[1] + projection[8 + i] * e[2] + projection[12 + i] * e[3];
    if (c[3] <= 0)
        return false;
    *x = (c[0] / c[3] + 1) * 0.5f * width;
    *y = (c[1] / c[3] + 1) * 0.5f * height;
    return true;
}

// The RGB rows (from the bottom, as read back) written as the named PNG in
// the artifacts folder; a failed write fails the test.
inline void keep_picture(const uint8_t* pixels, int width, int height, const char* leaf)
{
    std::filesystem::create_directories(TQ_ARTIFACT_DIR);
    std::string path = std::string(TQ_ARTIFACT_DIR) + "/" + leaf;
    EXPECT_EQ(write_png_file(path.c_str(), pixels, width, height), 1);
}

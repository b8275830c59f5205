// What the render tests on a real GL context share: where a world point
// lands on the picture read back, and keeping a picture as a PNG in the
// build's artifacts folder for people to look at.
#pragma once
#include "core/images.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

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

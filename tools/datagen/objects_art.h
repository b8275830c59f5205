// Shared by the generator's object files: ".vm" models built from boxes,
// RGBA pictures (billboards need their transparency), binary PPM pictures
// and collision shapes.
#pragma once
#include "datagen.h"

#include "riders/sphere_set.h"

#include <string>
#include <vector>

namespace datagen {

// A one-mesh model of the ".vm" text format, version 1: per vertex position,
// normal and texture coordinates (t as stored in the file), and triangles.
struct vm_mesh {
    float shininess = 16.0f;
    float alpha = 1.0f;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    std::vector<float> vertices; // 8 floats each
    std::vector<int> triangles;  // 3 indices each

    // An axis-aligned box of centre c and half sizes h, its texture spread
    // over the rectangle (s0, t0)..(s1, t1) on every face.
    void add_box(const float c[3], const float h[3], float s0 = 0, float t0 = 0, float s1 = 1, float t1 = 1);
};

// Writes the model as "VM1" text with a fixed print format.
bool write_vm(const std::string& path, const vm_mesh& mesh);

// An RGBA picture, rows from the top.
struct rgba_picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    rgba_picture(int w, int h) : width(w), height(h), rgba((size_t)w * h * 4) {}
    uint8_t* at(int x, int y) { return &rgba[4 * ((size_t)x + (size_t)y * width)]; }
};

bool write_rgba_picture(const std::string& path, const rgba_picture& p);

// A binary PPM ("P6") of an RGB picture.
bool write_ppm(const std::string& path, const picture& p);

bool write_shape(const std::string& path, const std::vector<sphere>& spheres);

// The files every track shares, in the data folder's root: the seven stock
// collision shapes, the starting gate's model, texture and shape, the six
// default sky faces and the lens-flare picture.
bool make_stock_files(const std::string& data_folder);

} // namespace datagen

// Writers of the generator's object files: box models as ".vm" text, RGBA
// PNG pictures through libpng on the project's file streams, binary PPM
// pictures and ".shp" shapes through the riders library's own writer.
#include "objects_art.h"

#include "core/files.h"
#include "core/images.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace datagen {

// Appends six faces of four vertices each, with h as half sizes. Corners are not shared, since
// each face has its own normal and the full texture rectangle.
void vm_mesh::add_box(const float c[3], const float h[3], float s0, float t0, float s1, float t1)
{
    // Per axis the two axes across it, ordered so that u x v points out of
    // the positive face.
    static const int across[3][2] = {{1, 2}, {2, 0}, {0, 1}};
    for (int a = 0; a < 3; ++a)
        for (int sign = -1; sign <= 1; sign += 2) {
            // On the negative face u and v trade places, so u x v points out there too and one
            // corner order winds both faces counter-clockwise from outside. For the -x face u is z
            // and v is y.
            int u = across[a][sign > 0 ? 0 : 1], v = across[a][sign > 0 ? 1 : 0];
            // A vertex takes eight floats: position, normal and texture place. Indices continue
            // from the vertices already there, so boxes can be added one after another.
            int first = (int)(vertices.size() / 8);
            const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            const float tex[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
            for (int k = 0; k < 4; ++k) {
                float p[3] = {c[0], c[1], c[2]};
                p[a] += (float)sign * h[a];
                p[u] += corner[k][0] * h[u];
                p[v] += corner[k][1] * h[v];
                float n[3] = {0, 0, 0};
                n[a] = (float)sign;
                vertices.insert(vertices.end(), {p[0], p[1], p[2], n[0], n[1], n[2], tex[k][0], tex[k][1]});
            }
            triangles.insert(triangles.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
}

// Unlike write_vm2 this does no checks on the mesh, so empty or degenerate geometry is written as
// it stands.
bool write_vm(const std::string& path, const vm_mesh& mesh)
{
    std::string text = "VM1\n";
    char line[256];
    snprintf(line, sizeof line, "%.4f %.4f %.4f %.4f %.4f %d %d\n", mesh.shininess, mesh.alpha, mesh.colour[0],
             mesh.colour[1], mesh.colour[2], (int)(mesh.vertices.size() / 8), (int)(mesh.triangles.size() / 3));
    text += line;
    for (size_t i = 0; i < mesh.vertices.size(); i += 8) {
        const float* v = &mesh.vertices[i];
        snprintf(line, sizeof line, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", v[0], v[1], v[2], v[3], v[4], v[5],
                 v[6], v[7]);
        text += line;
    }
    for (size_t i = 0; i < mesh.triangles.size(); i += 3) {
        snprintf(line, sizeof line, "%d %d %d\n", mesh.triangles[i], mesh.triangles[i + 1], mesh.triangles[i + 2]);
        text += line;
    }
    return write_text(path, text);
}

bool write_rgba_picture(const std::string& path, const rgba_picture& p)
{
    file_stream* stream = file_open(path.c_str(), "wb");
    if (!stream) {
        fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // libpng reports an error by jumping back to this setjmp, which then returns nonzero and skips
    // the block. ok turns true only after the last libpng call in it, so an error in any of them
    // leaves it false.
    if (info && !setjmp(png_jmpbuf(png))) {
        png_set_write_fn(png, stream, png_write_callback, png_flush_callback);
        png_set_IHDR(png, info, (png_uint_32)p.width, (png_uint_32)p.height, 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Rows go out from the top, so rgba must hold width x height x 4 bytes without padding.
        for (int y = 0; y < p.height; ++y)
            png_write_row(png, const_cast<png_bytep>(&p.rgba[(size_t)y * p.width * 4]));
        png_write_end(png, info);
        ok = true;
    }
    // Reached after success and failure alike; libpng accepts null pointers here, which covers a
    // failed creation.
    png_destroy_write_struct(&png, &info);
    // The close stands first in the condition so that it runs even when ok is already false. A
    // failed close also makes the picture a failure.
    ok = file_close(stream) == 0 && ok;
    if (!ok)
        fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
    return ok;
}

bool write_ppm(const std::string& path, const picture& p)
{
    std::string bytes = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    // The length is given explicitly because pixel bytes may be 0, which would end a C string
    // early.
    bytes.append(reinterpret_cast<const char*>(p.rgb.data()), p.rgb.size());
    return write_text(path, bytes);
}

bool write_shape(const std::string& path, const std::vector<sphere>& spheres)
{
    if (!write_sphere_set(path.c_str(), spheres.data(), (int)spheres.size())) {
        fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace datagen

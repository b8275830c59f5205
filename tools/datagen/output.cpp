// Writing the generated files through the file layer and image writers.
#include "datagen.h"

#include "core/files.h"
#include "core/images.h"
#include "core/search_dirs.h"

#include <cstdio>
#include <algorithm>

namespace datagen {

void make_folders(const std::string& path)
{
    make_parent_dirs((path + "/").c_str());
}

bool write_picture(const std::string& path, const picture& p)
{
    // The PNG writer takes rows from the bottom up, as the GL reads a frame.
    std::vector<uint8_t> flipped(p.rgb.size());
    size_t row = (size_t)p.width * 3;
    for (int y = 0; y < p.height; ++y)
        std::copy(p.rgb.begin() + (ptrdiff_t)(row * y), p.rgb.begin() + (ptrdiff_t)(row * (y + 1)),
                  flipped.begin() + (ptrdiff_t)(row * (p.height - 1 - y)));
    if (!write_png_file(path.c_str(), flipped.data(), p.width, p.height)) {
        fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool write_text(const std::string& path, const std::string& text)
{
    file_stream* s = file_open(path.c_str(), "wb");
    if (!s || file_write(s, text.data(), text.size()) != text.size()) {
        if (s)
            file_close(s);
        fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
        return false;
    }
    if (file_close(s) != 0) {
        fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace datagen

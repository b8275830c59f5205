// The three font images, rendered with FreeType from DejaVu Sans:
//  - "font.png": the 94 printable characters from "!" to "~", white with
//    coverage as alpha, in cells 32 pixels high whose widths are the glyphs'
//    advances, three rows of exactly 512 pixels;
//  - "numbers.png" and "numbers-condensed.png": "0123456789" in bold, black
//    with coverage as alpha, one row of cells 64 pixels high, the condensed
//    digits three quarters as wide.
// The cell grid is marked the way the font cutter reads it: the top-left
// pixel's colour (opaque magenta) in column 0 at each row top and in each
// row top at each cell's left.
//
// Every row of cells must end exactly at the image's right edge (the last
// cell of a row runs to the edge), so each cell is the glyph's advance
// rounded up or down, and the glyph size is searched in 1/64 pixel steps
// until the 94 cells split into rows of exactly the image width.
#include "datagen.h"

#include "core/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace datagen {

namespace {

constexpr uint8_t kMarker[4] = {255, 0, 255, 255};

constexpr int kTextCellHeight = 32;
constexpr int kTextImageWidth = 512;
constexpr int kTextRows = 3;

constexpr int kNumberCellHeight = 64;
constexpr int kNumberCellWidth = 40;
constexpr int kCondensedCellWidth = 30;
// Digit height in the number cells, pixels: about two thirds of the cell.
constexpr double kNumberDigitHeight = 42.0;

struct image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    uint8_t* at(int x, int y) { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

struct cell {
    int left, top, width, height;
};

struct freetype {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string bytes; // the face reads from here until it is done
    ~freetype()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

bool open_face(freetype* ft, const std::string& path)
{
    if (!read_whole_file(path, &ft->bytes))
        return generator_failure("cannot read the font %s", path.c_str());
    if (FT_Init_FreeType(&ft->library) != 0)
        return generator_failure("FreeType does not start");
    if (FT_New_Memory_Face(ft->library, reinterpret_cast<const FT_Byte*>(ft->bytes.data()), FT_Long(ft->bytes.size()),
                           0, &ft->face) != 0)
        return generator_failure("FreeType cannot read %s", path.c_str());
    return true;
}

// Pixel size in 1/64 pixels (26.6), horizontal scale applied by transform.
bool set_size(FT_Face face, long size_64, double x_scale)
{
    if (FT_Set_Char_Size(face, 0, size_64, 72, 72) != 0)
        return false;
    FT_Matrix matrix = {FT_Fixed(std::lround(x_scale * 65536.0)), 0, 0, 0x10000};
    FT_Set_Transform(face, &matrix, nullptr);
    return true;
}

// Unhinted advance in pixels, horizontal scale included.
double advance_of(FT_Face face, char c, double x_scale)
{
    if (FT_Load_Char(face, FT_ULong((unsigned char)c), FT_LOAD_NO_HINTING) != 0)
        return -1.0;
    return double(face->glyph->linearHoriAdvance) / 65536.0 * x_scale;
}

// Renders a glyph with its origin at (pen_x, baseline) in image pixels,
// clipped to the cell; colour for every covered pixel, coverage as alpha.
bool draw_glyph(FT_Face face, char c, double x_scale, double pen_x, int baseline, const cell& k, const uint8_t rgb[3],
                image* out)
{
    const double whole = std::floor(pen_x);
    FT_Matrix matrix = {FT_Fixed(std::lround(x_scale * 65536.0)), 0, 0, 0x10000};
    FT_Vector delta = {FT_Pos(std::lround((pen_x - whole) * 64.0)), 0};
    FT_Set_Transform(face, &matrix, &delta);
    if (FT_Load_Char(face, FT_ULong((unsigned char)c), FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
        return generator_failure("FreeType cannot render '%c'", c);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0)
        return generator_failure("FreeType gave '%c' in an unexpected pixel mode", c);
    const int x0 = int(whole) + face->glyph->bitmap_left;
    const int y0 = baseline - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const int x = x0 + int(col), y = y0 + int(row);
            // The row top carries the cell markers; the glyph stays below it.
            if (x < k.left || x >= k.left + k.width || y <= k.top || y >= k.top + k.height)
                continue;
            const uint8_t coverage = bitmap.buffer[size_t(row) * size_t(std::abs(bitmap.pitch)) + col];
            if (!coverage)
                continue;
            uint8_t* p = out->at(x, y);
            p[0] = rgb[0];
            p[1] = rgb[1];
            p[2] = rgb[2];
            p[3] = coverage;
        }
    FT_Set_Transform(face, &matrix, nullptr);
    return true;
}

void mark_cells(const std::vector<cell>& cells, image* out)
{
    for (const cell& k : cells) {
        memcpy(out->at(0, k.top), kMarker, 4);
        memcpy(out->at(k.left, k.top), kMarker, 4);
    }
}

image blank_image(int width, int height, const uint8_t clear[4])
{
    image out;
    out.width = width;
    out.height = height;
    out.rgba.resize(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < out.rgba.size(); i += 4)
        memcpy(&out.rgba[i], clear, 4);
    return out;
}

// Splits glyphs of the given advances into `rows` rows of exactly `width`
// pixels, each cell the advance rounded down or up. Empty when impossible.
std::vector<int> exact_row_widths(const std::vector<double>& advances, int width, int rows,
                                  std::vector<int>* breaks)
{
    const int n = int(advances.size());
    std::vector<long> lo(size_t(n) + 1, 0), hi(size_t(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        lo[size_t(i) + 1] = lo[size_t(i)] + long(std::floor(advances[size_t(i)]));
        hi[size_t(i) + 1] = hi[size_t(i)] + long(std::ceil(advances[size_t(i)]));
    }
    // from[r][j]: a row r ending before glyph j can start at from[r][j], or -1.
    std::vector<std::vector<int>> from(size_t(rows) + 1, std::vector<int>(size_t(n) + 1, -1));
    from[0][0] = 0;
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < n; ++i) {
            if (from[size_t(r)][size_t(i)] < 0)
                continue;
            for (int j = i + 1; j <= n && lo[size_t(j)] - lo[size_t(i)] <= width; ++j)
                if (hi[size_t(j)] - hi[size_t(i)] >= width && from[size_t(r) + 1][size_t(j)] < 0)
                    from[size_t(r) + 1][size_t(j)] = i;
        }
    if (from[size_t(rows)][size_t(n)] < 0)
        return {};
    breaks->assign(size_t(rows) + 1, 0);
    (*breaks)[size_t(rows)] = n;
    for (int r = rows; r > 0; --r)
        (*breaks)[size_t(r) - 1] = from[size_t(r)][size_t((*breaks)[size_t(r)])];
    // In each row the pixels left after rounding down go to the glyphs whose
    // advances lost the most, earlier glyphs first on ties.
    std::vector<int> cells(static_cast<size_t>(n));
    for (int r = 0; r < rows; ++r) {
        const int a = (*breaks)[size_t(r)], b = (*breaks)[size_t(r) + 1];
        long extra = width - (lo[size_t(b)] - lo[size_t(a)]);
        std::vector<int> order;
        for (int i = a; i < b; ++i) {
            cells[size_t(i)] = int(std::floor(advances[size_t(i)]));
            if (advances[size_t(i)] != std::floor(advances[size_t(i)]))
                order.push_back(i);
        }
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            return advances[size_t(x)] - std::floor(advances[size_t(x)]) >
                   advances[size_t(y)] - std::floor(advances[size_t(y)]);
        });
        for (size_t k = 0; k < order.size() && extra > 0; ++k, --extra)
            ++cells[size_t(order[k])];
    }
    return cells;
}

bool write_text_font(const std::string& data_folder)
{
    freetype ft;
    if (!open_face(&ft, std::string(TQ_DEJAVU_DIR) + "/DejaVuSans.ttf"))
        return false;
    const std::string glyphs = kTextFontGlyphs;
    std::vector<int> widths, breaks;
    std::vector<double> advances(glyphs.size());
    long size_64 = 0;
    double ascent = 0.0;
    // From the largest size whose glyphs fit the cell below its marker row
    // down, the first that packs exactly.
    for (long s = 32 * 64; s >= 20 * 64 && widths.empty(); --s) {
        if (!set_size(ft.face, s, 1.0))
            return generator_failure("FreeType cannot size DejaVu Sans");
        double top = 0.0, bottom = 0.0;
        for (size_t i = 0; i < glyphs.size(); ++i) {
            advances[i] = advance_of(ft.face, glyphs[i], 1.0);
            const FT_Glyph_Metrics& m = ft.face->glyph->metrics;
            top = std::max(top, double(m.horiBearingY) / 64.0);
            bottom = std::min(bottom, double(m.horiBearingY - m.height) / 64.0);
        }
        if (std::ceil(top) + std::ceil(-bottom) > kTextCellHeight - 2)
            continue;
        widths = exact_row_widths(advances, kTextImageWidth, kTextRows, &breaks);
        size_64 = s;
        ascent = top;
    }
    if (widths.empty())
        return generator_failure("no glyph size packs the text font into %d rows", kTextRows);
    set_size(ft.face, size_64, 1.0);

    const uint8_t clear[4] = {255, 255, 255, 0};
    const uint8_t white[3] = {255, 255, 255};
    image out = blank_image(kTextImageWidth, kTextCellHeight * kTextRows, clear);
    // One pixel under the marker row, then the tallest glyph's ascent.
    const int baseline_in_cell = 1 + int(std::ceil(ascent));
    std::vector<cell> cells;
    for (int r = 0; r < kTextRows; ++r) {
        int left = 0;
        for (int i = breaks[size_t(r)]; i < breaks[size_t(r) + 1]; ++i) {
            const cell k{left, r * kTextCellHeight, widths[size_t(i)], kTextCellHeight};
            const double pen = left + (widths[size_t(i)] - advances[size_t(i)]) / 2.0;
            if (!draw_glyph(ft.face, glyphs[size_t(i)], 1.0, pen, k.top + baseline_in_cell, k, white, &out))
                return false;
            cells.push_back(k);
            left += widths[size_t(i)];
        }
    }
    mark_cells(cells, &out);
    return write_rgba_picture(data_folder + "/font.png", out.rgba.data(), out.width, out.height);
}

bool write_number_font(const std::string& data_folder, const char* file, int cell_width)
{
    freetype ft;
    if (!open_face(&ft, std::string(TQ_DEJAVU_DIR) + "/DejaVuSans-Bold.ttf"))
        return false;
    const std::string digits = kNumberFontGlyphs;
    // The size that gives the digits their height, then the horizontal scale
    // that fits the widest digit into the cell with a pixel to spare.
    if (!set_size(ft.face, 64 * 64, 1.0) || FT_Load_Char(ft.face, '0', FT_LOAD_NO_HINTING) != 0)
        return generator_failure("FreeType cannot size DejaVu Sans Bold");
    const double height_at_64 = double(ft.face->glyph->metrics.height) / 64.0;
    const long size_64 = std::lround(64.0 * 64.0 * kNumberDigitHeight / height_at_64);
    set_size(ft.face, size_64, 1.0);
    double widest = 0.0;
    for (char c : digits)
        widest = std::max(widest, advance_of(ft.face, c, 1.0));
    const double x_scale = std::min(1.0, (cell_width - 1) / widest);
    set_size(ft.face, size_64, x_scale);

    const uint8_t clear[4] = {0, 0, 0, 0};
    const uint8_t black[3] = {0, 0, 0};
    image out = blank_image(cell_width * int(digits.size()), kNumberCellHeight, clear);
    const int baseline = kNumberCellHeight / 2 + int(std::lround(kNumberDigitHeight / 2.0));
    std::vector<cell> cells;
    for (size_t i = 0; i < digits.size(); ++i) {
        const cell k{int(i) * cell_width, 0, cell_width, kNumberCellHeight};
        const double pen = k.left + (cell_width - advance_of(ft.face, digits[i], x_scale)) / 2.0;
        if (!draw_glyph(ft.face, digits[i], x_scale, pen, baseline, k, black, &out))
            return false;
        cells.push_back(k);
    }
    mark_cells(cells, &out);
    return write_rgba_picture(data_folder + "/" + file, out.rgba.data(), out.width, out.height);
}

} // namespace

bool draw_label(uint8_t* rgba, int width, int height, const char* text, double centre_x, double centre_y,
                double digit_height, const uint8_t rgb[3])
{
    freetype ft;
    if (!open_face(&ft, std::string(TQ_DEJAVU_DIR) + "/DejaVuSans-Bold.ttf"))
        return false;
    if (!set_size(ft.face, 64 * 64, 1.0) || FT_Load_Char(ft.face, '0', FT_LOAD_NO_HINTING) != 0)
        return generator_failure("FreeType cannot size DejaVu Sans Bold");
    const double height_at_64 = double(ft.face->glyph->metrics.height) / 64.0;
    set_size(ft.face, std::lround(64.0 * 64.0 * digit_height / height_at_64), 1.0);
    double total = 0.0;
    for (const char* c = text; *c; ++c)
        total += advance_of(ft.face, *c, 1.0);
    double pen = centre_x - total / 2.0;
    const int baseline = int(std::lround(centre_y + digit_height / 2.0));
    for (const char* c = text; *c; ++c) {
        if (FT_Load_Char(ft.face, FT_ULong((unsigned char)*c), FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
            return generator_failure("FreeType cannot render '%c'", *c);
        const FT_Bitmap& bitmap = ft.face->glyph->bitmap;
        const int x0 = int(std::lround(pen)) + ft.face->glyph->bitmap_left;
        const int y0 = baseline - ft.face->glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const int x = x0 + int(col), y = y0 + int(row);
                if (x < 0 || y < 0 || x >= width || y >= height)
                    continue;
                // Coverage blended over what is there, so labels sit on a dial.
                const int a = bitmap.buffer[size_t(row) * size_t(std::abs(bitmap.pitch)) + col];
                uint8_t* p = rgba + (size_t(y) * size_t(width) + size_t(x)) * 4;
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t((rgb[k] * a + p[k] * (255 - a) + 127) / 255);
                p[3] = uint8_t(a + p[3] * (255 - a) / 255);
            }
        pen += double(ft.face->glyph->linearHoriAdvance) / 65536.0;
    }
    return true;
}

bool make_fonts(const std::string& data_folder)
{
    return write_text_font(data_folder) && write_number_font(data_folder, "numbers.png", kNumberCellWidth) &&
           write_number_font(data_folder, "numbers-condensed.png", kCondensedCellWidth);
}

} // namespace datagen

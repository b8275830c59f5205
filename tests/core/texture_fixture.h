// Shared by the texture, animation, model and font tests: the file-layer
// folders of files_fixture.h with the GL layer started on the recording fake
// GL, the messages shown collected, and the caches, fonts, generations and
// settings put back after each test. Fixture files are made here: PNGs,
// V6/V7 images and text files written into the second search directory.
#pragma once

#include "files_fixture.h"
#include "image_fixtures.h"

#include "core/alloc.h"
#include "core/fake_gl.h"
#include "core/fonts.h"
#include "core/gl.h"
#include "core/mips.h"
#include "core/models.h"
#include "core/settings.h"
#include "core/texture_upload.h"
#include "core/textures.h"

#include <algorithm>
#include <string>
#include <vector>

namespace texture_test {

using files_test::fs::path;

// Messages shown through the core hooks while a test runs.
inline std::vector<std::string> g_messages;
inline void collect_message(const char* text)
{
    g_messages.push_back(text);
}

// A PNG file of 8-bit RGB or RGBA pixels (rows from the top), with texts.
inline std::string png_bytes(int width, int height, int channels, const std::vector<uint8_t>& pixels,
                             const std::vector<std::string>& texts = {})
{
    image_fixtures::png_recipe fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.colour = channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    fixture.samples = pixels;
    fixture.texts_before = texts;
    std::vector<uint8_t> bytes = image_fixtures::make_png(fixture);
    return std::string(bytes.begin(), bytes.end());
}

// Every pixel the same colour.
inline std::vector<uint8_t> solid(int width, int height, std::vector<uint8_t> colour)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < width * height; ++i)
        out.insert(out.end(), colour.begin(), colour.end());
    return out;
}

// Bytes of a fixed pseudo-random pattern: no level of it is predicted by the
// next, so the upload keeps every level.
inline std::vector<uint8_t> noise_pixels(int width, int height, int channels, unsigned seed = 7)
{
    std::vector<uint8_t> out(size_t(width) * height * channels);
    for (uint8_t& b : out) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    return out;
}

// "V6" or "V7" image text: token, size, one separator byte, the differences.
inline std::string v_image(const char* token, int width, int height, const std::vector<uint8_t>& pixels,
                           int channels)
{
    const int file_bytes = token[1] == '6' ? 3 : 4;
    std::vector<uint8_t> diffs = image_fixtures::encode_predictive(pixels, width, height, channels, file_bytes);
    return std::string(token) + " " + std::to_string(width) + " " + std::to_string(height) + "\n" +
           std::string(diffs.begin(), diffs.end());
}

class TextureTest : public files_test::FilesTest {
protected:
    settings_record saved_settings;

    void SetUp() override
    {
        FilesTest::SetUp();
        core_hooks hooks{};
        hooks.busy_indicator = files_test::count_busy;
        hooks.show_message = collect_message;
        core_install_hooks(hooks);
        g_messages.clear();
        fake_gl_config config;
        config.capture_draws = true;
        fake_gl_reset(config);
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        ASSERT_EQ(create_shaders(), 1);
        saved_settings = settings;
        settings.texture_detail = 0;
        texture_generation = 0;
        texture_memory_total = 0;
        model_generation = 0;
        model_draw_scene = model_scene_default;
        render_vertex_count = render_triangle_count = 0;
        specular_map_bound = 0;
        fake_gl.calls.clear();
    }

    void TearDown() override
    {
        delete_textures(1);
        delete_models(1);
        free_fonts();
        settings = saved_settings;
        texture_generation = 0;
        texture_memory_total = 0;
        model_generation = 0;
        EXPECT_TRUE(fake_gl.errors.empty()) << fake_gl.errors.front();
        gl_set_loader(nullptr);
        FilesTest::TearDown();
    }

    // A file in the second search directory, read back as "@" + name.
    void put(const std::string& name, const std::string& bytes) { files_test::write_file(data / name, bytes); }

    void put_png(const std::string& name, int width, int height, int channels, std::vector<uint8_t> colour,
                 const std::vector<std::string>& texts = {})
    {
        put(name, png_bytes(width, height, channels, solid(width, height, colour), texts));
    }

    void put_noise_png(const std::string& name, int width, int height, int channels)
    {
        put(name, png_bytes(width, height, channels, noise_pixels(width, height, channels)));
    }

    int shown(const std::string& part) const
    {
        return int(std::count_if(g_messages.begin(), g_messages.end(),
                                 [&](const std::string& m) { return m.find(part) != std::string::npos; }));
    }

    const fake_gl_texture& gl_texture(int tid) { return fake_gl.textures.at(GLuint(tid)); }
};

} // namespace texture_test

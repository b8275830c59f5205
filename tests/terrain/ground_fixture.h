// Ground scenes for the ground renderer's tests: the GL layer on the
// recording fake GL with its five programs, a terrain with heights from a
// function, tile textures that are real textures of the fake, and the ground
// textures made as a load makes them. Textures asked for by name become fake
// textures too, and keep their names for the decal writer.
#pragma once
#include "terrain/decals.h"
#include "terrain/ground.h"
#include "terrain_fixture.h"

#include "core/fake_gl.h"
#include "core/gl.h"
#include "core/settings.h"

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

// Hooks of the ground tests: messages collected, textures by name made as
// fake GL textures (names in `missing` do not load; while `only` holds names,
// no other name loads).
class ground_hooks {
public:
    ground_hooks()
    {
        active = this;
        terrain_hooks h = {};
        h.show_message = [](const char* text) { active->messages.push_back(text); };
        h.loading_status_reset = [](const char*) {};
        h.loading_progress_dots = [](const char*) {};
        h.loading_done = [](const char*) {};
        h.read_texture = [](const char* name) { return active->load(name); };
        h.texture_name = [](int id) -> const char* {
            auto it = active->names.find(id);
            return it == active->names.end() ? nullptr : it->second.c_str();
        };
        terrain_set_hooks(&h);
    }
    ~ground_hooks()
    {
        terrain_set_hooks(nullptr);
        active = nullptr;
    }
    ground_hooks(const ground_hooks&) = delete;
    ground_hooks& operator=(const ground_hooks&) = delete;

    int load(const std::string& name)
    {
        asked.push_back(name);
        if (missing.count(name) || (!only.empty() && !only.count(name)))
            return 0;
        for (const auto& [id, n] : names)
            if (n == name)
                return id;
        GLuint id = 0;
        glGenTextures(1, &id);
        names[(int)id] = name;
        return (int)id;
    }
    int id_of(const std::string& name) const
    {
        for (const auto& [id, n] : names)
            if (n == name)
                return id;
        return 0;
    }

    std::vector<std::string> messages;
    std::vector<std::string> asked;
    std::set<std::string> missing;
    std::set<std::string> only;
    std::map<int, std::string> names;

private:
    static inline ground_hooks* active = nullptr;
};

// One triangle the ground program drew: its corners as samples, heights and
// texture coordinates.
struct ground_triangle {
    int i[3], j[3];
    float y[3];
    float s[3], t[3];
};

class GroundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_settings = settings;
        settings.ground_texture_size = 32;
        settings.ground_texture_reduction = 1;
        ground_driver_workaround = -1;
        start_gl(fake_gl_config());
    }
    void TearDown() override
    {
        ground.reset();
        EXPECT_TRUE(fake_gl.errors.empty()) << fake_gl.errors.front();
        gl_set_loader(nullptr);
        settings = saved_settings;
        ground_driver_workaround = -1;
    }

    void start_gl(const fake_gl_config& config)
    {
        fake_gl_reset(config);
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        ASSERT_EQ(create_shaders(), 1);
    }

    // A terrain of the order with heights f(i, j), two tiles laid out in
    // bands of tile cells, and its GL objects and ground textures.
    terrain* make_ground(int order, float spacing, const std::function<float(int, int)>& f)
    {
        ground = make_terrain(order, spacing, f);
        terrain* t = ground.get();
        t->tile_count = 2;
        for (int k = 0; k < 2; ++k) {
            GLuint id = 0;
            glGenTextures(1, &id);
            t->tile_textures[k] = (int)id;
        }
        size_t cells = (size_t)1 << (2 * order);
        for (size_t c = 0; c < cells; ++c)
            t->tile_map[c] = (uint8_t)(((c & ((1u << order) - 1)) / 8) & 1);
        EXPECT_EQ(terrain_create_gl(t), 1);
        EXPECT_EQ(terrain_create_ground_textures(t), 1);
        fake_gl.calls.clear();
        fake_gl.draws.clear();
        return t;
    }

    static void look(terrain* t, float x, float y, float z, float dx, float dy, float dz)
    {
        const float v[6] = {x, y, z, dx, dy, dz};
        for (int k = 0; k < 6; ++k)
            t->terrain_view[k] = v[k];
    }

    // One frame as the frame renderer draws it.
    static void frame(terrain* t)
    {
        draw_terrain(t);
        draw_terrain_near(t);
    }

    // The triangles of every draw of the ground program since the draws
    // were last cleared.
    static std::vector<ground_triangle> drawn_ground(const terrain* t)
    {
        std::vector<ground_triangle> out;
        GLuint program = get_shader_program(shader_terrain);
        for (const fake_gl_draw& d : fake_gl.draws) {
            if (d.program != program || d.mode != GL_TRIANGLES)
                continue;
            for (const std::array<int, 3>& tri : fake_gl_triangles(d)) {
                ground_triangle g;
                for (int k = 0; k < 3; ++k) {
                    const std::array<float, 4>& p = d.attributes[0][(size_t)tri[k]];
                    const std::array<float, 4>& st = d.attributes[8][(size_t)tri[k]];
                    g.i[k] = (int)std::lround(p[0] / t->spacing);
                    g.j[k] = (int)std::lround(p[2] / t->spacing);
                    g.y[k] = p[1];
                    g.s[k] = st[0];
                    g.t[k] = st[1];
                }
                out.push_back(g);
            }
        }
        return out;
    }

    terrain_ptr ground;
    settings_record saved_settings;
};

// Rolling heights with some noise, so that refinement varies over the field.
inline float bumpy_height(int i, int j)
{
    uint32_t h = (uint32_t)i * 73856093u ^ (uint32_t)j * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return 12.0f * std::sin((float)i * 0.05f) * std::cos((float)j * 0.037f) + (float)(h & 255) * (1.0f / 128.0f);
}

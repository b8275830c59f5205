// Terrains made in memory for the terrain tests: a record on the heap with
// heights from a function, and hooks that collect the messages.
#pragma once
#include "terrain/terrain.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_hooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct terrain_deleter {
    void operator()(terrain* t) const
    {
        free_terrain(t);
        delete t;
    }
};
using terrain_ptr = std::unique_ptr<terrain, terrain_deleter>;

inline terrain_ptr empty_terrain()
{
    terrain_ptr t(new terrain);
    terrain_reset(t.get());
    return t;
}

// A finished terrain of the given order and spacing whose sample (i, j) has
// the height f(i, j); the bounds are the heights' own.
inline terrain_ptr make_terrain(int order, float spacing, const std::function<float(int, int)>& f)
{
    terrain_ptr t = empty_terrain();
    int size = (1 << (order + 1)) + 1;
    float lo = f(0, 0), hi = f(0, 0);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            float h = f(i, j);
            lo = h < lo ? h : lo;
            hi = h > hi ? h : hi;
        }
    EXPECT_EQ(terrain_allocate(t.get(), order, spacing, lo, hi), 1);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i)
            t->heights[i + j * size] = f(i, j);
    terrain_finish_heights(t.get());
    terrain_build_packed_normals(t.get());
    return t;
}

// Collects every message and status text the terrain library gives while it
// is alive, and restores the default hooks afterwards.
class message_capture {
public:
    message_capture()
    {
        active = this;
        terrain_hooks h = {};
        h.show_message = [](const char* text) { active->messages.push_back(text); };
        h.loading_status_reset = [](const char* text) { active->statuses.push_back(text); };
        h.loading_progress_dots = [](const char*) {};
        h.loading_done = [](const char* text) { active->statuses.push_back(std::string(text) + "...done"); };
        h.refresh_blocks = [](terrain*) { ++active->refreshes; };
        h.read_texture = [](const char* name) {
            active->textures.push_back(name);
            return (int)active->textures.size();
        };
        terrain_set_hooks(&h);
    }
    ~message_capture()
    {
        terrain_set_hooks(nullptr);
        active = nullptr;
    }
    message_capture(const message_capture&) = delete;
    message_capture& operator=(const message_capture&) = delete;

    std::vector<std::string> messages;
    std::vector<std::string> statuses;
    int refreshes = 0;
    // Every texture asked for; the id given is its position in this list + 1.
    std::vector<std::string> textures;
    int texture_id(const std::string& name) const
    {
        for (size_t i = 0; i < textures.size(); ++i)
            if (textures[i] == name)
                return (int)i + 1;
        return 0;
    }

private:
    static inline message_capture* active = nullptr;
};

// A small deterministic generator for test heights.
struct test_random {
    uint32_t state;
    explicit test_random(uint32_t seed) : state(seed) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float uniform(float lo, float hi) { return lo + (hi - lo) * (float)(next() >> 8) * (1.0f / 16777216.0f); }
};

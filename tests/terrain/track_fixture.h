// Shared by the track-file tests: hooks that stand in for the texture cache,
// the model cache and the shape loader (each answers for the names it is
// told exist and records every request), a fresh track record over a ground
// made in memory, and a scratch folder for the files.
#pragma once
#include "terrain/terrain_hooks.h"
#include "terrain/track.h"
#include "terrain_fixture.h"
#include "track_folder.h"

#include "core/alloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class track_hooks {
public:
    track_hooks()
    {
        active = this;
        terrain_hooks h = {};
        h.show_message = [](const char* text) { active->messages.push_back(text); };
        h.loading_status_reset = [](const char* text) { active->statuses.push_back(text); };
        h.loading_progress_dots = [](const char* text) { ++active->dots[text]; };
        h.loading_done = [](const char* text) { active->statuses.push_back(std::string(text) + "...done"); };
        h.read_texture = [](const char* name) { return active->texture(name); };
        h.load_model = [](const char* name) { return active->model_of(name); };
        h.load_shape = [](const char* name) { return active->shape_of(name); };
        h.free_shape = [](sphere_set* s) {
            ++active->shapes_freed;
            checked_free(s);
        };
        terrain_set_hooks(&h);
    }
    ~track_hooks()
    {
        terrain_set_hooks(nullptr);
        active = nullptr;
    }
    track_hooks(const track_hooks&) = delete;
    track_hooks& operator=(const track_hooks&) = delete;

    // Names that load; with all_* set every name loads.
    std::set<std::string> textures_present, models_present, shapes_present;
    bool all_textures = true, all_models = true, all_shapes = true;

    std::vector<std::string> messages, statuses, textures, models, shapes;
    std::map<std::string, int> dots;
    int shapes_freed = 0;

    // The id a texture got: its first request's position + 1, 0 when it did
    // not load or was never asked for.
    int texture_id(const std::string& name) const
    {
        auto at = std::find(textures.begin(), textures.end(), name);
        if (at == textures.end() || !(all_textures || textures_present.count(name)))
            return 0;
        return (int)(at - textures.begin()) + 1;
    }
    bool has_message(const std::string& part) const
    {
        for (const std::string& m : messages)
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    int texture(const char* name)
    {
        if (!(all_textures || textures_present.count(name))) {
            textures.push_back(name);
            return 0;
        }
        auto at = std::find(textures.begin(), textures.end(), name);
        if (at != textures.end())
            return (int)(at - textures.begin()) + 1;
        textures.push_back(name);
        return (int)textures.size();
    }
    model* model_of(const char* name)
    {
        models.push_back(name);
        if (!(all_models || models_present.count(name)))
            return nullptr;
        return reinterpret_cast<model*>(&model_token);
    }
    sphere_set* shape_of(const char* name)
    {
        shapes.push_back(name);
        if (!(all_shapes || shapes_present.count(name)))
            return nullptr;
        return static_cast<sphere_set*>(checked_malloc(8));
    }
    static inline char model_token = 0;
    static inline track_hooks* active = nullptr;
};

// A fresh track record over a ground from heights(i, j), and a folder.
class TrackTest : public ::testing::Test {
protected:
    void SetUp() override { use_ground([](int, int) { return 0.0f; }); }
    void TearDown() override
    {
        track_objects_free();
        track.ground = nullptr;
    }
    void use_ground(const std::function<float(int, int)>& heights, float spacing = 1.0f)
    {
        track_objects_free();
        ground = make_terrain(6, spacing, heights);
        track.ground = ground.get();
        track_objects_create();
    }
    std::string path(const std::string& leaf) const { return std::string(folder.path()) + "/" + leaf; }
    void write(const std::string& leaf, const std::string& text) const { folder.write(leaf, text); }
    std::string read(const std::string& leaf) const { return folder.read(leaf); }

    track_hooks hooks;
    track_folder folder;
    terrain_ptr ground;
};

// Shared by the rut, erosion and brush tests: a field with one tile of the
// stock erosion values (or a tile table given as text), hooks that keep
// every erosion message sent and every message shown (passing the erosion
// messages on into the queue when asked), and a fresh erode queue.
#pragma once
#include "terrain/erosion.h"
#include "terrain/ground.h"
#include "terrain/tileinfo.h"
#include "terrain_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

// A dirt tile as a track would give it: the stock values with two
// erode_limit entries, digging half as deep below 1.5 ft.
inline const char* const dirt_tileinfo = "name dirt\nerode_limit 0 1 1\nerode_limit 1.5 0.5 0.25\naddtile\n";

inline terrain_ptr erosion_field(int order, float spacing, const std::function<float(int, int)>& f,
                                 const char* tileinfo = dirt_tileinfo)
{
    terrain_ptr t = make_terrain(order, spacing, f);
    read_tileinfo_text(t.get(), tileinfo);
    return t;
}

inline terrain_ptr flat_field(int order = 6, float spacing = 1.0f)
{
    return erosion_field(order, spacing, [](int, int) { return 0.0f; });
}

class erosion_hooks {
public:
    explicit erosion_hooks(bool apply = false) : apply_sent(apply)
    {
        active = this;
        terrain_hooks h = {};
        h.show_message = [](const char* text) { active->shown.push_back(text); };
        h.refresh_blocks = [](terrain* t) {
            ++active->refreshes;
            if (active->real_refresh)
                terrain_refresh_blocks(t);
        };
        h.send_erosion_data = [](const terrain* t, const uint8_t* data, int length) {
            active->sent.emplace_back(data, data + length);
            if (active->apply_sent)
                apply_erosion_message(t, data, length);
        };
        terrain_set_hooks(&h);
        erosion_reset();
        erosion_queue.full_shown = 0;
    }
    ~erosion_hooks()
    {
        terrain_set_hooks(nullptr);
        erosion_reset();
        active = nullptr;
    }
    erosion_hooks(const erosion_hooks&) = delete;
    erosion_hooks& operator=(const erosion_hooks&) = delete;

    bool apply_sent;
    // Whether the block refresh is the ground renderer's own (else counted only).
    bool real_refresh = false;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::string> shown;
    int refreshes = 0;

private:
    static inline erosion_hooks* active = nullptr;
};

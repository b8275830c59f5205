// render_frame's rider and ghost passes through the recording fake GL, with
// riders made of frame bodies only and a recording rider drawer: opaque
// riders first, ghosts after with their fade as alpha and blending turned on
// by the ghost pass itself (also when the billboard pass ends early with the
// camera straight down), invisible ghosts and riders out of view never
// drawn, and the frame's counters zeroed and published.
#include "view/frame.h"

#include "core/fake_gl.h"
#include "core/gl.h"
#include "core/models.h"
#include "game/setting_widgets.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "terrain/lighting.h"
#include "terrain/track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct drawn {
    int slot;
    int mode;
    float alpha;
    bool blending; // the last glEnable/glDisable of GL_BLEND before the draw was an enable
};

std::vector<drawn> draws;

bool blending_on()
{
    for (auto it = fake_gl.calls.rbegin(); it != fake_gl.calls.rend(); ++it) {
        if (*it == "glEnable(0xbe2)")
            return true;
        if (*it == "glDisable(0xbe2)")
            return false;
    }
    return false;
}

void record_rider(rider* r, int mode, const float*)
{
    draws.push_back({r->slot, mode, ghost_alpha, blending_on()});
}

class FramePasses : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_gl_reset();
        gl_set_loader(fake_gl_proc_address);
        tqglInit();
        reset_setting_widgets();
        lighting_defaults(&track_light);
        track_objects_create();
        ASSERT_EQ(physics_create(), 1);
        rider_slots_clear();
        for (int& s : slot_status)
            s = slot_from_history;
        frame_draw_rider = record_rider;
        draws.clear();
        ghost_fade_distance_slider.value = 10.0;
    }
    void TearDown() override
    {
        for (int k = 0; k < rider_slot_count; ++k)
            if (rider_slots[k]) {
                dBodyDestroy(rider_slots[k]->bodies[body_frame]);
                rider_slots[k]->bodies[body_frame] = nullptr;
                rider_slots[k] = nullptr;
            }
        for (int& s : slot_status)
            s = slot_from_history;
        physics_destroy();
        track_objects_free();
        frame_draw_rider = draw_rider_posed;
        gl_set_loader(nullptr);
    }
    void place(int slot, int status, float x)
    {
        rider* r = rider_slot_record(slot);
        r->slot = slot;
        r->bodies[body_frame] = dBodyCreate(physics.world);
        dBodySetPosition(r->bodies[body_frame], x, 0, 0);
        rider_slots[slot] = r;
        slot_status[slot] = status;
    }
    const drawn* find(int slot) const
    {
        for (const drawn& d : draws)
            if (d.slot == slot)
                return &d;
        return nullptr;
    }
};

const float kEye[3] = {0, 10, 30};
const float kLevel[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float kDown[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
const float kAbove[3] = {5, 30, 0}; // looking down on the riders along x

TEST_F(FramePasses, GhostsComeAfterTheOpaqueRidersWithTheirFadeAndBlending)
{
    place(0, slot_local_human, 0.0f);
    place(1, slot_from_history, 7.5f);  // half faded
    place(2, slot_from_history, 20.0f); // opaque, drawn with the others
    place(3, slot_autopilot, 2.0f);
    for (bool down : {false, true}) {
        draws.clear();
        fake_gl.calls.clear();
        render_frame(down ? kAbove : kEye, down ? kDown : kLevel, 90.0f, -1);
        ASSERT_EQ(draws.size(), 4u);
        EXPECT_EQ(draws.back().slot, 1);
        EXPECT_FLOAT_EQ(draws.back().alpha, 0.5f);
        EXPECT_TRUE(draws.back().blending);
        for (int slot : {0, 2, 3}) {
            ASSERT_NE(find(slot), nullptr);
            EXPECT_FLOAT_EQ(find(slot)->alpha, 1.0f);
        }
        EXPECT_FLOAT_EQ(ghost_alpha, 1.0f);
    }
}

TEST_F(FramePasses, AnInvisibleGhostIsNotDrawnAtAll)
{
    place(0, slot_local_human, 0.0f);
    place(1, slot_from_history, 2.0f); // within half the fade distance: fade 0
    render_frame(kEye, kLevel, 90.0f, -1);
    EXPECT_NE(find(0), nullptr);
    EXPECT_EQ(find(1), nullptr);
}

TEST_F(FramePasses, ZeroFadeDistanceDrawsGhostsOpaqueAndFirstPersonGetsItsMode)
{
    ghost_fade_distance_slider.value = 0.0;
    place(0, slot_local_human, 0.0f);
    place(1, slot_from_history, 0.0f);
    hide_rider_choice.current = 1;
    render_frame(kEye, kLevel, 90.0f, 0);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(find(0)->mode, 1);
    EXPECT_EQ(find(1)->mode, 0);
    EXPECT_FLOAT_EQ(find(1)->alpha, 1.0f);
    hide_rider_choice.current = 0;
    draws.clear();
    render_frame(kEye, kLevel, 90.0f, 0);
    EXPECT_EQ(find(0)->mode, 2);
}

// Riders wholly outside the view (behind the eye, beyond a side, past the
// far plane) are not drawn, in either pass; these riders have no models, so
// their frame bodies alone must be in view.
TEST_F(FramePasses, RidersOutOfViewAreNotDrawn)
{
    for (int& s : slot_status)
        s = slot_autopilot;
    struct at {
        float x, z;
        bool seen;
    } const riders[] = {{0, 0, true},     {29, 0, true},   {31, 0, false}, {-31, 0, false},
                        {0, 40, false},   {0, 29, true},   {0, -4900, true}, {0, -5100, false}};
    for (int k = 0; k < (int)std::size(riders); ++k) {
        place(k, slot_autopilot, riders[k].x);
        dBodySetPosition(rider_slots[k]->bodies[body_frame], riders[k].x, 10, riders[k].z);
    }
    render_frame(kEye, kLevel, 90.0f, -1);
    for (int k = 0; k < (int)std::size(riders); ++k)
        EXPECT_EQ(find(k) != nullptr, riders[k].seen) << riders[k].x << ", " << riders[k].z;
    // A ghost out of view is not drawn in the ghost pass either: both are
    // 7.5 ft from the local rider at the view's edge, so half faded.
    draws.clear();
    const float ghosts[3][2] = {{28, slot_local_human}, {20.5f, slot_from_history}, {35.5f, slot_from_history}};
    for (int k = 0; k < 3; ++k) {
        place(20 + k, (int)ghosts[k][1], ghosts[k][0]);
        dBodySetPosition(rider_slots[20 + k]->bodies[body_frame], ghosts[k][0], 10, 0);
    }
    render_frame(kEye, kLevel, 90.0f, -1);
    ASSERT_NE(find(21), nullptr);
    EXPECT_FLOAT_EQ(find(21)->alpha, 0.5f);
    EXPECT_EQ(find(22), nullptr);
}

TEST_F(FramePasses, CameraIsPublishedAndCountersStartFromZero)
{
    render_triangle_count = 99;
    texture_bind_count = 99;
    render_frame(kEye, kDown, 70.0f, -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view_camera.position[i], kEye[i]);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(view_camera.rotation[i], kDown[i]);
    EXPECT_EQ(last_frame_stats.triangles, 0);
    EXPECT_EQ(last_frame_stats.billboards_drawn, 0);
    // Only the statue passes' unbinds count when the track has no objects.
    EXPECT_EQ(last_frame_stats.texture_binds, 3);
    // The depth test passes always again at the end (for the flares and HUD).
    auto last = std::find_if(fake_gl.calls.rbegin(), fake_gl.calls.rend(),
                             [](const std::string& c) { return c.rfind("glDepthFunc(", 0) == 0; });
    ASSERT_NE(last, fake_gl.calls.rend());
    EXPECT_EQ(*last, "glDepthFunc(0x207)");
}

} // namespace

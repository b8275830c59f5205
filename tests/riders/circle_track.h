// A round track for the timing and learning tests, and riders moved round
// it by position (no physics step): a circle of radius 200 ft about
// (500, 0, 500), ridden anticlockwise seen from above (angle from +x toward
// +z). Eight gates a lap at 45, 90, ... 360 degrees, facing the way round,
// 30 ft wide; the first lap also has a flagged gate at 22.5 degrees before
// them. So F = 9 (8 counted), N = 8 (8 counted), and the line table has
// 16 sections. A lap takes 3840 tics (30 s) at 41.9 ft/s, a multiple of
// the 32-tic sampling, so every lap is sampled at the same places.
#pragma once
#include "line_table_fixture.h"

#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"

#include "terrain/track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

constexpr float circle_radius = 200.0f;
constexpr float circle_centre = 500.0f;
constexpr int lap_tics = 3840;
constexpr int circle_gates = 8;
constexpr double two_pi = 6.283185307179586;

// The gates, lap lists and line table of the round track.
class circle_track : public line_table {
public:
    circle_track() : line_table(circle_gates, circle_gates)
    {
        for (int g = 0; g <= circle_gates; ++g) {
            // Gate 8 is the flagged one at 22.5 degrees.
            double a = g < circle_gates ? two_pi * (g + 1) / circle_gates : two_pi / 16;
            timing_gate& t = track.timing_gates[g];
            t.position[0] = (float)(circle_centre + circle_radius * std::cos(a));
            t.position[1] = 0.0f;
            t.position[2] = (float)(circle_centre + circle_radius * std::sin(a));
            t.direction[0] = (float)-std::sin(a);
            t.direction[1] = 0.0f;
            t.direction[2] = (float)std::cos(a);
            t.width = 30.0f;
        }
        track.timing_gate_count = circle_gates + 1;
        int n = 0;
        track.lap_gate_list[n++] = flagged_gate + circle_gates;
        for (int g = 0; g < circle_gates; ++g)
            track.lap_gate_list[n++] = g;
        for (int g = 0; g < circle_gates; ++g)
            track.lap_gate_list[n++] = g;
        track.first_lap_length = circle_gates + 1;
        track.normal_lap_length = circle_gates;
    }
};

// The running order by timing position, then by the tic of the last gate.
inline void sort_running_order()
{
    running_count = 0;
    for (int s = 0; s < rider_slot_count; ++s)
        if (rider* r = rider_slots[s]) {
            int last = r->gates_passed - 1;
            int tic = last >= 0 && last < r->gate_tics.count ? static_cast<int*>(r->gate_tics.data)[last] : 0;
            running_order[running_count++] = {s, r->gates_passed, tic};
        }
    std::stable_sort(running_order, running_order + running_count, [](const running_entry& a, const running_entry& b) {
        return a.gates_passed != b.gates_passed ? a.gates_passed > b.gates_passed : a.tics < b.tics;
    });
}

// A rider record in a slot with only a frame body, moved by hand.
class moved_rider {
public:
    explicit moved_rider(int slot)
    {
        physics_create();
        r = rider_slot_record(slot);
        memset(static_cast<void*>(r), 0, sizeof *r);
        r->slot = slot;
        r->bodies[body_frame] = dBodyCreate(physics.world);
        dyn_array_init(&r->gate_tics, sizeof(int));
        dyn_array_init(&r->lap_buffers[0], sizeof(line_point));
        dyn_array_init(&r->lap_buffers[1], sizeof(line_point));
        dyn_array_init(&r->autopilot_path, sizeof(line_point));
        r->front_contact.depth = 0.1f; // on the ground
        rider_slots[slot] = r;
    }
    ~moved_rider()
    {
        rider_slots[r->slot] = nullptr;
        dyn_array_free(&r->gate_tics);
        dyn_array_free(&r->lap_buffers[0]);
        dyn_array_free(&r->lap_buffers[1]);
        dyn_array_free(&r->autopilot_path);
        dBodyDestroy(r->bodies[body_frame]);
        memset(static_cast<void*>(r), 0, sizeof *r);
    }
    moved_rider(const moved_rider&) = delete;
    moved_rider& operator=(const moved_rider&) = delete;

    void at(float x, float y, float z, float vx = 0, float vy = 0, float vz = 0)
    {
        dBodySetPosition(r->bodies[body_frame], x, y, z);
        dBodySetLinearVel(r->bodies[body_frame], vx, vy, vz);
    }
    // On the circle at an angle (radians), moving round it at speed.
    void on_circle(double angle, float speed = (float)(two_pi * circle_radius * 128 / lap_tics), float offset = 0)
    {
        double rad = circle_radius + offset;
        at((float)(circle_centre + rad * std::cos(angle)), 2.0f, (float)(circle_centre + rad * std::sin(angle)),
           (float)(-speed * std::sin(angle)), 0.0f, (float)(speed * std::cos(angle)));
    }
    // At the tic's place of a ride round the circle that starts at angle 0
    // at tic 0 and takes `tics` a lap.
    void ride_at(int tic, int tics = lap_tics, float offset = 0)
    {
        double angle = two_pi * (double)(tic % tics) / tics;
        on_circle(angle, (float)(two_pi * circle_radius * 128 / tics), offset);
    }
    int gate_time(int i) const
    {
        return i >= 0 && i < r->gate_tics.count ? static_cast<int*>(r->gate_tics.data)[i] : -1;
    }

    rider* r;
};

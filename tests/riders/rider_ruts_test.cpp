// A rider's wheels feed the rut sampler: the contact state and joint
// feedback arrive as the sampler's values, placement clears both trails, and
// a bike whose rear wheel spins on the ground leaves rut points that go out
// as erosion messages once it is lifted off.
#include "riders/ground_contacts.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/rider_ruts.h"
#include "tests/riders/rider_fixture.h"
#include "test_terrain.h"

#include "core/file_index.h"
#include "terrain/erosion_codec.h"
#include "terrain/terrain.h"
#include "terrain/terrain_hooks.h"
#include "terrain/tileinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<uint8_t>>* sent_messages = nullptr;

class RiderRuts : public RiderWorldFixture {
protected:
    void SetUp() override
    {
        open_world(nullptr);
        use({});
        if (HasFatalFailure())
            return;
        // Every tile wears like stock dirt.
        auto stock = std::make_unique<terrain>();
        terrain_reset(stock.get());
        read_tileinfo_text(stock.get(), "name dirt\naddtile\n");
        for (tile_erosion& e : ground->erosion_params)
            e = stock->erosion_params[0];
        sent_messages = &sent;
        terrain_hooks h = {};
        h.send_erosion_data = [](const terrain*, const uint8_t* data, int length) {
            sent_messages->emplace_back(data, data + length);
        };
        terrain_set_hooks(&h);
        r = create_rider("yz250f(2017)", 0, 1, "1", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(r, nullptr);
        rider_slots[0] = r;
    }
    void TearDown() override
    {
        terrain_set_hooks(nullptr);
        sent_messages = nullptr;
        close_world();
    }
    void set_contact(wheel_contact* w, float x, float z)
    {
        w->point = {x, 0.0f, z};
        w->slip = {0.0f, 0.0f, -6.0f};
        w->depth = 0.05f;
        w->feedback = {};
        w->feedback.f1[1] = 200.0;
        w->feedback.f1[2] = -150.0; // driving towards the front, -z
        dBodySetLinearVel(w->body, 0.0, 0.0, -30.0);
    }

    rider* r = nullptr;
    std::vector<std::vector<uint8_t>> sent;
};

TEST_F(RiderRuts, WheelContactsReachTheSampler)
{
    set_contact(&r->front_contact, 40.0f, 38.0f);
    set_contact(&r->rear_contact, 40.0f, 43.0f);
    wheel_sample s = rider_wheel_sample(&r->rear_contact);
    EXPECT_EQ(s.point[2], 43.0f);
    EXPECT_EQ(s.velocity[2], -30.0f);
    EXPECT_EQ(s.slip[2], -6.0f);
    EXPECT_EQ(s.force[1], 200.0f);
    EXPECT_EQ(s.force[2], -150.0f);
    EXPECT_EQ(s.depth, 0.05f);

    current_tic = 7;
    rider_update_ruts(r);
    ASSERT_EQ(r->front_ruts.sample_count, 1);
    ASSERT_EQ(r->rear_ruts.sample_count, 1);
    EXPECT_FLOAT_EQ(r->front_ruts.sum_z, 38.0f);
    EXPECT_FLOAT_EQ(r->rear_ruts.sum_z, 43.0f);
    // 150 lb with full slip: a push of full strength towards the front.
    EXPECT_FLOAT_EQ(r->rear_ruts.sum_fz, -1.0f);
    // The rear wheel goes second, so the read-out is its.
    EXPECT_FLOAT_EQ(wheel_debug_values.speed, 30.0f);
    EXPECT_FLOAT_EQ(wheel_debug_values.along, 150.0f);

    rider_place_at_start(r);
    EXPECT_EQ(r->front_ruts.sample_count, 0);
    EXPECT_EQ(r->rear_ruts.sample_count, 0);
    EXPECT_EQ(r->rear_ruts.sum_z, 0.0f);

    // No ground loaded: nothing is sampled.
    rider_ground = nullptr;
    set_contact(&r->rear_contact, 40.0f, 43.0f);
    rider_update_ruts(r);
    EXPECT_EQ(r->rear_ruts.sample_count, 0);
    rider_ground = ground;
}

TEST_F(RiderRuts, ASpinningRearWheelOnTheGroundLeavesRuts)
{
    const bike_model& row = *rider_get_bike_model(r);
    rider_translate(r, 64.0f, 0.0f, 100.0f - row.frame_pos[2]);
    // Rolling towards -z at 30 ft/s, the rear wheel turning twice as fast
    // as it rolls, as under full throttle on loose ground.
    for (dBodyID b : r->bodies)
        dBodySetLinearVel(b, 0.0, 0.0, -30.0);
    dBodyID rear = r->rear_contact.body;
    float rolling = r->rear_contact.ring_radius + r->rear_contact.tube_radius;
    for (int tic = 0; tic < 96; ++tic) {
        dBodySetAngularVel(rear, -2.0 * 30.0 / rolling, 0.0, 0.0);
        rider_ground_contacts(r, ground, 1.0f);
        physics_step();
        rider_update_ruts(r);
        ++current_tic;
    }
    // The points run the way the bike went, pushed towards its front, and
    // harder as the tyre digs in.
    int points = r->rear_ruts.point_count;
    EXPECT_GT(points, 5);
    for (int k = 1; k < points; ++k)
        EXPECT_LT(r->rear_ruts.points[k].z, r->rear_ruts.points[k - 1].z) << k;
    EXPECT_LT(r->rear_ruts.points[0].fz, 0.0f);
    EXPECT_LT(r->rear_ruts.points[points - 1].fz, -0.5f);
    size_t before = sent.size();

    // Lifted off the ground, the wheels take no samples; 64 tics after the
    // last point the trails go out.
    rider_translate(r, 0.0f, 20.0f, 0.0f);
    for (dBodyID b : r->bodies) {
        dBodySetLinearVel(b, 0.0, 0.0, 0.0);
        dBodySetAngularVel(b, 0.0, 0.0, 0.0);
    }
    for (int tic = 0; tic < 70; ++tic) {
        rider_ground_contacts(r, ground, 1.0f);
        physics_step();
        rider_update_ruts(r);
        ++current_tic;
    }
    EXPECT_EQ(r->rear_ruts.point_count, 0);
    ASSERT_GT(sent.size(), before);
    std::vector<rut_point> got(erosion_message_max_points);
    const std::vector<uint8_t>& last = sent.back();
    int n = erosion_message_decode(last.data(), (int)last.size(), ground->extent, got.data(),
                                   erosion_message_max_points);
    EXPECT_EQ(n, points + 1);
    EXPECT_NEAR(got[0].x, 64.0f, 1.0f);
    EXPECT_GT(got[0].z, got[n - 1].z + 10.0f);
}

} // namespace

namespace {

std::vector<std::string> log_labels;
float log_at[3];
int log_wanted = 0;

// While the position log wants a point, the frame body's position gets a
// label with both wheels' sample values; otherwise nothing is handed over.
TEST_F(RiderRuts, ThePositionLogGetsBothWheelsValuesAtTheFrame)
{
    log_labels.clear();
    rider_position_log = {
        [](const float*) { return log_wanted; },
        [](const float p[3], const char* label) {
            log_at[0] = p[0], log_at[1] = p[1], log_at[2] = p[2];
            log_labels.emplace_back(label);
        },
    };
    set_contact(&r->front_contact, 40.0f, 38.0f);
    set_contact(&r->rear_contact, 40.0f, 43.0f);
    log_wanted = 0;
    rider_update_ruts(r);
    EXPECT_TRUE(log_labels.empty());
    log_wanted = 1;
    rider_update_ruts(r);
    rider_position_log = {nullptr, nullptr};
    ASSERT_EQ(log_labels.size(), 1u);
    const std::string& label = log_labels[0];
    EXPECT_EQ(label.rfind("front:\nspeed=", 0), 0u) << label;
    size_t rear = label.find("rear:\nspeed=");
    ASSERT_NE(rear, std::string::npos) << label;
    EXPECT_EQ(std::count(label.begin(), label.end(), '\n'), 14) << label;
    const dReal* p = dBodyGetPosition(rider_get_frame_body(r));
    EXPECT_EQ(log_at[0], float(p[0]));
    EXPECT_EQ(log_at[2], float(p[2]));
}

} // namespace

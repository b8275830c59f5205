// Ground contacts recorded for the job pool and made afterwards: a record
// changes nothing in the world until it is made, records are made in their
// order and a buffer too small drops and says so; and a field of riders
// (some sunk, one on its back fast enough to crash) collided with the ground
// on the pool and then made in slot order steps to the same bits as the
// same field collided on one thread.
#include "crash_fixture.h"

#include "riders/contact_deferral.h"
#include "riders/rider_collisions.h"
#include "riders/rider_step.h"

#include "core/job_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace crash_test;

// Every body's position, orientation and velocities, and the crash and
// down state, bit for bit.
std::vector<unsigned char> field_state(const std::vector<rider*>& riders)
{
    std::vector<unsigned char> bytes;
    auto put = [&bytes](const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    for (const rider* r : riders) {
        for (dBodyID b : r->bodies) {
            put(dBodyGetPosition(b), 3 * sizeof(dReal));
            put(dBodyGetQuaternion(b), 4 * sizeof(dReal));
            put(dBodyGetLinearVel(b), 3 * sizeof(dReal));
            put(dBodyGetAngularVel(b), 3 * sizeof(dReal));
        }
        put(&r->down, sizeof r->down);
        put(&r->crash_timer, sizeof r->crash_timer);
        put(&r->front_contact.depth, sizeof(float));
        put(&r->rear_contact.depth, sizeof(float));
    }
    return bytes;
}

struct field_run {
    std::vector<unsigned char> state;
    std::vector<int> touched;
    int crashes = 0;
};

class Deferral : public RiderWorld {
protected:
    void SetUp() override
    {
        RiderWorld::SetUp();
        use_flat();
    }
    void TearDown() override
    {
        job_pool_set_threads(1);
        RiderWorld::TearDown();
    }

    // The frame body of a rider placed in the slot, its force cleared.
    dBodyID frame_at_rest(int slot)
    {
        rider* r = place(slot, 100, 100, 0);
        EXPECT_NE(r, nullptr);
        if (!r)
            return nullptr;
        dBodySetForce(r->bodies[body_frame], 0, 0, 0);
        return r->bodies[body_frame];
    }

    // Eight riders: upright ones sunk into the ground by different depths and
    // headings, one on its back at 6 ft/s (its torso's contact crashes it);
    // collided with the ground (prepared on the pool first), one world step,
    // for a few tics, each tic's touches kept.
    field_run race_field(int threads, int tics)
    {
        EXPECT_EQ(job_pool_set_threads(threads), threads);
        std::vector<rider*> riders;
        for (int k = 0; k < 7; ++k)
            riders.push_back(place(k, 100.0f + 12.0f * (float)k, 200.0f, 0.3f * (float)k, -0.02f * (float)(k % 4)));
        riders.push_back(on_its_back(6.0f, 7, 300.0f));
        field_run run;
        for (int t = 0; t < tics; ++t) {
            rider_prepare_ground_contacts(riders.data(), (int)riders.size());
            for (rider* r : riders)
                run.touched.push_back(rider_collide_terrain(r));
            physics_step();
            ++current_tic;
        }
        run.state = field_state(riders);
        for (const rider* r : riders)
            run.crashes += r->crash_count;
        for (int k = 0; k < 8; ++k) {
            rider_free(rider_slots[k]);
            rider_slots[k] = nullptr;
        }
        current_tic = 0;
        return run;
    }
};

dContact ground_contact(float x, float depth)
{
    dContact c = {};
    c.surface.mode = dContactSoftERP | dContactSoftCFM;
    c.surface.mu = 1.0;
    c.surface.soft_erp = 0.2;
    c.surface.soft_cfm = 0.001;
    c.geom.pos[0] = x;
    c.geom.normal[1] = 1.0;
    c.geom.depth = depth;
    return c;
}

TEST_F(Deferral, RecordsChangeNothingUntilMadeInTheirOrder)
{
    dBodyID frame = frame_at_rest(3);
    ASSERT_NE(frame, nullptr);
    const int joints_before = dBodyGetNumJoints(frame);
    contact_deferral_begin(3);
    physics_add_contact(frame, ground_contact(1.0f, 0.01f), nullptr);
    physics_add_force(frame, 0.1, 0.0, 0.0);
    physics_add_contact(frame, ground_contact(2.0f, 0.02f), nullptr);
    physics_add_force(frame, 1e16, 0.0, 0.0);
    physics_add_force(frame, -1e16, 0.0, 0.0);
    contact_deferral_end();
    EXPECT_EQ(dBodyGetNumJoints(frame), joints_before);
    EXPECT_EQ(dBodyGetForce(frame)[0], 0.0);

    EXPECT_EQ(contact_deferral_apply(3), 1);
    ASSERT_EQ(dBodyGetNumJoints(frame), joints_before + 2);
    EXPECT_EQ(dJointGetType(dBodyGetJoint(frame, 0)), dJointTypeContact);
    EXPECT_EQ(dJointGetType(dBodyGetJoint(frame, 1)), dJointTypeContact);
    // Summed in the recorded order: 0.1 + 1e16 - 1e16 is 0 in doubles,
    // where the two large ones summed first would leave 0.1.
    EXPECT_EQ(dBodyGetForce(frame)[0], 0.0);
    // Made once: a second apply makes nothing.
    EXPECT_EQ(contact_deferral_apply(3), 1);
    EXPECT_EQ(dBodyGetNumJoints(frame), joints_before + 2);
}

// The rider step's joints: a joint between two bodies and the two kinds of
// motor, made with what was recorded, in order, and nothing before.
TEST_F(Deferral, StepJointsAreMadeAsRecorded)
{
    dBodyID frame = frame_at_rest(2);
    ASSERT_NE(frame, nullptr);
    dBodyID torso = rider_slots[2]->bodies[body_torso];
    const int frame_before = dBodyGetNumJoints(frame), torso_before = dBodyGetNumJoints(torso);
    const dReal up[3] = {0.0, 1.0, 0.0}, tilted[3] = {0.6, 0.0, 0.8};
    contact_deferral_begin(2);
    physics_add_joint(torso, frame, ground_contact(3.0f, 0.5f));
    physics_add_motor(frame, 1, tilted, 0.25, 1000.0);
    physics_add_motor(frame, 0, up, -1.5, 2000.0);
    contact_deferral_end();
    EXPECT_EQ(dBodyGetNumJoints(frame), frame_before);
    EXPECT_EQ(dBodyGetNumJoints(torso), torso_before);

    EXPECT_EQ(contact_deferral_apply(2), 1);
    ASSERT_EQ(dBodyGetNumJoints(frame), frame_before + 3);
    EXPECT_EQ(dBodyGetNumJoints(torso), torso_before + 1);
    dJointID yaw = dBodyGetJoint(frame, 0), roll = dBodyGetJoint(frame, 1), seat = dBodyGetJoint(frame, 2);
    ASSERT_EQ(dJointGetType(seat), dJointTypeContact);
    EXPECT_EQ(dJointGetBody(seat, 0), torso);
    EXPECT_EQ(dJointGetBody(seat, 1), frame);
    for (dJointID m : {yaw, roll}) {
        ASSERT_EQ(dJointGetType(m), dJointTypeAMotor);
        EXPECT_EQ(dJointGetBody(m, 0), frame);
        EXPECT_EQ(dJointGetBody(m, 1), nullptr);
        EXPECT_EQ(dJointGetAMotorNumAxes(m), 1);
        EXPECT_EQ(dJointGetAMotorMode(m), dAMotorUser);
    }
    dVector3 a;
    dJointGetAMotorAxis(roll, 0, a);
    EXPECT_NEAR(a[0], 0.6, 1e-12);
    EXPECT_NEAR(a[2], 0.8, 1e-12);
    EXPECT_EQ(dJointGetAMotorParam(roll, dParamVel), 0.25);
    EXPECT_EQ(dJointGetAMotorParam(roll, dParamFMax), 1000.0);
    dJointGetAMotorAxis(yaw, 0, a);
    EXPECT_EQ(a[1], 1.0);
    EXPECT_EQ(dJointGetAMotorParam(yaw, dParamVel), -1.5);
    EXPECT_EQ(dJointGetAMotorParam(yaw, dParamFMax), 2000.0);
}

TEST_F(Deferral, ContactsAndForcesAreMadeAtOnceWhenNotRecording)
{
    dBodyID frame = frame_at_rest(0);
    ASSERT_NE(frame, nullptr);
    const int joints_before = dBodyGetNumJoints(frame);
    physics_add_contact(frame, ground_contact(1.0f, 0.01f), nullptr);
    physics_add_force(frame, 2.0, 0.0, 0.0);
    EXPECT_EQ(dBodyGetNumJoints(frame), joints_before + 1);
    EXPECT_EQ(dBodyGetForce(frame)[0], 2.0);
}

TEST_F(Deferral, ABufferTooSmallDropsTheRestAndSaysSo)
{
    dBodyID frame = frame_at_rest(5);
    ASSERT_NE(frame, nullptr);
    const int joints_before = dBodyGetNumJoints(frame);
    const int room = rider_ground_contact_ops(rider_slots[5]) + rider_step_joint_ops;
    contact_deferral_begin(5);
    for (int i = 0; i < room + 3; ++i)
        physics_add_force(frame, 1.0, 0.0, 0.0);
    contact_deferral_end();
    EXPECT_EQ(contact_deferral_apply(5), 0);
    EXPECT_EQ(dBodyGetForce(frame)[0], double(room));
    EXPECT_EQ(dBodyGetNumJoints(frame), joints_before);
    // The next tic's records start afresh.
    contact_deferral_begin(5);
    physics_add_force(frame, 1.0, 0.0, 0.0);
    contact_deferral_end();
    EXPECT_EQ(contact_deferral_apply(5), 1);
}

TEST_F(Deferral, AFieldCollidedOnThePoolStepsToTheBitsOfOneThread)
{
    field_run one = race_field(1, 40);
    field_run four = race_field(4, 40);
    field_run many = race_field(13, 40);
    EXPECT_GT(one.crashes, 0) << "the rider on its back should crash";
    EXPECT_EQ(four.touched, one.touched);
    EXPECT_EQ(many.touched, one.touched);
    EXPECT_EQ(four.crashes, one.crashes);
    EXPECT_TRUE(four.state == one.state);
    EXPECT_TRUE(many.state == one.state);
}

} // namespace

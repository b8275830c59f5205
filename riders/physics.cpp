// The physics world and its contact group.
#include "riders/physics.h"

#include "riders/autopilot_pass.h"
#include "riders/contact_deferral.h"
#include "riders/rider.h"
#include "riders/world_step_threads.h"

#include "core/job_pool.h"

#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

physics_state physics = {nullptr, nullptr, 0, 0};

namespace {

// The engine's messages (a degenerate constraint set when the solver cannot
// pivot) mark the step; the first is logged. Islands stepped on several
// threads may report at once.
std::mutex message_lock;

void engine_message(int number, const char* format, va_list args)
{
    std::lock_guard<std::mutex> hold(message_lock);
    physics.last_step_degenerate = 1;
    if (physics.degenerate_steps++ == 0) {
        char text[256];
        vsnprintf(text, sizeof text, format, args);
        log_printf("Physics engine message %d: %s\n", number, text);
    }
}

// Riders' islands per thread that steps them: an island of one rider solves
// in some 25 us, about what waking and meeting the pool costs, so a field
// under kStepThreadsMinRiders steps on one thread, and a larger one on one
// thread for every kRidersPerStepThread riders (40 riders step in a third
// of their one-thread time on 10).
constexpr int kStepThreadsMinRiders = 16;
constexpr int kRidersPerStepThread = 4;

int step_threads()
{
    int riders = 0;
    for (const rider* r : rider_slots)
        riders += r != nullptr;
    int threads = riders < kStepThreadsMinRiders ? 1 : riders / kRidersPerStepThread;
    int pool = job_pool_threads();
    return threads < 1 ? 1 : threads < pool ? threads : pool;
}

} // namespace

int physics_create()
{
    if (physics.world)
        return 1;
    if (!dInitODE2(0)) {
        log_printf("Can't initialise the physics engine\n");
        return 0;
    }
    dSetMessageHandler(engine_message);
    physics.world = dWorldCreate();
    dWorldSetGravity(physics.world, 0.0, -32.0, 0.0);
    // The step's working memory, taken at the first step and kept: 8 MiB at
    // once, so that the steps of a race do not grow (and copy) it as riders
    // pile up; a step that needs more still grows it.
    dWorldStepReserveInfo reserve = {sizeof(dWorldStepReserveInfo), 1.2f, 8u << 20};
    dWorldSetStepMemoryReservationPolicy(physics.world, &reserve);
    physics.contact_group = dJointGroupCreate(0);
    return 1;
}

void physics_destroy()
{
    if (!physics.world)
        return;
    contact_deferral_free();
    world_step_threads_free(physics.world);
    dJointGroupDestroy(physics.contact_group);
    dWorldDestroy(physics.world);
    physics = {nullptr, nullptr, 0, 0};
    dCloseODE();
}

void physics_empty_contacts()
{
    if (physics.contact_group)
        dJointGroupEmpty(physics.contact_group);
}

void physics_step()
{
    if (!physics.world)
        return;
    physics.last_step_degenerate = 0;
    world_step_threads_use(physics.world, step_threads());
    dWorldStep(physics.world, seconds_per_tic);
    // Unless the auto pilot's batch follows, the step was the tic's last
    // batch on the pool: its workers sleep at once rather than look for a
    // batch that is a tic away.
    if (world_step_threads() > 1 && !autopilot_pass_coming())
        job_pool_rest();
    physics_empty_contacts();
}

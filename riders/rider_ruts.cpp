// The riders' side of the ruts: each wheel's contact state turned into the
// plain values of a rut sample. The force is the contact joint's feedback,
// which the world step has just filled.
#include "riders/rider_ruts.h"
#include "riders/contact.h"
#include "riders/ground_contacts.h"
#include "riders/rider.h"
#include "terrain/ruts.h"

#include <cstdio>
#include <cstring>

// Copies each wheel's contact into plain floats and passes them to the terrain's rut sampler, the
// front wheel before the rear. The contacts are only read here; what lasts between calls is kept
// in the ground and in the rider's separate rut state for each wheel. When the log hooks want the
// position, a text label is built in step with the two samplings and handed over at the end.
wheel_sample rider_wheel_sample(const wheel_contact* wheel)
{
    wheel_sample s = {};
    s.point[0] = wheel->point.x;
    s.point[1] = wheel->point.y;
    s.point[2] = wheel->point.z;
    if (wheel->body) {
        const dReal* v = dBodyGetLinearVel(wheel->body);
        for (int k = 0; k < 3; ++k)
            s.velocity[k] = (float)v[k];
    }
    s.slip[0] = wheel->slip.x;
    s.slip[1] = wheel->slip.y;
    s.slip[2] = wheel->slip.z;
    for (int k = 0; k < 3; ++k)
        s.force[k] = (float)wheel->feedback.f1[k];
    s.depth = wheel->depth;
    return s;
}

rider_position_log_hooks rider_position_log = {nullptr, nullptr};

void rider_update_ruts(rider* r)
{
    if (!r || !rider_ground)
        return;
    float position[3] = {};
    bool logging = false;
    // Both hooks must be set, as a wanted position with no add would have nowhere to go.
    if (rider_position_log.wants && rider_position_log.add) {
        const dReal* p = dBodyGetPosition(rider_get_frame_body(r));
        position[0] = float(p[0]), position[1] = float(p[1]), position[2] = float(p[2]);
        logging = rider_position_log.wants(position) != 0;
    }
    // 1023 characters and the terminator.
    char label[1024] = "front:\n";
    size_t used = strlen(label);
    wheel_sample front = rider_wheel_sample(&r->front_contact);
    rut_sample_wheel(rider_ground, &r->front_ruts, &front, 1, current_tic);
    if (logging) {
        // Takes no wheel, so it has to run straight after its own wheel's sampling and before the
        // next.
        format_wheel_debug(label + used, int(sizeof label - used));
        used = strlen(label);
        snprintf(label + used, sizeof label - used, "rear:\n");
        used = strlen(label);
    }
    wheel_sample rear = rider_wheel_sample(&r->rear_contact);
    rut_sample_wheel(rider_ground, &r->rear_ruts, &rear, 0, current_tic);
    if (logging) {
        format_wheel_debug(label + used, int(sizeof label - used));
        rider_position_log.add(position, label);
    }
}

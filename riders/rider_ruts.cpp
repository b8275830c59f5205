// The riders' side of the ruts: each wheel's contact state turned into the
// plain values of a rut sample. The force is the contact joint's feedback,
// which the world step has just filled.
#include "riders/rider_ruts.h"
#include "riders/contact.h"
#include "riders/ground_contacts.h"
#include "riders/rider.h"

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

void rider_update_ruts(rider* r)
{
    if (!r || !rider_ground)
        return;
    wheel_sample front = rider_wheel_sample(&r->front_contact);
    rut_sample_wheel(rider_ground, &r->front_ruts, &front, 1, current_tic);
    wheel_sample rear = rider_wheel_sample(&r->rear_contact);
    rut_sample_wheel(rider_ground, &r->rear_ruts, &rear, 0, current_tic);
}

// The per-slot buffers of recorded ground contacts and their replay.
#include "riders/contact_deferral.h"

#include "riders/physics.h"
#include "riders/rider.h"

#include "core/alloc.h"
#include "platform/log.h"

namespace {

// Each physics_add call either acts on the ODE world at once or, while the calling thread has a
// recording buffer set, appends a record to that buffer. contact_deferral_begin points the thread
// at a slot's buffer, contact_deferral_end clears the pointer, and contact_deferral_apply later
// replays the records first to last through the same make_contact and make_motor used for
// immediate work. Room must be reserved before recording, since recording never grows a buffer.
enum op_kind { op_contact, op_force, op_motor, op_user_motor };

struct deferred_op {
    dBodyID body;
    dBodyID other; // a contact's second body (null: the world)
    // Kept as a pointer, so the target must outlive the replay and the world step that fills it.
    dJointFeedback* feedback;
    int kind;
    // The force in contact.geom.pos; a motor's axis there, its speed and
    // most force in contact.surface.mu and mu2.
    dContact contact;
};

// A cache line each: the jobs of neighbouring slots run at once on
// different threads, and each writes its own buffer's count.
struct alignas(64) deferral_buffer {
    deferred_op* ops;
    int count;
    int capacity;
    int dropped;
};

deferral_buffer buffers[rider_slot_count];
thread_local deferral_buffer* recording = nullptr;

// The next free record of the recording buffer; null (and the buffer
// marked) when it is full.
deferred_op* next_record()
{
    // With capacity 2, the third call leaves count at 2, sets dropped and returns null, so the
    // caller skips that operation. A returned record still holds old contents: the caller must set
    // every field the replay reads for its kind.
    deferral_buffer* b = recording;
    if (b->count >= b->capacity) {
        b->dropped = 1;
        return nullptr;
    }
    return &b->ops[b->count++];
}

void make_contact(dBodyID a, dBodyID b, const dContact& contact, dJointFeedback* feedback)
{
    dJointID joint = dJointCreateContact(physics.world, physics.contact_group, &contact);
    dJointAttach(joint, a, b);
    if (feedback)
        dJointSetFeedback(joint, feedback);
}

// A contact of a and b (or the world), made now or recorded.
void add_contact(dBodyID a, dBodyID b, const dContact& contact, dJointFeedback* feedback)
{
    if (!recording) {
        make_contact(a, b, contact, feedback);
    } else if (deferred_op* op = next_record()) {
        op->body = a;
        op->other = b;
        op->feedback = feedback;
        op->kind = op_contact;
        // Copied whole, because the caller's contact may be gone by the time of the replay.
        op->contact = contact;
    }
}

void make_motor(dBodyID body, int user_mode, const dReal axis[3], dReal vel, dReal fmax)
{
    dJointID motor = dJointCreateAMotor(physics.world, physics.contact_group);
    dJointAttach(motor, body, nullptr);
    if (user_mode)
        dJointSetAMotorMode(motor, dAMotorUser);
    dJointSetAMotorNumAxes(motor, 1);
    // The second 0 makes the axis relative to the global frame, so it does not turn with the body.
    dJointSetAMotorAxis(motor, 0, 0, axis[0], axis[1], axis[2]);
    dJointSetAMotorParam(motor, dParamVel, vel);
    dJointSetAMotorParam(motor, dParamFMax, fmax);
}

} // namespace

void physics_add_contact(dBodyID body, const dContact& contact, dJointFeedback* feedback)
{
    add_contact(body, nullptr, contact, feedback);
}

void physics_add_force(dBodyID body, dReal x, dReal y, dReal z)
{
    if (!recording) {
        dBodyAddForce(body, x, y, z);
    } else if (deferred_op* op = next_record()) {
        op->body = body;
        op->feedback = nullptr;
        op->kind = op_force;
        // Only the position is written; the rest of the contact stays stale, and the replay of a
        // force does not read it.
        op->contact.geom.pos[0] = x;
        op->contact.geom.pos[1] = y;
        op->contact.geom.pos[2] = z;
    }
}

void physics_add_joint(dBodyID a, dBodyID b, const dContact& contact)
{
    add_contact(a, b, contact, nullptr);
}

void physics_add_motor(dBodyID body, int user_mode, const dReal axis[3], dReal vel, dReal fmax)
{
    if (!recording) {
        make_motor(body, user_mode, axis, vel, fmax);
    } else if (deferred_op* op = next_record()) {
        op->body = body;
        op->feedback = nullptr;
        op->kind = user_mode ? op_user_motor : op_motor;
        for (int i = 0; i < 3; ++i)
            op->contact.geom.pos[i] = axis[i];
        op->contact.surface.mu = vel;
        op->contact.surface.mu2 = fmax;
    }
}

void contact_deferral_reserve(int slot, int ops)
{
    if (slot < 0 || slot >= rider_slot_count || ops <= buffers[slot].capacity)
        return;
    deferral_buffer& b = buffers[slot];
    // The block may move, so no thread may be recording into or replaying this slot meanwhile. On
    // failure the old block and capacity stay in use.
    void* grown = checked_realloc(b.ops, size_t(ops) * sizeof(deferred_op));
    if (!grown)
        return;
    b.ops = static_cast<deferred_op*>(grown);
    b.capacity = ops;
}

void contact_deferral_begin(int slot)
{
    // The slot is not range-checked here or in contact_deferral_apply.
    deferral_buffer& b = buffers[slot];
    b.count = 0;
    b.dropped = 0;
    recording = &b;
}

void contact_deferral_end()
{
    recording = nullptr;
}

int contact_deferral_apply(int slot)
{
    deferral_buffer& b = buffers[slot];
    for (int i = 0; i < b.count; ++i) {
        const deferred_op& op = b.ops[i];
        switch (op.kind) {
        case op_force:
            dBodyAddForce(op.body, op.contact.geom.pos[0], op.contact.geom.pos[1], op.contact.geom.pos[2]);
            break;
        case op_motor:
        case op_user_motor:
            make_motor(op.body, op.kind == op_user_motor, op.contact.geom.pos, op.contact.surface.mu,
                       op.contact.surface.mu2);
            break;
        // Contacts, the remaining kind, land here.
        default:
            make_contact(op.body, op.other, op.contact, op.feedback);
        }
    }
    b.count = 0;
    if (!b.dropped)
        return 1;
    // Cleared so that one overflow is reported once.
    b.dropped = 0;
    log_printf("Rider %d: contacts dropped for want of room\n", slot);
    return 0;
}

void contact_deferral_free()
{
    for (deferral_buffer& b : buffers) {
        checked_free(b.ops);
        // Zeroing the capacity along with the pointer lets a later reserve allocate afresh.
        b = {};
    }
}

// The 160 rider slots, the tic counter, creating and freeing riders, and
// the rider accessors.
#include "riders/rider.h"

#include "riders/contact_deferral.h"
#include "riders/rider_step.h"
#include "riders/physics.h"
#include "riders/rider_build.h"
#include "riders/rider_collisions.h"
#include "riders/rider_hooks.h"

#include "core/alloc.h"
#include "core/gl_api.h"
#include "core/textures.h"
#include "core/texture_upload.h"
#include "platform/log.h"

#include <cstring>

namespace {

rider records[rider_slot_count];

// GL memory of a 128 x 128 four-channel plate with its mip chain.
constexpr int plate_texture_bytes = number_plate_side * number_plate_side * 4 * 4 / 3;

void free_shape(sphere_set** shape)
{
    if (*shape)
        checked_free(*shape);
    *shape = nullptr;
}

void free_array(dyn_array* array)
{
    dyn_array_free(array);
    array->data = nullptr;
    array->capacity = 0;
    array->count = 0;
}

} // namespace

int current_tic = 0;
rider* rider_slots[rider_slot_count];

int slot_status[rider_slot_count];

namespace {

// Every slot starts empty, which counts as driven from history.
const bool slots_start_empty = [] {
    for (int& kind : slot_status)
        kind = slot_from_history;
    return true;
}();

} // namespace

rider* rider_slot_record(int slot)
{
    if (slot < 0 || slot >= rider_slot_count)
        return nullptr;
    return &records[slot];
}

void rider_slots_clear()
{
    std::memset(records, 0, sizeof records);
    for (rider*& slot : rider_slots)
        slot = nullptr;
}

rider* create_rider(const char* model_name, int slot, int local, const char* number, const char* body_texture,
                    const char* head_texture, const char* bike_texture, const char* wheels_texture)
{
    rider* r = rider_slot_record(slot);
    if (!r)
        return nullptr;
    if (!physics.world) {
        log_printf("Can't create a rider before the physics world\n");
        return nullptr;
    }
    int fell_back = 0;
    const bike_model* row = bike_model_choose(model_name, &fell_back);
    if (fell_back)
        rider_message("bike info for '%.20s' not found using '%.20s' instead", model_name ? model_name : "",
                      row->name);
    std::memset(r, 0, sizeof *r);
    rider_build(r, bike_model_index(row), number, body_texture, head_texture, bike_texture, wheels_texture);
    rider_place_at_start(r);
    r->slot = slot;
    contact_deferral_reserve(slot, rider_ground_contact_ops(r) + rider_step_joint_ops);
    if (local)
        r->flags = (uint8_t)(r->flags | rider_flag_local);
    else
        r->flags = (uint8_t)(r->flags & ~rider_flag_local);
    return r;
}

void rider_free(rider* r)
{
    for (dJointID& j : r->joints) {
        if (j)
            dJointDestroy(j);
        j = nullptr;
    }
    for (dBodyID& b : r->bodies) {
        if (b)
            dBodyDestroy(b);
        b = nullptr;
    }
    r->front_contact.body = nullptr;
    r->rear_contact.body = nullptr;
    free_array(&r->gate_tics);
    free_array(&r->lap_buffers[0]);
    free_array(&r->lap_buffers[1]);
    free_array(&r->autopilot_path);
    if (r->plate_texture) {
        GLuint tid = (GLuint)r->plate_texture;
        glDeleteTextures(1, &tid);
        texture_memory_total -= plate_texture_bytes;
        r->plate_texture = 0;
    }
    free_shape(&r->frame.shape);
    free_shape(&r->upper_fork.shape);
    free_shape(&r->lower_fork.shape);
    free_shape(&r->swingarm.shape);
    free_shape(&r->front_wheel.shape);
    free_shape(&r->rear_wheel.shape);
    free_shape(&r->rider_shape);
}

const bike_model* rider_get_bike_model(const rider* r)
{
    const bike_model* row = bike_model_at(r->bike_index);
    return row ? row : &bike_models[0];
}

const char* rider_get_bike_class(const rider* r)
{
    return rider_get_bike_model(r)->bike_class;
}

const char* rider_get_number(const rider* r)
{
    return r->number;
}

dBodyID rider_get_frame_body(const rider* r)
{
    return r->bodies[body_frame];
}

dBodyID rider_get_torso_body(const rider* r)
{
    return r->bodies[body_torso];
}

int rider_get_gear(const rider* r)
{
    return r->gear;
}

float rider_get_throttle(const rider* r)
{
    return r->throttle;
}

float rider_get_clutch(const rider* r)
{
    return r->clutch;
}

float rider_get_rpm(const rider* r)
{
    return r->crank_speed * 9.549296585513721f;
}

float rider_get_top_rpm(const rider* r)
{
    return rider_get_bike_model(r)->top_rpm;
}

float rider_get_forward_speed_mph(const rider* r)
{
    dBodyID frame = r->bodies[body_frame];
    if (!frame)
        return 0.0f;
    const dReal* v = dBodyGetLinearVel(frame);
    const dReal* R = dBodyGetRotation(frame);
    // The front is at negative z of the frame.
    dReal along = v[0] * R[2] + v[1] * R[6] + v[2] * R[10];
    return (float)(-along * 15.0 / 22.0);
}

const char* rider_get_body_texture_name(const rider* r)
{
    return get_texture_name(r->body_skin.texture);
}

const char* rider_get_head_texture_name(const rider* r)
{
    return get_texture_name(r->head_skin.texture);
}

const char* rider_get_bike_texture_name(const rider* r)
{
    return get_texture_name(r->bike_skin.texture);
}

const char* rider_get_wheel_texture_name(const rider* r)
{
    return get_texture_name(r->wheels_skin.texture);
}

int rider_is_down(const rider* r)
{
    return r->down != 0 && !rider_get_hooks()->rider_hidden(r->slot) && r->finished == 0;
}

int rider_is_simulated(const rider* r)
{
    return r->physics_blend > 0.25f;
}

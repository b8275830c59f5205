// Rider build and placement: the bodies, masses and joints of a bike and its
// rider; the parts' shapes, models and skins; the number plate; placing,
// moving and turning a rider; simulated and kinematic riders.
//
// The joints are made with the bodies at the start pose and identity
// orientation: the engine takes each joint's zero position (hinge angle 0,
// slider position 0) from the pose at creation, so every placement returns
// to the same zeros.
#include "riders/rider_build.h"
#include "riders/rider_seat.h"

#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_hooks.h"
#include "riders/rider_setup.h"
#include "riders/rider_skins.h"
#include "riders/sphere_set.h"

#include "core/alloc.h"
#include "core/files.h"
#include "core/models.h"
#include "core/textures.h"
#include "terrain/track.h"

#include <cmath>
#include <cstring>

namespace {

// Read by rider_build alone: when it is set, load_looks is skipped, so a rider gets its shapes,
// bodies and joints but no models, textures or number plate. It applies to builds made after
// rider_set_headless; riders already built keep what they have.
int headless = 0;

constexpr float pi = 3.14159265358979f;

float clamp01(float v)
{
    // The test is written as a negated comparison so that NaN, which fails every comparison, ends
    // as 0 and not as NaN.
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// A skin name from a player, a peer or a demo: one that fails the outside
// check is dropped, and the row's default is used instead.
const char* checked_skin(const char* name)
{
    // Null goes on as null: load_looks then reads no texture for that part, and the zero texture
    // id sends the part to the row's default.
    if (!name)
        return nullptr;
    return check_outside_name(name) ? name : nullptr;
}

// Moves a mass whose centre carries rounding back to the body origin and
// gives it to the body.
void set_centred_mass(dBodyID body, dMass* m)
{
    // The engine takes a body's position as its centre of mass, so the mass must have its centre
    // at the origin. The translation also corrects the inertia tensor and changes the caller's
    // mass in place.
    if (m->c[0] != 0.0 || m->c[1] != 0.0 || m->c[2] != 0.0)
        dMassTranslate(m, -m->c[0], -m->c[1], -m->c[2]);
    dBodySetMass(body, m);
}

void rotate_mass_about_x(dMass* m, float angle)
{
    dMatrix3 R;
    dRFromAxisAndAngle(R, 1.0, 0.0, 0.0, angle);
    dMassRotate(m, R);
}

// Two fork legs, cylinders along y, side by side, leaning with the
// steering head.
void fork_mass(dMass* m, const bike_model& row)
{
    dMass leg;
    dMassSetZero(m);
    for (int side = -1; side <= 1; side += 2) {
        // Each leg carries half of fork_mass and stands half the spacing off centre. With a
        // spacing of 0.8 ft the legs have a radius of 0.1 ft and stand at x = -0.4 and +0.4.
        // Direction 2 is the y axis.
        dMassSetCylinderTotal(&leg, row.fork_mass / 2.0f, 2, row.fork_leg_spacing / 8.0f, row.fork_length * 2.0f / 3.0f);
        dMassTranslate(&leg, side * row.fork_leg_spacing / 2.0f, 0.0, 0.0);
        dMassAdd(m, &leg);
    }
    // The tilt that brings the y axis onto the line between the two fork bodies. With the lower
    // body 2 ft below and 1 ft ahead of the upper one (ahead is -z), the quotient is -1 / -2 = 0.5
    // and the angle 0.46 rad, which leans the top of the legs back. The two heights in the row
    // must differ.
    float angle = std::atan((row.lower_fork_pos[2] - row.upper_fork_pos[2]) /
                            (row.lower_fork_pos[1] - row.upper_fork_pos[1]));
    rotate_mass_about_x(m, angle);
}

// Two boxes, one each side of the wheel, from the pivot to the axle.
void swingarm_mass(dMass* m, const bike_model& row)
{
    const float* axle = row.rear_wheel.centre;
    // The vector from pivot to axle gives both the length of the boxes and, below, their tilt. An
    // axle 1.8 ft behind the pivot and 0.3 ft below it gives boxes 1.82 ft long.
    float dy = axle[1] - row.pivot_pos[1], dz = axle[2] - row.pivot_pos[2];
    float length = std::sqrt(dy * dy + dz * dz);
    float side = row.frame_box[0];
    dMass box;
    dMassSetZero(m);
    for (int s = -1; s <= 1; s += 2) {
        // swingarm_box_mass is the mass of one box, so the swingarm weighs twice that. The boxes
        // are built with their length along z.
        dMassSetBoxTotal(&box, row.swingarm_box_mass, side / 4.0f, side / 4.0f, length);
        dMassTranslate(&box, s * side / 2.0f, 0.0, 0.0);
        dMassAdd(m, &box);
    }
    // A positive turn about x lowers the +z end, hence the minus sign: for dy = -0.3 and dz = 1.8
    // the turn is +0.165 rad, and the rear end drops towards the axle. The axle must not share the
    // pivot's z.
    rotate_mass_about_x(m, -std::atan(dy / dz));
}

void make_bodies(rider* r, const bike_model& row)
{
    for (int i = 0; i < rider_body_count; ++i)
        r->bodies[i] = dBodyCreate(physics.world);
    // Wheels spin fast enough that the engine's default small-angle rotation update would lose
    // accuracy; the finite mode is costlier but follows quick spins better.
    dBodySetFiniteRotationMode(r->bodies[body_front_wheel], 1);
    dBodySetFiniteRotationMode(r->bodies[body_rear_wheel], 1);
    // Looks the row up through bike_index, so rider_build must have stored that first. It has to
    // come before make_joints, which takes its zeros from this pose.
    rider_place_bodies(r);

    dMass m;
    // The rider's mass is split between two bodies: two thirds sit rigidly in the frame box and
    // one third in the torso, a sphere of 1 ft radius. A rider of 6 slugs adds 4 to the frame and
    // leaves 2 on the seat.
    dMassSetBoxTotal(&m, row.frame_mass + row.rider_mass * 2.0f / 3.0f, row.frame_box[0], row.frame_box[1],
                     row.frame_box[2]);
    set_centred_mass(r->bodies[body_frame], &m);
    dMassSetSphereTotal(&m, row.rider_mass / 3.0f, 1.0);
    set_centred_mass(r->bodies[body_torso], &m);
    const bike_wheel* wheels[2] = {&row.front_wheel, &row.rear_wheel};
    for (int w = 0; w < 2; ++w) {
        wheel_mass(&m, wheels[w]->ring_radius, wheels[w]->tube_radius, wheels[w]->tyre_mass, wheels[w]->hub_radius,
                   wheels[w]->hub_mass);
        set_centred_mass(r->bodies[w == 0 ? body_front_wheel : body_rear_wheel], &m);
    }
    // Both fork bodies get this same mass, so the whole fork weighs twice the row's fork_mass.
    fork_mass(&m, row);
    set_centred_mass(r->bodies[body_upper_fork], &m);
    set_centred_mass(r->bodies[body_lower_fork], &m);
    swingarm_mass(&m, row);
    set_centred_mass(r->bodies[body_swingarm], &m);
}

void make_joints(rider* r, const bike_model& row)
{
    dWorldID world = physics.world;
    dBodyID* b = r->bodies;
    const float* front = row.front_wheel.centre;
    const float* rear = row.rear_wheel.centre;
    const float* upper = row.upper_fork_pos;
    // Points from the lower fork up to the upper one. Steering and the fork slider share this
    // axis, so turning the bars does not change the direction in which the fork slides relative to
    // itself.
    float steer_axis[3] = {upper[0] - row.lower_fork_pos[0], upper[1] - row.lower_fork_pos[1],
                           upper[2] - row.lower_fork_pos[2]};

    // The joints are made outside any joint group, so each lives until it is destroyed by itself.
    dJointID j = dJointCreateHinge(world, nullptr);
    // Attaching comes before anchor and axis for every joint here: the engine stores both relative
    // to the attached bodies at the moment they are set.
    dJointAttach(j, b[body_lower_fork], b[body_front_wheel]);
    dJointSetHingeAnchor(j, front[0], front[1], front[2]);
    dJointSetHingeAxis(j, 1.0, 0.0, 0.0);
    r->joints[joint_front_axle] = j;

    j = dJointCreateHinge(world, nullptr);
    dJointAttach(j, b[body_swingarm], b[body_rear_wheel]);
    dJointSetHingeAnchor(j, rear[0], rear[1], rear[2]);
    dJointSetHingeAxis(j, 1.0, 0.0, 0.0);
    r->joints[joint_rear_axle] = j;

    j = dJointCreateHinge(world, nullptr);
    dJointAttach(j, b[body_upper_fork], b[body_frame]);
    dJointSetHingeAnchor(j, upper[0], upper[1], upper[2]);
    dJointSetHingeAxis(j, steer_axis[0], steer_axis[1], steer_axis[2]);
    // Lets the bars turn 45 degrees to either side of straight ahead.
    dJointSetHingeParam(j, dParamLoStop, -pi / 4.0f);
    dJointSetHingeParam(j, dParamHiStop, pi / 4.0f);
    r->joints[joint_steering] = j;

    j = dJointCreateSlider(world, nullptr);
    dJointAttach(j, b[body_upper_fork], b[body_lower_fork]);
    dJointSetSliderAxis(j, steer_axis[0], steer_axis[1], steer_axis[2]);
    dJointSetSliderParam(j, dParamBounce, 0.0);
    // The start pose is the fully extended fork, position 0. Compression moves the upper fork
    // towards the lower one, against the axis, so it counts negative down to -fork_travel.
    dJointSetSliderParam(j, dParamLoStop, -row.fork_travel);
    dJointSetSliderParam(j, dParamHiStop, 0.0);
    r->joints[joint_fork_slider] = j;

    j = dJointCreateHinge(world, nullptr);
    dJointAttach(j, b[body_swingarm], b[body_frame]);
    dJointSetHingeAnchor(j, row.pivot_pos[0], row.pivot_pos[1], row.pivot_pos[2]);
    dJointSetHingeParam(j, dParamBounce, 0.0);
    dJointSetHingeAxis(j, 1.0, 0.0, 0.0);
    // The start pose is one end of the swingarm's travel. linkage[2] serves as the whole travel in
    // radians, and angles count down from 0 to its negative.
    dJointSetHingeParam(j, dParamLoStop, -row.linkage[2]);
    dJointSetHingeParam(j, dParamHiStop, 0.0);
    r->joints[joint_swingarm_pivot] = j;

    // The torso rides on a hinge-2 whose anchor lies 50 ft ahead: turning
    // about its second axis moves the torso nearly straight along the seat,
    // and the first axis is held by its stops.
    j = dJointCreateHinge2(world, nullptr);
    dJointAttach(j, b[body_torso], b[body_frame]);
    // The anchor is level with the torso, so the free turn about x moves it up and down. At a
    // distance of 50 ft, a rise of 1 ft is a turn of 0.02 rad and shifts the torso only about 0.01
    // ft lengthwise.
    dJointSetHinge2Anchor(j, 0.0, row.torso_pos[1], -50.0);
    const dReal axis1[3] = {0.0, 1.0, 1.0};
    const dReal axis2[3] = {1.0, 0.0, 0.0};
    dJointSetHinge2Axes(j, axis1, axis2);
    dJointSetHinge2Param(j, dParamLoStop, 0.0);
    dJointSetHinge2Param(j, dParamHiStop, 0.0);
    r->joints[joint_torso] = j;

    // The engine keeps these pointers and writes joint forces through them while stepping, so the
    // rider record must stay at its address for as long as its joints exist.
    for (int i = 0; i < rider_joint_count; ++i)
        dJointSetFeedback(r->joints[i], &r->joint_feedback[i]);
}

void load_shapes(rider* r, const bike_model& row)
{
    // Runs in headless builds too, since collision needs no graphics. A null shape means the part
    // does not collide.
    r->frame.shape = load_sphere_set(row.files[bike_file_frame_shape]);
    r->upper_fork.shape = load_sphere_set(row.files[bike_file_upper_fork_shape]);
    r->lower_fork.shape = load_sphere_set(row.files[bike_file_lower_fork_shape]);
    r->swingarm.shape = load_sphere_set(row.files[bike_file_swingarm_shape]);
    r->rider_shape = load_sphere_set(row.files[bike_file_rider_shape]);
    r->front_wheel.shape = load_sphere_set(row.files[bike_file_front_wheel_shape]);
    r->rear_wheel.shape = load_sphere_set(row.files[bike_file_rear_wheel_shape]);
}

// A model for a skin (variant flag as given), or without one the plain
// model, reported when warn is set and it fails.
model* skin_model(const char* name, const char* skin, int variant_warn, int plain_warn)
{
    if (skin)
        return load_model_with_fallback(name, skin, variant_warn);
    // A null result is passed on; load_looks tests the main models for it and falls back to the
    // row's skin.
    model* m = load_model(name);
    if (!m && plain_warn)
        rider_message("Warning: Can't load %.900s", name);
    return m;
}

void load_bike_models(rider* r, const bike_model& row, const char* skin)
{
    r->frame.mesh = skin_model(row.files[bike_file_frame_model], skin, 1, 1);
    r->side_plates_model = skin_model(row.files[bike_file_side_plates_model], skin, 1, 1);
    r->upper_fork.mesh = skin_model(row.files[bike_file_upper_fork_model], skin, 1, 1);
    r->front_plate_model = skin_model(row.files[bike_file_front_plate_model], skin, 1, 1);
    r->lower_fork.mesh = skin_model(row.files[bike_file_lower_fork_model], skin, 1, 1);
    r->swingarm.mesh = skin_model(row.files[bike_file_swingarm_model], skin, 1, 1);
}

void load_wheel_models(rider* r, const bike_model& row, const char* skin)
{
    r->front_wheel.mesh = skin_model(row.files[bike_file_front_wheel_model], skin, 1, 1);
    r->rear_wheel.mesh = skin_model(row.files[bike_file_rear_wheel_model], skin, 1, 1);
}

void load_body_models(rider* r, const bike_model& row, const char* skin)
{
    // This model and body_fp_model are loaded with both warning flags 0, and load_looks does not
    // test them: with no skin given, a failed load leaves null without a message.
    r->rider_plate_model = skin_model(row.files[bike_file_rider_plate_model], skin, 0, 0);
    r->body_model = skin_model(row.files[bike_file_body_model], skin, 1, 1);
    r->body_fp_model = skin_model(row.files[bike_file_body_fp_model], skin, 0, 0);
}

void load_head_model(rider* r, const bike_model& row, const char* skin)
{
    r->head_model = skin_model(row.files[bike_file_head_model], skin, 1, 1);
}

// Steps 2 to 6 of the build: skins, models with their defaults, the plate
// and the maps. Needs the GL context.
void load_looks(rider* r, const bike_model& row, const char* body, const char* head, const char* bike,
                const char* wheels)
{
    // The ids must be 0 before the reads: a part without a skin name is not read at all, and the
    // tests further down recognise it by its zero id.
    r->bike_skin = {};
    r->wheels_skin = {};
    r->head_skin = {};
    r->body_skin = {};
    if (bike)
        r->bike_skin.texture = read_texture(bike);
    if (wheels)
        r->wheels_skin.texture = read_texture(wheels);
    if (body)
        r->body_skin.texture = read_texture(body);
    if (head)
        r->head_skin.texture = read_texture(head);

    load_bike_models(r, row, bike);
    load_wheel_models(r, row, wheels);
    load_body_models(r, row, body);
    load_head_model(r, row, head);

    // What did not load falls back to the row's own skin.
    if (!r->bike_skin.texture || !r->frame.mesh) {
        // Texture and models fall back together, so one skin's texture does not end up on
        // another's models. The local name is replaced as well because find_texture_maps below
        // must look for the maps of the skin in use.
        bike = row.files[bike_file_bike_texture];
        r->bike_skin.texture = read_texture(bike);
        load_bike_models(r, row, bike);
    }
    if (!r->wheels_skin.texture || !r->front_wheel.mesh || !r->rear_wheel.mesh) {
        wheels = row.files[bike_file_wheels_texture];
        r->wheels_skin.texture = read_texture(wheels);
        load_wheel_models(r, row, wheels);
    }
    if (!r->body_skin.texture || !r->body_model) {
        body = row.files[bike_file_body_texture];
        r->body_skin.texture = read_texture(body);
        load_body_models(r, row, body);
    }
    if (!r->head_skin.texture || !r->head_model) {
        head = row.files[bike_file_head_texture];
        r->head_skin.texture = read_texture(head);
        load_head_model(r, row, head);
    }

    // Read after the fallback, so that the plate colours come from the bike texture finally
    // chosen. The plate is drawn last of these steps because it needs both colours and the number,
    // which rider_build has already stored.
    const char* info = get_texture_info(r->bike_skin.texture);
    parse_number_colour(info, "[numberbackground:", r->plate_background);
    parse_number_colour(info, "[numberforeground:", r->plate_foreground);
    r->plate_texture =
        make_number_texture(r->number, number_plate_side, number_plate_side, r->plate_background, r->plate_foreground);

    find_texture_maps(&r->bike_skin.normal_map, &r->bike_skin.specular_map, bike, row.files[bike_file_bike_texture]);
    find_texture_maps(&r->wheels_skin.normal_map, &r->wheels_skin.specular_map, wheels,
                      row.files[bike_file_wheels_texture]);
    find_texture_maps(&r->body_skin.normal_map, &r->body_skin.specular_map, body, row.files[bike_file_body_texture]);
    find_texture_maps(&r->head_skin.normal_map, &r->head_skin.specular_map, head, row.files[bike_file_head_texture]);
}

void init_arrays(rider* r)
{
    // Must run before the first rider_place_at_start, which only sets the counts of these arrays
    // to 0.
    dyn_array_init(&r->gate_tics, (int)sizeof(int));
    dyn_array_init(&r->lap_buffers[0], (int)sizeof(line_point));
    dyn_array_init(&r->lap_buffers[1], (int)sizeof(line_point));
    dyn_array_init(&r->autopilot_path, (int)sizeof(line_point));
}

// Clears what a contact leaves behind. The body, axle and radii that rider_build stored in the
// same record stay, as they describe the wheel and not the contact.
void clear_contact_state(wheel_contact* w)
{
    w->point = {};
    w->slip = {};
    w->normal = {};
    w->depth = 0.0f;
    w->feedback = {};
}

} // namespace

static_assert(sizeof(line_point) == 20, "line points are five floats");

void rider_set_headless(int on)
{
    headless = on ? 1 : 0;
}

int rider_headless()
{
    return headless;
}

void wheel_mass(dMass* mass, float ring_radius, float tube_radius, float tyre_mass, float hub_radius, float hub_mass)
{
    // Starts from the hub as a sphere and adds the tyre to it, so the total is hub_mass +
    // tyre_mass, with the tyre's share out at the ring radius where it resists spinning most.
    dMassSetSphereTotal(mass, hub_mass, hub_radius);
    // Sixteen tyre spheres, from (0, R, 0) turned by pi/8 about x each time.
    dMatrix3 step;
    dRFromAxisAndAngle(step, 1.0, 0.0, 0.0, pi / 8.0f);
    dReal p[3] = {0.0, ring_radius, 0.0};
    for (int k = 0; k < 16; ++k) {
        dMass tyre;
        dMassSetSphereTotal(&tyre, tyre_mass / 16.0f, tube_radius);
        dMassTranslate(&tyre, p[0], p[1], p[2]);
        dMassAdd(mass, &tyre);
        // The engine's matrices have rows of four, hence the indices 4 to 6 and 8 to 10. All of q
        // is computed before p changes, since each component needs the old p. The first turn takes
        // (0, R, 0) to about (0, 0.92 R, 0.38 R).
        dReal q[3] = {step[0] * p[0] + step[1] * p[1] + step[2] * p[2], step[4] * p[0] + step[5] * p[1] + step[6] * p[2],
                      step[8] * p[0] + step[9] * p[1] + step[10] * p[2]};
        p[0] = q[0];
        p[1] = q[1];
        p[2] = q[2];
    }
    // Sixteen turns of pi/8 leave rounding in the centre.
    dMassTranslate(mass, -mass->c[0], -mass->c[1], -mass->c[2]);
}

// Returns each body to its place in the row, unrotated and at rest, which also brings every joint
// back to its zero. It serves both the build, before any joint exists, and later placements.
void rider_place_bodies(rider* r)
{
    const bike_model& row = bike_models[r->bike_index];
    body_place(r->bodies[body_front_wheel], row.front_wheel.centre);
    body_place(r->bodies[body_rear_wheel], row.rear_wheel.centre);
    body_place(r->bodies[body_frame], row.frame_pos);
    body_place(r->bodies[body_upper_fork], row.upper_fork_pos);
    body_place(r->bodies[body_swingarm], row.swingarm_pos);
    body_place(r->bodies[body_lower_fork], row.lower_fork_pos);
    body_place(r->bodies[body_torso], row.torso_pos);
}

void rider_build(rider* r, int row_index, const char* number, const char* body_texture, const char* head_texture,
                 const char* bike_texture, const char* wheels_texture)
{
    // An index without a row builds row 0. The index is replaced along with the pointer, so that
    // later lookups through bike_index find the same row.
    const bike_model* found = bike_model_at(row_index);
    if (!found) {
        row_index = 0;
        found = &bike_models[0];
    }
    const bike_model& row = *found;
    r->bike_index = row_index;

    load_shapes(r, row);

    // Keeps at most 7 characters: "12345678" becomes "1234567". strncpy does not terminate a
    // string it cuts, so the last byte is set by hand.
    std::strncpy(r->number, number ? number : "", rider_number_capacity - 1);
    r->number[rider_number_capacity - 1] = 0;
    // A white plate with black numbers unless the bike texture says otherwise.
    std::memset(r->plate_background, 255, 3);
    std::memset(r->plate_foreground, 0, 3);
    if (!headless)
        load_looks(r, row, checked_skin(body_texture), checked_skin(head_texture), checked_skin(bike_texture),
                   checked_skin(wheels_texture));

    make_bodies(r, row);
    make_joints(r, row);
    // Set after make_bodies because the contacts hold the wheel bodies' handles. The axle is given
    // in the wheel's own frame and matches the x axis of the axle hinges.
    r->front_contact.body = r->bodies[body_front_wheel];
    r->front_contact.axle = {1.0f, 0.0f, 0.0f};
    r->front_contact.ring_radius = row.front_wheel.ring_radius;
    r->front_contact.tube_radius = row.front_wheel.tube_radius;
    r->rear_contact.body = r->bodies[body_rear_wheel];
    r->rear_contact.axle = {1.0f, 0.0f, 0.0f};
    r->rear_contact.ring_radius = row.rear_wheel.ring_radius;
    r->rear_contact.tube_radius = row.rear_wheel.tube_radius;

    init_arrays(r);
    rider_set_defaults(r);

    // Read back from the bodies, so the sum includes both fork halves and both swingarm boxes.
    r->total_mass = 0.0f;
    for (int i = 0; i < rider_body_count; ++i) {
        dMass m;
        dBodyGetMass(r->bodies[i], &m);
        r->total_mass += (float)m.mass;
    }
}

// Needs a built rider. Resets the controls, engine, race progress, crash and contact state for a
// new run, and leaves the set-up values, parts, skins and number as they are.
void rider_place_at_start(rider* r)
{
    rider_place_bodies(r);
    r->throttle = r->clutch = r->front_brake = r->rear_brake = 0.0f;
    r->steer = r->sit_dab = r->dab_amount = r->back_up = r->lean = 0.0f;
    r->gear = 0;
    r->clutch_phase = 0.0f;
    r->shift_request = 0;
    r->crank_speed = 0.0f;
    r->gates_passed = 0;
    // Setting the count alone empties an array and keeps its storage for the next run; the same
    // holds for the arrays below.
    r->gate_tics.count = 0;
    r->lap_buffers[0].count = 0;
    r->lap_buffers[1].count = 0;
    r->autopilot_path.count = 0;
    r->failed_sections = 0;
    r->path_index = 0;
    r->progress_tic = 0;
    r->stuck_state = 0;
    r->lying_tics = 0;
    // Tic 0 is a real tic, so -1 stands for none here and in the other tic fields set to it below.
    r->push_tic = -1;
    r->start_timer = 0.0f;
    r->throttle_level = 0.0f;
    r->limit_tic = 0;
    std::memset(r->picked_line_ids, 0, sizeof r->picked_line_ids);
    r->next_section = 0;
    r->rider_contact_tic = -1;
    r->contact_since_tic = -1;
    r->down = 0;
    r->finished = 0;
    r->probe_tic = -1;
    r->seat_waiting = 0;
    r->land_damping = 1.0f;
    r->takeoff_tic = r->landing_tic = 0;
    r->crash_timer = r->crash_count = 0;
    std::memset(r->left_foot_pos, 0, sizeof r->left_foot_pos);
    std::memset(r->left_foot_vel, 0, sizeof r->left_foot_vel);
    std::memset(r->right_foot_pos, 0, sizeof r->right_foot_pos);
    std::memset(r->right_foot_vel, 0, sizeof r->right_foot_vel);
    r->crash_immunity = 0.0f;
    r->steer_saturation = 0.0f;
    r->physics_blend = 1.0f;
    std::memset(r->torso_vel_history, 0, sizeof r->torso_vel_history);
    for (dJointFeedback& f : r->joint_feedback)
        f = {};
    clear_contact_state(&r->front_contact);
    clear_contact_state(&r->rear_contact);
    rut_trail_clear(&r->front_ruts);
    rut_trail_clear(&r->rear_ruts);
    rider_reseat(r);
}

// Shifting all seven bodies by the same amount leaves the joints' angles and positions unchanged.
// Orientation and velocity are not touched.
void rider_translate(rider* r, float dx, float dy, float dz)
{
    for (dBodyID b : r->bodies) {
        const dReal* p = dBodyGetPosition(b);
        dBodySetPosition(b, p[0] + dx, p[1] + dy, p[2] + dz);
    }
}

// Turns about the world origin and sets each orientation to R instead of adding to it. It
// therefore suits a rider fresh from placement, still unrotated and not yet moved to its spot on
// the track. A quarter turn about y takes a body at (0, 2, -3) to (-3, 2, 0). Velocities are not
// turned.
void rider_rotate(rider* r, float ax, float ay, float az, float angle)
{
    dMatrix3 R;
    dRFromAxisAndAngle(R, ax, ay, az, angle);
    for (dBodyID b : r->bodies) {
        const dReal* p = dBodyGetPosition(b);
        dReal q[3] = {R[0] * p[0] + R[1] * p[1] + R[2] * p[2], R[4] * p[0] + R[5] * p[1] + R[6] * p[2],
                      R[8] * p[0] + R[9] * p[1] + R[10] * p[2]};
        dBodySetRotation(b, R);
        dBodySetPosition(b, q[0], q[1], q[2]);
    }
}

void rider_turn_about(rider* r, const float pivot[3], const float axis[3], float angle)
{
    dMatrix3 T;
    dRFromAxisAndAngle(T, axis[0], axis[1], axis[2], angle);
    for (dBodyID b : r->bodies) {
        const dReal* p = dBodyGetPosition(b);
        const dReal d[3] = {p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]};
        dMatrix3 R;
        // T is multiplied on the left, so the turn is about world axes and adds to the present
        // orientation; this works on a rider in any pose, unlike rider_rotate. The position turns
        // with it as an offset from the pivot. Velocities keep their world direction.
        dMultiply0_333(R, T, dBodyGetRotation(b));
        dBodySetRotation(b, R);
        dBodySetPosition(b, pivot[0] + T[0] * d[0] + T[1] * d[1] + T[2] * d[2],
                         pivot[1] + T[4] * d[0] + T[5] * d[1] + T[6] * d[2],
                         pivot[2] + T[8] * d[0] + T[9] * d[1] + T[10] * d[2]);
    }
}

void body_place(dBodyID body, const float position[3])
{
    dMatrix3 identity;
    dRSetIdentity(identity);
    dBodySetPosition(body, position[0], position[1], position[2]);
    dBodySetRotation(body, identity);
    // Speed, spin and gathered forces are cleared with the pose, or the next step would carry the
    // body away from where it was put.
    dBodySetLinearVel(body, 0.0, 0.0, 0.0);
    dBodySetAngularVel(body, 0.0, 0.0, 0.0);
    dBodySetForce(body, 0.0, 0.0, 0.0);
    dBodySetTorque(body, 0.0, 0.0, 0.0);
}

// Pushes a body horizontally towards a target velocity with a force of at most gain. A difference
// below 0.25 ft/s is ignored, which also keeps the division away from zero; from there the force
// ramps up and is full at 1.5 ft/s. At 0.875 ft/s the factor is 0.625 x 0.8 = 0.5.
void body_pull_toward(dBodyID body, float gain, const float target_velocity[3])
{
    const dReal* v = dBodyGetLinearVel(body);
    float d[3] = {(float)v[0] - target_velocity[0], (float)v[1] - target_velocity[1], (float)v[2] - target_velocity[2]};
    float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (d2 < 0.0625f)
        return;
    float length = std::sqrt(d2);
    float k = clamp01((length - 0.25f) * 0.8f);
    float s = -(k * gain / length);
    // The vertical difference counts in the length but gets no force, so it reduces the horizontal
    // share: a difference of (3, 4, 0) gives 0.6 of the gain along x.
    dBodyAddForce(body, s * d[0], 0.0, s * d[2]);
}

// The velocity of the contact point without the wheel's spin about its axle. For a wheel rolling
// at 30 ft/s without slipping the true point velocity is 0, while this gives the 30 ft/s at which
// the wheel travels; turning from lean and steering stays in.
void wheel_point_velocity(const wheel_contact* wheel, float out[3])
{
    dBodyID b = wheel->body;
    const dReal* v = dBodyGetLinearVel(b);
    const dReal* w = dBodyGetAngularVel(b);
    const dReal* c = dBodyGetPosition(b);
    dVector3 a;
    dBodyVectorToWorld(b, wheel->axle.x, wheel->axle.y, wheel->axle.z, a);
    // The part of the angular velocity along the axle. Subtracting it times the axle is exact only
    // for an axle of unit length, as rider_build sets it.
    dReal spin = w[0] * a[0] + w[1] * a[1] + w[2] * a[2];
    dReal wx = w[0] - spin * a[0], wy = w[1] - spin * a[1], wz = w[2] - spin * a[2];
    dReal rx = wheel->point.x - c[0], ry = wheel->point.y - c[1], rz = wheel->point.z - c[2];
    out[0] = (float)(v[0] + wy * rz - wz * ry);
    out[1] = (float)(v[1] + wz * rx - wx * rz);
    out[2] = (float)(v[2] + wx * ry - wy * rx);
}

void body_set_blend(rider* r, float blend)
{
    // Tests the old blend, so it must precede the assignment. Disabled bodies are not stepped and
    // keep the forces added to them; without clearing, these would all act at once when the bodies
    // are enabled.
    if (r->physics_blend <= 0.25f)
        for (dBodyID b : r->bodies) {
            dBodySetForce(b, 0.0, 0.0, 0.0);
            dBodySetTorque(b, 0.0, 0.0, 0.0);
        }
    r->physics_blend = clamp01(blend);
    for (dBodyID b : r->bodies) {
        // Exactly 0.25 still counts as not simulated, in agreement with the test above.
        if (r->physics_blend <= 0.25f)
            dBodyDisable(b);
        else
            dBodyEnable(b);
    }
}

void rider_set_simulated(rider* r)
{
    body_set_blend(r, 1.0f);
}

void rider_set_kinematic(rider* r)
{
    body_set_blend(r, 0.0f);
}

// From 0 the rider is simulated at full blend. Between 0 and 0.25 it stays disabled and only has
// its wait renewed at 0.25, so a rider woken again and again must first be left alone until the
// blend has run down to 0. Above 0.25 nothing changes.
void rider_wake(rider* r)
{
    if (r->physics_blend == 0.0f)
        body_set_blend(r, 1.0f);
    else if (r->physics_blend <= 0.25f)
        body_set_blend(r, 0.25f);
}

void rider_wake_decay(rider* r)
{
    // Called once a tic, at 128 tics a second, a woken rider stays simulated for 96 tics, 0.75 s,
    // until the blend reaches 0.25, then waits another 32 tics disabled. Steps of 1/128 are exact
    // in a float and the clamp stops at 0, so the comparison with 0 in rider_wake is reliable.
    if (r->physics_blend > 0.0f)
        body_set_blend(r, r->physics_blend - 1.0f / 128.0f);
}

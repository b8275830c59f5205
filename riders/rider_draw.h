// Rider drawing: a bike and its rider from the poses of the seven bodies.
// The bike parts are rigid models on their bodies; the rider's body and
// back number are one skinned model each, whose nine bones are placed every
// frame by two-bone inverse kinematics from the shoulders to the grips and
// from the hips to the feet; the helmet turns toward the direction of
// travel; the plates carry the number texture. Textured parts use the
// normal- and specular-mapped program with three texture units, and
// reflection layers follow in an additive pass with the sky as environment.
// Also the debug markers of the auto pilot's path.
//
// Drawing reads the bodies and never writes them (the torso's lean toward
// the bars is a drawing pose of its own), and draws no random numbers.
// Main thread only: everything here uses the GL context.
#pragma once

#include "riders/vec3.h"

#include <ode/ode.h>

struct rider;

constexpr int rider_bone_count = 9;

// What draw_rider draws.
enum rider_draw_kind : int {
    rider_draw_all = 0,         // bike, body, head, plates
    rider_draw_bike = 1,        // the bike alone
    rider_draw_first_person = 2, // the bike and the first-person body
};

// Pushes the model-view matrix and multiplies it by the body's translation
// and rotation; returns the position and the 3 x 3 rotation (row-major, as
// the physics engine keeps it). The caller pops.
void body_model_matrix(dBodyID body, float position[3], float rotation[9]);

// The middle joint of a two-bone limb from root (first bone length l1) to
// target (second bone l2), on the side of the hint. Targets beyond 0.95 of
// the reach are treated as at 0.95 (the limb never locks straight); targets
// nearer than the difference of the lengths as at that difference; a target
// at the root folds the limb along the hint.
vec3 limb_ik(vec3 root, float l1, vec3 target, float l2, vec3 hint);

// Rows (9 floats) of a bone's frame: a x w, a, w with a = unit(joint -
// other) and w = unit(hint x a). A hint along the bone is replaced by one
// across it.
void bone_frame(float rows[9], vec3 joint, vec3 other, vec3 hint);

// The skeleton of a frame, in world and as the skinning bones in the
// drawing torso's frame (translations and column-major rotations from the
// rest pose, in the models' bone order).
struct rider_skeleton {
    vec3 shoulders[2], elbows[2], grips[2];
    vec3 hips[2], knees[2], feet[2];
    vec3 spine_base;
    float torso_position[3];       // the drawing pose of the torso
    float torso_rotation[9];       // row-major
    float bone_centres[rider_bone_count][3];
    float bone_translations[rider_bone_count][3];
    float bone_rotations[rider_bone_count][9];
};

// The torso's drawing pose: leaned toward the bars when the shoulders are
// within 1.25 ft of the grips, turning about the hips.
void rider_drawing_torso(const rider* r, float position[3], float rotation[9]);
void rider_build_skeleton(const rider* r, rider_skeleton* out);

// The helmet's rotation (row-major): from its rest direction toward the
// torso's motion, raised with speed, limited to a cone.
void rider_head_rotation(const rider* r, const float torso_rotation[9], float rotation[9]);

// A black 3 ft square at the point, and squares of the colour 2 ft wide
// height above and below it, as quads into the immediate-mode batch (the
// caller begins and ends it).
void draw_debug_marker(const float point[3], const float colour[3], float height);

// The radius (feet) of a sphere round the frame body's origin that holds
// everything draw_rider draws at the rider's current pose: each model's
// farthest vertex from the body or point that carries it, and for the
// skinned models a limb's length more, as the limbs bend away from their
// rest places. The frame pass leaves a rider out when that sphere lies
// wholly outside the view.
float rider_draw_reach(const rider* r);

// Draws the rider (kind as above). The levels of detail are chosen from the
// camera position when one is given, else from the scene's camera.
void draw_rider(const rider* r, int kind, const float camera[3]);

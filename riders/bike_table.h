// The stock bike table: the 80 bikes every rider is built from, in table
// order, read-only for the whole run. The table is plain constant data with
// no physics state, so tools (the data generator), tests and the menus can
// read it without a world.
//
// Units: feet, seconds, slugs (pounds / 32, so forces come out in pounds and
// torques in pound-feet), radians, radians per second for the engine. The
// positions are the start pose in the bike's own frame: y up, x to the
// rider's right, the front at negative z.
#pragma once

constexpr int bike_model_count = 80;
constexpr int bike_name_capacity = 16;       // 15 characters and the NUL
constexpr int bike_file_count = 23;
constexpr int bike_file_name_capacity = 64;  // 63 characters and the NUL
constexpr int bike_gear_count = 6;
// Engine torque points, at 0, 500, 1000 ... 24500 rpm.
constexpr int bike_torque_points = 50;
constexpr float bike_torque_rpm_step = 500.0f;

// The data files of a row, in this order.
enum bike_file : int {
    bike_file_frame_model = 0,
    bike_file_frame_shape,
    bike_file_bike_texture,
    bike_file_upper_fork_model,
    bike_file_upper_fork_shape,
    bike_file_lower_fork_model,
    bike_file_lower_fork_shape,
    bike_file_swingarm_model,
    bike_file_swingarm_shape,
    bike_file_front_wheel_model,
    bike_file_front_wheel_shape,
    bike_file_rear_wheel_model,
    bike_file_rear_wheel_shape,
    bike_file_wheels_texture,
    bike_file_head_model,
    bike_file_head_texture,
    bike_file_body_model,
    bike_file_body_fp_model,
    bike_file_rider_shape,
    bike_file_body_texture,
    bike_file_side_plates_model,
    bike_file_front_plate_model,
    bike_file_rider_plate_model,
};

// A wheel: its centre, the tyre torus (ring radius R from the centre to the
// middle of the tube, tube radius r), the tyre's mass (spread over 16
// spheres on the ring) and the hub (a sphere at the centre).
struct bike_wheel {
    float centre[3];
    float ring_radius;
    float tube_radius;
    float tyre_mass;
    float hub_radius;
    float hub_mass;
};

// The rider's skeleton. Shoulders and hips are in the torso body's frame,
// grips in the upper fork's, pegs in the frame's; left first. The nine rest
// bones are the skinning rest pose of the body models in the torso's frame:
// left elbow, right elbow, left shoulder, right shoulder, left knee, right
// knee, left hip, right hip, spine base.
struct bike_body_points {
    float head[3];
    float shoulders[2][3];
    float hips[2][3];
    float grips[2][3];
    float pegs[2][3];
    float upper_arm;
    float forearm;
    float thigh;
    float shin;
    float rest_bones[9][3];
};

struct bike_model {
    char name[bike_name_capacity];       // "yz250f(2017)"
    char bike_class[bike_name_capacity]; // "50", "125", "250", "250f" or "450f"
    bike_wheel front_wheel;
    bike_wheel rear_wheel;
    float frame_pos[3];
    float frame_mass;                    // without the rider
    float frame_box[3];                  // box sides along x, y, z
    float upper_fork_pos[3];             // also the steering hinge anchor
    float swingarm_pos[3];
    float pivot_pos[3];                  // swingarm pivot on the frame
    float lower_fork_pos[3];
    float fork_leg_spacing;
    float fork_length;
    float fork_mass;
    float fork_spring_range[2];          // lb/ft at set-up 0 and 1
    float fork_preload_range[2];         // ft
    float fork_oil_range[2];             // air-gap length, ft
    float fork_damping[4];               // compression, slow compression, rebound, slow rebound
    float fork_travel;                   // slider travel, ft
    float swingarm_box_mass;             // each of the two boxes
    float shock_spring_range[2];
    float shock_preload_range[2];
    float shock_damping[4];
    // Shock travel at the knee, shock travel at full swingarm travel,
    // swingarm travel angle (rad), knee as a fraction of swingarm travel,
    // slopes at 0, at the knee and at 1.
    float linkage[7];
    float primary_ratio;                 // crank to gearbox
    float front_sprocket;                // stock teeth
    float rear_sprocket;
    float gear_ratios[bike_gear_count];  // lowest first; not above 0: no such gear
    float engine_inertia;                // slug ft^2 at the crank
    float clutch_stiffness;              // lb ft per rad of clutch spring
    float clutch_slip_damping;           // lb ft per rad/s of slip
    float closed_torque[bike_torque_points]; // lb ft, throttle shut
    float open_torque[bike_torque_points];   // lb ft, throttle open
    float shift_down_rpm;
    float shift_up_rpm;
    float top_rpm;
    float torso_axis[3];                 // the torso's travel on the seat
    float torso_pos[3];                  // also the seat reference point
    float torso_range[2];                // least and greatest offset along torso_axis
    float rider_mass;
    char files[bike_file_count][bike_file_name_capacity];
    bike_body_points body_points;
};

// The table, bike_model_count rows in table order.
extern const bike_model (&bike_models)[bike_model_count];

// The row at an index; null outside 0 .. bike_model_count - 1.
const bike_model* bike_model_at(int index);
// The row's index in the table; -1 for a pointer that is not a row.
int bike_model_index(const bike_model* row);

// The row whose name equals name exactly; null when none (or name is null).
const bike_model* bike_model_find(const char* name);
// The model an older line-up, demo or set-up means by a bike name that
// later gained a year ("crf250" is "crf250(2008)"); other names as they are.
const char* current_bike_name(const char* name);

// The row a bike name builds: the row of that name, else the first row
// whose name contains "125" when the name does, else the first row of
// class "250f" ("crf250(2007)").
// Never null. Sets *fell_back to 1 when the name matched no row (0 otherwise)
// when fell_back is given; the caller shows the message.
const bike_model* bike_model_choose(const char* name, int* fell_back);

// The total gear ratio of a gear with final_drive teeth ratio:
// gear ratio x primary ratio x final drive. 0 for an absent gear.
float bike_model_overall_ratio(const bike_model* row, int gear, float final_drive);

// Set-up display conversions: the set-up fraction clamped to 0..1, the
// row's range lerped, in the display unit.
float bike_model_fork_spring_rate(const bike_model* row, float fraction);  // kg/mm per fork leg
float bike_model_fork_preload(const bike_model* row, float fraction);      // mm
float bike_model_fork_oil_level(const bike_model* row, float fraction);    // mm
float bike_model_shock_spring_rate(const bike_model* row, float fraction); // kg/mm
float bike_model_shock_preload(const bike_model* row, float fraction);     // mm
int bike_model_front_sprocket(const bike_model* row);
int bike_model_rear_sprocket(const bike_model* row);

// The stock bike table. Four rows and the geometry every row shares are the
// bikes as they were measured; the other rows follow them by class (mass,
// springs, gearing and engine), with small differences by make and year.
// Every row is chosen to run stable at the 1/128 s tic: the clutch spring
// against the crank, k / (I G^2) dt^2 with G the overall ratio, stays below
// 1 in every gear and at every sprocket adjustment, well inside the bound
// of 4 where the explicit crank update would oscillate.
//
// The torque curves are one measured pair (the "yz250f(2017)" engine)
// stretched along the speed axis to each row's top speed and scaled to its
// class, which keeps the curves' shape: flat at idle, a peak short of the
// limiter, engine braking growing with speed.
#include "riders/bike_table.h"

#include <cstring>

namespace {

// What differs between rows; the builder adds the shared geometry.
struct row_spec {
    // The key for the whole table. bike_model_find matches it in full, bike_model_choose searches
    // it for "125", and slow_rebound_class reads its first three characters, so renaming a row can
    // change both its lookup and its damping.
    const char* name;
    // Drives behaviour as well as being a label. A leading '4' selects the slower rebound and the
    // heavier rider, and the exact text "250f" marks the candidates for the default bike. The
    // "350sxf(2011)" row is "450f" while the later 350s are "250f", so they get different rider
    // masses.
    const char* bike_class;
    // Several rows may share one stem, and so the same models and texture: the "rs50cr" row draws
    // with the files of "cr125".
    const char* stem;        // data-file stem: "@<stem>_frame.vm", "@<stem>.png"
    // Masses are pounds divided by 32, the same scale as the rider mass in make_row, where 150 lb
    // becomes 4.6875. A frame_mass of 4.25 is therefore 136 lb.
    float frame_mass;
    float fork_mass;
    float swingarm_box_mass;
    // The rate at setting 0 and at setting 1, in pounds per foot. lerp_range blends between the
    // two, and the accessors at the end convert the result for display in metric units.
    float fork_spring_range[2];
    float shock_spring_range[2];
    // Multiplied with the gear ratio and the sprocket ratio to give the overall ratio, so a change
    // here moves every gear at once, and with it the clutch stability figure.
    float primary_ratio;
    // Stock tooth counts, whole numbers here and floats in the finished row. The final drive is
    // rear over front: 50 / 13 is about 3.846.
    int front_sprocket;
    int rear_sprocket;
    // First gear is index 0. A ratio of zero or less means the gear does not exist: five-speed
    // rows end in -1, and bike_model_overall_ratio answers 0 for that slot. The "50" class rows
    // fill all six.
    float gear_ratios[bike_gear_count];
    float engine_inertia;
    // The k of the stability figure. The "50" class rows have about a quarter of the inertia of
    // the 250f rows, so they also carry a much softer clutch, 1200 against 7500. In sixth gear at
    // stock sprockets "rs50cr" then comes to about 0.23.
    float clutch_stiffness;
    float clutch_slip_damping;
    // The third value does two jobs: it becomes top_rpm, and it sets how far the torque curves are
    // stretched. Raising it alone moves the torque peak up the speed axis too.
    float shift_rpm[3];      // down, up, top
    // Multiplies the whole curve, including the negative part past the limiter, so a stronger
    // engine also loses more when it is over-revved.
    float open_scale;        // of the measured open-throttle curve
    // Scales the small push at idle and the engine braking together. It is separate from
    // open_scale, so a row such as "cr250(2007)" can pull hard (1.464) yet brake lightly (0.7).
    float closed_scale;      // of the measured closed-throttle curve
};

// Order matters, because a row's position is its index and the fallback searches in
// bike_model_choose take the first match: "cr125" for the 125s and "crf250(2007)" for the default.
// The number of rows must equal bike_model_count. An extra row does not compile, and a missing one
// would leave null strings that copy_text cannot read while the table is built at compile time.
constexpr row_spec row_specs[bike_model_count] = {
    {"cr125", "125", "cr125", 3.65375f, 0.73969f, 0.54187f, {322.545f, 860.12f}, {1814.316f, 4502.192f},
     3.15f, 13, 52, {2.357143f, 1.866667f, 1.578947f, 1.294118f, 1.133333f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {9400.0f, 12000.0f, 12750.0f}, 0.75f, 0.6f},
    {"crf250(2007)", "250f", "crf250v2007", 4.3f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 0.976f, 1.0f},
    {"crf250(2008)", "250f", "crf250v2007", 4.29f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 0.98f, 1.0f},
    {"crf250(2009)", "250f", "crf250v2007", 4.28f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 0.984f, 1.0f},
    {"crf250(2013)", "250f", "crf250v2011", 4.25f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.0f, 1.0f},
    {"crf250(2016)", "250f", "crf250v2014", 4.24f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.012f, 1.0f},
    {"crf250(2017)", "250f", "crf250v2014", 4.235f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.016f, 1.0f},
    {"crf250(2018)", "250f", "crf250v2014", 4.23f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.02f, 1.0f},
    {"cr250(2007)", "250", "cr250", 4.04f, 0.73969f, 0.52125f, {349.424f, 886.999f}, {2217.498f, 4905.374f},
     2.7f, 13, 49, {1.785714f, 1.5f, 1.263158f, 1.086957f, 0.956522f, -1.0f},
     0.0078125f, 7500.0f, 0.75f, {6500.0f, 9500.0f, 10500.0f}, 1.464f, 0.7f},
    {"crf450(2011)", "450f", "crf450v2011", 4.735f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.285f, 5174.161f},
     2.73913f, 13, 48, {1.8f, 1.470588f, 1.235294f, 1.05f, 0.909091f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6f, 1.3f},
    {"crf450(2013)", "450f", "crf450v2011", 4.745f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.73913f, 13, 48, {1.8f, 1.470588f, 1.235294f, 1.05f, 0.909091f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6f, 1.3f},
    {"crf450(2016)", "450f", "crf450v2014", 4.735f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.73913f, 13, 48, {1.8f, 1.470588f, 1.235294f, 1.05f, 0.909091f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6192f, 1.3f},
    {"crf450(2017)", "450f", "crf450v2014", 4.73f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.73913f, 13, 48, {1.8f, 1.470588f, 1.235294f, 1.05f, 0.909091f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6256f, 1.3f},
    {"crf450(2018)", "450f", "crf450v2014", 4.725f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.73913f, 13, 48, {1.8f, 1.470588f, 1.235294f, 1.05f, 0.909091f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.632f, 1.3f},
    {"kx125", "125", "kx125", 3.71375f, 0.73969f, 0.54187f, {322.545f, 860.12f}, {1814.316f, 4502.192f},
     3.213f, 13, 51, {2.333572f, 1.848f, 1.563158f, 1.281177f, 1.122f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {9400.0f, 12000.0f, 12750.0f}, 0.7575f, 0.6f},
    {"kx250f(2007)", "250f", "kx250fv2007", 4.36f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.42f, 13, 49, {2.121428f, 1.7325f, 1.43f, 1.21f, 1.03125f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 0.986f, 1.0f},
    {"kx250f(2008)", "250f", "kx250fv2007", 4.35f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.42f, 13, 49, {2.121428f, 1.7325f, 1.43f, 1.21f, 1.03125f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 0.99f, 1.0f},
    {"kx250f(2009)", "250f", "kx250fv2007", 4.34f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.42f, 13, 49, {2.121428f, 1.7325f, 1.43f, 1.21f, 1.03125f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 0.994f, 1.0f},
    {"kx250f(2013)", "250f", "kx250fv2011", 4.31f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.42f, 13, 49, {2.121428f, 1.7325f, 1.43f, 1.21f, 1.03125f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.01f, 1.0f},
    {"kx250f(2016)", "250f", "kx250fv2014", 4.3f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.42f, 13, 49, {2.121428f, 1.7325f, 1.43f, 1.21f, 1.03125f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.022f, 1.0f},
    {"kx250f(2017)", "250f", "kx250fv2014", 4.295f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.42f, 13, 49, {2.121428f, 1.7325f, 1.43f, 1.21f, 1.03125f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.026f, 1.0f},
    {"kx250f(2018)", "250f", "kx250fv2014", 4.29f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.42f, 13, 49, {2.121428f, 1.7325f, 1.43f, 1.21f, 1.03125f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.03f, 1.0f},
    {"kx250(2006)", "250", "kx250", 4.11f, 0.73969f, 0.52125f, {349.424f, 886.999f}, {2217.498f, 4905.374f},
     2.754f, 13, 48, {1.767857f, 1.485f, 1.250526f, 1.076087f, 0.946957f, -1.0f},
     0.0078125f, 7500.0f, 0.75f, {6500.0f, 9500.0f, 10500.0f}, 1.473f, 0.7f},
    {"kx450f(2011)", "450f", "kx450fv2011", 4.815f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.793913f, 13, 47, {1.782f, 1.455882f, 1.222941f, 1.0395f, 0.9f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6032f, 1.3f},
    {"kx450f(2013)", "450f", "kx450fv2011", 4.805f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.793913f, 13, 47, {1.782f, 1.455882f, 1.222941f, 1.0395f, 0.9f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.616f, 1.3f},
    {"kx450f(2016)", "450f", "kx450fv2014", 4.795f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.793913f, 13, 47, {1.782f, 1.455882f, 1.222941f, 1.0395f, 0.9f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6352f, 1.3f},
    {"kx450f(2017)", "450f", "kx450fv2014", 4.79f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.793913f, 13, 47, {1.782f, 1.455882f, 1.222941f, 1.0395f, 0.9f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6416f, 1.3f},
    {"kx450f(2018)", "450f", "kx450fv2014", 4.785f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.793913f, 13, 47, {1.782f, 1.455882f, 1.222941f, 1.0395f, 0.9f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.648f, 1.3f},
    {"rm125", "125", "rm125", 3.68375f, 0.73969f, 0.54187f, {322.545f, 860.12f}, {1814.316f, 4502.192f},
     3.10275f, 13, 53, {2.380714f, 1.885334f, 1.594736f, 1.307059f, 1.144666f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {9400.0f, 12000.0f, 12750.0f}, 0.7425f, 0.6f},
    {"rmz250(2007)", "250f", "rmz250v2007", 4.33f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.302647f, 13, 51, {2.164286f, 1.7675f, 1.458888f, 1.234444f, 1.052084f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 0.966f, 1.0f},
    {"rmz250(2008)", "250f", "rmz250v2007", 4.32f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.302647f, 13, 51, {2.164286f, 1.7675f, 1.458888f, 1.234444f, 1.052084f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 0.97f, 1.0f},
    {"rmz250(2009)", "250f", "rmz250v2007", 4.31f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.302647f, 13, 51, {2.164286f, 1.7675f, 1.458888f, 1.234444f, 1.052084f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 0.974f, 1.0f},
    {"rmz250(2013)", "250f", "rmz250v2011", 4.28f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.302647f, 13, 51, {2.164286f, 1.7675f, 1.458888f, 1.234444f, 1.052084f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 0.99f, 1.0f},
    {"rmz250(2016)", "250f", "rmz250v2014", 4.27f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.302647f, 13, 51, {2.164286f, 1.7675f, 1.458888f, 1.234444f, 1.052084f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.002f, 1.0f},
    {"rmz250(2017)", "250f", "rmz250v2014", 4.265f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.302647f, 13, 51, {2.164286f, 1.7675f, 1.458888f, 1.234444f, 1.052084f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.006f, 1.0f},
    {"rmz250(2018)", "250f", "rmz250v2014", 4.26f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.302647f, 13, 51, {2.164286f, 1.7675f, 1.458888f, 1.234444f, 1.052084f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.01f, 1.0f},
    {"rm250(2008)", "250", "rm250", 4.06f, 0.73969f, 0.52125f, {349.424f, 886.999f}, {2217.498f, 4905.374f},
     2.6595f, 13, 50, {1.803571f, 1.515f, 1.27579f, 1.097827f, 0.966087f, -1.0f},
     0.0078125f, 7500.0f, 0.75f, {6500.0f, 9500.0f, 10500.0f}, 1.455f, 0.7f},
    {"rmz450(2011)", "450f", "rmz450v2011", 4.785f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.698043f, 13, 49, {1.818f, 1.485294f, 1.247647f, 1.0605f, 0.918182f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.5712f, 1.3f},
    {"rmz450(2013)", "450f", "rmz450v2011", 4.775f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.698043f, 13, 49, {1.818f, 1.485294f, 1.247647f, 1.0605f, 0.918182f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.584f, 1.3f},
    {"rmz450(2016)", "450f", "rmz450v2014", 4.765f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.698043f, 13, 49, {1.818f, 1.485294f, 1.247647f, 1.0605f, 0.918182f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6032f, 1.3f},
    {"rmz450(2017)", "450f", "rmz450v2014", 4.76f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.698043f, 13, 49, {1.818f, 1.485294f, 1.247647f, 1.0605f, 0.918182f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6096f, 1.3f},
    {"rmz450(2018)", "450f", "rmz450v2014", 4.755f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.698043f, 13, 49, {1.818f, 1.485294f, 1.247647f, 1.0605f, 0.918182f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.616f, 1.3f},
    {"yz125", "125", "yz125", 3.65375f, 0.73969f, 0.54187f, {322.545f, 860.12f}, {1814.316f, 4502.192f},
     3.15f, 13, 52, {2.357143f, 1.866667f, 1.578947f, 1.294118f, 1.133333f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {9400.0f, 12000.0f, 12750.0f}, 0.75f, 0.6f},
    {"yz250f(2007)", "250f", "yz250fv2007", 4.3f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 0.976f, 1.0f},
    {"yz250f_se(2006)", "250f", "yz250fv2007", 4.31f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.0012f, 1.0f},
    {"yz250f(2008)", "250f", "yz250fv2007", 4.29f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 0.98f, 1.0f},
    {"yz250f(2009)", "250f", "yz250fv2007", 4.28f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 0.984f, 1.0f},
    {"yz250f(2013)", "250f", "yz250fv2011", 4.25f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.0f, 1.0f},
    {"yz250f(2016)", "250f", "yz250fv2014", 4.24f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.012f, 1.0f},
    {"yz250f(2017)", "250f", "yz250fv2014", 4.24f, 0.70312f, 0.50438f, {335.984f, 873.56f}, {2217.498f, 4905.374f},
     3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.0f, 1.0f},
    {"yz250f(2018)", "250f", "yz250fv2014", 4.23f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.352941f, 13, 50, {2.142857f, 1.75f, 1.444444f, 1.222222f, 1.041667f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.02f, 1.0f},
    {"yz250(2012)", "250", "yz250", 4.0f, 0.73969f, 0.52125f, {349.424f, 886.999f}, {2217.498f, 4905.374f},
     2.7f, 13, 49, {1.785714f, 1.5f, 1.263158f, 1.086957f, 0.956522f, -1.0f},
     0.0078125f, 7500.0f, 0.75f, {6500.0f, 9500.0f, 10500.0f}, 1.494f, 0.7f},
    {"yz450f(2011)", "450f", "yz450fv2011", 4.755f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.73913f, 13, 48, {1.8f, 1.470588f, 1.235294f, 1.05f, 0.909091f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.5872f, 1.3f},
    {"yz450f(2013)", "450f", "yz450fv2011", 4.745f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.73913f, 13, 48, {1.8f, 1.470588f, 1.235294f, 1.05f, 0.909091f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6f, 1.3f},
    {"yz450f(2016)", "450f", "yz450fv2014", 4.735f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.73913f, 13, 48, {1.8f, 1.470588f, 1.235294f, 1.05f, 0.909091f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6192f, 1.3f},
    {"yz450f(2017)", "450f", "yz450fv2014", 4.73f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.73913f, 13, 48, {1.8f, 1.470588f, 1.235294f, 1.05f, 0.909091f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6256f, 1.3f},
    {"yz450f(2018)", "450f", "yz450fv2014", 4.725f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.73913f, 13, 48, {1.8f, 1.470588f, 1.235294f, 1.05f, 0.909091f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.632f, 1.3f},
    {"125sx", "125", "125sx", 3.60375f, 0.73969f, 0.54187f, {322.545f, 860.12f}, {1814.316f, 4502.192f},
     3.0555f, 13, 52, {2.404286f, 1.904f, 1.610526f, 1.32f, 1.156f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {9400.0f, 12000.0f, 12750.0f}, 0.765f, 0.6f},
    {"250sxf(2009)", "250f", "250sxfv2007", 4.23f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.252353f, 13, 50, {2.185714f, 1.785f, 1.473333f, 1.246666f, 1.0625f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.004f, 1.0f},
    {"250sxf(2013)", "250f", "250sxfv2011", 4.2f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.252353f, 13, 50, {2.185714f, 1.785f, 1.473333f, 1.246666f, 1.0625f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.02f, 1.0f},
    {"250sxf(2016)", "250f", "250sxfv2014", 4.19f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.252353f, 13, 50, {2.185714f, 1.785f, 1.473333f, 1.246666f, 1.0625f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.032f, 1.0f},
    {"250sxf(2017)", "250f", "250sxfv2014", 4.185f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.252353f, 13, 50, {2.185714f, 1.785f, 1.473333f, 1.246666f, 1.0625f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.036f, 1.0f},
    {"250sxf(2018)", "250f", "250sxfv2014", 4.18f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.252353f, 13, 50, {2.185714f, 1.785f, 1.473333f, 1.246666f, 1.0625f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.04f, 1.0f},
    {"250sx(2012)", "250", "250sx", 3.95f, 0.73969f, 0.52125f, {349.424f, 886.999f}, {2217.498f, 4905.374f},
     2.619f, 13, 49, {1.821428f, 1.53f, 1.288421f, 1.108696f, 0.975652f, -1.0f},
     0.0078125f, 7500.0f, 0.75f, {6500.0f, 9500.0f, 10500.0f}, 1.524f, 0.7f},
    {"350sxf(2011)", "450f", "350sxfv2011", 4.54f, 0.70312f, 0.5025f, {362.864f, 900.439f}, {2351.892f, 5039.768f},
     2.656956f, 13, 48, {1.836f, 1.5f, 1.26f, 1.071f, 0.927273f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {7500.0f, 12000.0f, 13500.0f}, 1.3f, 1.3f},
    {"350sxf(2013)", "250f", "350sxfv2011", 4.53f, 0.70312f, 0.50438f, {362.864f, 900.439f}, {2351.892f, 5039.768f},
     3.252353f, 13, 50, {2.185714f, 1.785f, 1.473333f, 1.246666f, 1.0625f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {7500.0f, 12000.0f, 13500.0f}, 1.3f, 1.0f},
    {"350sxf(2017)", "250f", "350sxfv2014", 4.515f, 0.70312f, 0.50438f, {362.864f, 900.439f}, {2351.892f, 5039.768f},
     3.252353f, 13, 50, {2.185714f, 1.785f, 1.473333f, 1.246666f, 1.0625f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {7500.0f, 12000.0f, 13500.0f}, 1.3f, 1.0f},
    {"450sxf(2011)", "450f", "450sxfv2011", 4.705f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.656956f, 13, 48, {1.836f, 1.5f, 1.26f, 1.071f, 0.927273f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6192f, 1.3f},
    {"450sxf(2013)", "450f", "450sxfv2011", 4.695f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.656956f, 13, 48, {1.836f, 1.5f, 1.26f, 1.071f, 0.927273f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.632f, 1.3f},
    {"450sxf(2016)", "450f", "450sxfv2014", 4.685f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.656956f, 13, 48, {1.836f, 1.5f, 1.26f, 1.071f, 0.927273f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6512f, 1.3f},
    {"450sxf(2017)", "450f", "450sxfv2014", 4.68f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.656956f, 13, 48, {1.836f, 1.5f, 1.26f, 1.071f, 0.927273f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6576f, 1.3f},
    {"450sxf(2018)", "450f", "450sxfv2014", 4.675f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.656956f, 13, 48, {1.836f, 1.5f, 1.26f, 1.071f, 0.927273f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.664f, 1.3f},
    {"fc250(2017)", "250f", "fc250v2014", 4.195f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.269117f, 13, 51, {2.175f, 1.77625f, 1.466111f, 1.240555f, 1.057292f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.031f, 1.0f},
    {"fc250(2018)", "250f", "fc250v2014", 4.19f, 0.70312f, 0.50438f, {335.985f, 873.56f}, {2217.498f, 4905.374f},
     3.269117f, 13, 51, {2.175f, 1.77625f, 1.466111f, 1.240555f, 1.057292f, -1.0f},
     0.0048828125f, 7500.0f, 0.75f, {8000.0f, 12500.0f, 13250.0f}, 1.035f, 1.0f},
    {"fc450(2017)", "450f", "fc450v2014", 4.69f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.670652f, 13, 49, {1.827f, 1.492647f, 1.253823f, 1.06575f, 0.922727f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.6496f, 1.3f},
    {"fc450(2018)", "450f", "fc450v2014", 4.685f, 0.70312f, 0.5025f, {376.303f, 913.878f}, {2486.286f, 5174.162f},
     2.670652f, 13, 49, {1.827f, 1.492647f, 1.253823f, 1.06575f, 0.922727f, -1.0f},
     0.00885009765625f, 7500.0f, 0.75f, {6000.0f, 10500.0f, 12000.0f}, 1.656f, 1.3f},
    {"rs50cr", "50", "cr125", 3.34125f, 0.73969f, 0.54187f, {309.106f, 846.681f}, {1814.316f, 4502.192f},
     3.714286f, 12, 55, {3.090909f, 2.0f, 1.5f, 1.2f, 1.045455f, 0.956522f},
     0.0011935764f, 1200.0f, 1.0f, {9400.0f, 12000.0f, 12750.0f}, 0.3f, 0.3f},
    {"rs50kx", "50", "kx125", 3.37125f, 0.73969f, 0.54187f, {309.106f, 846.681f}, {1814.316f, 4502.192f},
     3.788572f, 12, 54, {3.06f, 1.98f, 1.485f, 1.188f, 1.035f, 0.946957f},
     0.0011935764f, 1200.0f, 1.0f, {9400.0f, 12000.0f, 12750.0f}, 0.303f, 0.3f},
    {"rs50rm", "50", "rm125", 3.35625f, 0.73969f, 0.54187f, {309.106f, 846.681f}, {1814.316f, 4502.192f},
     3.658572f, 12, 56, {3.121818f, 2.02f, 1.515f, 1.212f, 1.05591f, 0.966087f},
     0.0011935764f, 1200.0f, 1.0f, {9400.0f, 12000.0f, 12750.0f}, 0.297f, 0.3f},
    {"rs50yz", "50", "yz125", 3.34125f, 0.73969f, 0.54187f, {309.106f, 846.681f}, {1814.316f, 4502.192f},
     3.714286f, 12, 55, {3.090909f, 2.0f, 1.5f, 1.2f, 1.045455f, 0.956522f},
     0.0011935764f, 1200.0f, 1.0f, {9400.0f, 12000.0f, 12750.0f}, 0.3f, 0.3f},
};

// The measured open-throttle curve, 0 .. 24500 rpm in steps of 500: idle,
// the power band, the limiter at 13500 and 14000 rpm, then pumping losses.
constexpr float measured_open[bike_torque_points] = {
    5.0f,    5.0f,    5.0f,    5.0f,    5.0f,    6.18f,   7.36f,   8.54f,   9.72f,   10.9f,
    12.101f, 13.923f, 14.811f, 15.845f, 16.814f, 17.892f, 18.527f, 19.136f, 19.345f, 19.179f,
    18.608f, 17.907f, 17.337f, 16.898f, 16.474f, 15.966f, 15.025f, 7.513f,  0.0f,    -13.5f,
    -14.0f,  -14.5f,  -15.0f,  -15.5f,  -16.0f,  -16.5f,  -17.0f,  -17.5f,  -18.0f,  -18.5f,
    -19.0f,  -19.5f,  -20.0f,  -20.5f,  -21.0f,  -21.5f,  -22.0f,  -22.5f,  -23.0f,  -23.5f,
};
// The top speed the measured curves belong to.
constexpr float measured_top_rpm = 13250.0f;

// The measured closed-throttle curve: a little push at idle, then engine
// braking falling by 1 lb ft every 1000 rpm.
constexpr float measured_closed(int i)
{
    // Points 0 and 1 give 2, point 2 gives 1 and point 3 gives 0, so the push fades out by 1500
    // rpm.
    if (i < 4)
        return (float)((i < 2) ? 2 : 3 - i);
    // Integer division puts the points in pairs, one step for every two points of 500 rpm: points
    // 4 and 5 give -1, 6 and 7 give -2, and the last point, 49, gives -23.
    return -(float)(i / 2 - 1);
}

// A measured curve read at point x (0..49), linear between points.
template <typename F>
constexpr float curve_at(F point, float x)
{
    // Rows with a top speed below 13250 rpm read past the end of the measured data, since their
    // stretch is above 1. With a 12000 rpm top, points 45 to 49 ask for 49.69 and more, and all of
    // them repeat the last measured value. There is no lower limit here, so callers must pass x of
    // zero or more.
    if (x > (float)(bike_torque_points - 1))
        x = (float)(bike_torque_points - 1);
    // The cast truncates, which equals rounding down only because x is not negative.
    int i = (int)x;
    // At x = 49 there is no next point, so the neighbour is the point itself. The fraction is 0
    // there anyway, but the index must still stay inside the array, as an out-of-range read would
    // stop the compile-time build.
    int j = i + 1 < bike_torque_points ? i + 1 : bike_torque_points - 1;
    float f = x - (float)i;
    // For the open curve at x = 10.5 this reads 12.101 and 13.923 and returns 13.012. The point
    // argument is anything callable with an index, which lets one function serve both the stored
    // table and the computed closed-throttle curve.
    return point(i) + (point(j) - point(i)) * f;
}

// Joins up to three strings into a fixed buffer at compile time, where the C library's string
// functions cannot be used. Text that does not fit is cut without any error, and the result is
// still terminated. None of the three pointers may be null; parts not needed default to the empty
// string.
constexpr void copy_text(char* out, int capacity, const char* a, const char* b = "", const char* c = "")
{
    const char* parts[3] = {a, b, c};
    // Carried across all three parts, so each one continues where the last stopped and the
    // capacity limit covers the joined text: "@", "cr125" and "_frame.vm" become the 15 characters
    // of "@cr125_frame.vm".
    int n = 0;
    // The pointer is a copy of the array entry, so the inner loop can advance it freely. Stopping
    // at capacity - 1 keeps one place for the terminator.
    for (const char* part : parts)
        for (; *part && n < capacity - 1; ++part)
            out[n++] = *part;
    // Writes at least one zero, the terminator, because n can be no more than capacity - 1 here.
    // Clearing the rest as well leaves no stale characters in the buffer.
    for (; n < capacity; ++n)
        out[n] = 0;
}

// The skeleton every row shares.
constexpr bike_body_points shared_body = {
    {0.0f, 0.8084f, -0.9434f},
    {{-0.556f, 0.5804f, -0.6545f}, {0.556f, 0.5804f, -0.6545f}},
    {{-0.269f, -0.5709f, 0.6706f}, {0.269f, -0.5709f, 0.6706f}},
    {{-1.097f, 1.145f, 0.753f}, {1.097f, 1.145f, 0.753f}},
    {{-0.6f, -0.557f, 0.584f}, {0.6f, -0.557f, 0.584f}},
    0.9f,
    1.15f,
    1.328f,
    1.701f,
    // The rest pose: the arms and legs reaching from shoulders and hips to
    // the grips and pegs at the start pose, elbows out and down, knees
    // forward.
    {{-1.2693f, 0.1889f, -0.2699f},
     {1.2693f, 0.1889f, -0.2699f},
     {-0.556f, 0.5804f, -0.6545f},
     {0.556f, 0.5804f, -0.6545f},
     {-0.5738f, -1.417f, -0.3065f},
     {0.5738f, -1.417f, -0.3065f},
     {-0.269f, -0.5709f, 0.6706f},
     {0.269f, -0.5709f, 0.6706f},
     {0.0f, -0.5709f, 0.6706f}},
};

// The bigger four-strokes rebound slower at both ends.
constexpr bool slow_rebound_class(const row_spec& s)
{
    // The name test catches the 350s that are filed under "250f", which the class test alone would
    // miss. The characters are compared left to right and stop at the first mismatch, so a name
    // shorter than three characters is not read past its end.
    return (s.bike_class[0] == '4') || (s.name[0] == '3' && s.name[1] == '5' && s.name[2] == '0');
}

// Turns one spec into a complete row, in three kinds of step: constants shared by every bike,
// values copied straight from the spec, and values worked out from it (damping, torque curves,
// rider mass and file names). It has to stay usable in a constant expression, because the table is
// built by the compiler.
constexpr bike_model make_row(const row_spec& s)
{
    // Everything starts at zero, and the code below relies on it: the sideways component of the
    // fork, swingarm, pivot and torso positions is not assigned again, which keeps those parts on
    // the bike's centre line.
    bike_model m = {};
    copy_text(m.name, bike_name_capacity, s.name);
    copy_text(m.bike_class, bike_name_capacity, s.bike_class);
    // Lengths are in feet, with y up and z growing towards the back: the front wheel sits at z
    // 1.11 and the rear one at 6.0, so the wheelbase is 4.89 ft. The wheels, forks, swingarm and
    // pivot share this one frame of reference, so moving one alone changes the geometry between
    // them.
    m.front_wheel = {{0.0f, 1.09f, 1.11f}, 0.833333f, 0.333333f, 0.40625f, 0.5f, 0.15625f};
    m.rear_wheel = {{0.0f, 1.04f, 6.0f}, 0.75f, 0.333333f, 0.46875f, 0.5f, 0.3125f};
    m.frame_pos[0] = 0.0f;
    m.frame_pos[1] = 1.98f;
    m.frame_pos[2] = 3.6f;
    m.frame_mass = s.frame_mass;
    m.frame_box[0] = 0.833333f;
    m.frame_box[1] = 1.666667f;
    m.frame_box[2] = 1.666667f;
    m.upper_fork_pos[1] = 2.9f;
    m.upper_fork_pos[2] = 2.16f;
    m.swingarm_pos[1] = 1.34f;
    m.swingarm_pos[2] = 4.99f;
    m.pivot_pos[1] = 1.6f;
    m.pivot_pos[2] = 4.08f;
    m.lower_fork_pos[1] = 1.77f;
    m.lower_fork_pos[2] = 1.59f;
    m.fork_leg_spacing = 0.833333f;
    m.fork_length = 3.0f;
    m.fork_mass = s.fork_mass;
    m.fork_spring_range[0] = s.fork_spring_range[0];
    m.fork_spring_range[1] = s.fork_spring_range[1];
    // Zero to one inch: bike_model_fork_preload reports 0 to 25.4 mm.
    m.fork_preload_range[0] = 0.0f;
    m.fork_preload_range[1] = 0.083333f;
    // This range runs downwards on purpose for the blend: setting 0 is the larger value, 0.416667
    // ft (127 mm), and setting 1 the smaller, 0.25 ft (76.2 mm). lerp_range handles either
    // direction, so do not sort the pair.
    m.fork_oil_range[0] = 0.416667f;
    m.fork_oil_range[1] = 0.25f;
    // Worked out once and used for both the fork and the shock, so the two ends of a bike cannot
    // fall into different groups.
    bool slow = slow_rebound_class(s);
    m.fork_damping[0] = 60.0f;
    m.fork_damping[1] = 60.0f;
    // The only fork damping entry that depends on the bike; the other three are the same in every
    // row.
    m.fork_damping[2] = slow ? 32.0f : 30.0f;
    m.fork_damping[3] = 30.0f;
    m.fork_travel = 1.0f;
    m.swingarm_box_mass = s.swingarm_box_mass;
    m.shock_spring_range[0] = s.shock_spring_range[0];
    m.shock_spring_range[1] = s.shock_spring_range[1];
    // Zero to four inches: bike_model_shock_preload reports 0 to 101.6 mm.
    m.shock_preload_range[0] = 0.0f;
    m.shock_preload_range[1] = 0.333333f;
    m.shock_damping[0] = 800.0f;
    m.shock_damping[1] = 200.0f;
    // The shock's counterpart of the fork entry above, and again the only one of the four that
    // varies.
    m.shock_damping[2] = slow ? 650.0f : 600.0f;
    m.shock_damping[3] = 150.0f;
    constexpr float linkage[7] = {0.28365f, 0.41339f, 0.5303f, 0.75f, 0.31504f, 0.46048f, 0.60705f};
    // An array member cannot be assigned as a whole, so the entries are copied one at a time. The
    // same seven values go into every row.
    for (int i = 0; i < 7; ++i)
        m.linkage[i] = linkage[i];
    m.primary_ratio = s.primary_ratio;
    // Kept as floats in the row. Small whole numbers are exact in a float, so the sprocket
    // accessors can cast back to int without rounding.
    m.front_sprocket = (float)s.front_sprocket;
    m.rear_sprocket = (float)s.rear_sprocket;
    for (int i = 0; i < bike_gear_count; ++i)
        m.gear_ratios[i] = s.gear_ratios[i];
    m.engine_inertia = s.engine_inertia;
    m.clutch_stiffness = s.clutch_stiffness;
    m.clutch_slip_damping = s.clutch_slip_damping;
    // Measured points per point of this row. A 12000 rpm top gives 13250 / 12000, about 1.104, so
    // the row's own 12000 rpm point reads the measured curve at 13250 rpm. At a 13250 rpm top it
    // is exactly 1 and the shape is unchanged. A top speed of zero would divide by zero and fail
    // to compile.
    float stretch = measured_top_rpm / s.shift_rpm[2];
    for (int i = 0; i < bike_torque_points; ++i) {
        // For a 12000 rpm top, point 24 (12000 rpm) maps to x = 26.5, halfway between 15.025 and
        // 7.513, which is 11.269. With an open_scale of 1.6 the row stores about 18.03.
        float x = (float)i * stretch;
        // The lambda wraps the array so that it can be called like measured_closed. The
        // "yz250f(2017)" row has a stretch and a scale of 1, so it gets the measured numbers back
        // as they are.
        m.open_torque[i] = s.open_scale * curve_at([](int k) { return measured_open[k]; }, x);
        m.closed_torque[i] = s.closed_scale * curve_at([](int k) { return measured_closed(k); }, x);
    }
    m.shift_down_rpm = s.shift_rpm[0];
    m.shift_up_rpm = s.shift_rpm[1];
    m.top_rpm = s.shift_rpm[2];
    m.torso_axis[1] = 0.083333f;
    m.torso_axis[2] = 0.083333f;
    m.torso_pos[1] = 4.5f;
    m.torso_pos[2] = 4.12f;
    m.torso_range[0] = -0.666667f;
    m.torso_range[1] = 0.5f;
    // 150 lb riders on the small bikes, 175 lb on the big four-strokes.
    m.rider_mass = s.bike_class[0] == '4' ? 5.46875f : 4.6875f;

    // Only the drawn models, the bike texture and the number plates depend on the stem. The .shp
    // shapes are generic and common to every row, so a new stem needs no shapes of its own. The
    // longest names built here, an 11-character stem with "_front_plate.vm" or "_side_plates.vm",
    // take 27 characters plus the terminator; a smaller bike_file_name_capacity would cut them
    // silently.
    const char* st = s.stem;
    copy_text(m.files[bike_file_frame_model], bike_file_name_capacity, "@", st, "_frame.vm");
    copy_text(m.files[bike_file_frame_shape], bike_file_name_capacity, "@generic_frame.shp");
    copy_text(m.files[bike_file_bike_texture], bike_file_name_capacity, "@", st, ".png");
    copy_text(m.files[bike_file_upper_fork_model], bike_file_name_capacity, "@", st, "_fork_upper.vm");
    copy_text(m.files[bike_file_upper_fork_shape], bike_file_name_capacity, "@generic_fork_upper.shp");
    copy_text(m.files[bike_file_lower_fork_model], bike_file_name_capacity, "@", st, "_fork_lower.vm");
    copy_text(m.files[bike_file_lower_fork_shape], bike_file_name_capacity, "@generic_fork_lower.shp");
    copy_text(m.files[bike_file_swingarm_model], bike_file_name_capacity, "@", st, "_swingarm.vm");
    copy_text(m.files[bike_file_swingarm_shape], bike_file_name_capacity, "@generic_swingarm.shp");
    copy_text(m.files[bike_file_front_wheel_model], bike_file_name_capacity, "@front_wheel.vm");
    copy_text(m.files[bike_file_front_wheel_shape], bike_file_name_capacity, "@front_wheel.shp");
    copy_text(m.files[bike_file_rear_wheel_model], bike_file_name_capacity, "@rear_wheel.vm");
    copy_text(m.files[bike_file_rear_wheel_shape], bike_file_name_capacity, "@rear_wheel.shp");
    copy_text(m.files[bike_file_wheels_texture], bike_file_name_capacity, "@wheels.png");
    copy_text(m.files[bike_file_head_model], bike_file_name_capacity, "@rider_head.vm");
    copy_text(m.files[bike_file_head_texture], bike_file_name_capacity, "@rider_head.png");
    copy_text(m.files[bike_file_body_model], bike_file_name_capacity, "@rider_body.vm");
    copy_text(m.files[bike_file_body_fp_model], bike_file_name_capacity, "@rider_body_fp.vm");
    copy_text(m.files[bike_file_rider_shape], bike_file_name_capacity, "@generic_rider.shp");
    copy_text(m.files[bike_file_body_texture], bike_file_name_capacity, "@rider_body.png");
    copy_text(m.files[bike_file_side_plates_model], bike_file_name_capacity, "@", st, "_side_plates.vm");
    copy_text(m.files[bike_file_front_plate_model], bike_file_name_capacity, "@", st, "_front_plate.vm");
    copy_text(m.files[bike_file_rider_plate_model], bike_file_name_capacity, "@rider_plate.vm");
    // Copied into each row, so a reader needs only the row and not this file's private constant.
    m.body_points = shared_body;
    return m;
}

// A function cannot return a bare array, so the rows travel inside a struct.
struct bike_table_data {
    bike_model rows[bike_model_count];
};

// Keeps the order of row_specs, so index i means the same bike in the specs and in the finished
// table.
constexpr bike_table_data make_table()
{
    bike_table_data t = {};
    for (int i = 0; i < bike_model_count; ++i)
        t.rows[i] = make_row(row_specs[i]);
    return t;
}

// Because this is constexpr, the rows exist before any code runs: other files' static initialisers
// can read them, and a bad spec shows up as a build error instead of at run time.
constexpr bike_table_data table = make_table();

// Limits a setting to 0..1. A NaN fails both comparisons and comes back unchanged.
float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Setting 0 gives the first entry and 1 the second, whichever is larger. Settings outside 0..1 are
// held at the nearer end, so callers need not limit them first. For {322.545, 860.12} a setting of
// 0.5 gives 591.33.
float lerp_range(const float range[2], float fraction)
{
    float f = clamp01(fraction);
    return range[0] + (range[1] - range[0]) * f;
}

// Case-sensitive, and both strings must be non-null. An empty part counts as found in any text.
bool contains(const char* text, const char* part)
{
    return std::strstr(text, part) != nullptr;
}

// Table order decides between several matches. The result is null when nothing matches, and
// otherwise points into the static table, so it stays valid and must not be freed.
const bike_model* first_containing(const char* part)
{
    for (const bike_model& row : bike_models)
        if (contains(row.name, part))
            return &row;
    return nullptr;
}

} // namespace

// The public name for the private table. A reference to the array, unlike a pointer, keeps the
// element count in its type, which is what lets the range loops in this file walk it.
const bike_model (&bike_models)[bike_model_count] = table.rows;

const bike_model* bike_model_at(int index)
{
    // Any integer is accepted: both negative and too-large indices give null, so callers holding
    // an index from outside can test the result instead of the range.
    if (index < 0 || index >= bike_model_count)
        return nullptr;
    return &bike_models[index];
}

// The reverse of bike_model_at. It compares addresses, not contents, so only a pointer into the
// table is recognised; a copy of a row, or null, gives -1.
int bike_model_index(const bike_model* row)
{
    for (int i = 0; i < bike_model_count; ++i)
        if (row == &bike_models[i])
            return i;
    return -1;
}

// Needs the full name including the year, with matching case: "yz250f(2008)" is found but "yz250f"
// is not. Null is allowed and counts as not found.
const bike_model* bike_model_find(const char* name)
{
    if (!name)
        return nullptr;
    for (const bike_model& row : bike_models)
        if (std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

// Turns four names without a year into their 2008 rows and hands any other name back as the same
// pointer, so the result lives only as long as the argument did. The name must not be null.
// bike_model_choose does not call this, so translate first: an untranslated "crf250" would fall
// through to the default, "crf250(2007)", instead of the 2008 bike.
const char* current_bike_name(const char* name)
{
    static constexpr const char* kOldBikeNames[4][2] = {
        {"crf250", "crf250(2008)"},
        {"kx250f", "kx250f(2008)"},
        {"rmz250", "rmz250(2008)"},
        {"yz250f", "yz250f(2008)"},
    };
    for (const auto& pair : kOldBikeNames)
        if (std::strcmp(name, pair[0]) == 0)
            return pair[1];
    return name;
}

// Always returns a row, going from an exact match to a 125 and then to the default. fell_back may
// be null; otherwise it is set to 0 or 1 on every call, so the caller need not clear it.
const bike_model* bike_model_choose(const char* name, int* fell_back)
{
    const bike_model* row = bike_model_find(name);
    // Decided by the exact search alone, and before any return, so both the 125 and the default
    // substitutes report 1.
    if (fell_back)
        *fell_back = row ? 0 : 1;
    if (row)
        return row;
    // Keeps an unknown small bike among the small bikes: a name such as "kx125(2005)" gives
    // "cr125", the first row containing "125", whatever the make asked for. The null test is
    // needed because the exact search lets null through to here.
    if (name && contains(name, "125"))
        return first_containing("125");
    // The default is the first four-stroke 250, "crf250(2007)": by class,
    // since that row's name does not spell out "250f".
    for (const bike_model& r : bike_models)
        if (std::strcmp(r.bike_class, "250f") == 0)
            return &r;
    // Reached only if no row has the class "250f", which the present table does not allow. It
    // keeps the promise of a non-null result if the rows change.
    return &bike_models[0];
}

// Crank turns per turn of the rear wheel. The caller supplies the final drive, rear teeth over
// front, so adjusted sprockets work as well as stock ones. For "yz250f(2017)" in gear 0 with 50 /
// 13 it is 2.142857 * 3.352941 * 3.846, about 27.63. The row must not be null.
float bike_model_overall_ratio(const bike_model* row, int gear, float final_drive)
{
    // Covers gears outside the array and the -1 slots of five-speed bikes. The range tests come
    // first so that the array is not read with a bad index. Callers that divide by the ratio must
    // check for 0.
    if (gear < 0 || gear >= bike_gear_count || row->gear_ratios[gear] <= 0.0f)
        return 0.0f;
    return row->gear_ratios[gear] * row->primary_ratio * final_drive;
}

// The factor is half the pounds-per-foot to kg-per-mm conversion used for the shock. For the 125
// rows the result runs from 0.24 to 0.64 kg/mm.
float bike_model_fork_spring_rate(const bike_model* row, float fraction)
{
    return lerp_range(row->fork_spring_range, fraction) * 0.000744082f;
}

// Feet to millimetres, at 304.8 mm to the foot. Only the returned value is metric; the row itself
// stays in feet.
float bike_model_fork_preload(const bike_model* row, float fraction)
{
    return lerp_range(row->fork_preload_range, fraction) * 304.8f;
}

// Falls as the setting rises, because the stored range runs downwards: 127 mm at 0, 101.6 mm at
// 0.5 and 76.2 mm at 1.
float bike_model_fork_oil_level(const bike_model* row, float fraction)
{
    return lerp_range(row->fork_oil_range, fraction) * 304.8f;
}

// Pounds per foot to kg per mm, at 0.45359 kg to the pound and 304.8 mm to the foot. The 125 rows
// run from 2.7 to 6.7.
float bike_model_shock_spring_rate(const bike_model* row, float fraction)
{
    return lerp_range(row->shock_spring_range, fraction) * 0.001488164f;
}

float bike_model_shock_preload(const bike_model* row, float fraction)
{
    return lerp_range(row->shock_preload_range, fraction) * 304.8f;
}

// The stock tooth count from the table, not a rider's adjusted one. The same holds for the rear
// sprocket below.
int bike_model_front_sprocket(const bike_model* row)
{
    return (int)row->front_sprocket;
}

int bike_model_rear_sprocket(const bike_model* row)
{
    return (int)row->rear_sprocket;
}

// The stock bike table: names, classes and files by the table's rules, the
// measured rows as measured, lookups with their fallback, the set-up display
// conversions, and a sweep of all 80 rows for the numbers that keep a bike
// stable at the 1/128 s tic.
#include "riders/bike_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <ostream>
#include <string>

namespace {

// One simulation step in seconds, held as a double so that the sweep's tic * tic, 1/16384, is
// exact.
constexpr double tic = 1.0 / 128.0;

// Substring test, case-sensitive; both pointers must be non-null, since strstr reads them straight
// away.
bool has(const char* text, const char* part)
{
    return std::strstr(text, part) != nullptr;
}

// Restates the class rules independently of the table, so a row whose class drifts from its name
// fails. The first matching rule wins, so the order matters: exact names must be tried before the
// broader prefix and substring rules that would also catch them.
std::string expected_class(const std::string& name)
{
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (name.rfind("rs50", 0) == 0)
        return "50";
    if (has(name.c_str(), "125"))
        return "125";
    // These are compared whole, not by substring, because the 250 four-strokes differ by as little
    // as one letter: crf250(2007) must fall through to 250f while cr250(2007) is a 250.
    for (const char* two : {"cr250(2007)", "kx250(2006)", "rm250(2008)", "yz250(2012)", "250sx(2012)"})
        if (name == two)
            return "250";
    // Must come before the 350sxf prefix rule, which would otherwise class this one model year as
    // 250f; 350sxf(2013), for example, does go on to that rule.
    if (name == "350sxf(2011)")
        return "450f";
    if (name.rfind("350sxf", 0) == 0)
        return "250f";
    return has(name.c_str(), "450") ? "450f" : "250f";
}

TEST(BikeTable, NamesAreUniqueInOrderAndClassedByTheirName)
{
    std::set<std::string> names;
    for (const bike_model& row : bike_models) {
        // insert reports false in second when the name is already in the set, so a duplicate is
        // named here rather than only shown by the final count.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        // Strictly less, because the terminating null needs a place within the capacity too.
        EXPECT_LT(std::strlen(row.name), (size_t)bike_name_capacity);
        EXPECT_EQ(expected_class(row.name), row.bike_class) << row.name;
    }
    EXPECT_EQ(names.size(), (size_t)bike_model_count);
    // Pins three rows to their indices; inserting or reordering rows shifts everything after them
    // and fails here.
    EXPECT_STREQ(bike_models[0].name, "cr125");
    EXPECT_STREQ(bike_models[49].name, "yz250f(2017)");
    EXPECT_STREQ(bike_models[79].name, "rs50yz");
}

TEST(BikeTable, FilesFollowTheRowStemAndTheSharedNames)
{
    const bike_model& first = bike_models[0];
    EXPECT_STREQ(first.files[bike_file_frame_model], "@cr125_frame.vm");
    EXPECT_STREQ(first.files[bike_file_bike_texture], "@cr125.png");
    EXPECT_STREQ(first.files[bike_file_upper_fork_model], "@cr125_fork_upper.vm");
    EXPECT_STREQ(first.files[bike_file_lower_fork_model], "@cr125_fork_lower.vm");
    EXPECT_STREQ(first.files[bike_file_swingarm_model], "@cr125_swingarm.vm");
    EXPECT_STREQ(first.files[bike_file_side_plates_model], "@cr125_side_plates.vm");
    EXPECT_STREQ(first.files[bike_file_front_plate_model], "@cr125_front_plate.vm");
    // The file stem need not be the row's own name: the 2017 model uses the files of the
    // yz250fv2014 stem, so names can't be derived from row.name alone.
    EXPECT_STREQ(bike_model_find("yz250f(2017)")->files[bike_file_frame_model], "@yz250fv2014_frame.vm");
    EXPECT_STREQ(bike_model_find("yz250f(2017)")->files[bike_file_bike_texture], "@yz250fv2014.png");
    // The small bikes wear their 125 brothers' parts.
    const char* pairs[4][2] = {{"rs50cr", "cr125"}, {"rs50kx", "kx125"}, {"rs50rm", "rm125"}, {"rs50yz", "yz125"}};
    for (auto& p : pairs)
        for (int f = 0; f < bike_file_count; ++f)
            EXPECT_STREQ(bike_model_find(p[0])->files[f], bike_model_find(p[1])->files[f]) << p[0] << " file " << f;

    // The slots whose file is the same for every row. The slots left out, the frame, fork,
    // swingarm and plate models and the bike texture, are those that may differ between bikes.
    const int shared[] = {bike_file_frame_shape,       bike_file_upper_fork_shape,  bike_file_lower_fork_shape,
                          bike_file_swingarm_shape,    bike_file_front_wheel_model, bike_file_front_wheel_shape,
                          bike_file_rear_wheel_model,  bike_file_rear_wheel_shape,  bike_file_wheels_texture,
                          bike_file_head_model,        bike_file_head_texture,      bike_file_body_model,
                          bike_file_body_fp_model,     bike_file_rider_shape,       bike_file_body_texture,
                          bike_file_rider_plate_model};
    for (const bike_model& row : bike_models) {
        for (int f : shared)
            EXPECT_STREQ(row.files[f], first.files[f]) << row.name;
        for (int f = 0; f < bike_file_count; ++f) {
            EXPECT_EQ(row.files[f][0], '@') << row.name;
            EXPECT_LT(std::strlen(row.files[f]), (size_t)bike_file_name_capacity);
        }
    }
    EXPECT_STREQ(first.files[bike_file_rider_shape], "@generic_rider.shp");
    EXPECT_STREQ(first.files[bike_file_body_fp_model], "@rider_body_fp.vm");
}

TEST(BikeTable, MeasuredRowsKeepTheirNumbers)
{
    // The rows below fill this by position, so a field added or moved here must be added or moved
    // in each initializer as well, or the numbers land in the wrong fields.
    struct measured {
        const char* name;
        float frame_mass, fork_mass, fork_low, fork_high, swingarm_box, shock_low, shock_high, primary;
        float front, rear, gear0, gear5, inertia, clutch_k, clutch_d, down, up, top, rider;
    };
    // A gear5 of -1 marks a sixth gear the bike doesn't have; of these four only rs50cr has a real
    // one, 0.956522.
    const measured rows[] = {
        {"cr125", 3.65375f, 0.73969f, 322.545f, 860.120f, 0.54187f, 1814.316f, 4502.192f, 3.15f, 13, 52, 2.357143f,
         -1.0f, 0.0048828125f, 7500, 0.75f, 9400, 12000, 12750, 4.6875f},
        {"yz250f(2017)", 4.24f, 0.70312f, 335.984f, 873.560f, 0.50438f, 2217.498f, 4905.374f, 3.352941f, 13, 50,
         2.142857f, -1.0f, 0.0048828125f, 7500, 0.75f, 8000, 12500, 13250, 4.6875f},
        {"crf450(2011)", 4.735f, 0.70312f, 376.303f, 913.878f, 0.5025f, 2486.285f, 5174.161f, 2.739130f, 13, 48, 1.8f,
         -1.0f, 0.00885009765625f, 7500, 0.75f, 6000, 10500, 12000, 5.46875f},
        {"rs50cr", 3.34125f, 0.73969f, 309.106f, 846.681f, 0.54187f, 1814.316f, 4502.192f, 3.714286f, 12, 55,
         3.090909f, 0.956522f, 0.0011935764f, 1200, 1.0f, 9400, 12000, 12750, 4.6875f},
    };
    for (const measured& m : rows) {
        const bike_model* row = bike_model_find(m.name);
        // ASSERT rather than EXPECT, because the checks below dereference row.
        ASSERT_NE(row, nullptr) << m.name;
        // Decimal values are compared with FLOAT_EQ, which allows a few units in the last place;
        // the fields checked with plain EXPECT_EQ hold values a float represents exactly, such as
        // 7500, 0.75 and 4.6875.
        EXPECT_FLOAT_EQ(row->frame_mass, m.frame_mass) << m.name;
        EXPECT_FLOAT_EQ(row->fork_mass, m.fork_mass) << m.name;
        EXPECT_FLOAT_EQ(row->fork_spring_range[0], m.fork_low) << m.name;
        EXPECT_FLOAT_EQ(row->fork_spring_range[1], m.fork_high) << m.name;
        EXPECT_FLOAT_EQ(row->swingarm_box_mass, m.swingarm_box) << m.name;
        EXPECT_FLOAT_EQ(row->shock_spring_range[0], m.shock_low) << m.name;
        EXPECT_FLOAT_EQ(row->shock_spring_range[1], m.shock_high) << m.name;
        EXPECT_FLOAT_EQ(row->primary_ratio, m.primary) << m.name;
        EXPECT_EQ(row->front_sprocket, m.front) << m.name;
        EXPECT_EQ(row->rear_sprocket, m.rear) << m.name;
        EXPECT_FLOAT_EQ(row->gear_ratios[0], m.gear0) << m.name;
        EXPECT_FLOAT_EQ(row->gear_ratios[5], m.gear5) << m.name;
        EXPECT_FLOAT_EQ(row->engine_inertia, m.inertia) << m.name;
        EXPECT_EQ(row->clutch_stiffness, m.clutch_k) << m.name;
        EXPECT_EQ(row->clutch_slip_damping, m.clutch_d) << m.name;
        EXPECT_EQ(row->shift_down_rpm, m.down) << m.name;
        EXPECT_EQ(row->shift_up_rpm, m.up) << m.name;
        EXPECT_EQ(row->top_rpm, m.top) << m.name;
        EXPECT_EQ(row->rider_mass, m.rider) << m.name;
    }
    // Rebound by class: the big four-strokes and the 350s rebound slower.
    EXPECT_EQ(bike_model_find("crf450(2011)")->fork_damping[2], 32.0f);
    EXPECT_EQ(bike_model_find("350sxf(2013)")->fork_damping[2], 32.0f);
    EXPECT_EQ(bike_model_find("350sxf(2013)")->shock_damping[2], 650.0f);
    EXPECT_EQ(bike_model_find("yz250f(2017)")->fork_damping[2], 30.0f);
    EXPECT_EQ(bike_model_find("yz250f(2017)")->shock_damping[2], 600.0f);
}

TEST(BikeTable, MeasuredEngineCurves)
{
    const bike_model* row = bike_model_find("yz250f(2017)");
    ASSERT_NE(row, nullptr);
    const float closed_start[4] = {2, 2, 1, 0};
    for (int i = 0; i < bike_torque_points; ++i) {
        // The division is on integers, so from point 4 the curve falls by one every second point:
        // points 4 and 5 give -1, 6 and 7 give -2, and 49 gives -(24 - 1) = -23.
        float expect = i < 4 ? closed_start[i] : -(float)(i / 2 - 1);
        EXPECT_EQ(row->closed_torque[i], expect) << i;
    }
    EXPECT_EQ(row->closed_torque[49], -23.0f);
    EXPECT_EQ(row->open_torque[0], 5.0f);
    EXPECT_EQ(row->open_torque[5], 6.18f);
    EXPECT_EQ(row->open_torque[18], 19.345f);
    EXPECT_EQ(row->open_torque[27], 7.513f);
    // The open-throttle curve reaches zero at point 28 and brakes from 29 on.
    EXPECT_EQ(row->open_torque[28], 0.0f);
    EXPECT_EQ(row->open_torque[29], -13.5f);
    EXPECT_EQ(row->open_torque[49], -23.5f);
}

TEST(BikeTable, SharedGeometry)
{
    // Comparisons here are exact, so the literals need their f suffix: 1.09 as a double differs
    // from the same number stored as a float.
    for (const bike_model& row : bike_models) {
        EXPECT_EQ(row.front_wheel.centre[1], 1.09f);
        EXPECT_EQ(row.front_wheel.centre[2], 1.11f);
        EXPECT_EQ(row.front_wheel.ring_radius, 0.833333f);
        EXPECT_EQ(row.rear_wheel.centre[2], 6.0f);
        EXPECT_EQ(row.rear_wheel.ring_radius, 0.75f);
        EXPECT_EQ(row.rear_wheel.hub_mass, 0.3125f);
        EXPECT_EQ(row.pivot_pos[2], 4.08f);
        EXPECT_EQ(row.torso_pos[1], 4.5f);
        EXPECT_EQ(row.torso_axis[1], 0.083333f);
        EXPECT_EQ(row.torso_range[0], -0.666667f);
        EXPECT_EQ(row.linkage[2], 0.5303f);
        EXPECT_EQ(row.body_points.grips[0][0], -1.097f);
        EXPECT_EQ(row.body_points.pegs[1][0], 0.6f);
        EXPECT_EQ(row.body_points.shin, 1.701f);
    }
}

// The clutch spring couples the crank (inertia I) to the rear axle through
// the overall ratio G; the explicit crank update oscillates without bound
// once k / (I G^2) dt^2 reaches 4. Every row keeps it below 1 in every gear
// and at every sprocket adjustment a set-up may make.
TEST(BikeTable, EveryRowIsStableAtTheTic)
{
    for (const bike_model& row : bike_models) {
        SCOPED_TRACE(row.name);
        EXPECT_GT(row.gear_ratios[0], 0.0f);
        for (int g = 1; g < bike_gear_count; ++g) {
            // Absent gears are skipped, but a positive ratio following a -1 would not be smaller
            // than it and fails, so missing gears can only sit at the end.
            if (row.gear_ratios[g] > 0.0f) {
                EXPECT_LT(row.gear_ratios[g], row.gear_ratios[g - 1]);
            }
        }
        // Largest value of the stability term over all gears and sprocket pairs. It grows as G
        // shrinks, so the tallest gear with the lowest drive ratio sets it.
        double worst = 0;
        for (int front = -2; front <= 2; ++front)
            for (int rear = -2; rear <= 2; ++rear) {
                // The cast keeps the division in floating point. For cr125 the drive runs from
                // 50/15 = 3.33 to 54/11 = 4.91 around the stock 52/13 = 4.
                double drive = (row.rear_sprocket + rear) / (double)(row.front_sprocket + front);
                for (int g = 0; g < bike_gear_count; ++g) {
                    double G = bike_model_overall_ratio(&row, g, (float)drive);
                    // An absent gear has ratio 0, and dividing by its square would make the term
                    // infinite.
                    if (G <= 0)
                        continue;
                    // cr125 in first gear on stock sprockets: G = 29.7, so 7500 / (0.0048828125 *
                    // 882.09) / 16384 is about 0.106. The light-cranked rs50cr in sixth, with 14
                    // and 53 teeth, has G = 13.45 and reaches about 0.34.
                    double x = row.clutch_stiffness / (row.engine_inertia * G * G) * tic * tic;
                    worst = std::fmax(worst, x);
                }
            }
        EXPECT_LT(worst, 1.0);
        // Catches a sweep that skipped every gear, which would leave worst at 0 and pass the limit
        // above without testing anything.
        EXPECT_GT(worst, 0.0);
        // Air gap at both ends of its range, the knee inside the swingarm's
        // travel, travels and masses positive.
        EXPECT_GT(row.fork_oil_range[0], 0.0f);
        EXPECT_GT(row.fork_oil_range[1], 0.0f);
        EXPECT_GT(row.linkage[3], 0.0f);
        EXPECT_LT(row.linkage[3], 1.0f);
        EXPECT_LT(row.linkage[0], row.linkage[1]);
        EXPECT_GT(row.fork_travel, 0.0f);
        EXPECT_GT(row.frame_mass, 0.0f);
        EXPECT_GT(row.fork_mass, 0.0f);
        EXPECT_GT(row.swingarm_box_mass, 0.0f);
        EXPECT_LT(row.fork_spring_range[0], row.fork_spring_range[1]);
        EXPECT_LT(row.shock_spring_range[0], row.shock_spring_range[1]);
        EXPECT_LT(row.shift_down_rpm, row.shift_up_rpm);
        EXPECT_LT(row.shift_up_rpm, row.top_rpm);
        // The engine pulls below its top speed and brakes well above it.
        int top = (int)(row.top_rpm / bike_torque_rpm_step);
        EXPECT_GT(row.open_torque[top / 2], 0.0f);
        EXPECT_LT(row.open_torque[49], 0.0f);
        EXPECT_LT(row.closed_torque[49], 0.0f);
        for (int i = 0; i < bike_torque_points; ++i) {
            EXPECT_TRUE(std::isfinite(row.open_torque[i]));
            EXPECT_TRUE(std::isfinite(row.closed_torque[i]));
            // The curves are only ordered up to the top speed. Beyond it they may cross:
            // yz250f(2017) has -13 closed against -13.5 open at point 29.
            if (i <= top) {
                EXPECT_LE(row.closed_torque[i], row.open_torque[i]) << i;
            }
        }
    }
}

// One lookup: the name asked for, the row expected back, and whether the fallback flag should be
// set. The label becomes the test's name, so it must be unique and free of punctuation.
struct lookup_case {
    const char* label;
    const char* asked;
    const char* built;
    int fell_back;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing case prints as raw bytes.
void PrintTo(const lookup_case& c, std::ostream* out)
{
    *out << c.label;
}

class BikeLookup : public ::testing::TestWithParam<lookup_case> {};

TEST_P(BikeLookup, ChoosesTheRow)
{
    const lookup_case& c = GetParam();
    // Starts at a value no case expects, so a lookup that leaves the flag unwritten fails.
    int fell_back = -1;
    const bike_model* row = bike_model_choose(c.asked, &fell_back);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->name, c.built);
    EXPECT_EQ(fell_back, c.fell_back);
}

// A name that matches no row exactly still gets a bike: cr125 if it contains 125, otherwise
// crf250(2007). Null and the empty string take the second path.
const lookup_case lookups[] = {
    {"Exact", "yz250f(2017)", "yz250f(2017)", 0},
    {"ExactLast", "rs50yz", "rs50yz", 0},
    {"CaseMatters", "YZ250F(2017)", "crf250(2007)", 1},
    {"Unknown", "harley", "crf250(2007)", 1},
    {"Unknown125", "my125special", "cr125", 1},
    {"Empty", "", "crf250(2007)", 1},
    {"Null", nullptr, "crf250(2007)", 1},
};

INSTANTIATE_TEST_SUITE_P(Names, BikeLookup, ::testing::ValuesIn(lookups),
                         [](const ::testing::TestParamInfo<lookup_case>& info) { return info.param.label; });

TEST(BikeTable, IndexAndFind)
{
    EXPECT_EQ(bike_model_at(-1), nullptr);
    EXPECT_EQ(bike_model_at(bike_model_count), nullptr);
    EXPECT_EQ(bike_model_at(3), &bike_models[3]);
    EXPECT_EQ(bike_model_index(bike_model_find("fc450(2018)")), 75);
    EXPECT_EQ(bike_model_index(nullptr), -1);
    // Only a whole name matches, so the stem of crf450(2011) finds nothing; unlike
    // bike_model_choose, bike_model_find returns null instead of falling back.
    EXPECT_EQ(bike_model_find("crf450"), nullptr);
    EXPECT_EQ(bike_model_find(nullptr), nullptr);
}

// Each setting is a fraction that runs linearly between the ends of the row's range, then is
// scaled for display. Fractions outside 0 to 1 are clamped: 7 reads as 1 and -1 as 0.
TEST(BikeTable, DisplayConversions)
{
    const bike_model* row = bike_model_find("cr125");
    EXPECT_NEAR(bike_model_fork_spring_rate(row, 0.0f), 322.545 * 0.000744082, 1e-5);
    EXPECT_NEAR(bike_model_fork_spring_rate(row, 1.0f), 860.120 * 0.000744082, 1e-5);
    EXPECT_NEAR(bike_model_fork_spring_rate(row, 7.0f), 860.120 * 0.000744082, 1e-5);
    EXPECT_NEAR(bike_model_fork_preload(row, 0.5f), 0.0416665 * 304.8, 1e-3);
    EXPECT_NEAR(bike_model_fork_oil_level(row, -1.0f), 0.416667 * 304.8, 1e-3);
    // The midpoint is 3158.254, which displays as about 4.70; the shock's scale factor is twice
    // the fork's.
    EXPECT_NEAR(bike_model_shock_spring_rate(row, 0.5f), (1814.316 + 4502.192) / 2 * 0.001488164, 1e-3);
    EXPECT_NEAR(bike_model_shock_preload(row, 1.0f), 0.333333 * 304.8, 1e-3);
    EXPECT_EQ(bike_model_front_sprocket(row), 13);
    EXPECT_EQ(bike_model_rear_sprocket(row), 52);
}

TEST(BikeTable, OverallRatio)
{
    const bike_model* row = bike_model_find("cr125");
    // Gear ratio times primary ratio times sprocket drive: 2.357143 * 3.15 * 4 = 29.7.
    EXPECT_NEAR(bike_model_overall_ratio(row, 0, 4.0f), 2.357143 * 3.15 * 4.0, 1e-4);
    // Index 5 is a gear cr125 lacks, stored as -1; it gives 0, as do indices past either end, so
    // callers need only test for a ratio above zero.
    EXPECT_EQ(bike_model_overall_ratio(row, 5, 4.0f), 0.0f);
    EXPECT_EQ(bike_model_overall_ratio(row, 6, 4.0f), 0.0f);
    EXPECT_EQ(bike_model_overall_ratio(row, -1, 4.0f), 0.0f);
}

} // namespace

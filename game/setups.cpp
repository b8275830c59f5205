// The set-up's widget records with their built-in values, the table of its
// lines in file order, the applier both readers share, the stability mapping
// and the change table.
#include "game/setups.h"

#include "core/files.h"
#include "game/setting_widgets.h"
#include "riders/bike_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Keeps the bike set-up as one set of global widget records that menus, files and the change
// report all work on. A single table ties each file key to its record, so write_bike_setup and
// apply_setup_pair walk the same lines and a written set-up reads back through the same keys.
// Stability is a master value: applying it overwrites sixteen handling sliders, so its line has to
// come before theirs. The change table points at the live sliders and compares them with the last
// snapshot. reset_bike_setup fills all of this in during static initialisation and has to run
// before the records are used.
const char* const kBikeModelNames[kBikeModels] = {
    "450sxf(2018)", "crf450(2018)", "fc450(2018)", "kx450f(2018)", "rmz450(2018)", "yz450f(2018)",
    "450sxf(2017)", "crf450(2017)", "fc450(2017)", "kx450f(2017)", "rmz450(2017)", "yz450f(2017)",
    "450sxf(2016)", "crf450(2016)", "kx450f(2016)", "rmz450(2016)", "yz450f(2016)", "450sxf(2013)",
    "crf450(2013)", "kx450f(2013)", "rmz450(2013)", "yz450f(2013)", "450sxf(2011)", "crf450(2011)",
    "kx450f(2011)", "rmz450(2011)", "yz450f(2011)", "350sxf(2017)", "350sxf(2013)", "350sxf(2011)",
    "250sx(2012)", "cr250(2007)", "kx250(2006)", "rm250(2008)", "yz250(2012)", "250sxf(2018)",
    "crf250(2018)", "fc250(2018)", "kx250f(2018)", "rmz250(2018)", "yz250f(2018)", "250sxf(2017)",
    "crf250(2017)", "fc250(2017)", "kx250f(2017)", "rmz250(2017)", "yz250f(2017)", "250sxf(2016)",
    "crf250(2016)", "kx250f(2016)", "rmz250(2016)", "yz250f(2016)", "250sxf(2013)", "crf250(2013)",
    "kx250f(2013)", "rmz250(2013)", "yz250f(2013)", "250sxf(2009)", "crf250(2009)", "kx250f(2009)",
    "rmz250(2009)", "yz250f(2009)", "crf250(2008)", "kx250f(2008)", "rmz250(2008)", "yz250f(2008)",
    "crf250(2007)", "kx250f(2007)", "rmz250(2007)", "yz250f(2007)", "yz250f_se(2006)", "125sx", "cr125",
    "kx125", "rm125", "yz125", "rs50cr", "rs50kx", "rs50rm", "rs50yz",
};

// Runs parallel to kBikeModelNames, so a model added, removed or moved in one table needs the same
// edit in the other. Models may share a prefix: the 2018, 2017 and 2016 450sxf all use
// "450sxfv2016-", and rs50cr uses "cr125-".
const char* const kBikeSkinPrefixes[kBikeModels] = {
    "450sxfv2016-", "crf450v2017-", "fc450v2016-", "kx450fv2016-", "rmz450v2018-", "yz450fv2014-",
    "450sxfv2016-", "crf450v2017-", "fc450v2016-", "kx450fv2016-", "rmz450-", "yz450fv2014-", "450sxfv2016-",
    "crf450v2013-", "kx450fv2016-", "rmz450-", "yz450fv2014-", "450sxfv2013-", "crf450v2013-", "kx450f-",
    "rmz450-", "yz450f-", "450sxf-", "crf450-", "kx450f-", "rmz450-", "yz450f-", "350sxfv2016-",
    "350sxfv2013-", "350sxf-", "250sx-", "cr250-", "kx250-", "rm250-", "yz250-", "250sxfv2016-",
    "crf250v2018-", "fc250v2016-", "kx250fv2017-", "rmz250v2010-", "yz250fv2014-", "250sxfv2016-",
    "crf250v2014-", "fc250v2016-", "kx250fv2017-", "rmz250v2010-", "yz250fv2014-", "250sxfv2016-",
    "crf250v2014-", "kx250fv2013-", "rmz250v2010-", "yz250fv2014-", "250sxfv2013-", "crf250v2010-",
    "kx250fv2013-", "rmz250v2010-", "yz250fv2010-", "250sxf-", "crf250-", "kx250f-", "rmz250-", "yz250f-",
    "crf250-", "kx250f-", "rmz250-", "yz250f-", "crf250-", "kx250f-", "rmz250-", "yz250f-", "yz250f_se-",
    "125sx-", "cr125-", "kx125-", "rm125-", "yz125-", "cr125-", "kx125-", "rm125-", "yz125-",
};

menu_choice bike_choice;
menu_text_field rider_name_field;
menu_text_field rider_number_field;
menu_choice appearance_choices[4];
char setup_texture_names[4][kSetupTextureRoom];

menu_slider stability_slider;
menu_slider leveling_slider;
menu_slider roll_damping_slider;
menu_slider roll_limit_angle_slider;
menu_slider roll_limit_factor_slider;
menu_slider steering_damping_slider;
menu_slider steering_strength_slider;
menu_slider max_steering_force_slider;
menu_slider direct_steering_slider;
menu_slider slow_damping_speed_slider;
menu_slider slow_damping_factor_slider;
menu_slider land_damping_rampup_slider;
menu_slider land_damping_falloff_slider;
menu_slider land_damping_factor_slider;
menu_slider full_lock_speed_slider;
menu_slider restricted_lock_speed_slider;
menu_slider restricted_lock_slider;
menu_choice arcade_choice;
menu_choice front_brake_choice;
menu_choice rear_brake_choice;
menu_choice stop_wheelies_choice;
menu_choice auto_shift_choice;
menu_choice auto_dab_choice;
menu_choice auto_align_choice;
menu_choice sticky_dab_choice;
menu_choice reverse_steering_choice;
menu_choice lean_indicator_choice;
menu_slider auto_clutch_rpms_slider;
menu_slider brake_torque_slider;
menu_slider rear_brake_torque_slider;
menu_slider max_dab_speed_slider;
menu_slider front_sprocket_slider;
menu_slider rear_sprocket_slider;
menu_slider fork_sliders[7];
menu_slider shock_sliders[6];
menu_slider rider_yspring_slider;
menu_slider rider_ydamping_slider;
menu_slider rider_zspring_slider;
menu_slider rider_zdamping_slider;
menu_slider rider_mass_distribution_slider;

setup_change_entry setup_change_table[kSetupChangeEntries];
// Starting at -20 puts a first refusal at clock zero 20 seconds after the "previous" one, outside
// the 10 second window, so it does not count as a repeat.
double last_refusal_time = -20.0;
int appearance_changed = 0;
int arcade_forbidden = 0;

namespace {

// The position in these lists is what a choice stores as its current item. The defaults depend on
// it: the front brake starts at 1, "Antilock", and the rear brake at 0, "Normal".
const char* const kBrakeItems[] = {"Normal", "Antilock"};
const char* const kWheelieItems[] = {"No", "Yes", "Front Only"};

// Storage behind the two text fields, which hold only a pointer to it. Each array is one byte
// longer than the field's limit (63 and 3 characters) to leave room for the terminator, so change
// the limits in reset_bike_setup together with these sizes.
char rider_name_text[64];
char rider_number_text[4];

// Tells the reader and the writer what type the untyped widget pointer of a line really has, and
// so which cast and which conversion to use.
enum class line_kind { choice, text, texture, slider };

// One key of the set-up file. The pointer is cast purely on the strength of kind, and the compiler
// cannot catch a mismatch, so a slider listed as a choice would be read as the wrong record.
struct setup_line {
    const char* key;
    line_kind kind;
    void* widget; // the record, or the index of the texture name for texture
    // Index into both appearance_choices and setup_texture_names for a texture line. The other
    // kinds carry 0 and do not use it.
    int texture;
};

// Both macros set the kind and the address together, but the address becomes a void pointer, so
// picking the wrong macro for a record still compiles.
#define CHOICE(key, w) {key, line_kind::choice, &(w), 0}
#define SLIDER(key, w) {key, line_kind::slider, &(w), 0}

// The order here is the order of the written lines. "stability" stands ahead of the sixteen
// sliders it drives, so on reading it sets them first and their own lines then restore any
// hand-tuned values; the other way round, those values would be lost. The list has to fill all
// kSetupLines places, because an entry left out would have a null key that apply_setup_pair passes
// to strcmp.
const setup_line kSetupLineTable[kSetupLines] = {
    CHOICE("bike", bike_choice),
    {"name", line_kind::text, &rider_name_field, 0},
    {"number", line_kind::text, &rider_number_field, 0},
    {"rider_texture", line_kind::texture, &appearance_choices[0], 0},
    {"head_texture", line_kind::texture, &appearance_choices[1], 1},
    {"bike_texture", line_kind::texture, &appearance_choices[2], 2},
    {"wheel_texture", line_kind::texture, &appearance_choices[3], 3},
    SLIDER("stability", stability_slider),
    SLIDER("leveling", leveling_slider),
    SLIDER("roll_damping", roll_damping_slider),
    SLIDER("roll_limit_angle", roll_limit_angle_slider),
    SLIDER("roll_limit_factor", roll_limit_factor_slider),
    SLIDER("steering_damping", steering_damping_slider),
    SLIDER("steering_strength", steering_strength_slider),
    SLIDER("max_steering_force", max_steering_force_slider),
    SLIDER("direct_steering", direct_steering_slider),
    SLIDER("slow_damping_speed", slow_damping_speed_slider),
    SLIDER("slow_damping_factor", slow_damping_factor_slider),
    SLIDER("land_damping_rampup", land_damping_rampup_slider),
    SLIDER("land_damping_falloff", land_damping_falloff_slider),
    SLIDER("land_damping_factor", land_damping_factor_slider),
    SLIDER("full_lock_speed", full_lock_speed_slider),
    SLIDER("restricted_lock_speed", restricted_lock_speed_slider),
    SLIDER("restricted_lock", restricted_lock_slider),
    CHOICE("arcade", arcade_choice),
    CHOICE("front_brake", front_brake_choice),
    CHOICE("rear_brake", rear_brake_choice),
    CHOICE("stop_wheelies", stop_wheelies_choice),
    CHOICE("auto_shift", auto_shift_choice),
    CHOICE("auto_dab", auto_dab_choice),
    CHOICE("auto_align", auto_align_choice),
    CHOICE("sticky_dab", sticky_dab_choice),
    CHOICE("reverse_steering", reverse_steering_choice),
    CHOICE("lean_indicator", lean_indicator_choice),
    SLIDER("auto_clutch_rpms", auto_clutch_rpms_slider),
    SLIDER("brake_torque", brake_torque_slider),
    SLIDER("rear_brake_torque", rear_brake_torque_slider),
    SLIDER("max_dab_speed", max_dab_speed_slider),
    SLIDER("front_sprocket_adjustment", front_sprocket_slider),
    SLIDER("rear_sprocket_adjustment", rear_sprocket_slider),
    SLIDER("fork_compression_adjustment", fork_sliders[0]),
    SLIDER("fork_slow_compression_adjustment", fork_sliders[1]),
    SLIDER("fork_rebound_adjustment", fork_sliders[2]),
    SLIDER("fork_slow_rebound_adjustment", fork_sliders[3]),
    SLIDER("fork_spring_rate_adjustment", fork_sliders[4]),
    SLIDER("fork_preload_adjustment", fork_sliders[5]),
    SLIDER("fork_oil_level_adjustment", fork_sliders[6]),
    SLIDER("shock_compression_adjustment", shock_sliders[0]),
    SLIDER("shock_slow_compression_adjustment", shock_sliders[1]),
    SLIDER("shock_rebound_adjustment", shock_sliders[2]),
    SLIDER("shock_slow_rebound_adjustment", shock_sliders[3]),
    SLIDER("shock_spring_rate_adjustment", shock_sliders[4]),
    SLIDER("shock_preload_adjustment", shock_sliders[5]),
    SLIDER("rider_yspring", rider_yspring_slider),
    SLIDER("rider_ydamping", rider_ydamping_slider),
    SLIDER("rider_zspring", rider_zspring_slider),
    SLIDER("rider_zdamping", rider_zdamping_slider),
    SLIDER("rider_mass_distribution", rider_mass_distribution_slider),
};

#undef CHOICE
#undef SLIDER

// The sixteen values stability sets, at stability 0, 20, 40, 60, 80, 100.
struct stability_row {
    menu_slider* slider;
    // Values at six evenly spaced stabilities, giving five segments for apply_stability to
    // interpolate in.
    float points[6];
};

// The last column matches the built-in slider values, because the default stability is 100. Change
// a default in reset_bike_setup and it is overwritten from here unless this column changes too.
const stability_row kStabilityRows[16] = {
    {&leveling_slider, {20, 20, 20, 20, 20, 20}},
    {&roll_damping_slider, {40, 50, 60, 70, 75, 80}},
    {&roll_limit_angle_slider, {90, 45, 45, 45, 45, 45}},
    {&roll_limit_factor_slider, {0, 5, 10, 32, 32, 32}},
    {&steering_damping_slider, {45, 45, 45, 45, 50, 60}},
    {&steering_strength_slider, {75, 75, 75, 75, 75, 75}},
    {&direct_steering_slider, {1, 1, 1, 1, 1, 0.125f}},
    {&max_steering_force_slider, {400, 400, 400, 400, 400, 400}},
    {&slow_damping_speed_slider, {40, 40, 40, 40, 40, 40}},
    {&slow_damping_factor_slider, {1, 1, 1.5f, 2, 2, 2}},
    {&land_damping_rampup_slider, {0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.0625f}},
    {&land_damping_falloff_slider, {0, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f}},
    {&land_damping_factor_slider, {1, 1.5f, 2, 2, 2, 2}},
    {&full_lock_speed_slider, {10, 10, 10, 10, 10, 10}},
    {&restricted_lock_speed_slider, {50, 50, 50, 50, 50, 50}},
    {&restricted_lock_slider, {45, 15, 10, 5, 2.5f, 1}},
};

// The constant part of a change-table entry; reset_bike_setup joins it with a fresh value and
// flag.
struct change_source {
    char letter;
    const menu_slider* slider;
};

// Letters repeat ('d' stands for roll damping, steering damping and others), so it is the position
// in the report that identifies a value. Reordering entries changes the meaning of every report.
// Stability has no entry of its own and shows up only through the sliders it moves.
const change_source kChangeSources[kSetupChangeEntries] = {
    {'l', &leveling_slider}, {'d', &roll_damping_slider}, {'a', &roll_limit_angle_slider},
    {'x', &roll_limit_factor_slider}, {'d', &steering_damping_slider}, {'s', &steering_strength_slider},
    {'m', &max_steering_force_slider}, {'d', &direct_steering_slider}, {'s', &slow_damping_speed_slider},
    {'x', &slow_damping_factor_slider}, {'r', &land_damping_rampup_slider}, {'l', &land_damping_falloff_slider},
    {'x', &land_damping_factor_slider}, {'l', &full_lock_speed_slider}, {'s', &restricted_lock_speed_slider},
    {'a', &restricted_lock_slider}, {'c', &auto_clutch_rpms_slider}, {'f', &brake_torque_slider},
    {'r', &rear_brake_torque_slider}, {'d', &max_dab_speed_slider}, {'g', &front_sprocket_slider},
    {'g', &rear_sprocket_slider}, {'C', &fork_sliders[0]}, {'c', &fork_sliders[1]},
    {'R', &fork_sliders[2]}, {'r', &fork_sliders[3]}, {'s', &fork_sliders[4]},
    {'p', &fork_sliders[5]}, {'l', &fork_sliders[6]}, {'C', &shock_sliders[0]},
    {'c', &shock_sliders[1]}, {'R', &shock_sliders[2]}, {'r', &shock_sliders[3]},
    {'s', &shock_sliders[4]}, {'p', &shock_sliders[5]}, {'y', &rider_yspring_slider},
    {'z', &rider_zspring_slider}, {'Y', &rider_ydamping_slider}, {'Z', &rider_zdamping_slider},
    {'m', &rider_mass_distribution_slider},
};

// N is deduced from the array, so the item count cannot drift from the list. The record keeps a
// pointer to the items, which therefore have to outlive it; the lists used here are static.
template <int N>
menu_choice choice(const char* label, const char* const (&items)[N], int current)
{
    return menu_choice{label, items, N, current, {}};
}

menu_slider slider(const char* label, double value, double step, double min, double max)
{
    return menu_slider{label, value, step, min, max, {}, 0, 0};
}

// What a texture line writes: the appearance choice's current item, or the
// name read from a file while the variant lists do not exist yet.
const char* texture_line_text(int i)
{
    const menu_choice& c = appearance_choices[i];
    if (c.items && c.current >= 0 && c.current < c.count && c.items[c.current])
        return c.items[c.current];
    return setup_texture_names[i];
}

// Falls back to an empty string for a missing list, an index out of range or a null item, so the
// caller can format the result without a check.
const char* current_item(const menu_choice& c)
{
    if (c.items && c.current >= 0 && c.current < c.count && c.items[c.current])
        return c.items[c.current];
    return "";
}

} // namespace

// Builds every record from scratch, then derives the rest from them: stability needs the sliders,
// the change table needs their addresses, and the snapshot needs both the final values and the
// filled table. Keep that order. It also empties the appearance lists and the stored texture
// names, so calling it later means the lists have to be attached again.
void reset_bike_setup()
{
    bike_choice = choice("Bike", kBikeModelNames, 0);
    // Selected by name rather than by index, so the default bike survives a reordering of the
    // table. At present it is item 46, counting from 0.
    choice_select_by_name(&bike_choice, "yz250f(2017)");
    rider_name_field = menu_text_field{"Name", 63, rider_name_text, 0, 1, {}};
    text_field_set(&rider_name_field, "Joe Motocross");
    rider_number_field = menu_text_field{"Number", 3, rider_number_text, 0, 0, {}};
    text_field_set(&rider_number_field, "999");
    const char* appearance_labels[4] = {"Riding Gear", "Helmet", "Bike Graphics", "Wheel Graphics"};
    for (int i = 0; i < 4; ++i) {
        // No items and a count of 0 mark the list as not built yet, which makes texture_line_text
        // use the stored name.
        appearance_choices[i] = menu_choice{appearance_labels[i], nullptr, 0, 0, {}};
        setup_texture_names[i][0] = '\0';
    }
    stability_slider = slider("Stability", 100, 1, 0, 100);
    leveling_slider = slider("Leveling", 20, 1, 0, 100);
    roll_damping_slider = slider("Roll Damping", 80, 1, 0, 100);
    roll_limit_angle_slider = slider("Roll Limit Angle", 45, 1, 0, 180);
    roll_limit_factor_slider = slider("Roll Limit Factor", 32, 1, 0, 64);
    steering_damping_slider = slider("Steering Damping", 60, 1, 0, 100);
    steering_strength_slider = slider("Steering Strength", 75, 1, 0, 100);
    max_steering_force_slider = slider("Max Steering Force", 400, 5, 0, 1000);
    direct_steering_slider = slider("Direct Steering", 0.125, 0.125, 0, 1);
    slow_damping_speed_slider = slider("Slow Damping Speed", 40, 1, 0, 100);
    slow_damping_factor_slider = slider("Slow Damping Factor", 2, 0.25, 1, 10);
    land_damping_rampup_slider = slider("Landing Damping Ramp Up", 0.0625, 0.0078125, 0, 0.5);
    land_damping_falloff_slider = slider("Landing Damping Falloff", 0.25, 0.0625, 0, 0.5);
    land_damping_factor_slider = slider("Landing Damping Factor", 2, 0.25, 1, 3);
    full_lock_speed_slider = slider("Full Lock Speed", 10, 1, 1, 100);
    restricted_lock_speed_slider = slider("Restricted Lock Speed", 50, 1, 1, 100);
    restricted_lock_slider = slider("Restricted Lock Angle", 1, 0.125, 0, 45);
    arcade_choice = choice("Arcade Physics", kNoYesItems, 1);
    front_brake_choice = choice("Front Brake", kBrakeItems, 1);
    rear_brake_choice = choice("Rear Brake", kBrakeItems, 0);
    stop_wheelies_choice = choice("Stop Wheelies", kWheelieItems, 1);
    auto_shift_choice = choice("Automatic Shifting", kNoYesItems, 1);
    auto_dab_choice = choice("Dab When Stopped", kNoYesItems, 1);
    auto_align_choice = choice("Realign After Fall", kNoYesItems, 1);
    sticky_dab_choice = choice("Sticky Sit/Dab", kNoYesItems, 0);
    reverse_steering_choice = choice("Reversed Steering", kNoYesItems, 1);
    lean_indicator_choice = choice("Lean Indicator", kNoYesItems, 1);
    auto_clutch_rpms_slider = slider("Auto Clutch RPMs", 5000, 100, 0, 5000);
    brake_torque_slider = slider("Braking Torque (Front)", 500, 10, 0, 500);
    rear_brake_torque_slider = slider("Braking Torque (Rear)", 250, 10, 0, 500);
    max_dab_speed_slider = slider("Max Dab Speed (MPH)", 60, 1, 5, 60);
    front_sprocket_slider = slider("Countershaft Sprocket", 0, 1, -2, 2);
    rear_sprocket_slider = slider("Rear Sprocket", 0, 1, -2, 2);
    const char* fork_labels[7] = {
        "Fork High Speed Compression Damping", "Fork Low Speed Compression Damping",
        "Fork High Speed Rebound Damping",     "Fork Low Speed Rebound Damping",
        "Fork Spring Rate",                    "Fork Preload",
        "Fork Oil Level",
    };
    for (int i = 0; i < 7; ++i)
        fork_sliders[i] = slider(fork_labels[i], 50, 1, 0, 100);
    const char* shock_labels[6] = {
        "Shock High Speed Compression Damping", "Shock Low Speed Compression Damping",
        "Shock High Speed Rebound Damping",     "Shock Low Speed Rebound Damping",
        "Shock Spring Rate",                    "Shock Preload",
    };
    // Entries 0 and 2, the high speed compression and rebound damping, start at 75 and the other
    // four at 50.
    for (int i = 0; i < 6; ++i)
        shock_sliders[i] = slider(shock_labels[i], i == 0 || i == 2 ? 75 : 50, 1, 0, 100);
    rider_yspring_slider = slider("Rider Vertical Spring", 50, 1, 0, 100);
    rider_ydamping_slider = slider("Rider Vertical Damping", 50, 1, 0, 100);
    rider_zspring_slider = slider("Rider Forward Spring", 50, 1, 0, 100);
    rider_zdamping_slider = slider("Rider Forward Damping", 50, 1, 0, 100);
    // The default equals the minimum, so the slider starts at its lower end. The single-precision
    // value stored next is about 0.33000001, a hair above that minimum.
    rider_mass_distribution_slider = slider("Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5);
    // Stored as the single-precision value a change would leave.
    rider_mass_distribution_slider.value = double(0.33f);
    // Writes the sixteen dependent sliders, so it has to follow their construction, which would
    // otherwise replace the derived values.
    apply_stability(int(stability_slider.value));
    // The entries get their slider pointers here; take_setup_snapshot then replaces the 0.0 with
    // the actual value. Without that snapshot, every non-zero slider would count as changed.
    for (int i = 0; i < kSetupChangeEntries; ++i)
        setup_change_table[i] = {0.0, 0, kChangeSources[i].letter, kChangeSources[i].slider};
    take_setup_snapshot();
    last_refusal_time = -20.0;
    appearance_changed = 0;
    arcade_forbidden = 0;
}

namespace {
// The comma expression exists to run the reset while this unit's globals are initialised. It
// stands below all the records and tables that the reset uses, since initialisation within one
// unit follows the order of definition.
const int g_reset_at_load = (reset_bike_setup(), 0);
} // namespace

// Turns each record into text according to its kind and writes one "key=value" line. A failed
// write is remembered but does not stop the loop, so the remaining lines are still attempted and
// the caller learns of the failure from the result.
int write_bike_setup(file_stream* stream)
{
    int ok = 1;
    for (const setup_line& line : kSetupLineTable) {
        // Lives for one pass of the loop only; text may point into it, so the line has to be
        // printed before the pass ends.
        char number[32];
        const char* text = "";
        switch (line.kind) {
        case line_kind::choice:
            text = current_item(*static_cast<menu_choice*>(line.widget));
            break;
        case line_kind::text: {
            const char* t = static_cast<menu_text_field*>(line.widget)->text;
            // A field without a buffer is written as an empty value, since a null pointer must not
            // reach the %s below.
            text = t ? t : "";
            break;
        }
        case line_kind::texture:
            text = texture_line_text(line.texture);
            break;
        case line_kind::slider:
            slider_value_text(static_cast<menu_slider*>(line.widget)->value, number);
            text = number;
            break;
        }
        if (file_printf(stream, "%s=%s\n", line.key, text) < 0)
            ok = 0;
    }
    return ok;
}

// Finds the key by an exact, case-sensitive search and stores the value as the line's kind
// demands. A known key returns 1 whether or not its value was usable, so the result says who owns
// the key and not that the value was accepted.
int apply_setup_pair(const char* key, const char* value)
{
    for (const setup_line& line : kSetupLineTable) {
        if (strcmp(key, line.key) != 0)
            continue;
        switch (line.kind) {
        case line_kind::choice:
            // Only the bike value passes through current_bike_name; the lookup in the model list
            // then uses the name it returns.
            if (line.widget == &bike_choice)
                value = current_bike_name(value);
            choice_select_by_name(static_cast<menu_choice*>(line.widget), value);
            break;
        case line_kind::text:
            text_field_set(static_cast<menu_text_field*>(line.widget), value);
            break;
        case line_kind::texture:
            // Cuts the name to 1023 characters. The appearance choice itself is not moved, so
            // while it has a valid current item, texture_line_text goes on writing that item and
            // not the name stored here.
            snprintf(setup_texture_names[line.texture], kSetupTextureRoom, "%s", value);
            break;
        case line_kind::slider:
            slider_parse_value(static_cast<menu_slider*>(line.widget), value);
            // Recomputes the sixteen dependent sliders at once, so handling lines read before this
            // one are overwritten and those read after it stand. The cast drops any fraction: 62.9
            // is applied as 62.
            if (line.widget == &stability_slider)
                apply_stability(int(stability_slider.value));
            break;
        }
        return 1;
    }
    return 0;
}

// Interpolates linearly between the two neighbouring points of each row and writes the sliders
// directly, replacing any hand-tuned values. For example, stability 50 gives u = 2.5, so i = 2 and
// f = 0.5, and roll damping becomes 60 + (70 - 60) * 0.5 = 65.
void apply_stability(int stability)
{
    float u = float(stability) * 5.0f * 0.01f;
    // Stabilities outside 0 to 100 take the nearest end of the table instead of extrapolating.
    u = u < 0.0f ? 0.0f : u > 5.0f ? 5.0f : u;
    int i = int(std::floor(u));
    // At stability 100, u is 5 and the floor would be 5 too, making points[i + 1] read past the
    // row. Holding i at 4 leaves f = 1, which yields exactly the last point.
    i = i < 0 ? 0 : i > 4 ? 4 : i;
    float f = u - float(i);
    for (const stability_row& row : kStabilityRows)
        row.slider->value = double(row.points[i] + (row.points[i + 1] - row.points[i]) * f);
}

// Makes the present values the new baseline and forgets pending flags, so changes made up to now
// will not be reported. An entry without a slider records 0.
void take_setup_snapshot()
{
    for (setup_change_entry& e : setup_change_table) {
        e.last_reported = e.slider ? e.slider->value : 0.0;
        e.changed = 0;
    }
}

// Compares exactly, so the smallest step counts. A flag is only ever set here: a slider moved and
// then put back stays flagged if this ran in between, until a snapshot clears it.
void mark_setup_changes()
{
    for (setup_change_entry& e : setup_change_table)
        if (e.slider && e.slider->value != e.last_reported)
            e.changed = 1;
}

// Reads the flags and not the sliders, so mark_setup_changes has to run first. Call it shortly
// before, because the closing snapshot also absorbs any value that moved after the last marking,
// and that change would go unreported.
int build_setup_change_report(char* out)
{
    int any = 0;
    char letters[kSetupChangeEntries + 1];
    for (int i = 0; i < kSetupChangeEntries; ++i) {
        // Unchanged entries keep their place as '-', so the position still tells which value
        // moved. If only leveling changed, the text is 'l' followed by 39 dashes.
        letters[i] = setup_change_table[i].changed ? setup_change_table[i].letter : '-';
        any |= setup_change_table[i].changed;
    }
    letters[kSetupChangeEntries] = '\0';
    // Leaves both out and the baseline untouched, so the caller must not use the buffer after a 0.
    if (!any)
        return 0;
    // The prefix takes 20 characters, the letters 40 and the newline 1, which with the terminator
    // makes 62 of the 64 bytes. More than two further entries would cut the line short unless the
    // buffer grows as well.
    snprintf(out, 64, "[SPAM] Setup change %s\n", letters);
    take_setup_snapshot();
    return 1;
}

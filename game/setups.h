// The bike set-up: the widget records of the Bike Setup screens (bike,
// name, number, appearance, stability and the handling values derived from
// it, riding aids, brakes, gearing, suspension), their key lines in "@config"
// and in the set-up files of "@setups/", the stability mapping, the transfer
// into a rider, the rule that the mechanic works only on a stopped bike, and
// the periodic report of changed values. Main thread only.
#pragma once

#include "view/widgets.h"

struct file_stream;
struct rider;

constexpr int kBikeModels = 80;
constexpr int kSetupLines = 58;
constexpr int kSetupChangeEntries = 40;
constexpr int kSetupTextureRoom = 1024; // 1023 characters and the terminator
constexpr int kSetupNameMost = 1015;    // characters of a set-up file name

// The Bike choice: the stock model names in table order.
extern menu_choice bike_choice;
extern const char* const kBikeModelNames[kBikeModels];
// Per bike item, the texture base name its "Bike Graphics" variants start with.
extern const char* const kBikeSkinPrefixes[kBikeModels];

extern menu_text_field rider_name_field;   // "Name", 63 characters
extern menu_text_field rider_number_field; // "Number", 3 characters, overwrite

// Appearance: "Riding Gear", "Helmet", "Bike Graphics", "Wheel Graphics".
// Their items are the variant lists built at start-up; until then they hold
// none, and the names read from a file wait in setup_texture_names.
extern menu_choice appearance_choices[4];
extern char setup_texture_names[4][kSetupTextureRoom];

// Sliders and choices in the order of the set-up lines.
extern menu_slider stability_slider;
extern menu_slider leveling_slider;
extern menu_slider roll_damping_slider;
extern menu_slider roll_limit_angle_slider; // degrees
extern menu_slider roll_limit_factor_slider;
extern menu_slider steering_damping_slider;
extern menu_slider steering_strength_slider;
extern menu_slider max_steering_force_slider;
extern menu_slider direct_steering_slider;
extern menu_slider slow_damping_speed_slider;
extern menu_slider slow_damping_factor_slider;
extern menu_slider land_damping_rampup_slider;
extern menu_slider land_damping_falloff_slider;
extern menu_slider land_damping_factor_slider;
extern menu_slider full_lock_speed_slider;
extern menu_slider restricted_lock_speed_slider;
extern menu_slider restricted_lock_slider; // degrees
extern menu_choice arcade_choice;
extern menu_choice front_brake_choice; // "Normal", "Antilock"
extern menu_choice rear_brake_choice;
extern menu_choice stop_wheelies_choice; // "No", "Yes", "Front Only"
extern menu_choice auto_shift_choice;
extern menu_choice auto_dab_choice;
extern menu_choice auto_align_choice;
extern menu_choice sticky_dab_choice;       // read by the input dispatch
extern menu_choice reverse_steering_choice; // read by the input dispatch
extern menu_choice lean_indicator_choice;   // read by the HUD
extern menu_slider auto_clutch_rpms_slider;
extern menu_slider brake_torque_slider;
extern menu_slider rear_brake_torque_slider;
extern menu_slider max_dab_speed_slider; // mph
extern menu_slider front_sprocket_slider; // teeth
extern menu_slider rear_sprocket_slider;
// Fork: high-speed compression, low-speed compression, high-speed rebound,
// low-speed rebound, spring rate, preload, oil level. Shock: the first six.
extern menu_slider fork_sliders[7];
extern menu_slider shock_sliders[6];
extern menu_slider rider_yspring_slider;
extern menu_slider rider_ydamping_slider;
extern menu_slider rider_zspring_slider;
extern menu_slider rider_zdamping_slider;
extern menu_slider rider_mass_distribution_slider;

// One entry of the change report.
struct setup_change_entry {
    double last_reported;
    int changed;
    char letter;
    const menu_slider* slider;
};

extern setup_change_entry setup_change_table[kSetupChangeEntries];

// Game-clock time of the mechanic's previous refusal (initially -20 s).
extern double last_refusal_time;
// The own rider's appearance or identity must be sent again.
extern int appearance_changed;
// Raised by the server's "no_arcade": riders get arcade 0 whatever the choice.
extern int arcade_forbidden;

// Writes the 58 set-up lines. 0 when a write failed.
int write_bike_setup(file_stream* stream);
// Applies one key line; 1 when the key is a set-up key (taken), else 0.
int apply_setup_pair(const char* key, const char* value);
// Sets the sixteen handling values that follow from a stability 0..100.
void apply_stability(int stability);
// Pushes every physical set-up value into the rider through its setters.
void apply_bike_setup(rider* r);
// apply_bike_setup when the bike is nearly at rest (0.125 ft/s or less);
// otherwise refuses, and a second refusal within 10 s says so.
void apply_setup_when_stopped(rider* r);

// Reads "key=value" lines of at most 1023 characters (a longer line arrives
// in pieces), splits each at its first "=" (lines without one are skipped),
// strips the value's trailing carriage returns and newlines and hands the
// pair on. For "@config" and the set-up files.
void read_key_lines(file_stream* stream, void (*apply)(const char* key, const char* value));
// The set-up keys of an open set-up file; other keys are ignored.
void read_setup_lines(file_stream* stream);

// "writesetup" and "readsetup": the name as typed after the command. Names
// stay inside "@setups/": no "/", "\", ".." or leading ".".
void write_setup_file(const char* typed);
void read_setup_file(const char* typed);
// The typed text with leading and trailing blanks removed, at most
// kSetupNameMost characters; out needs kSetupNameMost + 1 bytes.
void setup_name_from_typed(const char* typed, char* out);

// Copies each change-table value as its last reported value and clears the
// flags (start-up after "@config", every track load).
void take_setup_snapshot();
// Flags every entry whose value differs from its last report.
void mark_setup_changes();
// The report line for the flagged entries, "[SPAM] Setup change " and 40
// letters or "-" and a newline; 0 (and nothing written) when none is
// flagged. A report clears the flags and takes a snapshot. out needs 64
// bytes.
int build_setup_change_report(char* out);
// Every 5 s of game clock: the report shown as a message (or, online, sent).
void report_setup_changes();

// The built-in set-up: every record at its default, stability 100 applied,
// bike "yz250f(2017)" (start-up and tests).
void reset_bike_setup();

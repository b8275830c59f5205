// The widget records that hold the player's settings outside the bike
// set-up: New Race and Time Trial, the video mode, the multiplayer server,
// graphics, cameras and sound. Each record is the setting itself: the menus
// edit it, "@config" stores it and its consumers read it. Also the graphics
// presets. Main thread only.
#pragma once

#include "game/options.h"
#include "view/widgets.h"

constexpr int kLineupGates = 40;
constexpr int kGraphicsPresets = 4;

// Shared item lists.
extern const char* const kNoYesItems[2];

// New Race and Time Trial.
extern menu_choice record_demo_choice;    // "Record Demo": "No", "Yes"
extern menu_choice robot_skill_choice;    // "Robot Skill": "Novice", "Amateur", "Expert"
extern menu_slider minutes_slider;        // "Minutes" 0..60
extern menu_slider laps_slider;           // "Laps" 0..50
extern menu_choice gate_choices[kLineupGates]; // "Gate 1" .. "Gate 40"
extern menu_slider ghost_fade_distance_slider; // "Ghost Fade Distance" 0..40
extern menu_choice time_trial_abort_choice;    // "Backing Up Aborts Attempt"
extern menu_choice playback_mode_choice;       // "Playback Only", "Race Against"

// Gate items: what stands at a starting gate of the New Race line-up.
enum gate_item : int {
    gate_empty,
    gate_human,
    gate_robot,
    gate_robot_two_stroke,
    gate_robot_four_stroke,
};

// The Video Mode choice; its items are the mode list built at start-up,
// and the two fixed items before it.
extern const char* const kWindowedOnlyItems[2];
extern menu_choice video_mode_choice;

// The Multiplayer screen's "Server" field over game.server_text.
extern menu_text_field server_field;
// The race server asked for when "@config" names none.
extern const char* const kDefaultServerName;

// Graphics (the values marked with the presets are set by them).
extern menu_slider ground_detail_slider;          // "Ground Geometric Detail" 0..100
extern menu_slider ground_texture_levels_slider;  // "Ground Texture Levels" 0..10
extern menu_choice ground_texture_resolution_choice; // "32x32" .. "1024x1024"
extern menu_choice ground_mipmaps_choice;         // "Enable Ground Mipmaps"
extern menu_choice compress_textures_choice;      // "No", "Yes", "Always"
extern menu_choice render_method_choice;          // "Terrain Rendering Method"
extern menu_choice use_shader_choice;             // "Use Shader Programs"
extern menu_choice use_fbo_choice;                // "Use Framebuffer Objects" (older key)
extern menu_slider roost_density_slider;          // "Roost Density" 0..1000
extern menu_slider reshade_delay_slider;          // "Reshade Delay" 0..20
extern menu_choice lens_flare_choice;             // "Enable Lens Flares"
extern menu_choice reflections_choice;            // "Enable Reflections"
extern menu_slider model_detail_slider;           // "Model Geometric Detail" 0..100
extern menu_slider model_texture_detail_slider;   // "Model Texture Detail" 0..10

// Cameras and sound.
extern menu_choice hide_rider_choice;        // "Hide 1st Person Rider"
extern menu_choice rigid_camera_choice;      // "Rigid 3rd person camera"
extern menu_slider fov_slider;               // "Field Of View", degrees 10..170
extern menu_slider first_person_height_slider;
extern menu_slider first_person_angle_slider;
extern menu_slider first_person_gimbal_slider;
extern menu_slider third_person_height_slider;
extern menu_slider third_person_distance_slider;
extern menu_slider volume_slider;
extern menu_slider competitor_volume_slider;

// Copies preset n (0 "Compatibility" .. 3 "High Detail") into the thirteen
// preset-controlled widgets. Other numbers do nothing.
void apply_graphics_preset(int n);
// 1 when all thirteen values equal preset n.
int graphics_preset_matches(int n);

// What start-up derives the settings from.
graphics_values graphics_values_from_widgets();

// Every record above back at its built-in value (tests; start-up's records
// start there anyway). The Video Mode items are left as they are.
void reset_setting_widgets();

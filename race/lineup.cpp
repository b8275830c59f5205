// The line-up at track load: the robot rider table and the race's robot
// order, start points from the starting gates, and creating and placing
// every rider of the line-up.
#include "race/lineup.h"

#include "race/session.h"
#include "riders/bike_table.h"
#include "riders/physics.h"
#include "riders/rider.h"
#include "riders/rider_build.h"
#include "riders/rider_setup.h"
#include "terrain/loading_status.h"
#include "terrain/terrain.h"
#include "terrain/track.h"

#include "core/random.h"
#include "core/settings.h"
#include "platform/log.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Turns a line-up of slot codes into riders standing on the track. prepare_lineup settles which
// slot is watched and which codes remain. place_lineup then walks the slots once, and for each
// finds a start point, an identity, a new rider and a height clear of the ground. Computer riders
// come from this table through robot_order, which make_robot_order must have shuffled first;
// pick_robot_row may swap entries of that order, and place_lineup advances robot_counter after
// each computer rider it has really created.
const robot_rider robot_riders[kRobotRiders] = {
    {"20", "falcon", "kx125", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"21", "falcon", "kx125", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"22", "falcon", "kx125", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"23", "falcon", "kx125", "@rider_body-alt1.png", nullptr, "@kx125-alt1.png", "@wheels-alt1.png"},
    {"24", "falcon", "kx125", "@rider_body-alt1.png", nullptr, nullptr, nullptr},
    {"25", "falcon", "yz125", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"26", "falcon", "yz125", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"27", "falcon", "yz125", "@rider_body-alt1.png", "@rider_head-alt2.png", "@yz125-alt1.png", "@wheels-alt1.png"},
    {"28", "falcon", "yz125", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"29", "falcon", "yz125", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"30", "falcon", "cr125", "@rider_body-alt3.png", nullptr, nullptr, nullptr},
    {"31", "falcon", "cr125", "@rider_body-alt1.png", "@rider_head-alt1.png", "@cr125-alt1.png", "@wheels-alt1.png"},
    {"32", "falcon", "cr125", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"33", "falcon", "cr125", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"34", "falcon", "cr125", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"35", "falcon", "rm125", "@rider_body-alt1.png", nullptr, "@rm125-alt1.png", "@wheels-alt1.png"},
    {"36", "falcon", "rm125", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"37", "falcon", "rm125", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"38", "falcon", "rm125", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"39", "falcon", "rm125", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"40", "kite", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"41", "kite", "crf250", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"42", "kite", "crf250", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"43", "kite", "crf250", nullptr, nullptr, nullptr, nullptr},
    {"44", "kite", "crf250", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"45", "kite", "kx250f", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"46", "kite", "kx250f", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"47", "kite", "kx250f", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"48", "kite", "kx250f", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"49", "kite", "kx250f", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"50", "kite", "rmz250", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"51", "kite", "rmz250", nullptr, nullptr, nullptr, nullptr},
    {"52", "kite", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"53", "kite", "rmz250", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"54", "kite", "yz250f", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"55", "kite", "yz250f", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"56", "kite", "yz250f", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"57", "kite", "yz250f", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"58", "kite", "yz250f", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"59", "kite", "yz250f_se(2006)", nullptr, nullptr, nullptr, nullptr},
    {"60", "falcon", "crf250", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"61", "falcon", "crf250", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"62", "falcon", "crf250", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"63", "falcon", "crf250", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"64", "falcon", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"65", "falcon", "kx250f", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"66", "falcon", "kx250f", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"67", "falcon", "kx250f", nullptr, nullptr, nullptr, nullptr},
    {"68", "falcon", "kx250f", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"69", "falcon", "kx250f", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"70", "falcon", "rmz250", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"71", "falcon", "rmz250", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"72", "falcon", "rmz250", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"73", "falcon", "rmz250", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"74", "falcon", "rmz250", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"75", "falcon", "yz250f", nullptr, nullptr, nullptr, nullptr},
    {"76", "falcon", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"77", "falcon", "yz250f", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"78", "falcon", "yz250f", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"79", "falcon", "yz250f_se(2006)", nullptr, nullptr, nullptr, nullptr},
    {"80", "heron", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@crf250-alt1.png", "@wheels-alt1.png"},
    {"81", "heron", "crf250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@crf250-alt2.png", "@wheels-alt2.png"},
    {"82", "heron", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@crf250-alt1.png", "@wheels-alt1.png"},
    {"83", "heron", "crf250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@crf250-alt2.png", "@wheels-alt2.png"},
    {"84", "heron", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@crf250-alt1.png", "@wheels-alt1.png"},
    {"85", "heron", "kx250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@kx250f-alt1.png", "@wheels-alt1.png"},
    {"86", "heron", "kx250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@kx250f-alt2.png", "@wheels-alt2.png"},
    {"87", "heron", "kx250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@kx250f-alt1.png", "@wheels-alt1.png"},
    {"88", "heron", "kx250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@kx250f-alt2.png", "@wheels-alt2.png"},
    {"89", "heron", "kx250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@kx250f-alt1.png", "@wheels-alt1.png"},
    {"90", "heron", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@yz250f-alt1.png", "@wheels-alt1.png"},
    {"91", "heron", "yz250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@yz250f-alt2.png", "@wheels-alt2.png"},
    {"92", "heron", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@yz250f-alt1.png", "@wheels-alt1.png"},
    {"93", "heron", "yz250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@yz250f-alt2.png", "@wheels-alt2.png"},
    {"94", "heron", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@yz250f-alt1.png", "@wheels-alt1.png"},
    {"95", "heron", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@rmz250-alt1.png", "@wheels-alt1.png"},
    {"96", "heron", "rmz250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@rmz250-alt2.png", "@wheels-alt2.png"},
    {"97", "heron", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@rmz250-alt1.png", "@wheels-alt1.png"},
    {"98", "heron", "rmz250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@rmz250-alt2.png", "@wheels-alt2.png"},
    {"99", "heron", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@rmz250-alt1.png", "@wheels-alt1.png"},
};

// All zeros until make_robot_order has run, which would make every computer rider row 0. Later
// changes are swaps of two entries, so it stays a permutation.
int robot_order[kRobotRiders];
int robot_counter = 0;

namespace {

// A rider lifted this far above its sample without coming clear stands
// where it is: no ground is that steep under a starting gate.
constexpr int kMaxLiftSteps = 4096;
// With kMaxLiftSteps this bounds the lift at 4096 * 0.25 = 1024 ft above the sample.
constexpr float kLiftStep = 0.25f;
constexpr float kRowSpacing = 10.0f;
// A fraction of a row, not feet: 0.0625 * 10 puts the first row 0.625 ft from its gate and the
// second 10.625 ft.
constexpr float kRowOffset = 0.0625f;
// In feet, and equal to the first row's distance, so a warm-up start is the same point as position
// 0 on a track with gates.
constexpr float kWarmupGateOffset = 0.625f;

// Takes one height sample without interpolation. That is enough for place_rider_on_ground, which
// uses it only as the first height to try and lifts from there.
float sample_height_under(const terrain* t, float x, float z)
{
    if (!t || !t->heights)
        return 0.0f;
    // The cast drops the fraction, so with a spacing of 8 an x of 20 reads column 2. Points off
    // the terrain are then held to the edge samples, which keeps the index inside the array.
    int i = int(x / t->spacing), j = int(z / t->spacing);
    i = i < 0 ? 0 : i >= t->size ? t->size - 1 : i;
    j = j < 0 ? 0 : j >= t->size ? t->size - 1 : j;
    return t->heights[i + j * t->size];
}

// The entry index of the counter: past 80 computer riders the order is
// taken again from its start, so any field up to 160 can race.
int counter_entry()
{
    return robot_counter % kRobotRiders;
}

// Searches from the end of the order down to the entry after the counter's, and swaps the first
// match into the counter's entry. Earlier entries are not searched, so within one pass through the
// order a row already placed is not taken again. Without a match nothing moves, and the caller
// gets whatever row the counter's entry already held.
void swap_into_counter(bool (*matches)(const robot_rider&, const void*), const void* what)
{
    int e = counter_entry();
    // The last entry has none after it to swap with.
    if (e > kRobotRiders - 2)
        return;
    for (int i = kRobotRiders - 1; i > e; --i)
        if (matches(robot_riders[robot_order[i]], what)) {
            int t = robot_order[i];
            robot_order[i] = robot_order[e];
            robot_order[e] = t;
            return;
        }
}

// Finds the text anywhere in the bike name, so "125" matches "kx125" and "cr125" alike.
bool bike_contains(const robot_rider& row, const void* what)
{
    return strstr(row.bike, static_cast<const char*>(what)) != nullptr;
}

// The second parameter is there only to fit the matcher signature of swap_into_counter.
bool four_stroke_row(const robot_rider& row, const void*)
{
    return robot_bike_four_stroke(row.bike);
}

// Compares the numbers as text, which is why pick_robot_row prints its number before calling.
bool number_is(const robot_rider& row, const void* what)
{
    return strcmp(row.number, static_cast<const char*>(what)) == 0;
}

// A null name is stored as an empty one, and a long name is cut to the size of the slot's field.
void set_name(int slot, const char* name)
{
    snprintf(session.rider_names[slot], sizeof session.rider_names[slot], "%s", name ? name : "");
}

// The position index of slot k: the slot itself offline; online the
// server's grid for the player, the places after the gates' for the others.
int position_index(int k, int code, int remote_count)
{
    // Offline the gaps left by empty slots stay empty: a rider in slot 5 stands at position 5 even
    // when slot 4 holds nobody.
    if (!race_online())
        return k;
    int grid = server_race_state;
    if (code == 1)
        return grid;
    // Places past the gates are handed out in order of arrival, leaving out the player's own. With
    // 40 gates and the player at 41, the first other rider gets 40; the second would get 41 and is
    // moved to 42. A player placed at one of the gates, below 40, shifts nobody.
    int g = track.starting_gate_count;
    int p = g + remote_count;
    if (grid >= g && grid <= g + remote_count)
        ++p;
    return p;
}

} // namespace

void make_robot_order()
{
    for (int i = 0; i < kRobotRiders; ++i)
        robot_order[i] = i;
    // j is drawn from 0..i-1 and is never i, so each step really swaps two entries and no row ends
    // at its own index. The loop takes exactly 79 random numbers; taking more or fewer would shift
    // everything drawn later from the same generator.
    for (int i = kRobotRiders - 1; i >= 1; --i) {
        int j = int((random_u32() >> 16) % uint32_t(i));
        int t = robot_order[i];
        robot_order[i] = robot_order[j];
        robot_order[j] = t;
    }
    // A new order is used from its start.
    robot_counter = 0;
}

// The first table row that matches decides, so the rows of one model are expected to agree on the
// stroke. A null or unknown bike counts as not four-stroke.
int robot_bike_four_stroke(const char* bike)
{
    if (!bike)
        return 0;
    // A robot names a model without its year ("kx250f"); its rows in the
    // bike table are that name followed by "(year)".
    size_t n = strlen(bike);
    for (int i = 0; i < bike_model_count; ++i) {
        const bike_model& m = bike_models[i];
        // The character after the prefix must end the name or open the year. That way "kx250" does
        // not match "kx250f(2006)", while a robot bike that already carries its year matches by
        // its whole name.
        if (strncmp(m.name, bike, n) != 0 || (m.name[n] != 0 && m.name[n] != '('))
            continue;
        size_t c = strlen(m.bike_class);
        // The length test keeps an empty class from being read before its first character.
        return c > 0 && m.bike_class[c - 1] == 'f';
    }
    return 0;
}

// Codes 3, 4 and numbered ones are wishes, not guarantees: when no later entry fits, the row at
// the counter is returned unchanged. Code 2 takes that row directly.
int pick_robot_row(int code)
{
    if (code == 3)
        swap_into_counter(bike_contains, "125");
    else if (code == 4)
        swap_into_counter(four_stroke_row, nullptr);
    else if (code >= kLineupCodeNumbered) {
        char number[16];
        // Code 1047 looks for the row numbered "47".
        snprintf(number, sizeof number, "%d", code - kLineupCodeNumbered);
        swap_into_counter(number_is, number);
    }
    return robot_order[counter_entry()];
}

// p must not be negative, as it selects the gate. With 40 gates, p = 83 is gate 3 in row 2, set 10
// * 2.0625 = 20.625 ft from the gate.
void lineup_start_point(int p, float extent, float* x, float* z, float* heading)
{
    int g = track.starting_gate_count;
    if (g > 0) {
        int gate = p % g, row = p / g;
        // A heading of 0 moves the point along +z, since the sine goes to x and the cosine to z.
        // place_lineup uses the same convention for the warm-up start.
        float h = track.starting_gate_heading[gate];
        float back = kRowSpacing * (float(row) + kRowOffset);
        *heading = h;
        *x = track.starting_gate_x[gate] + std::sin(h) * back;
        *z = track.starting_gate_z[gate] + std::cos(h) * back;
        return;
    }
    *x = extent * 0.5f + 5.0f * float(p);
    *z = extent * 0.5f;
    *heading = 0.0f;
}

int prepare_lineup(const int* given, int out[kLineupSlots], int replaying_demo)
{
    for (int k = 0; k < kLineupSlots; ++k)
        out[k] = given ? given[k] : 0;
    // A null line-up has left every slot 0, so this makes the player its only rider.
    if (!given)
        out[0] = 1;
    int watched = -1;
    for (int k = 0; k < kLineupSlots && watched < 0; ++k)
        if (out[k] != 0)
            watched = k;
    // Only an all-0 line-up gets here. In a replay slot 0 is watched, as demo riders will fill the
    // 0 slots. Otherwise a computer rider is put in, and -1 is still returned so that the caller
    // keeps its watched slot.
    if (watched < 0) {
        if (replaying_demo)
            watched = 0;
        else
            out[0] = 2;
    }
    // The player takes over the watch from an earlier slot. For codes 2, 0, 1, 1 the watch goes
    // from slot 0 to slot 2, and slot 3 is cleared.
    bool player = false;
    for (int k = 0; k < kLineupSlots; ++k) {
        if (out[k] != 1)
            continue;
        if (player) {
            out[k] = 0;
        } else {
            player = true;
            watched = k;
        }
    }
    return watched;
}

float place_rider_on_ground(rider* r, float x, float z, float heading)
{
    float height = sample_height_under(track.ground, x, z);
    for (int step = 0;; ++step) {
        // Every try starts again from the start pose, since a turn and a move applied to the
        // previous try would add up.
        rider_place_at_start(r);
        rider_rotate(r, 0.0f, 1.0f, 0.0f, heading);
        rider_translate(r, x, height, z);
        int touched = race_services.collide_terrain(r);
        // The test is made only for its answer. Contacts it left behind would otherwise reach the
        // next world step.
        physics_empty_contacts();
        // The test comes before the lift, so the returned height is the one the rider stands at.
        // If 12.0 and 12.25 touch and 12.5 does not, 12.5 is returned.
        if (!touched || step >= kMaxLiftSteps)
            break;
        height += kLiftStep;
    }
    return height;
}

void place_lineup(const int lineup[kLineupSlots])
{
    loading_status_reset("Loading bikes");
    const float extent = track.ground ? track.ground->extent : 0.0f;
    int remote_count = 0;
    // Each placing takes the robot order from its first entry, including any swaps an earlier
    // placing made in it.
    robot_counter = 0;
    for (int k = 0; k < kLineupSlots; ++k) {
        int code = lineup[k];
        // Taken before this slot is added to remote_count, so the first remote rider gets the
        // first place after the gates.
        int p = position_index(k, code, remote_count);
        float x, z, heading;
        // In an online warm-up the player starts at the first gate whatever grid place the server
        // gave; p is not used.
        if (race_online() && code == 1 && race_warmup()) {
            if (track.starting_gate_count > 0) {
                heading = track.starting_gate_heading[0];
                x = track.starting_gate_x[0] + std::sin(heading) * kWarmupGateOffset;
                z = track.starting_gate_z[0] + std::cos(heading) * kWarmupGateOffset;
            } else {
                x = z = extent * 0.5f;
                heading = 0.0f;
            }
        } else {
            lineup_start_point(p, extent, &x, &z, &heading);
        }

        // Cleared so that a slot no source fills keeps a null bike and is skipped below.
        rider_identity id = {};
        int status = slot_from_history;
        int row = -1;
        // id.number may point into this buffer, so it has to live until create_rider has been
        // called.
        char number[16] = {};
        bool have = false;
        if (code == 1) {
            status = slot_local_human;
            if (race_online())
                have = race_services.remote_identity(k, &id) != 0;
            else {
                race_services.player_identity(&id);
                have = true;
            }
        } else if (code == 2 || code == 3 || code == 4 || code >= kLineupCodeNumbered) {
            status = slot_autopilot;
            row = pick_robot_row(code);
            const robot_rider& robot = robot_riders[row];
            // Filled by position: the values must stay in the order in which rider_identity
            // declares its members.
            id = {robot.bike, robot.number, "Roborider", robot.body_skin, robot.head_skin, robot.bike_skin,
                  robot.wheel_skin};
            // The number asked for wins over the row's. Code 1005 matches no row, as the table
            // holds 20 to 99, but its rider still rides as "5".
            if (code >= kLineupCodeNumbered) {
                snprintf(number, sizeof number, "%d", code - kLineupCodeNumbered);
                id.number = number;
            }
            have = true;
        } else if (code == 5) {
            have = race_services.remote_identity(k, &id) != 0;
            // Counted even when no identity came back, so a missing remote rider leaves its place
            // free and those after it do not move up. A 0 slot counts only when the demo supplies
            // a rider.
            ++remote_count;
        } else if (code == 0) {
            if (race_services.next_demo_rider(k, &id)) {
                have = true;
                ++remote_count;
            }
        }
        // Set before the slot can be skipped, so that an empty slot does not keep the status of an
        // earlier line-up.
        slot_status[k] = slot_from_history;
        loading_progress_dots("Loading bikes");
        if (!have || !id.bike)
            continue;
        rider* r = create_rider(current_bike_name(id.bike), k, status != slot_from_history, id.number ? id.number : "",
                                id.body_skin, id.head_skin, id.bike_skin, id.wheel_skin);
        // robot_counter has not moved yet, so when a computer rider can't be created the next one
        // starts from the same entry of the order.
        if (!r)
            continue;
        rider_slots[k] = r;
        slot_status[k] = status;
        set_name(k, status == slot_autopilot ? "Roborider" : id.name);
        race_services.load_engine_sound(k, r, id.bike_skin);
        place_rider_on_ground(r, x, z, heading);
        switch (status) {
        case slot_local_human: {
            // Read after the rider has been set on the ground, so the origin is where it really
            // stands at the start and not its pose at creation.
            const dReal* at = dBodyGetPosition(rider_get_frame_body(r));
            for (int i = 0; i < 3; ++i)
                session.false_start_origin[i] = float(at[i]);
            session.false_start_marked = 0;
            rider_set_simulated(r);
            break;
        }
        case slot_from_history:
            rider_set_kinematic(r);
            rider_set_roll_damping(r, 100.0f);
            rider_set_full_lock_speed(r, 5.0f);
            rider_set_restricted_lock_speed(r, 50.0f);
            rider_set_restricted_lock(r, 0.04363323f);
            break;
        // Only computer riders are left here, so row holds a valid table index.
        default:
            rider_set_simulated(r);
            race_services.autopilot_set_personality(r, settings.practice_mode ? "tester" : robot_riders[row].rider_set);
            ++robot_counter;
            break;
        }
    }
    loading_done("Loading bikes");
}

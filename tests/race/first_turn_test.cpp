// The first turn of a full gate: computer riders off every starting gate of
// both default tracks, through the real track loading and race tic, must
// each take the start line of its own gate and not pile into one another
// while the field funnels into the first turns. Counts, over the first 20 s
// after the drop, the crashes and the rider pairs that come into contact (a
// pair counted again only after it has been apart for a second), and
// records the start line each rider took. TQ_TRACE_FIRST_TURN=1 prints the
// figures, the spacing second by second and the riders of each start line;
// TQ_TRACE_CONTACTS=1 every contact and crash; TQ_FIRST_TURN_SEED races
// another seed.
#include "race_fixture.h"

#include "race/race_rules.h"
#include "riders/racing_lines.h"
#include "riders/rider_collisions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <vector>

namespace {

using race_test::RaceFixture;

// Tics at which each pair last touched, -1 never; counts new contacts.
struct contact_log {
    int last[rider_slot_count][rider_slot_count];
    int contacts;
    void clear()
    {
        std::memset(last, 0xff, sizeof last);
        contacts = 0;
    }
};

contact_log pair_contacts;
int counting_from_tic = 1 << 30;

int counting_collide_rider(rider* a, rider* b, int mode)
{
    int touched = rider_collide_rider(a, b, mode);
    if (touched && current_tic >= counting_from_tic) {
        int i = std::min(a->slot, b->slot), j = std::max(a->slot, b->slot);
        int& t = pair_contacts.last[i][j];
        if (t < 0 || current_tic - t > 128) {
            ++pair_contacts.contacts;
            if (getenv("TQ_TRACE_CONTACTS")) {
                const dReal* p = dBodyGetPosition(a->bodies[body_frame]);
                const dReal* q = dBodyGetPosition(b->bodies[body_frame]);
                const dReal* v = dBodyGetLinearVel(a->bodies[body_frame]);
                const dReal* w = dBodyGetLinearVel(b->bodies[body_frame]);
                double sp = std::sqrt(v[0] * v[0] + v[2] * v[2]);
                double ux = sp > 0 ? v[0] / sp : 1, uz = sp > 0 ? v[2] / sp : 0;
                double dx = q[0] - p[0], dz = q[2] - p[2];
                printf("contact %.2f s slots %d %d sec %d/%d lines %d %d ahead %.1f side %.1f speeds %.1f %.1f crash %d %d\n",
                       (current_tic - gate_drop_tic) / 128.0, a->slot, b->slot, a->next_section, b->next_section,
                       a->picked_line_ids[(a->next_section + 3) % 4], b->picked_line_ids[(b->next_section + 3) % 4],
                       dx * ux + dz * uz, -dx * uz + dz * ux, sp, std::sqrt(w[0] * w[0] + w[2] * w[2]),
                       a->crash_timer > 0, b->crash_timer > 0);
            }
        }
        t = current_tic;
    }
    return touched;
}

float frame_distance(const rider* a, const rider* b)
{
    const dReal* p = dBodyGetPosition(a->bodies[body_frame]);
    const dReal* q = dBodyGetPosition(b->bodies[body_frame]);
    float dx = (float)(p[0] - q[0]), dz = (float)(p[2] - q[2]);
    return std::sqrt(dx * dx + dz * dz);
}

struct first_turn_case {
    const char* name;
    const char* track;
    int riders;
    int most_crashes; // in the first 20 s
};

void PrintTo(const first_turn_case& c, std::ostream* os)
{
    *os << c.name;
}

class FirstTurn : public RaceFixture, public ::testing::WithParamInterface<first_turn_case> {};

TEST_P(FirstTurn, AFullGateSpreadsOverTheStartWithoutPilingUp)
{
    const first_turn_case& c = GetParam();
    install_race_rules();
    race_hooks h = {};
    h.collide_rider = counting_collide_rider;
    install_race_hooks(&h);
    track_state.selected_track = find_track_folder(c.track);
    ASSERT_GE(track_state.selected_track, 0);
    if (const char* seed = getenv("TQ_FIRST_TURN_SEED"))
        set_track_load_seed(atoi(seed));
    std::vector<int> lineup = robots(c.riders);
    load_track(lineup.data(), 0, 0, 0, 3, 1);
    ASSERT_EQ(track_state.loaded, 1);
    ASSERT_EQ(riders_of(slot_autopilot), c.riders);

    pair_contacts.clear();
    counting_from_tic = gate_drop_tic;
    std::vector<rider*> field;
    for (int k = 0; k < rider_slot_count; ++k)
        if (rider_slots[k])
            field.push_back(rider_slots[k]);
    int crashes_before = 0;
    std::vector<int> crashes_seen;
    for (rider* r : field) {
        crashes_before += r->crash_count;
        crashes_seen.push_back(r->crash_count);
    }

    const bool trace = getenv("TQ_TRACE_FIRST_TURN") != nullptr;
    const bool trace_contacts = getenv("TQ_TRACE_CONTACTS") != nullptr;
    // For the trace: the closest pair while the field sorts itself out
    // (from 1 s, when the riders have left their gates, to 8 s), and second
    // by second the mean of each rider's nearest neighbour.
    float closest = 1e30f;
    int contacts_at_5_s = 0;
    std::map<int, int> start_line_riders;
    std::vector<int> start_line(field.size(), -1);
    while (current_tic < gate_drop_tic + 20 * 128) {
        simulate_tick();
        for (size_t i = 0; i < field.size(); ++i)
            if (start_line[i] < 0 && field[i]->next_section > 0)
                start_line[i] = field[i]->picked_line_ids[0];
        const int after = current_tic - gate_drop_tic;
        if (trace_contacts)
            for (size_t i = 0; i < field.size(); ++i)
                if (field[i]->crash_count != crashes_seen[i]) {
                    crashes_seen[i] = field[i]->crash_count;
                    const dReal* p = dBodyGetPosition(field[i]->bodies[body_frame]);
                    printf("crash %.2f s slot %d at %.0f %.0f, gates passed %d\n", after / 128.0, field[i]->slot,
                           (double)p[0], (double)p[2], field[i]->gates_passed);
                }
        if (after == 5 * 128)
            contacts_at_5_s = pair_contacts.contacts;
        if (after >= 128 && after <= 8 * 128 && after % 8 == 0)
            for (size_t i = 0; i < field.size(); ++i)
                for (size_t j = i + 1; j < field.size(); ++j)
                    if (field[i]->crash_timer <= 0 && field[j]->crash_timer <= 0)
                        closest = std::min(closest, frame_distance(field[i], field[j]));
        if (trace && after > 0 && after % 128 == 0) {
            float sum = 0.0f;
            for (size_t i = 0; i < field.size(); ++i) {
                float nearest = 1e30f;
                for (size_t j = 0; j < field.size(); ++j)
                    if (j != i)
                        nearest = std::min(nearest, frame_distance(field[i], field[j]));
                sum += nearest;
            }
            printf("%s %2d s: mean nearest neighbour %.2f ft, contacts so far %d\n", c.name, after / 128,
                   (double)(sum / (float)field.size()), pair_contacts.contacts);
        }
    }
    for (int id : start_line)
        ++start_line_riders[id];
    int crashes = -crashes_before;
    for (rider* r : field)
        crashes += r->crash_count;
    if (trace) {
        printf("%s: %d riders, %d crashes, %d pair contacts in 20 s (%d in the first 5 s), closest %.2f ft "
               "(1 to 8 s)\n",
               c.name, c.riders, crashes, pair_contacts.contacts, contacts_at_5_s, (double)closest);
        for (const auto& [id, n] : start_line_riders)
            printf("  start line id %d: %d riders\n", id, n);
    }
    counting_from_tic = 1 << 30;
    // Every gate has a start line of its own: a line that more riders take
    // sends riders from neighbouring gates onto one path abreast (a rider at
    // the edge of the gates joining one racing line may still take its
    // neighbour's).
    for (const auto& [id, n] : start_line_riders)
        EXPECT_LE(n, 2) << "start line id " << id;
    // Off the gate and down the start straight the riders keep apart, and
    // in the turns that follow a rider brakes for the one ahead of it.
    EXPECT_LE(contacts_at_5_s, c.riders / 4);
    // Foundry's stadium turns the gate of 40 into a hairpin: a few more
    // touches there than on the open park.
    EXPECT_LE(pair_contacts.contacts, 9 * c.riders / 4);
    EXPECT_LE(crashes, c.most_crashes);
}

const first_turn_case first_turn_cases[] = {
    {"Ridgeback40Riders", "tracks/ridgeback", 40, 4},
    // The stadium's first turns lead straight into a triple: riders held
    // up in the queue reach it slow and some land short.
    {"Foundry40Riders", "tracks/foundry", 40, 20},
};

INSTANTIATE_TEST_SUITE_P(Tracks, FirstTurn, ::testing::ValuesIn(first_turn_cases),
                         [](const ::testing::TestParamInfo<first_turn_case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

// The auto pilot's tic run ahead on the job pool (autopilot_pass.h): the
// traffic views, the jobs, and the check in slot order that keeps a result
// or drives the rider again.
#include "riders/autopilot_pass.h"

#include "riders/autopilot_local.h"

#include "core/job_pool.h"
#include "terrain/track.h"

#include <cstring>
#include <type_traits>

using namespace autopilot;

const traffic_rider* autopilot::traffic_table = nullptr;
const bool* autopilot::traffic_present = nullptr;
constinit thread_local drive_ahead* autopilot::driving_ahead = nullptr;

int autopilot_pool_min_riders = 64;

namespace {

// A rider is put back by copying its record: nothing in it owns anything
// a copy would share wrongly, and the drive changes no array behind it (the
// path grows only in a pick, which waits for its turn).
static_assert(std::is_trivially_copyable_v<rider>);

// A rider's bodies' force and torque sums, which a recovery's push adds to.
struct body_sums {
    dReal force[rider_body_count][3];
    dReal torque[rider_body_count][3];
};

// What a slot's job left: the rider before the job, its bodies' sums, and
// what the drive read. Apart by slot, so the jobs write apart.
struct alignas(64) slot_ahead {
    rider before;
    body_sums sums;
    drive_ahead read;
    bool driven;
};

struct pass_state {
    bool active = false;
    // The views as the pass began, and as the loop has left them.
    traffic_rider begun[rider_slot_count];
    bool begun_present[rider_slot_count];
    traffic_rider now[rider_slot_count];
    bool now_present[rider_slot_count];
    // Slots whose turn changed their flags since the pass began; any
    // rider's turn that moved or changed a frame, or filled or emptied a
    // slot, spoils every result after it.
    unsigned long long flags_changed[(rider_slot_count + 63) / 64];
    bool spoiled;
    // A line stored in the table (learning's, in a rider's turn) takes a
    // new id from the counter: results that read lines' points are then
    // driven again.
    int line_ids;
    int list[rider_slot_count];
    int count;
    slot_ahead ahead[rider_slot_count];
    autopilot_pass_counts counts;
};

pass_state pass;

bool same_vec(vec3 a, vec3 b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void save_sums(const rider* r, body_sums* s)
{
    for (int b = 0; b < rider_body_count; ++b) {
        if (!r->bodies[b])
            continue;
        const dReal* f = dBodyGetForce(r->bodies[b]);
        const dReal* t = dBodyGetTorque(r->bodies[b]);
        for (int i = 0; i < 3; ++i) {
            s->force[b][i] = f[i];
            s->torque[b][i] = t[i];
        }
    }
}

void restore_sums(const rider* r, const body_sums& s)
{
    for (int b = 0; b < rider_body_count; ++b) {
        if (!r->bodies[b])
            continue;
        dBodySetForce(r->bodies[b], s.force[b][0], s.force[b][1], s.force[b][2]);
        dBodySetTorque(r->bodies[b], s.torque[b][0], s.torque[b][1], s.torque[b][2]);
    }
}

void drive_job(int i, void*)
{
    const int k = pass.list[i];
    rider* r = rider_slots[k];
    slot_ahead& a = pass.ahead[k];
    std::memcpy(static_cast<void*>(&a.before), r, sizeof(rider));
    save_sums(r, &a.sums);
    a.read = {};
    driving_ahead = &a.read;
    autopilot_drive(r);
    driving_ahead = nullptr;
    a.driven = true;
    if (a.read.shared) {
        // Stopped at shared work: back as it was, to drive in its turn.
        std::memcpy(static_cast<void*>(r), &a.before, sizeof(rider));
        restore_sums(r, a.sums);
    }
}

bool reads_changed(const drive_ahead& read)
{
    for (int w = 0; w < (rider_slot_count + 63) / 64; ++w)
        if (read.flags_read[w] & pass.flags_changed[w])
            return true;
    return false;
}

} // namespace

namespace {

// The computer riders the pass drives ahead, into pass.list; their count.
int list_drivers()
{
    pass.count = 0;
    for (int k = 0; k < rider_slot_count; ++k)
        if (rider_slots[k] && slot_status[k] == slot_autopilot && rider_slots[k]->bodies[body_frame])
            pass.list[pass.count++] = k;
    return pass.count;
}

bool enough(int count)
{
    return count >= 2 && count >= autopilot_pool_min_riders;
}

} // namespace

bool autopilot_pass_coming()
{
    return job_pool_threads() > 1 && enough(list_drivers());
}

bool autopilot_pass_begin()
{
    pass.active = false;
    if (job_pool_threads() <= 1 || !enough(list_drivers()))
        return false;
    for (int j = 0; j < rider_slot_count; ++j) {
        pass.begun_present[j] = live_traffic_view(j, &pass.begun[j]);
        pass.now[j] = pass.begun[j];
        pass.now_present[j] = pass.begun_present[j];
        pass.ahead[j].driven = false;
    }
    std::memset(pass.flags_changed, 0, sizeof pass.flags_changed);
    pass.spoiled = false;
    pass.line_ids = track.line_id_counter;
    traffic_table = pass.now;
    traffic_present = pass.now_present;
    pass.active = true;
    // The workers keep looking: the rider steps' second shares follow the
    // loop (rider_step.h).
    job_pool_run(pass.count, drive_job, nullptr);
    pass.counts.ahead += pass.count;
    return true;
}

void autopilot_pass_drive(rider* r)
{
    const int k = r->slot;
    if (!pass.active || k < 0 || k >= rider_slot_count || !pass.ahead[k].driven || rider_slots[k] != r) {
        autopilot_drive(r);
        return;
    }
    slot_ahead& a = pass.ahead[k];
    a.driven = false;
    if (a.read.shared) {
        ++pass.counts.redone_shared;
        autopilot_drive(r);
        return;
    }
    const bool lines_changed = a.read.lines_read && track.line_id_counter != pass.line_ids;
    if (!pass.spoiled && !lines_changed && !reads_changed(a.read))
        return;
    ++pass.counts.redone_traffic;
    std::memcpy(static_cast<void*>(r), &a.before, sizeof(rider));
    restore_sums(r, a.sums);
    autopilot_drive(r);
}

void autopilot_pass_done(int slot)
{
    if (!pass.active || slot < 0 || slot >= rider_slot_count)
        return;
    traffic_rider v{};
    const bool present = live_traffic_view(slot, &v);
    const traffic_rider& b = pass.begun[slot];
    if (present != pass.begun_present[slot] ||
        (present && (v.who != b.who || !same_vec(v.p, b.p) || !same_vec(v.v, b.v))))
        pass.spoiled = true;
    else if (present && (v.down != b.down || v.recovering != b.recovering))
        pass.flags_changed[slot >> 6] |= 1ull << (slot & 63);
    pass.now[slot] = v;
    pass.now_present[slot] = present;
}

void autopilot_pass_end()
{
    if (!pass.active)
        return;
    // The next batch is the next tic's: the workers leave the cores to the
    // rest of this one (and to the frame's drawing) at once.
    job_pool_rest();
    pass.active = false;
    traffic_table = nullptr;
    traffic_present = nullptr;
    for (int k = 0; k < rider_slot_count; ++k)
        pass.ahead[k].driven = false;
}

autopilot_pass_counts autopilot_pass_counts_read()
{
    return pass.counts;
}

void autopilot_pass_counts_clear()
{
    pass.counts = {};
}

// The per-slot rings of packed rider states, their bracketing lookup, the
// quantised-field interpolators and the race tic's posing step.
#include "replay/state_history.h"

#include "replay/demo_play.h"

#include "race/session.h"
#include "riders/rider.h"
#include "riders/rider_kinematic.h"

#include "core/hooks.h"

#include <cmath>
#include <cstring>

namespace {

// Frames and tics share an index, so an entry must be moved or written in both arrays together.
// The head is the newest entry. The fill counts additions since it was last taken, not how many
// states the ring holds.
struct slot_ring {
    uint8_t frames[kHistoryLength][state_frame_bytes];
    int32_t tics[kHistoryLength];
    int head;
    int fill;
    bool used; // a state was stored since the ring was last cleared
};

// Static storage starts as zeros, and a zero tic would read as a stored state of tic 0. Every
// access therefore goes through ensure_ready or the reset, which put -1 in the tics first.
slot_ring rings[rider_slot_count];
bool rings_ready = false;

int older_index(int i)
{
    // Adding the length less one keeps the operand of % from going negative: 0 gives 127, where i
    // - 1 would give -1.
    return (i + kHistoryLength - 1) % kHistoryLength;
}
int newer_index(int i)
{
    return (i + 1) % kHistoryLength;
}

void clear_ring(slot_ring& r)
{
    memset(r.frames, 0, sizeof r.frames);
    for (int32_t& t : r.tics)
        t = -1;
    r.head = 0;
    r.fill = 0;
    r.used = false;
}

void ensure_ready()
{
    if (rings_ready)
        return;
    for (slot_ring& r : rings)
        clear_ring(r);
    rings_ready = true;
}

bool slot_ok(int slot)
{
    return slot >= 0 && slot < rider_slot_count;
}

uint32_t get_le(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void put_le(uint8_t* p, int bytes, uint32_t v)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// floor(r (2^n - 1) + 0.5) in single precision, r already in 0..1.
void store_fraction(uint8_t* out, int bytes, float r, float full)
{
    float v = std::floor(r * full + 0.5f);
    uint32_t top = uint32_t(full);
    // The cap matters for three bytes: 16777215 + 0.5 rounds to 16777216 in a float, whose low 24
    // bits are zero, so full scale would be stored as 0.
    uint32_t u = v <= 0.0f ? 0u : (v >= full ? top : uint32_t(v));
    put_le(out, bytes, u);
}

void lerp_bytes(uint8_t* out, const uint8_t* older, const uint8_t* newer, float f, int bytes)
{
    float full = float((1u << (8 * bytes)) - 1u);
    float a = float(get_le(older, bytes)) / full;
    float b = float(get_le(newer, bytes)) / full;
    // An f above 1 carries the value on past the newer one. The clamp stops it at the ends of the
    // range, so it cannot wrap round.
    store_fraction(out, bytes, clamp01(a + f * (b - a)), full);
}

// Quaternion interpolation of four 16-bit components at an offset: the
// shorter way round, normalised; a (nearly) zero result stays the older.
void lerp_quaternion(uint8_t* out, const uint8_t* older, const uint8_t* newer, float f)
{
    float p[4], q[4], m[4], dot = 0.0f;
    for (int i = 0; i < 4; ++i) {
        p[i] = float(get_le(older + 2 * i, 2)) / 32767.5f - 1.0f;
        q[i] = float(get_le(newer + 2 * i, 2)) / 32767.5f - 1.0f;
        dot += p[i] * q[i];
    }
    float length2 = 0.0f;
    for (int i = 0; i < 4; ++i) {
        // A quaternion and its negative are the same rotation. With a negative dot product,
        // flipping the older one makes the blend take the short way.
        if (dot < 0.0f)
            p[i] = -p[i];
        m[i] = p[i] + f * (q[i] - p[i]);
        length2 += m[i] * m[i];
    }
    if (!(length2 > 1e-12f)) {
        memcpy(out, older, 8);
        return;
    }
    float scale = 1.0f / std::sqrt(length2);
    for (int i = 0; i < 4; ++i) {
        float c = m[i] * scale;
        c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
        float v = std::floor((c + 1.0f) * 32767.5f + 0.5f);
        put_le(out + 2 * i, 2, v >= 65535.0f ? 65535u : (v <= 0.0f ? 0u : uint32_t(v)));
    }
}

void interpolate(uint8_t* out, const uint8_t* a, const uint8_t* b, float f)
{
    // Only the three 24-bit fields get the raw f and may run on past the newer state. The others
    // use g and stop at its value.
    float g = f < 1.0f ? f : 1.0f;
    for (int at = 0; at < 9; at += 3)
        lerp_u24(out + at, a + at, b + at, f);
    lerp_quaternion(out + 9, a + 9, b + 9, g);
    for (int at = 17; at <= 19; ++at)
        lerp_u8(out + at, a + at, b + at, g);
    for (int at = 20; at <= 24; at += 2)
        lerp_u16(out + at, a + at, b + at, g);
    lerp_quaternion(out + 26, a + 26, b + 26, g);
    lerp_angle8(out + 34, a + 34, b + 34, g);
    lerp_angle8(out + 35, a + 35, b + 35, g);
    // This byte is taken whole from the older frame, so it changes only when the pair of entries
    // does.
    out[36] = a[36];
    lerp_u16(out + 37, a + 37, b + 37, g);
}

} // namespace

void lerp_u8(uint8_t* out, const uint8_t* older, const uint8_t* newer, float f)
{
    lerp_bytes(out, older, newer, f, 1);
}

void lerp_u16(uint8_t* out, const uint8_t* older, const uint8_t* newer, float f)
{
    lerp_bytes(out, older, newer, f, 2);
}

void lerp_u24(uint8_t* out, const uint8_t* older, const uint8_t* newer, float f)
{
    lerp_bytes(out, older, newer, f, 3);
}

void lerp_angle8(uint8_t* out, const uint8_t* older, const uint8_t* newer, float f)
{
    float a = float(*older) / 255.0f, b = float(*newer) / 255.0f;
    // One value is shifted by a full turn so that the plain blend crosses 0. From 240 to 10 the
    // older becomes -15 on the byte scale; a quarter of the way is -8.75, which wraps to 246.25
    // and is stored as 246.
    if (a - 0.125f > b)
        a -= 1.0f;
    else if (b > a + 0.875f)
        b -= 1.0f;
    float r = a + f * (b - a);
    if (r < 0.0f)
        r += 1.0f;
    store_fraction(out, 1, clamp01(r), 255.0f);
}

void add_state_to_history(int slot, const uint8_t frame[state_frame_bytes], int tic)
{
    if (!slot_ok(slot)) {
        core_show_message("add_state_to_history: slot out of range");
        return;
    }
    if (tic < 0 || !frame)
        return;
    ensure_ready();
    slot_ring& r = rings[slot];
    int at = r.head, walked = 0;
    // The walk passes the entries newer than the new state. An empty entry also stops it, because
    // its tic of -1 is below any accepted tic.
    while (walked < kHistoryLength && r.tics[at] > tic) {
        at = older_index(at);
        ++walked;
    }
    if (walked == kHistoryLength || r.tics[at] == tic)
        return;
    // The newer entries move up one place, each frame with its tic; the
    // place left free takes the new state.
    int to = newer_index(r.head), from = r.head;
    // Moving starts at the newest entry, so nothing is overwritten before it is copied. With tics
    // 4, 8 and 12 at indices 1 to 3, adding 10 moves 12 to index 4, puts 10 in index 3 and makes 4
    // the head. In a full ring the first place written is that of the oldest entry.
    for (int i = 0; i < walked; ++i) {
        memcpy(r.frames[to], r.frames[from], state_frame_bytes);
        r.tics[to] = r.tics[from];
        to = from;
        from = older_index(from);
    }
    memcpy(r.frames[to], frame, state_frame_bytes);
    r.tics[to] = tic;
    r.used = true;
    r.head = newer_index(r.head);
    if (r.fill < kHistoryLength)
        ++r.fill;
}

int find_history_slots(int slot, int tic, int* older, int* newer)
{
    if (!slot_ok(slot))
        return 0;
    ensure_ready();
    const slot_ring& r = rings[slot];
    int t = tic < 0 ? 0 : tic;
    // The target lies past the newest state, or the ring is empty. As t is at least 0, an empty
    // head always ends here and never reaches the walk below.
    if (r.tics[r.head] < t) {
        if (r.tics[r.head] < 0)
            return 0;
        *newer = r.head;
        int before = older_index(r.head);
        *older = r.tics[before] < 0 ? r.head : before;
        return 1;
    }
    int at = r.head;
    for (int walked = 0; walked < kHistoryLength; ++walked, at = older_index(at)) {
        if (r.tics[at] >= t)
            continue;
        // The first entry below t is either a stored state, which with its newer neighbour
        // brackets t, or an empty place just before the oldest state. With tics 4, 8 and 12, a t
        // of 8 gives 4 and 8; a t of 4 meets the empty place and also gives 4 and 8.
        if (r.tics[at] >= 0) {
            *older = at;
            *newer = newer_index(at);
        } else {
            *older = newer_index(at);
            *newer = *older == r.head ? *older : newer_index(*older);
        }
        return 1;
    }
    *older = newer_index(r.head);
    *newer = newer_index(*older);
    return 1;
}

int history_tic(int slot, int index)
{
    if (!slot_ok(slot) || index < 0 || index >= kHistoryLength)
        return -1;
    ensure_ready();
    return rings[slot].tics[index];
}

// The pointer leads into the ring itself. A later add can shift other states into that entry and a
// reset zeroes it, so use or copy the frame before either.
const uint8_t* history_frame(int slot, int index)
{
    if (history_tic(slot, index) < 0)
        return nullptr;
    return rings[slot].frames[index];
}

int history_head(int slot)
{
    if (!slot_ok(slot))
        return 0;
    ensure_ready();
    return rings[slot].head;
}

int history_fill(int slot)
{
    if (!slot_ok(slot))
        return 0;
    ensure_ready();
    return rings[slot].fill;
}

int history_take_fill(int slot)
{
    int n = history_fill(slot);
    // Only the count is cleared; the states stay in the ring for posing and lookup.
    if (slot_ok(slot))
        rings[slot].fill = 0;
    return n;
}

void reset_state_history()
{
    // Only rings that took a state need clearing: a rewind or a track load
    // with few riders then costs little.
    for (slot_ring& r : rings)
        if (r.used || !rings_ready)
            clear_ring(r);
    rings_ready = true;
}

int history_bracket_tics(int slot, int tic, int* older_tic, int* newer_tic)
{
    int a, b;
    if (!find_history_slots(slot, tic, &a, &b))
        return 0;
    *older_tic = rings[slot].tics[a];
    *newer_tic = rings[slot].tics[b];
    return 1;
}

int history_pose_frame(int slot, int target_tic, int version, uint8_t out[state_frame_bytes],
                       const uint8_t** older, const uint8_t** newer, int* span)
{
    int a, b;
    int t = target_tic < 0 ? 0 : target_tic;
    if (!find_history_slots(slot, t, &a, &b))
        return 0;
    const slot_ring& r = rings[slot];
    int t0 = r.tics[a], t1 = r.tics[b];
    // Equal tics mean a single stored state; leaving here with a span of 1 avoids a division by
    // zero. A target at or before the older tic shows that frame as it is, so nothing is carried
    // backwards.
    if (t0 == t1 || t <= t0) {
        memcpy(out, r.frames[a], state_frame_bytes);
        *older = *newer = r.frames[a];
        *span = 1;
        return 1;
    }
    *older = r.frames[a];
    *newer = r.frames[b];
    *span = t1 - t0;
    // On the newer tic its frame is copied byte for byte, in version 4 too, without the rounding
    // of a blend.
    if (t == t1) {
        memcpy(out, r.frames[b], state_frame_bytes);
        return 1;
    }
    // Limiting the tic limits f. With states at 100 and 104 and a target of 200, carried is 168
    // and f is 17, so positions go on for 17 times the last step and then hold.
    int carried = t < t1 + kHistoryCarryTics ? t : t1 + kHistoryCarryTics;
    float f = float(carried - t0) / float(*span);
    if (f == 0.0f || version == 4)
        memcpy(out, r.frames[a], state_frame_bytes);
    else
        interpolate(out, r.frames[a], r.frames[b], f);
    return 1;
}

void pose_from_history(int slot)
{
    rider* r = slot_ok(slot) ? rider_slots[slot] : nullptr;
    if (!r)
        return;
    int version = playing_demo_version();
    uint8_t shown[state_frame_bytes];
    const uint8_t *older, *newer;
    int span;
    if (!history_pose_frame(slot, current_tic - session.history_delay_tics, version, shown, &older, &newer, &span))
        return;
    // The older and newer pointers still lead into the ring, so they are handed over before
    // anything can be added to it. Every version but 4 is passed as 5.
    rider_apply_frames(r, shown, older, newer, span, version == 4 ? 4 : 5);
}

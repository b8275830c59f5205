// The demo recorder: the header and rider block, states chunks from the
// local riders' histories, event chunks, the backups of the default demo,
// and the end of a recording.
#include "replay/demo_record.h"

#include "replay/demo_play.h"
#include "replay/state_history.h"

#include "race/session.h"
#include "race/track_load.h"
#include "riders/bike_table.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_frames.h"

#include "core/files.h"
#include "core/limits.h"
#include "platform/log.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Writes a race out as a version 6 demo: text lines for the header, the track folder and the
// riders, then binary chunks chained by their lengths. `start_demo_recording` opens the file,
// `record_demo_states` collects frames in the state histories and from time to time drains them
// into a states chunk, and `demo_write_record` puts event chunks in between. `finish_demo` goes
// back to the start and writes the header line again. They share `rec`, whose null writer turns
// the writing calls into no-ops.
int demo_backups = 0;
char pending_demo_name[256] = {};

namespace {

constexpr const char* kDefaultDemo = "@demos/default.tqdemo";
constexpr int kObscuredRiders = 16; // more riders than this hide the gate drop

// With this default the clock's fraction is 0, so a hidden gate drop is shown exactly 32 tics
// early.
double no_clock()
{
    return 0.0;
}

demo_record_hooks hooks = {no_clock};

struct recorder {
    file_stream* writer;
    // Payload length of the chunk written last, 0 before the first; the next header is XORed with
    // it.
    uint32_t previous_length;
    int rider_count;
};

recorder rec = {nullptr, 0, 0};

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

const char* text_or_empty(const char* t)
{
    return t ? t : "";
}

// The recording rule, the same for the header and every chunk.
bool recorded(int slot)
{
    if (!rider_slots[slot])
        return false;
    int status = slot_status[slot];
    if (!race_online())
        return status == slot_local_human || status == slot_autopilot;
    // Online, from kWarmupRaceState on, a local human's slot is left out; before that, each
    // occupied slot counts.
    if (server_race_state > kWarmupRaceState - 1)
        return status == slot_from_history || status == slot_autopilot;
    return true;
}

int count_recorded()
{
    int n = 0;
    for (int k = 0; k < rider_slot_count; ++k)
        n += recorded(k);
    return n;
}

void write_header_line(int gate_drop)
{
    // The gate drop is padded to four characters so that `finish_demo` can overwrite the line in
    // place. The other numbers have no padding and must print at the same width both times.
    file_printf(rec.writer, "TQ06 %d %d %d %4d\n", rec.rider_count, session.finish_tics, session.finish_laps, gate_drop);
}

void write_chunk_header(uint32_t length, int type)
{
    uint8_t head[kDemoChunkHeaderBytes];
    // The XOR lets a reader walk the chain both ways. Payloads of 100 and then 40 bytes store 100
    // and 76: forwards 76 ^ 100 gives 40, backwards 76 ^ 40 gives 100.
    put32(head, length ^ rec.previous_length);
    put32(head + 4, uint32_t(current_tic));
    head[8] = uint8_t(type);
    rec.previous_length = length;
    file_write(rec.writer, head, sizeof head);
}

void rotate_backups()
{
    int kept = demo_backups < 0 ? 0 : (demo_backups > kMaxDemoBackups ? kMaxDemoBackups : demo_backups);
    char from[64], to[64];
    // Goes from the highest number down, so each file has moved before the next one needs its
    // name. With 3 kept, 01 becomes 02, then 00 becomes 01, and the default demo takes 00.
    for (int n = kept - 2; n >= 0; --n) {
        snprintf(from, sizeof from, "@demos/default%02d.tqdemo", n);
        snprintf(to, sizeof to, "@demos/default%02d.tqdemo", n + 1);
        file_rename(from, to);
    }
    if (demo_backups > 0)
        file_rename(kDefaultDemo, "@demos/default00.tqdemo");
}

// Riders go out in slot order, and a rider's place here is the index its states entries carry. A
// missing text leaves its field empty so the later ones keep their position, and the blank line
// tells the reader that the rider ends.
void write_rider_block()
{
    for (int k = 0; k < rider_slot_count; ++k) {
        if (!recorded(k))
            continue;
        const rider* r = rider_slots[k];
        const bike_model* model = rider_get_bike_model(r);
        file_printf(rec.writer, "%s|%s|%s|%s|%s\n%s\n%s\n\n", model ? model->name : "",
                    text_or_empty(rider_get_body_texture_name(r)), text_or_empty(rider_get_bike_texture_name(r)),
                    text_or_empty(rider_get_wheel_texture_name(r)), text_or_empty(rider_get_head_texture_name(r)),
                    text_or_empty(rider_get_number(r)), session.rider_names[k]);
    }
}

} // namespace

void set_demo_record_hooks(const demo_record_hooks* h)
{
    hooks = {no_clock};
    if (h && h->clock)
        hooks.clock = h->clock;
}

int demo_recording()
{
    return rec.writer != nullptr;
}

int demo_recorded_count()
{
    return rec.writer ? rec.rider_count : 0;
}

int demo_header_gate_drop(int riders, int gate_drop, double clock)
{
    int shown = gate_drop;
    if (riders > kObscuredRiders && gate_drop <= kMaxDemoGateDrop) {
        double fraction = clock - std::floor(clock);
        uint32_t k = uint32_t(fraction * 65536.0);
        uint32_t v = k * 1103515245u + 12345u;
        // Shows the drop 32 to 95 tics early. For a drop of 1792 and a clock of 10.5, k is 32768,
        // the top byte of v is 39 and the header says 1721.
        shown = gate_drop - 32 - int((v >> 24) & 63);
    }
    // "%4d" holds -999..9999 in four characters; the true gate drop written
    // at the end must fit the same room, so both are held there.
    if (shown < kMinDemoGateDrop)
        shown = kMinDemoGateDrop;
    if (shown > kMaxDemoGateDrop && gate_drop <= kMaxDemoGateDrop)
        shown = kMaxDemoGateDrop;
    return shown;
}

void start_demo_recording()
{
    if (rec.writer)
        finish_demo();
    char name[600];
    if (session.time_trial) {
        snprintf(name, sizeof name, "@%s/lastlap.tqdemo", track_state.folder);
    } else {
        // Must come before the open, because "wb" empties the default demo.
        rotate_backups();
        snprintf(name, sizeof name, "%s", kDefaultDemo);
    }
    rec.writer = file_open(name, "wb");
    if (!rec.writer)
        return;
    rec.rider_count = count_recorded();
    write_header_line(demo_header_gate_drop(rec.rider_count, gate_drop_tic, hooks.clock()));
    file_printf(rec.writer, "%s\n", track_state.folder);
    write_rider_block();
    // The reader starts its chain at 0 too, so the first chunk stores its plain length.
    rec.previous_length = 0;
}

// Frames enter the histories before the chunk is built, so a chunk includes the current tic.
// Without force, a chunk is written only on a tic that is a multiple of both periods; force passes
// both tests.
void record_demo_states(int force)
{
    if (!rec.writer)
        return;
    if (!force && current_tic % kDemoStatePeriod != 0)
        return;
    uint8_t frame[state_frame_bytes];
    for (int k = 0; k < rider_slot_count; ++k) {
        int status = slot_status[k];
        if (!rider_slots[k] || (status != slot_local_human && status != slot_autopilot))
            continue;
        rider_pack_frame(rider_slots[k], frame);
        add_state_to_history(k, frame, current_tic);
    }
    if (!force && current_tic % kDemoChunkPeriod != 0)
        return;
    // The header needs the payload length before any entry is written, so the fills are summed
    // first. `history_take_fill` below must return the same counts, or the length chain breaks.
    uint32_t entries = 0;
    for (int k = 0; k < rider_slot_count; ++k)
        if (recorded(k))
            entries += uint32_t(history_fill(k));
    if (entries == 0)
        return;
    write_chunk_header(entries * kDemoStateEntryBytes, demo_chunk_states);
    int index = 0;
    for (int k = 0; k < rider_slot_count; ++k) {
        if (!recorded(k))
            continue;
        int fill = history_take_fill(k);
        int at = history_head(k);
        // Steps back fill - 1 places round the ring from the head, so that entries go out oldest
        // first. With a head of 1 and a fill of 3, the places written are kHistoryLength - 1, 0
        // and 1.
        for (int i = 1; i < fill; ++i)
            at = (at + kHistoryLength - 1) % kHistoryLength;
        for (int i = 0; i < fill; ++i, at = (at + 1) % kHistoryLength) {
            uint8_t entry[kDemoStateEntryBytes] = {};
            entry[0] = uint8_t(index);
            // Each entry carries its frame's own tic, which can be earlier than the tic in the
            // chunk header.
            put32(entry + 1, uint32_t(history_tic(k, at)));
            const uint8_t* f = history_frame(k, at);
            if (f)
                memcpy(entry + 5, f, state_frame_bytes);
            file_write(rec.writer, entry, sizeof entry);
        }
        // Advances for a rider without new entries too, which keeps the index in step with the
        // rider block.
        ++index;
    }
    file_flush(rec.writer);
}

void demo_write_record(int type, const void* payload, int length)
{
    // A length of 0 is valid and writes a header alone; a negative length or a missing payload
    // writes nothing and leaves the chain as it was.
    if (!rec.writer || length < 0 || (length > 0 && !payload))
        return;
    write_chunk_header(uint32_t(length), type);
    if (length > 0)
        file_write(rec.writer, payload, size_t(length));
}

void finish_demo()
{
    if (!rec.writer)
        return;
    // Passing 0 riders switches the hiding off, so the finished file holds the real gate drop; the
    // line still prints the recorded rider count.
    if (file_seek(rec.writer, 0))
        write_header_line(demo_header_gate_drop(0, gate_drop_tic, 0.0));
    file_close(rec.writer);
    rec.writer = nullptr;
    if (pending_demo_name[0]) {
        char target[300];
        snprintf(target, sizeof target, "@demos/%s", pending_demo_name);
        if (check_outside_name(target))
            file_rename(kDefaultDemo, target);
        // Cleared even when the name is refused, so that it cannot carry over to a later
        // recording.
        pending_demo_name[0] = 0;
    }
}

void stop_demo()
{
    close_demo_playback();
    // The last states must be written while the riders still hold their slots, hence before the
    // file is closed and slots 1 and up are freed. Slot 0 keeps its rider.
    record_demo_states(1);
    finish_demo();
    for (int k = 1; k < rider_slot_count; ++k) {
        race_services.free_engine_sound(k);
        if (rider_slots[k])
            rider_free(rider_slots[k]);
        rider_slots[k] = nullptr;
        slot_status[k] = slot_from_history;
    }
}

int format_rider_identity(char* out, int capacity)
{
    if (!out || capacity <= 0)
        return 0;
    rider_identity id = {};
    race_services.player_identity(&id);
    const char* bike = text_or_empty(id.bike);
    const char* number = id.number && id.number[0] ? id.number : "999";
    const char* name = id.name && id.name[0] ? id.name : "Joe Motocross";
    int whole = snprintf(nullptr, 0, "%s|%s|%s|%s|%s\n%s\n%s", bike, text_or_empty(id.body_skin),
                         text_or_empty(id.bike_skin), text_or_empty(id.wheel_skin), text_or_empty(id.head_skin), number,
                         name);
    // The first snprintf only measures. A text as long as the capacity does not fit, since the
    // closing NUL needs a byte, and the skins are then left out. The short form may itself be cut,
    // in which case the returned length is not below the capacity.
    if (whole < capacity)
        return snprintf(out, size_t(capacity), "%s|%s|%s|%s|%s\n%s\n%s", bike, text_or_empty(id.body_skin),
                        text_or_empty(id.bike_skin), text_or_empty(id.wheel_skin), text_or_empty(id.head_skin), number,
                        name);
    return snprintf(out, size_t(capacity), "%s\n%s\n%s", bike, number, name);
}

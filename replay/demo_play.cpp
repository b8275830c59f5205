// The demo reader: the header and rider block, chunks fed into the state
// histories as the race reaches them, the event handlers, and moving a
// played race with the backward walk of the chunks' length chain.
#include "replay/demo_play.h"

#include "replay/demo_record.h"
#include "replay/state_history.h"

#include "race/race_tic.h"
#include "race/session.h"
#include "race/track_load.h"
#include "riders/lap_timing.h"
#include "riders/physics.h"
#include "riders/race_state.h"
#include "riders/rider.h"
#include "riders/rider_frames.h"
#include "terrain/erosion.h"

#include "core/files.h"
#include "core/hooks.h"
#include "core/intern.h"
#include "core/limits.h"
#include "core/settings.h"
#include "platform/log.h"

#include <climits>
#include <cstdio>
#include <cstring>

const char* demo_path = nullptr;

namespace {

constexpr const char* kDefaultDemo = "@demos/default.tqdemo";
constexpr int kLineRoom = kMaxDemoLine + 1;
constexpr int kChunksPerCall = 128;
constexpr int kReadAheadTics = 64;     // version 6
constexpr int kOldReadAheadTics = 8;   // versions 4 and 5
constexpr int kDefaultGateDrop = 1792; // 14 s
constexpr int kSkipPiece = 32;
constexpr int kEventSkipPiece = 1024;
constexpr int kNameRoom = 64;
constexpr int kSkinRoom = kMaxOutsideName + 1;

struct demo_rider {
    char bike[kNameRoom];
    char skins[4][kSkinRoom]; // body, bike, wheels, head, in the order of the file
    char number[4];
    char name[kNameRoom];
};

demo_rider demo_riders[kMaxDemoRiders];
int riders_written = kMaxDemoRiders; // entries that may hold a rider (all at first)
int slot_map[kMaxDemoRiders];

struct player {
    file_stream* reader;
    int version;
    int rider_count;
    const char* track;
    uint32_t previous_length;
    int64_t read_position;
    int64_t data_start;
    int first_chunk_tic;
    int tic_offset;
    int next_tic;
    int64_t erosion_mark;
    int next_unmapped;  // the demo rider next_demo_rider gives out next
    bool ended;         // a chunk out of bounds: nothing more is read
};

player play = {};

int no_accurate_skip()
{
    return 0;
}
void drop_script_message(const char*) {}

demo_play_hooks hooks = {no_accurate_skip, drop_script_message};

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void copy_text(char* out, size_t room, const char* from, size_t length)
{
    if (length >= room)
        length = room - 1;
    memcpy(out, from, length);
    out[length] = 0;
}

// A line of at most kMaxDemoLine bytes into buf (NUL-terminated, the line
// break dropped); its byte count, line break included, goes to the data
// start. False when the line does not end with a line break.
bool read_line(char* buf, int* length)
{
    int n = 0;
    for (;;) {
        int c = file_getc(play.reader);
        if (c < 0)
            return false;
        ++play.data_start;
        if (c == '\n')
            break;
        if (n >= kMaxDemoLine)
            return false;
        buf[n++] = char(c);
    }
    buf[n] = 0;
    *length = n;
    return true;
}

void forget_riders()
{
    for (int k = 0; k < riders_written; ++k)
        demo_riders[k] = demo_rider{};
    riders_written = 0;
    for (int& s : slot_map)
        s = -1;
    play.track = nullptr;
    play.rider_count = 0;
    play.next_unmapped = 0;
}

bool read_rider(demo_rider* d, int version)
{
    char line[kLineRoom];
    int length;
    if (!read_line(line, &length))
        return false;
    // Bike, body, bike skin, wheels, head; a sixth field is cut off.
    const char* at = line;
    const char* end = line + length;
    for (int field = 0; field < 5 && at <= end; ++field) {
        const char* bar = static_cast<const char*>(memchr(at, '|', size_t(end - at)));
        const char* stop = bar ? bar : end;
        if (field == 0)
            copy_text(d->bike, sizeof d->bike, at, size_t(stop - at));
        else
            copy_text(d->skins[field - 1], sizeof d->skins[0], at, size_t(stop - at));
        if (!bar)
            break;
        at = bar + 1;
    }
    if (!read_line(line, &length))
        return false;
    copy_text(d->number, sizeof d->number, line, size_t(length));
    if (version < 6)
        return true;
    if (!read_line(line, &length))
        return false;
    copy_text(d->name, sizeof d->name, line, size_t(length));
    do {
        if (!read_line(line, &length))
            return false;
    } while (length != 0);
    return true;
}

int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The header line, the track line and the rider block.
bool read_header()
{
    char line[kLineRoom];
    int length;
    if (!read_line(line, &length))
        return false;
    // The line ends at the first NUL for the scan; the numbers come first.
    int version = 0, riders = 0, tics = 0, laps = 0, drop = kDefaultGateDrop;
    int got = file_scan_text(line, "TQ%d %d %d %d %d", &version, &riders, &tics, &laps, &drop);
    if (got < 3 || version < 4 || version > 6 || riders < 0 || riders > kMaxDemoRiders)
        return false;
    if (got < 5)
        drop = kDefaultGateDrop;
    if (!read_line(line, &length))
        return false;
    char track[kLineRoom];
    copy_text(track, sizeof track, line, size_t(length));
    for (int k = 0; k < riders; ++k) {
        riders_written = k + 1;
        if (!read_rider(&demo_riders[k], version))
            return false;
    }
    play.track = intern_text(track);
    play.rider_count = riders;
    play.version = version;
    session.finish_tics = clamp_int(tics, 0, kMaxDemoTic);
    if (got >= 4)
        session.finish_laps = clamp_int(laps, 0, kMaxDemoLaps);
    gate_drop_tic = clamp_int(drop, kMinDemoGateDrop, kMaxDemoTic);
    return true;
}

// Reads n bytes or fewer; true when all came.
bool read_exact(void* out, size_t n)
{
    return file_read(play.reader, out, n) == n;
}

// Set when a payload ended early: the call ends there and the chunk is not
// counted, so the read position never passes the end of the file.
bool cut_short = false;

// Skips a payload in pieces; false when the file ends first.
bool skip_bytes(uint32_t length, uint32_t piece)
{
    uint8_t scratch[kEventSkipPiece];
    while (length > 0) {
        uint32_t n = length < piece ? length : piece;
        if (file_read(play.reader, scratch, n) != n) {
            cut_short = true;
            return false;
        }
        length -= n;
    }
    return true;
}

// Reads up to kMaxDemoLine bytes of an event payload into text (NUL-ended)
// and skips the rest; the bytes read come back, and whole says whether the
// payload was read entire.
int read_event(uint32_t length, char text[kLineRoom], bool* whole)
{
    uint32_t keep = length < uint32_t(kMaxDemoLine) ? length : uint32_t(kMaxDemoLine);
    size_t got = file_read(play.reader, text, keep);
    text[got] = 0;
    *whole = got == length;
    if (got < keep)
        cut_short = true;
    else if (length > keep)
        skip_bytes(length - keep, kEventSkipPiece);
    return int(got);
}

int64_t chunk_start_position; // of the chunk being handled, for the erosion mark

bool tic_in_bounds(int64_t tic)
{
    return tic >= 0 && tic <= kMaxDemoTic;
}

// A states payload: entries of index, tic and frame.
void read_states(uint32_t length, int tic)
{
    if (play.first_chunk_tic < 0) {
        play.first_chunk_tic = tic;
        if (session.time_trial)
            play.tic_offset = current_tic - tic;
        else
            current_tic = tic;
    }
    uint8_t entry[kDemoStateEntryBytes];
    for (uint32_t n = length / kDemoStateEntryBytes; n > 0; --n) {
        if (!read_exact(entry, sizeof entry)) {
            cut_short = true;
            return;
        }
        int index = entry[0];
        int64_t at = int64_t(int32_t(get32(entry + 1))) + play.tic_offset;
        if (index >= play.rider_count || !tic_in_bounds(at))
            continue;
        add_state_to_history(slot_map[index], entry + 5, int(at));
    }
}

// One version-6 chunk; false when the call ends here.
bool read_chunk()
{
    uint8_t head[kDemoChunkHeaderBytes];
    if (!read_exact(head, 8) || !read_exact(head + 8, 1))
        return false;
    int32_t tic = int32_t(get32(head + 4));
    if (!tic_in_bounds(tic) || !tic_in_bounds(int64_t(tic) + play.tic_offset)) {
        play.ended = true;
        return false;
    }
    uint32_t length = get32(head) ^ play.previous_length;
    chunk_start_position = play.read_position;
    cut_short = false;
    switch (head[8]) {
    case demo_chunk_states:
        if (length % kDemoStateEntryBytes == 0) {
            read_states(length, tic);
            break;
        }
        skip_bytes(length, kSkipPiece);
        break;
    case demo_chunk_chat:
        read_demo_message_chunk(length);
        break;
    case demo_chunk_erode:
        read_demo_erode_chunk(length);
        break;
    case demo_chunk_erosion:
        read_demo_data_chunk(length);
        break;
    case demo_chunk_script:
        read_demo_script_chunk(length);
        break;
    default:
        skip_bytes(length, kSkipPiece);
        break;
    }
    if (cut_short)
        return false;
    play.previous_length = length;
    play.read_position += int64_t(length) + kDemoChunkHeaderBytes;
    if (play.first_chunk_tic >= 0)
        play.next_tic = tic + play.tic_offset;
    return true;
}

// Versions 4 and 5: one frame per history-driven rider per tic, no chunks.
void read_old_frames()
{
    int size = state_frame_size(play.version == 4 ? 4 : 5);
    // The slots that take the frames, in slot order: the same for every tic
    // of the call.
    int slots[rider_slot_count];
    int taking = 0;
    for (int k = 0; k < rider_slot_count && taking < play.rider_count; ++k)
        if (rider_slots[k] && slot_status[k] == slot_from_history)
            slots[taking++] = k;
    uint32_t left_over = uint32_t(play.rider_count - taking) * uint32_t(size);
    while (play.next_tic - kOldReadAheadTics <= current_tic) {
        if (play.first_chunk_tic < 0) {
            play.next_tic = current_tic;
            play.first_chunk_tic = 0;
        }
        for (int i = 0; i < taking; ++i) {
            uint8_t frame[state_frame_bytes] = {};
            if (read_exact(frame, size_t(size)))
                add_state_to_history(slots[i], frame, play.next_tic);
        }
        skip_bytes(left_over, kSkipPiece);
        ++play.next_tic;
    }
}

bool all_from_history()
{
    for (int k = 0; k < rider_slot_count; ++k)
        if (rider_slots[k] && slot_status[k] != slot_from_history)
            return false;
    return true;
}

// Walks the chunks back through their length chain to the first one not
// after the limit. Each step moves strictly back and never before the data
// start, so a forged chain ends.
void walk_back(int limit)
{
    int64_t position = play.read_position;
    uint32_t previous = play.previous_length;
    while (position > play.data_start) {
        int64_t start = position - kDemoChunkHeaderBytes - int64_t(previous);
        if (start < play.data_start || start >= position || start > LONG_MAX)
            break;
        uint8_t head[8];
        if (!file_seek(play.reader, long(start)) || !read_exact(head, sizeof head))
            break;
        position = start;
        previous ^= get32(head);
        if (int64_t(int32_t(get32(head + 4))) + play.tic_offset <= limit)
            break;
    }
    play.read_position = position;
    play.previous_length = previous;
    play.ended = !file_seek(play.reader, long(position));
}

// Gate times after the target are given up; the running order follows.
void forget_gates_after(int target)
{
    for (int k = 0; k < rider_slot_count; ++k) {
        rider* r = rider_slots[k];
        if (!r)
            continue;
        for (;;) {
            int passed = rider_get_timing_position(r);
            if (passed <= 0 || rider_get_gate_time(r, passed - 1) <= target)
                break;
            rider_reset_timing(r, passed - 1);
            session.results_final = 0;
        }
    }
    if (!session.results_final)
        race_services.update_running_order();
}

// A tic worked out in double precision, held to 0..kMaxDemoTic.
int tic_from(double tic)
{
    return !(tic > 0.0) ? 0 : (tic >= double(kMaxDemoTic) ? kMaxDemoTic : int(tic));
}

} // namespace

void set_demo_play_hooks(const demo_play_hooks* h)
{
    hooks = {no_accurate_skip, drop_script_message};
    if (!h)
        return;
    if (h->accurate_skip)
        hooks.accurate_skip = h->accurate_skip;
    if (h->call_script_message_handler)
        hooks.call_script_message_handler = h->call_script_message_handler;
}

int open_demo_playback()
{
    char path[600];
    if (demo_path)
        snprintf(path, sizeof path, "%s", demo_path);
    else if (session.time_trial)
        snprintf(path, sizeof path, "@%s/fastlap.tqdemo", track_state.folder);
    else
        snprintf(path, sizeof path, "%s", kDefaultDemo);
    close_demo_playback();
    file_stream* s = file_open(path, "rb");
    if (!s)
        return 0;
    return open_demo_playback_stream(s);
}

int open_demo_playback_stream(file_stream* stream)
{
    close_demo_playback();
    if (!stream)
        return 0;
    play.reader = stream;
    play.data_start = 0;
    if (!read_header()) {
        close_demo_playback();
        return 0;
    }
    play.previous_length = 0;
    play.next_tic = 1;
    play.read_position = play.data_start;
    play.first_chunk_tic = -1;
    play.tic_offset = 0;
    play.erosion_mark = 0;
    play.ended = false;
    return 1;
}

void close_demo_playback()
{
    if (play.reader)
        file_close(play.reader);
    play = player{};
    play.version = 5;
    forget_riders();
}

void read_demo_chunks()
{
    if (!play.reader || play.ended)
        return;
    if (play.version < 6) {
        read_old_frames();
        return;
    }
    for (int n = 0; n < kChunksPerCall && play.next_tic - kReadAheadTics <= current_tic; ++n)
        if (!read_chunk())
            return;
}

void read_demo_message_chunk(uint32_t length)
{
    char text[kLineRoom];
    bool whole;
    read_event(length, text, &whole);
    core_show_message(text);
}

void read_demo_erode_chunk(uint32_t length)
{
    char text[kLineRoom];
    bool whole;
    read_event(length, text, &whole);
    int rate;
    if (whole && file_scan_text(text, "erode %d", &rate) == 1)
        session.erosion_rate = clamp_int(rate, 0, kMaxDemoErosionRate);
}

void read_demo_data_chunk(uint32_t length)
{
    char data[kLineRoom];
    bool whole;
    int got = read_event(length, data, &whole);
    // Applied once: a rewind reads the chunk again, and the ground keeps
    // the erosion across rewinds.
    if (!whole || play.erosion_mark >= chunk_start_position)
        return;
    if (track_state.loaded)
        apply_erosion_message(&race_terrain, reinterpret_cast<const uint8_t*>(data), got);
    play.erosion_mark = chunk_start_position;
}

void read_demo_script_chunk(uint32_t length)
{
    char text[kLineRoom];
    bool whole;
    read_event(length, text, &whole);
    hooks.call_script_message_handler(text);
}

void advance_to_time(float seconds)
{
    if (!play.reader || demo_recording() || !all_from_history())
        return;
    double d = double(seconds) / seconds_per_tic;
    if (seconds > 0.0f && (play.version == 6 || hooks.accurate_skip())) {
        int target = tic_from(double(current_tic) + d);
        int roost = settings.roost_frequency;
        settings.roost_frequency = 0;
        while (current_tic < target)
            simulate_tick();
        settings.roost_frequency = roost;
        log_printf("Demo skipped to tic %d\n", current_tic);
        return;
    }
    int target = tic_from(double(current_tic) - 1.0 + d);
    if (!seek_demo_to_tic(target))
        return;
    if (target < current_tic)
        forget_gates_after(target);
    current_tic = target;
    reset_state_history();
    read_demo_chunks();
    simulate_tick();
    log_printf("Demo moved to tic %d\n", current_tic);
}

int seek_demo_to_tic(int target)
{
    if (!play.reader)
        return 0;
    if (target < 0)
        target = 0;
    if (play.version == 6) {
        int limit = target - kReadAheadTics;
        walk_back(limit < 0 ? 0 : limit);
    } else {
        int64_t offset =
            play.data_start + int64_t(target) * play.rider_count * state_frame_size(play.version == 4 ? 4 : 5);
        if (offset > LONG_MAX || !file_seek(play.reader, long(offset)))
            return 0;
    }
    play.next_tic = target;
    return 1;
}

int demo_playing()
{
    return play.reader != nullptr;
}

int playing_demo_version()
{
    return play.reader ? play.version : 5;
}

int demo_rider_count()
{
    return play.reader ? play.rider_count : 0;
}

const char* demo_track_folder()
{
    return play.reader ? play.track : nullptr;
}

int demo_rider_identity(int k, rider_identity* out)
{
    if (!play.reader || k < 0 || k >= play.rider_count || !out)
        return 0;
    const demo_rider& d = demo_riders[k];
    *out = {};
    out->bike = d.bike;
    out->body_skin = d.skins[0][0] ? d.skins[0] : nullptr;
    out->bike_skin = d.skins[1][0] ? d.skins[1] : nullptr;
    out->wheel_skin = d.skins[2][0] ? d.skins[2] : nullptr;
    out->head_skin = d.skins[3][0] ? d.skins[3] : nullptr;
    out->number = d.number;
    out->name = d.name[0] ? d.name : nullptr;
    return 1;
}

int next_demo_rider(int slot, rider_identity* out)
{
    if (!play.reader || play.next_unmapped >= play.rider_count)
        return 0;
    int k = play.next_unmapped++;
    map_demo_rider(k, slot);
    return demo_rider_identity(k, out);
}

void map_demo_rider(int k, int slot)
{
    if (k >= 0 && k < kMaxDemoRiders)
        slot_map[k] = slot >= 0 && slot < rider_slot_count ? slot : -1;
}

int demo_rider_slot(int k)
{
    return k >= 0 && k < kMaxDemoRiders ? slot_map[k] : -1;
}

demo_reader_position demo_reader_state()
{
    return {play.read_position, play.data_start, play.next_tic, play.first_chunk_tic, play.tic_offset,
            play.erosion_mark};
}

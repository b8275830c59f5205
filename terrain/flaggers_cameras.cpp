// Reading and writing "flaggers" and "cameras".
#include "terrain/flaggers_cameras.h"
#include "terrain/objects.h"
#include "terrain/terrain.h"
#include "terrain/track.h"
#include "terrain/track_local.h"

#include "core/fatal.h"
#include "core/files.h"
#include "core/intern.h"
#include "core/limits.h"
#include "core/settings.h"
#include "platform/log.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace track_detail;

namespace {

const char* const flaggers_status = "Loading flaggers";

// Entries of the flaggers file being read that were dropped or held to range.
int g_bad_flagger_entries = 0;

// A billboard index of 0 is valid, so plain zeroing is not enough: -1 marks a billboard as absent,
// and write_flaggers_stream relies on it to decide what to write.
void reset_flaggers()
{
    flagger_record& f = track.flaggers;
    f = {};
    f.start_billboard = -1;
    f.lap_billboard = -1;
    f.walk_time = 1.0f;
}

// The next name token, checked: false at the end of the items. A name may
// carry a billboard's "#rrggbb#" tint, which is no part of the file name the
// check sees; the whole token is kept, so the billboard gets its tint and
// the file is written back as it was.
bool next_name(file_stream* stream, const char** name)
{
    // One buffer serves every call, so a name must be interned before the next token overwrites
    // it. The width in the scan format leaves room for the terminator and has to change together
    // with the buffer size.
    static char token[kMaxTextToken + 1];
    if (file_scanf(stream, " %1023s ", token) != 1)
        return false;
    uint8_t tint[4];
    *name = intern_text(file_name(billboard_texture_part(token, tint), true) ? token : nullptr);
    // A rejected name is counted and handed on as null, yet the result stays true: only running
    // out of tokens ends the reading, so the names after a bad one keep their places.
    g_bad_flagger_entries += *name == nullptr;
    return true;
}

int frame_texture(const char* name)
{
    uint8_t tint[4];
    const char* file = billboard_texture_part(name, tint);
    return file ? hooks().read_texture(file) : 0;
}

// Reads up to count frame names; the first makes the billboard at
// (point, size, aspect). False when the items ended early.
bool read_frames(file_stream* stream, int count, const float point[3], float size, float aspect, int* billboard,
                 int* frames, const char** names)
{
    // Only the first name creates a billboard, and frame 0 takes the texture that billboard
    // already holds. Later names just load a texture. When the items end early, the frames read so
    // far and the billboard remain set, which the post loop uses to tell a partial post from none.
    for (int k = 0; k < count; ++k) {
        if (!next_name(stream, &names[k]))
            return false;
        if (k == 0) {
            *billboard = create_billboard(point[0], point[1], point[2], size, aspect, names[0]);
            frames[0] = *billboard >= 0 ? track_billboard(*billboard)->texture : 0;
        } else {
            frames[k] = frame_texture(names[k]);
        }
    }
    return true;
}

// Holds a gate index to -1..timing_gate_count - 1 and counts each change. With 5 gates, 7 becomes
// 4 and -3 becomes -1, both counted, while -1 passes untouched. The timing gates must be loaded
// before the flaggers, or every post ends up with -1.
int clamp_post_gate(int g)
{
    // Without timing gates no post watches any: that is the track's state,
    // not a fault of this file.
    if (track.timing_gate_count <= 0)
        return -1;
    int held = g < -1 ? -1 : g > track.timing_gate_count - 1 ? track.timing_gate_count - 1 : g;
    g_bad_flagger_entries += held != g;
    return held;
}

// A scan of n items that stopped short: the end of the file (-1) is none.
void count_short_scan(int got, int n)
{
    g_bad_flagger_entries += got != -1 && got != n;
}

// Reads the sections in fixed order: start flagger, its names, lap flagger, its names, then posts
// until the input stops. Any failure returns at once, and whatever was stored before it stays in
// the track.
void read_flagger_items(file_stream* stream)
{
    flagger_record& f = track.flaggers;
    float v[9];
    int got = file_scanf(stream, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                         &v[6], &v[7], &v[8]);
    if (got != 9 || !track_numbers_ok(v, 9)) {
        // A full scan with unacceptable numbers is passed as 0, because passing 9 would look like
        // success and go uncounted.
        count_short_scan(got == 9 ? 0 : got, 9);
        return;
    }
    // Copied only after the whole group has passed, so a bad first line leaves the values from
    // reset_flaggers in place.
    memcpy(f.start_point, v, sizeof f.start_point);
    memcpy(f.end_point, v + 3, sizeof f.end_point);
    f.start_size = v[6];
    f.start_aspect = v[7];
    f.walk_time = v[8];
    if (!read_frames(stream, start_flagger_frames, f.start_point, f.start_size, f.start_aspect, &f.start_billboard,
                     f.start_frames, f.start_names)) {
        ++g_bad_flagger_entries;
        return;
    }

    got = file_scanf(stream, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]);
    if (got != 5 || !track_numbers_ok(v, 5)) {
        count_short_scan(got == 5 ? 0 : got, 5);
        return;
    }
    memcpy(f.lap_point, v, sizeof f.lap_point);
    f.lap_size = v[3];
    f.lap_aspect = v[4];
    if (!read_frames(stream, lap_flagger_frames, f.lap_point, f.lap_size, f.lap_aspect, &f.lap_billboard,
                     f.lap_frames, f.lap_names)) {
        ++g_bad_flagger_entries;
        return;
    }

    for (;;) {
        int g[4];
        got = file_scanf(stream, " [ %f %f %f ] %f %f %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &g[0], &g[1],
                         &g[2], &g[3]);
        // Only the five floats need the number check; the gate indices are integers and are held
        // to range further down. The normal way out of this loop is a scan result of -1 at the end
        // of the file, which adds nothing to the bad count.
        if (got != 9 || !track_numbers_ok(v, 5)) {
            count_short_scan(got == 9 ? 0 : got, 9);
            return;
        }
        // Tested after a successful scan, so a file with exactly kMaxFlaggerPosts posts is not
        // reported as having a bad entry.
        if (track.flagger_posts.count >= kMaxFlaggerPosts) {
            ++g_bad_flagger_entries;
            return;
        }
        flagger_post post = {};
        // Set before read_frames, which leaves it alone when even the first name is missing; the
        // test below then recognises that no billboard was made.
        post.billboard = -1;
        for (int k = 0; k < 4; ++k)
            post.gates[k] = clamp_post_gate(g[k]);
        int frames[2] = {};
        // A post stands once its first name has made its billboard; one
        // whose names are missing is not kept, and reading ends there.
        bool whole = read_frames(stream, 2, v, v[3], v[4], &post.billboard, frames, post.names);
        if (post.billboard < 0) {
            ++g_bad_flagger_entries;
            return;
        }
        post.normal_frame = frames[0];
        post.alert_frame = frames[1];
        if (!dyn_array_append(&track.flagger_posts, &post))
            fatal_out_of_memory();
        // The post is already appended here, with a zero alert frame and a null second name.
        if (!whole) {
            ++g_bad_flagger_entries;
            return;
        }
    }
}

bool is_blank(char c)
{
    // Compares characters directly, so negative char values are fine, which isspace would not
    // allow.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A "gate" line: every number after the word names a gate that cuts to the
// next camera added.
bool gate_line(const char* line)
{
    while (is_blank(*line))
        ++line;
    // The word must stand alone: "gate" and "gate 3" match, "gates 3" does not.
    if (strncmp(line, "gate", 4) != 0 || (line[4] && !is_blank(line[4])))
        return false;
    const char* p = line + 4;
    for (;;) {
        char* end;
        // strtol sets errno on overflow but never clears it, so an old error would otherwise end
        // the line early.
        errno = 0;
        long g = strtol(p, &end, 10);
        if (end == p || errno != 0 || g < 0 || g >= max_timing_gates)
            break;
        // The current count is the index the next addcamera will get: after two cameras, "gate 0
        // 3" sets entries 0 and 3 to 2. A number out of range ends the line, but the ones before
        // it keep their effect.
        track.gate_camera_table[g] = track.cameras.count;
        p = end;
    }
    return true;
}

} // namespace

int read_flaggers(const char* path)
{
    file_stream* stream = file_open(path, "rb");
    int posts = read_flaggers_stream(stream, path);
    if (stream)
        file_close(stream);
    return posts;
}

int read_flaggers_stream(file_stream* stream, const char* name)
{
    hooks().loading_status_reset(flaggers_status);
    reset_flaggers();
    if (!stream) {
        hooks().loading_done(flaggers_status);
        return -1;
    }
    // Cleared per file, so the message below reports this file's entries alone.
    g_bad_flagger_entries = 0;
    read_flagger_items(stream);
    if (g_bad_flagger_entries > 0)
        terrain_message("%s: %d bad entries dropped or held to range\n", name + (name[0] == '@'),
                        g_bad_flagger_entries);
    hooks().loading_done(flaggers_status);
    return track.flagger_posts.count;
}

int read_cameras(const char* path)
{
    file_stream* stream = file_open(path, "rb");
    int cameras = read_cameras_stream(stream);
    if (stream)
        file_close(stream);
    return cameras;
}

int read_cameras_stream(file_stream* stream)
{
    // The table and the count are reset before the stream is tested, so a missing file leaves no
    // cameras and no gate cuts from an earlier track.
    for (int& c : track.gate_camera_table)
        c = -1;
    track.cameras.count = 0;
    if (!stream)
        return -1;
    static char line[kMaxTextToken + 1];
    // These are pending values for the next addcamera, which resets them: "fov 60" followed by two
    // cameras gives 60 to the first and 90 to the second.
    float fov = 90.0f, autofovsize = 0.0f;
    while (file_read_line(stream, line, sizeof line)) {
        float v[3];
        if (file_scan_text(line, "addcamera %f %f %f", &v[0], &v[1], &v[2]) == 3) {
            // A bad or surplus camera ends the reading; those before it are kept.
            if (!track_numbers_ok(v, 3) || track.cameras.count >= kMaxTrackCameras) {
                log_printf("Bad camera %d in 'cameras'\n", track.cameras.count);
                break;
            }
            track_camera c = {};
            c.position[0] = v[0];
            // The file gives a height above the ground, so the ground must be loaded first. With
            // ground at 12 and a file value of 5, the camera sits at 17 while height keeps 5 for
            // writing back.
            c.position[1] = v[1] + (track.ground ? terrain_height_at(track.ground, v[0], v[2]) : 0.0f);
            c.position[2] = v[2];
            c.height = v[1];
            c.fov = fov;
            c.autofovsize = autofovsize;
            if (!dyn_array_append(&track.cameras, &c))
                fatal_out_of_memory();
            fov = 90.0f;
            autofovsize = 0.0f;
        } else if (file_scan_text(line, "fov %f", &v[0]) == 1) {
            if (track_number_ok(v[0]))
                fov = std::fabs(v[0]);
        } else if (file_scan_text(line, "autofovsize %f", &v[0]) == 1) {
            if (track_number_ok(v[0]))
                autofovsize = std::fabs(v[0]);
        } else {
            gate_line(line);
        }
    }
    if (settings.debug_level != 0)
        log_printf("%d cameras found\n", track.cameras.count);
    return track.cameras.count;
}

int write_flaggers(const char* path)
{
    file_stream* out = open_for_writing(path, "flaggers");
    if (!out)
        return 0;
    write_flaggers_stream(out);
    return close_written(out, "flaggers");
}

void write_flaggers_stream(file_stream* out)
{
    const flagger_record& f = track.flaggers;
    // Nested because the reader expects the sections in order: the lap flagger is written only
    // after a start flagger, and posts only after both.
    if (f.start_billboard >= 0) {
        file_printf(out, "[%f %f %f] [%f %f %f] %f %f %f\n", f.start_point[0], f.start_point[1], f.start_point[2],
                    f.end_point[0], f.end_point[1], f.end_point[2], f.start_size, f.start_aspect, f.walk_time);
        for (int k = 0; k < start_flagger_frames; ++k)
            file_printf(out, k + 1 < start_flagger_frames ? "%s " : "%s\n", written_name(f.start_names[k]));
        if (f.lap_billboard >= 0) {
            file_printf(out, "[%f %f %f] %f %f\n", f.lap_point[0], f.lap_point[1], f.lap_point[2], f.lap_size,
                        f.lap_aspect);
            for (int k = 0; k < lap_flagger_frames; ++k)
                file_printf(out, k + 1 < lap_flagger_frames ? "%s " : "%s\n", written_name(f.lap_names[k]));
            for (int i = 0; i < track.flagger_posts.count; ++i) {
                const flagger_post* p = track_flagger_post(i);
                const billboard* b = track_billboard(p->billboard);
                file_printf(out, "[%f %f %f] %f %f %d %d %d %d\n%s %s\n", b->position[0], b->height, b->position[2],
                            b->size, b->aspect, p->gates[0], p->gates[1], p->gates[2], p->gates[3],
                            written_name(p->names[0]), written_name(p->names[1]));
            }
        }
    }
}

int write_cameras(const char* path)
{
    file_stream* out = open_for_writing(path, "cameras");
    if (!out)
        return 0;
    write_cameras_stream(out);
    return close_written(out, "cameras");
}

void write_cameras_stream(file_stream* out)
{
    // Runs one past the last camera, since gate lines that follow the final addcamera hold an
    // index equal to the count. That last pass writes only the gates.
    for (int i = 0; i <= track.cameras.count; ++i) {
        bool any = false;
        for (int g = 0; g < max_timing_gates; ++g)
            if (track.gate_camera_table[g] == i) {
                file_printf(out, any ? " %d" : "gate %d", g);
                any = true;
            }
        if (any)
            file_printf(out, "\n");
        if (i == track.cameras.count)
            break;
        const track_camera* c = track_camera_at(i);
        // Defaults can be left out because the reader returns to them after each camera.
        if (c->fov != 90.0f)
            file_printf(out, "fov %f\n", c->fov);
        if (c->autofovsize != 0.0f)
            file_printf(out, "autofovsize %f\n", c->autofovsize);
        // Writes height, not position[1], since the reader adds the ground height again.
        file_printf(out, "addcamera %f %f %f\n", c->position[0], c->height, c->position[2]);
    }
}

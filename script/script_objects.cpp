// The statue, pose-sequence and billboard natives. Statue indices reach
// every statue from the first script statue on and, with a negative script
// index, the track's own (the move natives still refuse any statue with a
// collision shape); billboard changers reach only the script's billboards.
#include "script/script_objects.h"

#include "core/alloc.h"
#include "core/fatal.h"
#include "core/limits.h"
#include "core/models.h"
#include "core/textures.h"
#include "race/session.h"
#include "race/track_load.h"
#include "script/script_natives_local.h"
#include "script/track_script.h"
#include "terrain/objects.h"
#include "terrain/terrain.h"
#include "terrain/track.h"

#include "platform/log.h"

#include <cmath>
#include <cstring>

using namespace script_detail;

// A sequence's id is its index here. Entries below pose_sequence_count are live, and an id stays
// valid until free_pose_sequences drops them all at once.
pose_sequence pose_sequences[kMaxPoseSequences];
int pose_sequence_count = 0;

namespace {

// Floats held by the live sequences, against kMaxPoseSequenceFloats.
int64_t pose_floats_held = 0;

// With 40 statues in the track's file, script index 0 is statue 40, -1 is statue 39, -40 is statue
// 0 and -41 gives null.
statue* statue_at_script_index(int index)
{
    // Added as long long, since an index near the int limit plus the offset would overflow an int.
    long long i = (long long)index + first_script_statue();
    if (index == kInvalidInt || i < 0 || i >= track.statues.count)
        return nullptr;
    return track_statue(int(i));
}

billboard* script_billboard(int index)
{
    long long i = (long long)index + first_script_billboard();
    // The lower bound is the first script billboard, not 0, so a negative index never reaches one
    // of the track's own.
    if (index == kInvalidInt || i < first_script_billboard() || i >= track.billboards.count)
        return nullptr;
    return track_billboard(int(i));
}

// Covers kInvalidInt as well, since that is negative.
pose_sequence* sequence_at(int id)
{
    return id >= 0 && id < pose_sequence_count ? &pose_sequences[id] : nullptr;
}

// Gives the statue n bones: allocates them when it has none, keeps them
// when it has n; false for any other count.
bool give_bones(statue* s, int n)
{
    if (s->bone_count == n)
        return true;
    if (s->bone_count != 0)
        return false;
    // The new arrays are not filled here: the caller must write the rest, centres and rotations of
    // all n bones before it returns. The count is fixed from then on, because the arrays are sized
    // by it.
    s->bone_rest = static_cast<float*>(alloc_or_die(sizeof(float) * 3 * size_t(n)));
    s->bone_centres = static_cast<float*>(alloc_or_die(sizeof(float) * 3 * size_t(n)));
    s->bone_rotations = static_cast<float*>(alloc_or_die(sizeof(float) * 9 * size_t(n)));
    s->bone_count = n;
    return true;
}

// A name a script gives for a statue's model or texture or a billboard's
// texture: null for none, else it must pass the file check.
bool object_name(const char* given, const char** out)
{
    *out = given[0] ? given : nullptr;
    // The output is set even when the name is refused, so callers look at the result first. An
    // empty name passes.
    return script_file_allowed(given);
}

float clamp01(float c)
{
    return c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
}

// From 3.25 up native_move_statue uses the angle as a power of two, so this limit also bounds the
// radius that comes out.
float statue_heading(duk_context* ctx, duk_idx_t i)
{
    return within(arg_float(ctx, i), kMaxStatueAngle);
}

float ground_at(float x, float z)
{
    return race_terrain.heights ? terrain_height_at(&race_terrain, x, z) : 0.0f;
}

} // namespace

// Script statues follow the file's in one list, so the count of the file's statues is the index of
// the first script one.
int first_script_statue()
{
    return track_state.file_statue_count;
}

int first_script_billboard()
{
    return track_state.file_billboard_count;
}

// Ends every id at once. Statues posed from a sequence hold their own copies of the numbers and
// keep their pose. A second call finds nothing left to free.
void free_pose_sequences()
{
    for (int i = 0; i < pose_sequence_count; ++i) {
        checked_free(pose_sequences[i].rest);
        checked_free(pose_sequences[i].centres);
        checked_free(pose_sequences[i].rotations);
        pose_sequences[i] = {};
    }
    pose_sequence_count = 0;
    pose_floats_held = 0;
}

namespace script_detail {

duk_ret_t native_add_statue(duk_context* ctx)
{
    // Statues can be added only while the script loads; later calls get -1, though existing ones
    // can still be moved and posed.
    if (!script_loading)
        return push_number(ctx, -1);
    if (track.statues.count - first_script_statue() >= kMaxScriptStatues) {
        log_printf("A track script may add at most %d statues\n", kMaxScriptStatues);
        return push_number(ctx, -1);
    }
    const char *model_name, *texture_name;
    // Both names are checked before anything is created, so a refused texture leaves no statue
    // behind.
    if (!object_name(arg_text(ctx, 4), &model_name) || !object_name(arg_text(ctx, 5), &texture_name))
        return push_number(ctx, -1);
    int i = create_statue(arg_coordinate(ctx, 0), arg_coordinate(ctx, 1), arg_coordinate(ctx, 2),
                          statue_heading(ctx, 3), model_name, texture_name, nullptr);
    // create_statue counts from the start of the whole list: with 40 file statues, its 42 becomes
    // script index 2.
    return push_number(ctx, i < 0 ? -1 : i - first_script_statue());
}

duk_ret_t native_find_statue(duk_context* ctx)
{
    const char* model_name = arg_text(ctx, 0);
    const char* texture_name = arg_text(ctx, 1);
    model* m = nullptr;
    int tid = 0;
    // An empty name leaves m null and so matches any model, while a name find_model does not know
    // ends the search at once. The texture works the same way.
    if (model_name[0] && !(m = find_model(model_name)))
        return push_number(ctx, -1);
    if (texture_name[0] && !(tid = find_texture(texture_name)))
        return push_number(ctx, -1);
    int start = arg_int(ctx, 2);
    long long from = (long long)start + first_script_statue();
    // A start below the list begins at its first statue.
    if (start == kInvalidInt || from < 0)
        from = 0;
    // The statue at the start index is included, so a script continues a search from one past the
    // last match.
    for (long long i = from; i < track.statues.count; ++i) {
        const statue* s = track_statue(int(i));
        if ((!m || s->model == m) && (!tid || s->texture == tid))
            return push_number(ctx, double(i - first_script_statue()));
    }
    return push_number(ctx, -1);
}

duk_ret_t native_move_statue(duk_context* ctx)
{
    statue* s = statue_at_script_index(arg_int(ctx, 0));
    if (!s || s->shape)
        return push_number(ctx, 0);
    // The height goes to its own field and position[1] is left to place_statue_on_ground, which
    // therefore has to run after x, z and height are set.
    s->position[0] = arg_coordinate(ctx, 1);
    s->height = arg_coordinate(ctx, 2);
    s->position[2] = arg_coordinate(ctx, 3);
    s->angle = statue_heading(ctx, 4);
    // Recomputed with each new angle, as the two belong together: an angle of 4 gives a radius of
    // 16, an angle of 1 gives 0.
    s->face_radius = s->angle >= 3.25f ? std::exp2(s->angle) : 0.0f;
    place_statue_on_ground(s);
    race_terrain.edit_flags = 7;
    return push_number(ctx, 1);
}

// Takes the vertical position and the frame as given, with no ground placement; the height, angle
// and face_radius fields keep what they held.
duk_ret_t native_move_statue_absolute(duk_context* ctx)
{
    statue* s = statue_at_script_index(arg_int(ctx, 0));
    if (!s || s->shape)
        return push_number(ctx, 0);
    float axes[9];
    arg_floats(ctx, 4, axes, 9);
    s->position[0] = arg_coordinate(ctx, 1);
    s->position[1] = arg_coordinate(ctx, 2);
    s->position[2] = arg_coordinate(ctx, 3);
    // The script gives the model's x, y and z axes one after the other; the
    // frame holds them as columns.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            s->orientation[r * 3 + c] = axes[c * 3 + r];
    race_terrain.edit_flags = 7;
    return push_number(ctx, 1);
}

duk_ret_t native_pose_statue(duk_context* ctx)
{
    int n = arg_int(ctx, 1);
    statue* s = statue_at_script_index(arg_int(ctx, 0));
    if (n < 1 || n > kMaxPoseBones || !s)
        return push_number(ctx, 0);
    // Sized for the largest pose, and always read in full: numbers missing from a short array
    // become 0, and only the first n bones are copied on.
    float rest[3 * kMaxPoseBones], centres[3 * kMaxPoseBones], rotations[9 * kMaxPoseBones];
    arg_floats(ctx, 2, rest, 3 * kMaxPoseBones);
    arg_floats(ctx, 3, centres, 3 * kMaxPoseBones);
    arg_floats(ctx, 4, rotations, 9 * kMaxPoseBones);
    // Comes after all reading, so a statue that already has another bone count is refused with its
    // pose untouched.
    if (!give_bones(s, n))
        return push_number(ctx, 0);
    memcpy(s->bone_rest, rest, sizeof(float) * 3 * size_t(n));
    memcpy(s->bone_centres, centres, sizeof(float) * 3 * size_t(n));
    memcpy(s->bone_rotations, rotations, sizeof(float) * 9 * size_t(n));
    return push_number(ctx, 1);
}

duk_ret_t native_create_pose_sequence(duk_context* ctx)
{
    int frames = arg_int(ctx, 0), bones = arg_int(ctx, 1);
    if (pose_sequence_count >= kMaxPoseSequences || frames < 1 || frames > kMaxPoseFrames || bones < 1 ||
        bones > kMaxPoseBones)
        return push_number(ctx, -1);
    // Each bone takes 3 numbers for its centre and 9 for its rotation in every frame, plus 3 for
    // its rest once. Ten bones over 30 frames make 30 + 30 * 120 = 3630.
    const size_t per_frame = size_t(bones) * 12;
    const int64_t floats = int64_t(bones) * 3 + int64_t(frames) * int64_t(per_frame);
    // The limit covers all live sequences together and is tested before allocating. The total
    // grows only once a sequence is stored, so a failed call uses up none of it.
    if (pose_floats_held + floats > kMaxPoseSequenceFloats) {
        log_printf("Pose sequences of a track script may hold at most %lld numbers\n",
                   (long long)kMaxPoseSequenceFloats);
        return push_number(ctx, -1);
    }
    pose_sequence q = {frames, bones, nullptr, nullptr, nullptr};
    // Rest and centres start as zeros. Rotations need no clearing, since every one is overwritten
    // with the identity below.
    q.rest = static_cast<float*>(checked_calloc(size_t(bones) * 3, sizeof(float)));
    q.centres = static_cast<float*>(checked_calloc(size_t(frames) * size_t(bones) * 3, sizeof(float)));
    q.rotations = static_cast<float*>(checked_malloc(sizeof(float) * size_t(frames) * size_t(bones) * 9));
    // Any of the three may have failed, so whatever was obtained is given back before the call
    // answers -1.
    if (!q.rest || !q.centres || !q.rotations) {
        checked_free(q.rest);
        checked_free(q.centres);
        checked_free(q.rotations);
        return push_number(ctx, -1);
    }
    // A bone the script never sets thus stays unrotated, where a matrix of zeros would collapse it
    // to a point.
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (size_t k = 0; k < size_t(frames) * size_t(bones); ++k)
        memcpy(q.rotations + 9 * k, identity, sizeof identity);
    pose_floats_held += floats;
    pose_sequences[pose_sequence_count] = q;
    // The id is the index before the increment, the one just stored at.
    return push_number(ctx, pose_sequence_count++);
}

duk_ret_t native_set_pose_sequence_rest(duk_context* ctx)
{
    pose_sequence* q = sequence_at(arg_int(ctx, 0));
    int bone = arg_int(ctx, 1);
    if (!q || bone < 0 || bone >= q->bone_count)
        return push_number(ctx, 0);
    // Changes the sequence only: statues already posed from it show the new rest once they are
    // posed again.
    arg_floats(ctx, 2, q->rest + 3 * size_t(bone), 3);
    return push_number(ctx, 1);
}

duk_ret_t native_set_pose_sequence_frame(duk_context* ctx)
{
    pose_sequence* q = sequence_at(arg_int(ctx, 0));
    int frame = arg_int(ctx, 1), bone = arg_int(ctx, 2);
    if (!q || frame < 0 || frame >= q->frame_count || bone < 0 || bone >= q->bone_count)
        return push_number(ctx, 0);
    // Bones lie together frame by frame: with 10 bones, bone 3 of frame 2 is entry 23, so its
    // centre starts at number 69 and its rotation at 207.
    size_t k = size_t(frame) * size_t(q->bone_count) + size_t(bone);
    arg_floats(ctx, 3, q->centres + 3 * k, 3);
    arg_floats(ctx, 4, q->rotations + 9 * k, 9);
    return push_number(ctx, 1);
}

duk_ret_t native_pose_statue_from_sequence(duk_context* ctx)
{
    statue* s = statue_at_script_index(arg_int(ctx, 0));
    const pose_sequence* q = sequence_at(arg_int(ctx, 1));
    double f = arg_number(ctx, 2);
    // give_bones stands last, so an unknown statue or sequence never causes an allocation.
    if (!s || !q || !give_bones(s, q->bone_count))
        return push_number(ctx, 0);
    const size_t n = size_t(q->bone_count);
    memcpy(s->bone_rest, q->rest, sizeof(float) * 3 * n);
    const int last = q->frame_count - 1;
    int i = 0;
    float t = 0.0f;
    // With 5 frames, 2.25 gives i = 2 and t = 0.25, 9 gives frame 4 with t = 0, and a negative
    // value gives frame 0. The sequence does not wrap round.
    if (f >= double(last))
        i = last;
    else if (f > 0.0) {
        i = int(std::trunc(f));
        t = float(f - double(i));
    }
    const float* c0 = q->centres + 3 * n * size_t(i);
    const float* r0 = q->rotations + 9 * n * size_t(i);
    // Needed for more than speed: at the last frame there is no next one, and t is always 0 there,
    // so the code below never reads past the arrays.
    if (t == 0.0f) {
        memcpy(s->bone_centres, c0, sizeof(float) * 3 * n);
        memcpy(s->bone_rotations, r0, sizeof(float) * 9 * n);
        return push_number(ctx, 1);
    }
    const float* c1 = c0 + 3 * n;
    const float* r1 = r0 + 9 * n;
    for (size_t k = 0; k < 3 * n; ++k)
        s->bone_centres[k] = c0[k] + (c1[k] - c0[k]) * t;
    // Rotations are blended number by number, just like the centres: at t = 0.25, entries 0 and 1
    // give 0.25.
    for (size_t k = 0; k < 9 * n; ++k)
        s->bone_rotations[k] = r0[k] + (r1[k] - r0[k]) * t;
    return push_number(ctx, 1);
}

duk_ret_t native_add_billboard(duk_context* ctx)
{
    if (!script_loading)
        return push_number(ctx, -1);
    // Only the script's own billboards count against the limit, not those of the track's file.
    if (track.billboards.count - first_script_billboard() >= kMaxScriptBillboards) {
        log_printf("A track script may add at most %d billboards\n", kMaxScriptBillboards);
        return push_number(ctx, -1);
    }
    const char* given = arg_text(ctx, 5);
    uint8_t tint[4];
    // The given text may carry a tint besides the file name. Only the file part goes to the check;
    // create_billboard gets the whole text, and the tint read here is not used further.
    const char* file = billboard_texture_part(given, tint);
    if (!script_file_allowed(file))
        return push_number(ctx, -1);
    int i = create_billboard(arg_coordinate(ctx, 0), arg_coordinate(ctx, 1), arg_coordinate(ctx, 2),
                             arg_coordinate(ctx, 3), arg_coordinate(ctx, 4), given[0] ? given : nullptr);
    return push_number(ctx, i < 0 ? -1 : i - first_script_billboard());
}

duk_ret_t native_find_billboard(duk_context* ctx)
{
    const char* name = arg_text(ctx, 0);
    // Unlike in native_find_statue, an empty name does not match everything: tid stays 0 and finds
    // billboards whose texture is 0.
    int tid = 0;
    if (name[0] && !(tid = find_texture(name)))
        return push_number(ctx, -1);
    int start = arg_int(ctx, 1);
    long long from = (long long)start + first_script_billboard();
    // As with statues, a start before the list searches it from the beginning, so negative script
    // indices reach the track's own billboards here, though the changers refuse them.
    if (start == kInvalidInt || from < 0)
        from = 0;
    for (long long i = from; i < track.billboards.count; ++i)
        if (track_billboard(int(i))->texture == tid)
            return push_number(ctx, double(i - first_script_billboard()));
    return push_number(ctx, -1);
}

duk_ret_t native_move_billboard(duk_context* ctx)
{
    billboard* b = script_billboard(arg_int(ctx, 0));
    if (!b)
        return push_number(ctx, 0);
    float x = arg_coordinate(ctx, 1), height = arg_coordinate(ctx, 2), z = arg_coordinate(ctx, 3);
    b->position[0] = x;
    // The height is relative to the ground under the new point: ground at 12 and a height of 3
    // give 15. It is worked out once, so later terrain changes do not move the billboard.
    b->position[1] = ground_at(x, z) + height;
    b->position[2] = z;
    return push_number(ctx, 1);
}

duk_ret_t native_move_billboard_absolute(duk_context* ctx)
{
    billboard* b = script_billboard(arg_int(ctx, 0));
    if (!b)
        return push_number(ctx, 0);
    b->position[0] = arg_coordinate(ctx, 1);
    // Here the vertical position is used as given, without the ground.
    b->position[1] = arg_coordinate(ctx, 2);
    b->position[2] = arg_coordinate(ctx, 3);
    return push_number(ctx, 1);
}

duk_ret_t native_size_billboard(duk_context* ctx)
{
    billboard* b = script_billboard(arg_int(ctx, 0));
    if (!b)
        return push_number(ctx, 0);
    b->size = arg_coordinate(ctx, 1);
    return push_number(ctx, 1);
}

duk_ret_t native_color_billboard(duk_context* ctx)
{
    billboard* b = script_billboard(arg_int(ctx, 0));
    if (!b)
        return push_number(ctx, 0);
    // Clamping first keeps the byte from wrapping, and the added half rounds to nearest: 0.5 gives
    // 128 and 1 gives 255. A missing component reads as 0, the fourth included.
    for (int c = 0; c < 4; ++c)
        b->tint[c] = uint8_t(std::trunc(clamp01(arg_float(ctx, 1 + c)) * 255.0f + 0.5f));
    return push_number(ctx, 1);
}

} // namespace script_detail

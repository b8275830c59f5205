// Texture animations: the ".seq" reader (after its "ANIM1" token), the
// per-frame update that writes the frame due into the texture, and the
// script-drawn frame that track scripts paste rectangles of frames into.
//
// A ".seq" file: four integers (play-order length, frame count, tics per
// step, loop flag), the play order, then each frame as "V6" or "V7" image
// data or "PNG" and a data-file name on the rest of the line. All frames
// share one size and channel count; each is fitted to powers of two and at
// most 65536 pixels at its top level.
#include "core/textures.h"
#include "core/textures_local.h"

#include "core/alloc.h"
#include "core/fatal.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/images.h"
#include "core/limits.h"
#include "core/mips.h"
#include "core/texture_upload.h"

#include "platform/log.h"

#include <cctype>
#include <cmath>
#include <initializer_list>
#include <cstdint>
#include <cstring>

#include "core/gl_api.h"

using namespace texture_detail;

namespace {

constexpr int kFramePixelLimit = 65536;

texture_animation* find_animation(int tid)
{
    for (int i = 0; i < animations.count; ++i) {
        auto* animation = static_cast<texture_animation**>(animations.data)[i];
        if (animation->tid == tid)
            return animation;
    }
    return nullptr;
}

// Writes every level of a chain into the animation's texture.
void write_levels(int tid, const uint8_t* pixels, int width, int height, int channels)
{
    glBindTexture(GL_TEXTURE_2D, GLuint(tid));
    const GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
    int w = width, h = height;
    for (int level = 0;; ++level) {
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, format, GL_UNSIGNED_BYTE, pixels);
        if (w == 1 && h == 1)
            break;
        pixels += size_t(w) * size_t(h) * size_t(channels);
        w = next_side(w);
        h = next_side(h);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// One frame after its token. 0 after the reason was shown (or, with no
// token at all, silently).
int read_frame(file_stream* stream, int index, animation_frame* frame)
{
    char token[16];
    if (file_scanf(stream, "%15s", token) != 1)
        return 0;
    uint8_t* pixels = nullptr;
    int width, height, channels;
    if (strcmp(token, "V6") == 0 || strcmp(token, "V7") == 0) {
        if (!read_v7(token, stream, &pixels, &width, &height))
            return 0;
        channels = 4;
    } else if (strcmp(token, "PNG") == 0) {
        char line[kMaxTextToken + 1];
        if (!file_read_line(stream, line, sizeof line)) {
            core_show_messagef("EOF while reading .seq");
            return 0;
        }
        char* start = line;
        while (*start && isspace((unsigned char)*start))
            ++start;
        char* end = start + strlen(start);
        while (end > start && isspace((unsigned char)end[-1]))
            --end;
        *end = '\0';
        char* info = nullptr;
        // The frame's name comes from the file: it passes the one check of
        // outside names before it is opened.
        if (!check_outside_name(start) || !read_png(start, &pixels, &width, &height, &channels, &info)) {
            core_show_messagef("Can't read %.900s", start);
            return 0;
        }
        checked_free(info);
    } else {
        core_show_messagef("Error reading .seq frame %d", index);
        return 0;
    }
    if (!fit_image_chain(&pixels, &width, &height, channels, kFramePixelLimit, 0)) {
        checked_free(pixels);
        return 0;
    }
    *frame = {width, height, channels, pixels};
    return 1;
}

// The first paste step: the nearest pixel to a fraction of a side, halves
// going down, in single precision as the scripts have always had it.
int64_t pixel_start(float fraction, int side)
{
    return int64_t(std::ceil(fraction * float(side) - 0.5f));
}

// Moves a start below 0 up to 0, taking the same off the count and moving
// the other start of the axis forward. False when nothing is left.
bool clip_start(int64_t* start, int64_t* other, int64_t* count, int side)
{
    if (*start < 0) {
        *count += *start;
        if (*count < 0)
            return false;
        *other -= *start;
        *start = 0;
    }
    return *start < side;
}

void blend_pixel(const uint8_t* s, uint8_t* d)
{
    const int sa = s[3], da = d[3];
    if (sa == 0) {
        if (da == 0)
            memcpy(d, s, 4);
    } else if (sa == 255 || da == 0) {
        memcpy(d, s, 4);
    } else if (da == 255) {
        for (int c = 0; c < 3; ++c)
            d[c] = uint8_t((s[c] * sa + d[c] * (255 - sa)) / 255);
    } else {
        const int n = da * (255 - sa) + sa * 255;
        for (int c = 0; c < 3; ++c)
            d[c] = uint8_t((s[c] * sa * 255 + d[c] * da * (255 - sa)) / n);
        d[3] = uint8_t(sa + da * (255 - sa) / 255);
    }
}

} // namespace

void texture_detail::free_animation(texture_animation* animation)
{
    if (!animation)
        return;
    for (int i = 0; i < animation->frame_count; ++i)
        checked_free(animation->frames[i].pixels);
    checked_free(animation->custom);
    checked_free(animation);
}

int load_texture_animation(file_stream* stream, int wrap_flags)
{
    make_tables();
    int length, frame_count, tics_per_step, loop;
    if (file_scanf(stream, "%d %d %d %d", &length, &frame_count, &tics_per_step, &loop) != 4 || length <= 0 ||
        frame_count <= 0)
        return 0;
    if (length > kMaxSeqLength || frame_count > kMaxSeqFrames) {
        core_show_messagef("Too many frames reading .seq");
        return 0;
    }
    // A step of no tics would divide by zero at every update.
    if (tics_per_step <= 0) {
        core_show_messagef("Bad tics per step reading .seq");
        return 0;
    }

    const size_t bytes = sizeof(texture_animation) + size_t(frame_count) * sizeof(animation_frame) +
                         size_t(length) * sizeof(int);
    auto* animation = static_cast<texture_animation*>(alloc_or_die(bytes));
    animation->tid = 0;
    animation->length = length;
    animation->frame_count = 0; // frames read so far, for freeing
    animation->shown = 0;
    animation->tics_per_step = tics_per_step;
    animation->loop = loop;
    animation->start_tic = 0;
    animation->stopped = 0;
    animation->frames = reinterpret_cast<animation_frame*>(animation + 1);
    animation->custom = nullptr;
    animation->order = reinterpret_cast<int*>(animation->frames + frame_count);

    for (int i = 0; i < length; ++i) {
        if (file_scanf(stream, "%d ", &animation->order[i]) != 1) {
            free_animation(animation);
            return 0;
        }
        // Every step must show a frame the file has.
        if (animation->order[i] < 0 || animation->order[i] >= frame_count) {
            core_show_messagef("Frame %d out of range reading .seq", animation->order[i]);
            free_animation(animation);
            return 0;
        }
    }
    for (int i = 0; i < frame_count; ++i) {
        animation_frame frame;
        if (!read_frame(stream, i, &frame)) {
            free_animation(animation);
            return 0;
        }
        animation->frames[i] = frame;
        animation->frame_count = i + 1;
        const animation_frame& first = animation->frames[0];
        if (frame.width != first.width || frame.height != first.height) {
            core_show_messagef("Width/height mismatch reading .seq");
            free_animation(animation);
            return 0;
        }
        if (frame.channels != first.channels) {
            core_show_messagef("Depth mismatch reading .seq");
            free_animation(animation);
            return 0;
        }
    }

    animation->shown = animation->order[0];
    const animation_frame& shown = animation->frames[animation->shown];
    animation->tid = upload_texture(shown.pixels, shown.width, shown.height, shown.channels, wrap_flags);
    if (!animation->tid) {
        free_animation(animation);
        return 0;
    }
    // With no room in the table the texture stays, showing its first frame.
    if (!dyn_array_append(&animations, &animation)) {
        int tid = animation->tid;
        free_animation(animation);
        return tid;
    }
    return animation->tid;
}

void update_animated_textures(int tic)
{
    if (tic < 0)
        return;
    for (int i = 0; i < animations.count; ++i) {
        auto* animation = static_cast<texture_animation**>(animations.data)[i];
        if (animation->stopped)
            continue;
        int64_t elapsed = int64_t(tic) - animation->start_tic;
        int64_t step = (elapsed > 0 ? elapsed : 0) / animation->tics_per_step;
        if (animation->loop)
            step %= animation->length;
        else if (step > animation->length - 1)
            step = animation->length - 1;
        const int index = animation->order[step];
        if (index == animation->shown)
            continue;
        const animation_frame& frame = animation->frames[index];
        write_levels(animation->tid, frame.pixels, frame.width, frame.height, frame.channels);
        animation->shown = index;
    }
}

void start_texture_animation(int tid, int tic)
{
    if (texture_animation* animation = find_animation(tid)) {
        animation->start_tic = tic;
        animation->stopped = 0;
    }
}

void stop_texture_animation(int tid)
{
    if (texture_animation* animation = find_animation(tid))
        animation->stopped = 1;
}

int begin_custom_frame(int tid)
{
    texture_animation* animation = find_animation(tid);
    if (!animation)
        return 0;
    const animation_frame& first = animation->frames[0];
    if (!animation->custom)
        animation->custom =
            static_cast<uint8_t*>(alloc_or_die(image_chain_bytes(first.width, first.height, first.channels)));
    memset(animation->custom, 0, size_t(first.width) * size_t(first.height) * size_t(first.channels));
    return 1;
}

int paste_custom_frame(int tid, int n, float src_x, float src_y, float dst_x, float dst_y, float width,
                       float height)
{
    texture_animation* animation = find_animation(tid);
    if (!animation || n < 0 || n >= animation->frame_count || !animation->custom)
        return 0;
    // Script numbers become pixel counts below; a value that is not finite
    // or far outside the frame has no pixel to name and is refused first.
    for (float v : {src_x, src_y, dst_x, dst_y, width, height})
        if (!std::isfinite(v) || std::fabs(v) > kMaxCustomFrameFraction) {
            log_printf("Custom frame position or size %g refused\n", double(v));
            return 0;
        }
    const animation_frame& first = animation->frames[0];
    const int w = first.width, h = first.height, channels = first.channels;
    int64_t sx = pixel_start(src_x, w), dx = pixel_start(dst_x, w);
    int64_t sy = pixel_start(src_y, h), dy = pixel_start(dst_y, h);
    int64_t columns = w - (sx > dx ? sx : dx);
    int64_t cut = int64_t(width * float(w));
    if (cut < columns)
        columns = cut;
    int64_t rows = h - (sy > dy ? sy : dy);
    cut = int64_t(height * float(h));
    if (cut < rows)
        rows = cut;
    if (!clip_start(&sx, &dx, &columns, w) || !clip_start(&sy, &dy, &rows, h) ||
        !clip_start(&dx, &sx, &columns, w) || !clip_start(&dy, &sy, &rows, h))
        return 0;
    if (columns <= 0 || rows <= 0)
        return 0;

    const uint8_t* source = animation->frames[n].pixels;
    uint8_t* target = animation->custom;
    const size_t stride = size_t(w) * size_t(channels);
    for (int64_t row = 0; row < rows; ++row) {
        const uint8_t* s = source + size_t(sy + row) * stride + size_t(sx) * channels;
        uint8_t* d = target + size_t(dy + row) * stride + size_t(dx) * channels;
        if (channels != 4) {
            memcpy(d, s, size_t(columns) * channels);
            continue;
        }
        for (int64_t x = 0; x < columns; ++x)
            blend_pixel(s + x * 4, d + x * 4);
    }
    return 1;
}

int end_custom_frame(int tid)
{
    texture_animation* animation = find_animation(tid);
    if (!animation || !animation->custom)
        return 0;
    const animation_frame& first = animation->frames[0];
    build_mip_chain(animation->custom, first.width, first.height, first.channels);
    write_levels(animation->tid, animation->custom, first.width, first.height, first.channels);
    return 1;
}

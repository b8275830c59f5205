// The texture cache: read_texture with its format dispatch and "LINK"
// redirects, lookups with generation stamps, the sweep, and the decoded-image
// cache.
#include "core/textures.h"
#include "core/textures_local.h"

#include "core/alloc.h"
#include "core/fatal.h"
#include "core/file_index.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/images.h"
#include "core/intern.h"
#include "core/limits.h"
#include "core/mips.h"
#include "core/settings.h"
#include "core/texture_upload.h"

#include "platform/log.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/gl_api.h"

// Loads textures and images by name and remembers them until a sweep. A texture name is first
// swapped through the link table, then looked up by find_texture. Only a miss opens the file,
// where the first token picks a reader, PNG is the fallback and a redirect re-enters
// read_texture_at. New entries carry the current texture_generation and later lookups renew the
// stamp, so what is still wanted must be looked up after the number changes and before
// delete_textures drops the stale rest. A stamp of 0 survives every sweep except a full one.
int texture_generation = 0;

namespace texture_detail {

// An element_size of 0 marks a table that is not set up yet. The first three are set up by
// make_tables, images by read_image_cached.
dyn_array textures{nullptr, 0, 0, 0};
dyn_array animations{nullptr, 0, 0, 0};
dyn_array links{nullptr, 0, 0, 0};
dyn_array images{nullptr, 0, 0, 0};

// Cheap to call before each use. It also revives the tables after delete_textures(1), which sets
// their element sizes back to 0.
void make_tables()
{
    if (textures.element_size == 0)
        dyn_array_init(&textures, sizeof(texture*));
    if (animations.element_size == 0)
        dyn_array_init(&animations, sizeof(texture_animation*));
    if (links.element_size == 0)
        dyn_array_init(&links, sizeof(texture_link));
}

// 32-bit FNV-1a with A to Z folded to lower case, so "Mud.png" and "mud.png" hash alike. Other
// bytes are hashed as they are, and the multiplication wraps by design.
uint32_t lower_name_hash(const char* text)
{
    uint32_t hash = 2166136261u;
    for (; *text; ++text) {
        unsigned c = (unsigned char)*text;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

// Closes the gap and keeps the order: with 5 elements and index 2, the last 2 move down. It frees
// nothing an element points to, so the caller must do that first, and index must be below count.
void remove_at(dyn_array* array, int index)
{
    char* base = static_cast<char*>(array->data);
    size_t size = size_t(array->element_size);
    memmove(base + size_t(index) * size, base + size_t(index + 1) * size, size_t(array->count - index - 1) * size);
    --array->count;
}

} // namespace texture_detail

using namespace texture_detail;

namespace {

// Target a link keeps when its own text leads nowhere. The load that meets the failure returns 0,
// but later loads of that name get this texture.
constexpr const char* kLinkDefault = "@colors/white.png";

// The table holds pointers, so a record stays where it is when the table grows or closes a gap.
texture* entry(int i)
{
    return static_cast<texture**>(textures.data)[i];
}

// The texture's file, or null with a message when debugging.
file_stream* open_texture_file(const char* name)
{
    file_stream* stream = file_open(name, "rb");
    if (!stream && settings.debug_level != 0)
        core_show_messagef("Can't open texture \"%.900s\"", name);
    return stream;
}

cached_image* image_entry(int i)
{
    return static_cast<cached_image**>(images.data)[i];
}

texture_animation* animation_entry(int i)
{
    return static_cast<texture_animation**>(animations.data)[i];
}

// Links are stored by value, so this pointer goes stale once the table grows. Keep an index across
// anything that may add a link.
texture_link* link_entry(int i)
{
    return static_cast<texture_link*>(links.data) + i;
}

// Clearing the lowest set bit leaves 0 only for a power of two: 64 & 63 is 0, while 96 & 95 is 64.
// The first test keeps 0 out.
bool is_power_of_two(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The cache's name rule: the first entry equal exactly or ignoring case; a
// match of the second kind is shown. -1 when none. Entries whose lowered
// name hashes differently can match neither way and are passed over.
template <typename Entry>
int find_by_name(int count, Entry entry_of, const char* name)
{
    const uint32_t hash = lower_name_hash(name);
    for (int i = 0; i < count; ++i) {
        const auto* candidate = entry_of(i);
        if (candidate->name_hash != hash)
            continue;
        if (strcmp(candidate->name, name) == 0)
            return i;
        // An entry differing only in case ends the search, even if an exact match stands further
        // on.
        if (file_name_compare(candidate->name, name) == 0) {
            core_show_messagef("Warning: case mismatch on '%.900s'", name);
            return i;
        }
    }
    return -1;
}

// The marks are case-sensitive and include the dot, so "fence-hrepeat.png" repeats along s only.
// "-hrepeat." does not contain "-repeat.", because the dash must stand right before the r.
int texture_wrap_flags(const char* name)
{
    if (strstr(name, "-repeat."))
        return upload_repeat_s | upload_repeat_t;
    int flags = 0;
    if (strstr(name, "-hrepeat."))
        flags |= upload_repeat_s;
    if (strstr(name, "-vrepeat."))
        flags |= upload_repeat_t;
    return flags;
}

// Step 11 of a load: the entry that remembers the texture. A table that
// cannot grow leaves the texture unlisted.
int register_texture(int tid, const char* name, int width, int height, int bytes, char* info, bool warn_size)
{
    if (warn_size && (!is_power_of_two(width) || !is_power_of_two(height)))
        core_show_messagef("Warning: Non power of 2 texture '%.950s'", name);
    size_t length = strlen(name);
    // Record and name share one block, so freeing the record frees the name too.
    auto* t = static_cast<texture*>(alloc_or_die(sizeof(texture) + length + 1));
    t->tid = tid;
    t->generation = texture_generation;
    t->bytes = bytes;
    t->info = info;
    t->name = reinterpret_cast<char*>(t + 1);
    memcpy(t->name, name, length + 1);
    t->name_hash = lower_name_hash(name);
    // The entry would have owned info, so it is released here when there is no entry. The tid is
    // still returned and usable.
    if (!dyn_array_append(&textures, &t)) {
        checked_free(info);
        checked_free(t);
    }
    return tid;
}

// Needed because follow_link and read_texture_at call each other; depth counts the redirects
// between them.
int read_texture_at(const char* name, int depth);

// A "LINK" file: the name redirects to the texture its text names.
int follow_link(file_stream* stream, const char* name, int depth)
{
    // The link is listed before its target is loaded, pointing at the default. A file that
    // redirects to itself therefore finds its own entry on the nested load and ends at the default
    // instead of opening itself again. If the table cannot grow, index is -1 and only the depth
    // limit stops such a loop.
    texture_link link{intern_text(name), intern_text(kLinkDefault)};
    int index = dyn_array_append(&links, &link) ? links.count - 1 : -1;

    char target[kMaxTextToken + 1];
    // The buffer is one byte longer than the most that is read, leaving room for the terminator.
    size_t n = file_read(stream, target, kMaxTextToken);
    // Closed before the nested load, so a chain of redirects holds no more than one file open.
    file_close(stream);
    target[n] = '\0';
    char* start = target;
    while (*start && isspace((unsigned char)*start))
        ++start;
    char* end = start + strlen(start);
    while (end > start && isspace((unsigned char)end[-1]))
        --end;
    *end = '\0';

    // The target comes from a data file, which may come from anywhere: it
    // must pass the one check of outside names (after its full-detail mark).
    const char* checked = start[0] == '!' ? start + 1 : start;
    if (!check_outside_name(checked))
        return 0;
    // The name is passed with its mark, which the nested call strips and acts on.
    int tid = read_texture_at(start, depth + 1);
    if (!tid)
        return 0;
    // Stores the name of the texture finally reached, so with A to B to C, A points straight at C.
    // This matters because read_texture_at makes just one pass through the links. The entry is
    // fetched again by index, as the nested load may have moved the table.
    for (int i = 0; i < textures.count; ++i)
        if (entry(i)->tid == tid) {
            if (index >= 0)
                link_entry(index)->target = intern_text(entry(i)->name);
            break;
        }
    return tid;
}

// The formats other than PNG, recognised by their first token. The tid, or
// 0 to go on with the PNG attempt; *returned is set when the result stands
// as it is (a redirect). The stream is closed either way.
int read_tokened(file_stream* stream, const char* token, const char* name, int detail, int wrap, int memory_before,
                 int depth, bool* returned)
{
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, channels = 0;
    int ok = 0;
    if (strcmp(token, "V7") == 0) {
        ok = read_v7(token, stream, &pixels, &width, &height);
        channels = 4;
    } else if (strcmp(token, "V6") == 0) {
        ok = read_v6(token, stream, &pixels, &width, &height);
        channels = 3;
    } else if (strcmp(token, "P3") == 0 || strcmp(token, "P6") == 0) {
        ok = read_ppm(token, stream, &pixels, &width, &height);
        channels = 3;
    } else if (strcmp(token, "ANIM1") == 0) {
        // The size is passed as 0 x 0 and without the size warning. The entry also keeps the
        // animation alive: delete_textures frees animations whose tid has no entry.
        int tid = load_texture_animation(stream, wrap);
        file_close(stream);
        if (!tid)
            return 0;
        return register_texture(tid, name, 0, 0, texture_memory_total - memory_before, nullptr, false);
    } else if (strcmp(token, "LINK") == 0) {
        *returned = true;
        // Marked as final even when the result is 0, so a broken redirect is not tried as a PNG.
        // follow_link closes the stream.
        return follow_link(stream, name, depth);
    }
    file_close(stream);
    // An unknown token and a failed read both arrive here with ok at 0, and both lead to the PNG
    // attempt.
    if (!ok)
        return 0;
    // These formats carry no info text and are never compressed.
    int tid = prepare_texture_upload(pixels, width, height, channels, detail, wrap, name);
    checked_free(pixels);
    if (!tid)
        return 0;
    // The bytes recorded are the growth of texture_memory_total since read_texture_at noted it.
    return register_texture(tid, name, width, height, texture_memory_total - memory_before, nullptr, true);
}

int read_png_texture(const char* name, int detail, int wrap, int memory_before)
{
    uint8_t* pixels;
    int width, height, channels;
    char* info;
    if (!read_png(name, &pixels, &width, &height, &channels, &info))
        return 0;
    int flags = wrap;
    // The file can ask for compression in its info text. Setting 0 overrules that request, 2
    // compresses regardless, and other values leave the choice to the file.
    if (info && strstr(info, "[compress]"))
        flags |= upload_compress;
    if (settings.texture_compression == 0)
        flags &= ~upload_compress;
    else if (settings.texture_compression == 2)
        flags |= upload_compress;
    int tid = prepare_texture_upload(pixels, width, height, channels, detail, flags, name);
    checked_free(pixels);
    // Until register_texture takes it over, info belongs to this function.
    if (!tid) {
        checked_free(info);
        return 0;
    }
    return register_texture(tid, name, width, height, texture_memory_total - memory_before, info, true);
}

int read_texture_at(const char* name, int depth)
{
    make_tables();
    // The first load has depth 0, so exactly kMaxLinkDepth redirects are allowed.
    if (depth > kMaxLinkDepth) {
        core_show_messagef("Too many redirects at '%.900s'", name);
        return 0;
    }
    const int memory_before = texture_memory_total;
    int detail = settings.texture_detail;
    // The mark is dropped before any lookup, so "!a.png" and "a.png" share one entry. Full detail
    // thus takes effect only if this call does the loading.
    if (name[0] == '!') {
        ++name;
        detail = 0;
    }
    // Links match by exact spelling, unlike the texture lookup below, which tolerates a difference
    // in case.
    for (int i = 0; i < links.count; ++i)
        if (strcmp(link_entry(i)->name, name) == 0) {
            name = link_entry(i)->target;
            break;
        }
    if (int tid = find_texture(name))
        return tid;

    file_stream* stream = open_texture_file(name);
    if (!stream)
        return 0;
    char token[16];
    // A file without any token fails here and is not tried as a PNG.
    if (file_scanf(stream, "%15s", token) != 1) {
        file_close(stream);
        return 0;
    }
    // The name may have been replaced by a link's target by now, so the marks of the target count,
    // not those of the link.
    const int wrap = texture_wrap_flags(name);
    // The name may be a link's interned target; a nested load never frees it.
    bool returned = false;
    int tid = read_tokened(stream, token, name, detail, wrap, memory_before, depth, &returned);
    if (tid || returned)
        return tid;
    return read_png_texture(name, detail, wrap, memory_before);
}

} // namespace

int read_texture(const char* name)
{
    if (!name)
        return 0;
    return read_texture_at(name, 0);
}

// For a stream already past its "LINK" token. The stream is closed on return, so the caller must
// not close it again.
int read_texture_link(file_stream* stream, const char* name)
{
    make_tables();
    return follow_link(stream, name, 0);
}

int find_texture(const char* name)
{
    int i = find_by_name(textures.count, entry, name);
    if (i < 0)
        return 0;
    texture* t = entry(i);
    // Counts the bytes once per generation: an entry stamped 3 found during 4 adds its bytes and
    // becomes 4, and the next lookup adds nothing. A stamp of 0 is left alone.
    if (t->generation != 0 && t->generation != texture_generation) {
        texture_memory_total += t->bytes;
        t->generation = texture_generation;
    }
    return t->tid;
}

// The pointer lasts until the entry is swept. delete_textures also uses the null result to tell
// that a texture is gone.
const char* get_texture_name(int tid)
{
    for (int i = 0; i < textures.count; ++i)
        if (entry(i)->tid == tid)
            return entry(i)->name;
    return nullptr;
}

// Null for an unknown tid and also for a texture without info text, as with the formats other than
// PNG.
const char* get_texture_info(int tid)
{
    for (int i = 0; i < textures.count; ++i)
        if (entry(i)->tid == tid)
            return entry(i)->info;
    return nullptr;
}

void delete_textures(int all)
{
    // Only the value 1 means everything, including entries stamped 0. Any other value sweeps just
    // the stale ones.
    auto swept = [all](int generation) {
        return all == 1 || (generation != 0 && generation != texture_generation);
    };
    // Runs backwards so that remove_at shifts only entries already visited; going forwards would
    // skip the one after each removal.
    for (int i = textures.count - 1; i >= 0; --i) {
        texture* t = entry(i);
        if (!swept(t->generation))
            continue;
        if (settings.debug_level != 0)
            core_show_messagef("deleting tid %d (%.900s)", t->tid, t->name);
        GLuint name = GLuint(t->tid);
        glDeleteTextures(1, &name);
        checked_free(t->info);
        checked_free(t);
        remove_at(&textures, i);
    }
    for (int i = images.count - 1; i >= 0; --i) {
        cached_image* image = image_entry(i);
        if (!swept(image->generation))
            continue;
        if (settings.debug_level != 0)
            core_show_messagef("deleting image %.900s", image->name);
        // Pixel pointers handed out earlier by read_image_cached for this image end here.
        checked_free(image->pixels);
        checked_free(image);
        remove_at(&images, i);
    }
    // Must follow the texture loop, since an animation goes when its texture entry no longer
    // exists.
    for (int i = animations.count - 1; i >= 0; --i) {
        texture_animation* animation = animation_entry(i);
        if (get_texture_name(animation->tid))
            continue;
        if (settings.debug_level != 0)
            core_show_messagef("deleting anim %d for tid %d", i, animation->tid);
        free_animation(animation);
        remove_at(&animations, i);
    }
    // Links are dropped only here; a partial sweep keeps them. The zero sizes make the next load
    // set the tables up afresh.
    if (all == 1) {
        dyn_array_free(&textures);
        dyn_array_free(&animations);
        dyn_array_free(&links);
        dyn_array_free(&images);
        textures.element_size = animations.element_size = links.element_size = images.element_size = 0;
    }
}

// Hands out four-channel pixels that stay the cache's property: the caller must not free them or
// use them after a sweep takes the image. Redirects are not followed here, as a "LINK" token falls
// through to the PNG attempt.
int read_image_cached(const char* name, uint8_t** pixels, int* width, int* height)
{
    if (images.element_size == 0)
        dyn_array_init(&images, sizeof(cached_image*));
    int detail = settings.texture_detail;
    if (name[0] == '!') {
        ++name;
        detail = 0;
    }
    int found = find_by_name(images.count, image_entry, name);
    // A hit returns the chain as first loaded, whatever detail is asked for now.
    if (found >= 0) {
        cached_image* image = image_entry(found);
        if (image->generation != 0 && image->generation != texture_generation)
            image->generation = texture_generation;
        *pixels = image->pixels;
        *width = image->width;
        *height = image->height;
        return 1;
    }

    file_stream* stream = open_texture_file(name);
    if (!stream)
        return 0;
    char token[16];
    uint8_t* chain = nullptr;
    int w = 0, h = 0, channels = 0, ok = 0;
    bool tokened = false;
    if (file_scanf(stream, "%15s", token) == 1) {
        if (strcmp(token, "V7") == 0) {
            tokened = true;
            ok = read_v7(token, stream, &chain, &w, &h);
            channels = 4;
        } else if (strcmp(token, "V6") == 0) {
            tokened = true;
            ok = read_v6(token, stream, &chain, &w, &h);
            channels = 3;
        } else if (strcmp(token, "P3") == 0 || strcmp(token, "P6") == 0) {
            tokened = true;
            ok = read_ppm(token, stream, &chain, &w, &h);
            channels = 3;
        }
    }
    // The PNG reader takes the name rather than this stream, so the stream is finished with in
    // either case.
    file_close(stream);
    if (!tokened) {
        char* info = nullptr;
        ok = read_png(name, &chain, &w, &h, &channels, &info);
        checked_free(info);
    }
    if (!ok)
        return 0;
    if (!fit_image_chain(&chain, &w, &h, channels, 0, detail)) {
        checked_free(chain);
        return 0;
    }
    // Widens the whole chain in one run, since the levels lie end to end: 4 x 4 takes 16 + 4 + 1 =
    // 21 pixels. Pixel 2 moves from bytes 6 to 8 to bytes 8 to 10, with opaque alpha at 11.
    if (channels == 3) {
        uint8_t* wide = alloc_image_chain(w, h, 4);
        if (!wide) {
            checked_free(chain);
            return 0;
        }
        for (size_t i = 0, n = image_chain_pixels(w, h); i < n; ++i) {
            memcpy(wide + i * 4, chain + i * 3, 3);
            wide[i * 4 + 3] = 255;
        }
        checked_free(chain);
        chain = wide;
    }
    size_t length = strlen(name);
    auto* image = static_cast<cached_image*>(alloc_or_die(sizeof(cached_image) + length + 1));
    *image = {w, h, 4, chain, texture_generation, reinterpret_cast<char*>(image + 1), lower_name_hash(name)};
    memcpy(image->name, name, length + 1);
    // A table that cannot grow: the caller still gets the pixels, which are
    // then never freed (as the cache promised to own them).
    dyn_array_append(&images, &image);
    *pixels = chain;
    *width = w;
    *height = h;
    return 1;
}

// Compares addresses, not contents, so it answers only for a pointer that read_image_cached gave
// out.
const char* get_image_name(const uint8_t* pixels)
{
    for (int i = 0; i < images.count; ++i)
        if (image_entry(i)->pixels == pixels)
            return image_entry(i)->name;
    return nullptr;
}

int texture_count()
{
    return textures.count;
}

const texture* texture_at(int index)
{
    return index >= 0 && index < textures.count ? entry(index) : nullptr;
}

int texture_link_count()
{
    return links.count;
}

// Points into the table itself, so it is good only until another link is added or the tables are
// freed.
const texture_link* texture_link_at(int index)
{
    return index >= 0 && index < links.count ? link_entry(index) : nullptr;
}

int cached_image_count()
{
    return images.count;
}

int texture_animation_count()
{
    return animations.count;
}

texture_animation* texture_animation_at(int index)
{
    return index >= 0 && index < animations.count ? animation_entry(index) : nullptr;
}

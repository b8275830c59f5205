// Gzip streams: the header (RFC 1952) parsed here, raw inflate from zlib,
// inflated bytes handed out from a 1 KiB window refilled from a 16 KiB input
// buffer. The trailer (CRC-32 and length) is not checked.
#include "core/alloc.h"
#include "core/files_local.h"

#include "platform/log.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr int kFlagHeaderCrc = 2;
constexpr int kFlagExtra = 4;
constexpr int kFlagName = 8;
constexpr int kFlagComment = 16;
constexpr int kFlagsReserved = 0xE0;

enum class header_result { bad, whole, cut };

// Parses the header from the first block alone; *length is the header's size
// in the block. A header cut by the block's end counts as whole when only a
// name or comment is missing (inflation then starts with the next block), and
// fails when the extra field or the header CRC is missing.
header_result parse_header(const unsigned char* block, size_t n, size_t* length)
{
    if (n < 4 || block[0] != 31 || block[1] != 139 || block[2] != 8)
        return header_result::bad;
    int flags = block[3];
    if (flags & kFlagsReserved)
        return header_result::bad;
    bool extra_done = !(flags & kFlagExtra);
    auto cut = [&] {
        if (!extra_done || (flags & kFlagHeaderCrc))
            return header_result::bad;
        *length = n;
        return header_result::cut;
    };
    size_t p = 4 + 6; // modification time, extra flags, system
    if (p > n)
        return cut();
    if (flags & kFlagExtra) {
        if (p + 2 > n)
            return cut();
        p += 2 + (block[p] | size_t(block[p + 1]) << 8);
        if (p > n)
            return cut();
        extra_done = true;
    }
    for (int text_flag : {kFlagName, kFlagComment}) {
        if (!(flags & text_flag))
            continue;
        const void* zero = memchr(block + p, 0, n - p);
        if (!zero)
            return cut();
        p = size_t(static_cast<const unsigned char*>(zero) - block) + 1;
    }
    if (flags & kFlagHeaderCrc) {
        p += 2;
        if (p > n)
            return cut();
    }
    *length = p;
    return header_result::whole;
}

// Corrupt or truncated data ends the stream: later reads hand out what is
// pending and then nothing, and never wait or loop for more input.
void end_with_error(file_stream* stream)
{
    if (!stream->error)
        log_printf("Error: compressed data of %s is corrupt or cut short\n",
                   stream->path ? stream->path : "a stream");
    stream->end_flag = 1;
    stream->error = 1;
}

// Inflates until the window is full, the data ends or it fails.
void fill_window(file_stream* stream)
{
    z_stream& z = stream->inflater;
    while (z.avail_out > 0) {
        if (z.avail_in == 0) {
            uint32_t left = stream->compressed_limit - stream->compressed_read;
            size_t want = left < uint32_t(kGzipInputBytes) ? left : kGzipInputBytes;
            size_t got = want ? fread(stream->input, 1, want, stream->file) : 0;
            stream->compressed_read += uint32_t(got);
            if (got == 0) {
                end_with_error(stream);
                return;
            }
            z.next_in = stream->input;
            z.avail_in = uInt(got);
        }
        int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            stream->end_flag = 1;
            return;
        }
        if (result != Z_OK) {
            end_with_error(stream);
            return;
        }
    }
}

} // namespace

namespace {

// Inflation could not begin: the buffers go, as no close will free them.
int begin_failed(file_stream* stream)
{
    checked_free(stream->input);
    stream->input = stream->window = stream->read_pointer = nullptr;
    return 0;
}

} // namespace

int gzip_stream_begin(file_stream* stream)
{
    if (!stream->input) {
        auto* buffers = static_cast<unsigned char*>(checked_malloc(size_t(kGzipInputBytes) + kGzipWindowBytes));
        if (!buffers)
            return 0;
        stream->input = buffers;
        stream->window = buffers + kGzipInputBytes;
    }
    stream->compressed_limit = stream->byte_limit;
    stream->compressed_read = 0;
    stream->end_flag = 0;
    stream->byte_limit = kNoByteLimit;
    z_stream& z = stream->inflater;
    memset(&z, 0, sizeof z);
    stream->read_pointer = stream->window;
    z.next_out = stream->window;
    z.avail_out = kGzipWindowBytes;
    uint32_t first = stream->compressed_limit < uint32_t(kGzipInputBytes) ? stream->compressed_limit : kGzipInputBytes;
    size_t n = fread(stream->input, 1, first, stream->file);
    stream->compressed_read = uint32_t(n);
    if (n == 0)
        return begin_failed(stream);
    size_t header = 0;
    if (parse_header(stream->input, n, &header) == header_result::bad)
        return begin_failed(stream);
    z.next_in = stream->input + header;
    z.avail_in = uInt(n - header);
    if (inflateInit2(&z, -15) != Z_OK)
        return begin_failed(stream);
    stream->gzip = 1;
    return 1;
}

size_t gzip_stream_read(file_stream* stream, void* buffer, size_t n)
{
    auto* out = static_cast<unsigned char*>(buffer);
    z_stream& z = stream->inflater;
    size_t total = 0;
    for (;;) {
        size_t pending = size_t(z.next_out - stream->read_pointer);
        size_t take = pending < n - total ? pending : n - total;
        memcpy(out + total, stream->read_pointer, take);
        stream->read_pointer += take;
        total += take;
        if (total == n || stream->end_flag)
            return total;
        if (z.avail_out == 0) { // full and all handed out: start it again
            stream->read_pointer = stream->window;
            z.next_out = stream->window;
            z.avail_out = kGzipWindowBytes;
        }
        fill_window(stream);
    }
}

int gzip_take(file_stream* stream)
{
    unsigned char byte;
    if (gzip_stream_read(stream, &byte, 1) != 1)
        return -1;
    ++stream->position;
    return byte;
}

// RIPEMD-160 as its authors define it: two parallel lines of five 16-step
// rounds over each 64-byte block, message words read low byte first, the
// message completed with a 1 bit, zeros and its 64-bit length in bits, and
// the digest stored low byte first.
#include "core/digest.h"

#include "core/byte_order.h"

#include "platform/log.h"

#include <cstring>

namespace {

// Word order, rotations and constants of the left line, then the right one;
// one row of 16 per round.
constexpr uint8_t kLeftWord[80] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8,
    3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12,
    1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2,
    4, 0, 5, 9, 7, 12, 2, 10, 14, 1, 3, 8, 11, 6, 15, 13,
};
constexpr uint8_t kRightWord[80] = {
    5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12,
    6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2,
    15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13,
    8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14,
    12, 15, 10, 4, 1, 5, 8, 7, 6, 2, 13, 14, 0, 3, 9, 11,
};
constexpr uint8_t kLeftShift[80] = {
    11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8,
    7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12,
    11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5,
    11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12,
    9, 15, 5, 11, 6, 8, 13, 12, 5, 12, 13, 14, 11, 8, 5, 6,
};
constexpr uint8_t kRightShift[80] = {
    8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6,
    9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11,
    9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5,
    15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8,
    8, 5, 12, 9, 12, 5, 14, 6, 8, 13, 6, 5, 15, 13, 11, 11,
};
constexpr uint32_t kLeftConstant[5] = {
    0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E};
constexpr uint32_t kRightConstant[5] = {
    0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9, 0x00000000};

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The five boolean functions; the left line uses them in order 0 to 4, the
// right line in order 4 to 0.
template <int F>
inline uint32_t boolean(uint32_t x, uint32_t y, uint32_t z)
{
    if constexpr (F == 0)
        return x ^ y ^ z;
    else if constexpr (F == 1)
        return (x & y) | (~x & z);
    else if constexpr (F == 2)
        return (x | ~y) ^ z;
    else if constexpr (F == 3)
        return (x & z) | (y & ~z);
    else
        return x ^ (y | ~z);
}

struct line {
    uint32_t a, b, c, d, e;
};

// One round of 16 steps of both lines. Unrolled, the table reads become
// constants: about twice the speed of the rolled loop.
template <int R>
inline void round16(line& l, line& r, const uint32_t x[16])
{
#pragma GCC unroll 16
    for (int i = R * 16; i < R * 16 + 16; i++) {
        uint32_t t = rotl(l.a + boolean<R>(l.b, l.c, l.d) + x[kLeftWord[i]] + kLeftConstant[R],
                          kLeftShift[i]) + l.e;
        l.a = l.e;
        l.e = l.d;
        l.d = rotl(l.c, 10);
        l.c = l.b;
        l.b = t;
        t = rotl(r.a + boolean<4 - R>(r.b, r.c, r.d) + x[kRightWord[i]] + kRightConstant[R],
                 kRightShift[i]) + r.e;
        r.a = r.e;
        r.e = r.d;
        r.d = rotl(r.c, 10);
        r.c = r.b;
        r.b = t;
    }
}


void compress_bytes(ripemd160_context* context, const uint8_t* bytes)
{
    uint32_t words[16];
    for (int i = 0; i < 16; i++)
        words[i] = get_le32(bytes + 4 * i);
    ripemd160_compress(context, words);
}

} // namespace

void ripemd160_init(ripemd160_context* context)
{
    context->h[0] = 0x67452301;
    context->h[1] = 0xEFCDAB89;
    context->h[2] = 0x98BADCFE;
    context->h[3] = 0x10325476;
    context->h[4] = 0xC3D2E1F0;
    memset(context->digest, 0, sizeof context->digest);
    context->count_low = 0;
    context->count_high = 0;
    memset(context->block, 0, sizeof context->block);
    context->fill = 0;
}

void ripemd160_compress(ripemd160_context* context, const uint32_t block[16])
{
    uint32_t* h = context->h;
    line l = {h[0], h[1], h[2], h[3], h[4]};
    line r = l;
    round16<0>(l, r, block);
    round16<1>(l, r, block);
    round16<2>(l, r, block);
    round16<3>(l, r, block);
    round16<4>(l, r, block);
    uint32_t t = h[1] + l.c + r.d;
    h[1] = h[2] + l.d + r.e;
    h[2] = h[3] + l.e + r.a;
    h[3] = h[4] + l.a + r.b;
    h[4] = h[0] + l.b + r.c;
    h[0] = t;
}

void ripemd160_update(ripemd160_context* context, const void* bytes, int length)
{
    if (length == 0)
        return;
    if (length < 0 || !bytes) {
        // A bad count would corrupt the length sealed into the digest.
        log_printf("Digest: ignored %d bytes at %p\n", length, bytes);
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    int left = length;
    if (context->fill > 0) {
        int take = 64 - context->fill;
        if (take > left)
            take = left;
        memcpy(context->block + context->fill, p, take);
        context->fill += take;
        p += take;
        left -= take;
        if (context->fill == 64) {
            compress_bytes(context, context->block);
            context->fill = 0;
        }
    }
    // A block still part full took every byte; otherwise whole blocks go
    // straight from the caller's bytes and the rest is kept.
    if (context->fill == 0) {
        for (; left >= 64; p += 64, left -= 64)
            compress_bytes(context, p);
        memcpy(context->block, p, left);
        context->fill = left;
    }
    context->count_low += uint32_t(length);
    if (context->count_low < uint32_t(length))
        context->count_high++;
}

void ripemd160_final(ripemd160_context* context)
{
    uint8_t* block = context->block;
    int fill = context->fill;
    block[fill] = 0x80;
    memset(block + fill + 1, 0, 63 - fill);
    // No room left for the 8-byte length: it goes in a block of its own.
    if (fill > 55) {
        compress_bytes(context, block);
        memset(block, 0, 64);
    }
    put_le32(block + 56, context->count_low << 3);
    put_le32(block + 60, (context->count_low >> 29) | (context->count_high << 3));
    compress_bytes(context, block);
    for (int i = 0; i < 5; i++)
        put_le32(context->digest + 4 * i, context->h[i]);
}

void ripemd160_hex(const uint8_t digest[20], char text[41])
{
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 20; i++) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 15];
    }
    text[40] = 0;
}

// RIPEMD-160 message digests: the track digest compared with a race server's,
// the digest of the height samples, the stock shape check and the password
// proof. Shown to people as 40 lower-case hex digits.
#pragma once
#include <cstdint>

// One message being digested; owned by the caller, usually on its stack.
struct ripemd160_context {
    uint32_t h[5];          // chaining words
    uint8_t digest[20];     // written by ripemd160_final
    uint32_t count_low;     // message bytes added so far, low 32 bits
    uint32_t count_high;    // and the high 32 bits
    uint8_t block[64];      // message bytes not yet compressed
    int fill;               // bytes of block in use, 0 to 63
};

// Starts a message: the initial chaining words, no bytes counted.
void ripemd160_init(ripemd160_context* context);

// Adds length bytes (0 or more; a negative length adds nothing and is
// logged). Any split of a message over calls gives the same digest.
void ripemd160_update(ripemd160_context* context, const void* bytes, int length);

// Pads the message with its bit length and writes the 20-byte digest into
// context->digest. The context is not reset: init it again before reuse.
void ripemd160_final(ripemd160_context* context);

// The compression function over one block of 16 words (each word is four
// message bytes read low byte first), added into context->h.
void ripemd160_compress(ripemd160_context* context, const uint32_t block[16]);

// Writes the 20-byte digest as 40 lower-case hex digits and a terminating 0
// into text, which holds at least 41 bytes.
void ripemd160_hex(const uint8_t digest[20], char text[41]);

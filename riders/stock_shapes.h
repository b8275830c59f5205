// The seven stock collision shapes of every bike and rider, and the check
// that the ones this program reads are the ones it ships: their files are
// digested in order and compared with built-in digests, and a mismatch only
// forbids joining a race server (every peer must collide alike).
#pragma once

constexpr int stock_shape_count = 7;

// In digest order: frame, upper fork, lower fork, swingarm, front wheel,
// rear wheel, rider.
extern const char* const stock_shape_names[stock_shape_count];

// The digests of the stock shape sets this program accepts, as 40
// lower-case hex digits; the first is the set the data generator writes.
constexpr int stock_shape_digest_count = 3;
extern const char* const stock_shape_digests[stock_shape_digest_count];

// RIPEMD-160 over the seven files read in blocks of 1024 bytes, as hex into
// hex (41 bytes). A file that cannot be opened adds nothing.
void stock_shapes_digest(char hex[41]);

// 1 when the digest is one of stock_shape_digests.
int stock_shapes_match(const char* hex);

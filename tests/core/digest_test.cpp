// RIPEMD-160: the published test vectors, messages split at every block edge,
// the 64-bit byte count and bad lengths.
#include "core/digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string hex_of(ripemd160_context* context)
{
    char text[41];
    ripemd160_hex(context->digest, text);
    return text;
}

// Digest of the message fed in pieces of the given size (0: one call).
std::string digest_in_pieces(const std::vector<uint8_t>& message, size_t piece)
{
    ripemd160_context context;
    ripemd160_init(&context);
    if (piece == 0)
        piece = message.size() ? message.size() : 1;
    for (size_t at = 0; at < message.size(); at += piece) {
        size_t n = message.size() - at < piece ? message.size() - at : piece;
        ripemd160_update(&context, message.data() + at, int(n));
    }
    ripemd160_final(&context);
    return hex_of(&context);
}

struct vector_case {
    const char* name;
    const char* piece; // the message is this text repeated
    int repeat;
    const char* digest;
};

// The authors' published vectors, then "a" repeated to the lengths around
// the padding edges (checked against OpenSSL's RIPEMD-160).
const vector_case kVectors[] = {
    {"empty", "", 1, "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {"a", "a", 1, "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
    {"abc", "abc", 1, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {"message_digest", "message digest", 1, "5d0689ef49d2fae572b881b123a85ffa21595f36"},
    {"alphabet", "abcdefghijklmnopqrstuvwxyz", 1, "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
    {"overlapping_quads", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
    {"alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "b0e20b6e3116640286ed3a87a5713079b21f5189"},
    {"digits_x8", "1234567890", 8, "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    {"million_a", "a", 1000000, "52783243c1697bdbe16d37f97f68f08325dc1528"},
    {"a_x55", "a", 55, "0d8a8c9063a48576a7c97e9f95253a6e53ff6765"},
    {"a_x63", "a", 63, "e640041293fe663b9bf3f8c21ffecac03819e6b2"},
    {"a_x64", "a", 64, "9dfb7d374ad924f3f88de96291c33e9abed53e32"},
    {"a_x65", "a", 65, "99724bb11811e7166af38f671b6a082d8ab4960b"},
};

void PrintTo(const vector_case& c, std::ostream* out) { *out << c.name; }

class DigestVectorTest : public ::testing::TestWithParam<vector_case> {};

TEST_P(DigestVectorTest, MatchesPublishedDigest)
{
    const vector_case& c = GetParam();
    std::string text = c.piece;
    std::vector<uint8_t> message;
    for (int i = 0; i < c.repeat; i++)
        message.insert(message.end(), text.begin(), text.end());

    EXPECT_EQ(digest_in_pieces(message, 0), c.digest) << "one call";
    EXPECT_EQ(digest_in_pieces(message, 1), c.digest) << "byte by byte";
    EXPECT_EQ(digest_in_pieces(message, 1000), c.digest) << "1000 at a time";

    // Fed one piece per call, as the text repeats.
    ripemd160_context context;
    ripemd160_init(&context);
    for (int i = 0; i < c.repeat; i++)
        ripemd160_update(&context, text.data(), int(text.size()));
    ripemd160_final(&context);
    EXPECT_EQ(hex_of(&context), c.digest) << "by piece";
    EXPECT_EQ(context.count_low, uint32_t(message.size()));
    EXPECT_EQ(context.count_high, 0u);
}

INSTANTIATE_TEST_SUITE_P(Published, DigestVectorTest, ::testing::ValuesIn(kVectors),
                         [](const auto& info) { return std::string(info.param.name); });

// Lengths on both sides of the padding edge (55/56) and the block edge
// (63/64/65), over one and two blocks: every way of cutting the message in
// two, and several piece sizes, gives the digest of the whole in one call.
TEST(DigestTest, AnySplitGivesTheSameDigest)
{
    for (size_t length : {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 200}) {
        std::vector<uint8_t> message(length);
        for (size_t i = 0; i < length; i++)
            message[i] = uint8_t(i * 151 + 7);
        const std::string whole = digest_in_pieces(message, 0);

        for (size_t piece : {1, 3, 17, 63, 64, 65})
            EXPECT_EQ(digest_in_pieces(message, piece), whole)
                << "length " << length << " piece " << piece;

        for (size_t cut = 0; cut <= length; cut++) {
            ripemd160_context context;
            ripemd160_init(&context);
            ripemd160_update(&context, message.data(), int(cut));
            ripemd160_update(&context, message.data() + cut, int(length - cut));
            ripemd160_final(&context);
            EXPECT_EQ(hex_of(&context), whole) << "length " << length << " cut " << cut;
            EXPECT_EQ(context.count_low, length);
        }
    }
}

TEST(DigestTest, DifferentMessagesOfOneLengthDiffer)
{
    std::vector<uint8_t> a(64, 0), b(64, 0);
    b[63] = 1;
    EXPECT_NE(digest_in_pieces(a, 0), digest_in_pieces(b, 0));
}

TEST(DigestTest, ByteCountCarriesIntoTheHighWord)
{
    ripemd160_context context;
    ripemd160_init(&context);
    context.count_low = 0xFFFFFFF0u;
    uint8_t bytes[40] = {};
    ripemd160_update(&context, bytes, 40);
    EXPECT_EQ(context.count_low, 0x18u);
    EXPECT_EQ(context.count_high, 1u);
    EXPECT_EQ(context.fill, 40);
}

TEST(DigestTest, NegativeLengthOrNullBytesAddNothing)
{
    ripemd160_context context;
    ripemd160_init(&context);
    ripemd160_update(&context, "ab", 2);
    ripemd160_update(&context, "zzzz", -4);
    ripemd160_update(&context, nullptr, 5);
    ripemd160_update(&context, nullptr, 0);
    ripemd160_update(&context, "c", 1);
    ripemd160_final(&context);
    EXPECT_EQ(hex_of(&context), "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
    EXPECT_EQ(context.count_low, 3u);
}

} // namespace

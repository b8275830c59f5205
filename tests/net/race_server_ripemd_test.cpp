// The test server's own RIPEMD-160 against the published test vectors, the
// game's digest over many lengths, and the password proof built on it.
#include "race_server.h"

#include "core/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace race_server {
namespace {

std::string hex(const uint8_t* bytes, int n)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string digest_hex(const std::string& message)
{
    uint8_t d[20];
    ripemd160(message.data(), message.size(), d);
    return hex(d, 20);
}

struct vector_case {
    const char* name;
    std::string message;
    const char* digest;
};

class RipemdVectors : public ::testing::TestWithParam<vector_case> {};

TEST_P(RipemdVectors, GiveThePublishedDigest)
{
    EXPECT_EQ(digest_hex(GetParam().message), GetParam().digest);
}

// The vectors published with the algorithm.
INSTANTIATE_TEST_SUITE_P(
    Published, RipemdVectors,
    ::testing::Values(
        vector_case{"empty", "", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        vector_case{"a", "a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
        vector_case{"abc", "abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        vector_case{"message_digest", "message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        vector_case{"a_to_z", "abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        vector_case{"abcdbcde", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                    "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
        vector_case{"alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                    "b0e20b6e3116640286ed3a87a5713079b21f5189"},
        vector_case{"eight_times_digits", std::string(
                        "12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
                    "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
        vector_case{"million_a", std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"}),
    [](const ::testing::TestParamInfo<vector_case>& info) { return std::string(info.param.name); });

// Both readings of the algorithm agree at every length around the block and
// padding edges (55/56 bytes leave no room for the length, 64 fills a block).
TEST(Ripemd, AgreesWithTheGameDigestAtEveryLengthUpToThreeBlocks)
{
    std::string message;
    for (int length = 0; length <= 200; ++length) {
        ripemd160_context game;
        ripemd160_init(&game);
        ripemd160_update(&game, reinterpret_cast<const uint8_t*>(message.data()), int(message.size()));
        ripemd160_final(&game);
        EXPECT_EQ(digest_hex(message), hex(game.digest, 20)) << "length " << length;
        message += char('!' + (length * 7) % 90);
    }
}

// "message di" followed by the session id whose little-endian bytes are
// "gest" digests as "message digest": the proof is that digest's first four
// bytes read backwards.
TEST(PasswordProof, IsTheFirstFourDigestBytesReversed)
{
    uint32_t session = uint32_t('g') | uint32_t('e') << 8 | uint32_t('s') << 16 | uint32_t('t') << 24;
    uint32_t proof = password_proof("message di", session);
    // Datagram bytes 9..12 are ef 89 06 5d: digest bytes 3, 2, 1, 0.
    EXPECT_EQ(proof, 0x5d0689efu);
}

TEST(PasswordProof, DependsOnTheSessionAndIsZeroWithoutAPassword)
{
    EXPECT_EQ(password_proof("", 1234), 0u);
    EXPECT_NE(password_proof("secret", 1), password_proof("secret", 2));
    EXPECT_NE(password_proof("secret", 1), password_proof("Secret", 1));
    EXPECT_NE(password_proof("secret", 1), 0u);
}

} // namespace
} // namespace race_server

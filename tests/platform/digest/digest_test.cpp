/*
 * Checks MD4, MD5 and HMAC-MD5 against published vectors, comparing lowercase hex text. The tables
 * pair an input with its expected digest, and a loop per algorithm names the failing input. The
 * last test covers what the tables leave out: input is taken by its length and does not end at a
 * zero byte.
 */
#include "platform/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace dg = platform::digest;

namespace {

// The digest is 16 bytes, so the expected text has 32 hex digits; letter case matters in the
// comparison.
struct Vector {
    std::string input;
    std::string expected;
};

// Test suites of the defining RFCs.
const Vector kMd4[] = {
    {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
    {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
    {"message digest", "d9130a8164549fe818874806e1c7014b"},
    {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "e33b4ddc9c38f2199c3e7b164fcc0536"},
};

// The lengths matter as well as the contents. The 62-character input leaves no room in its 64-byte
// block for the padding byte and the 8-byte length, so padding spills into a second block; the
// 80-digit input fills more than one block by itself.
const Vector kMd5[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Digest, Md4MatchesRfc1320) {
    for (const auto& v : kMd4) EXPECT_EQ(dg::md4Hex(v.input), v.expected) << "input: " << v.input;
}

TEST(Digest, Md5MatchesRfc1321) {
    for (const auto& v : kMd5) EXPECT_EQ(dg::md5Hex(v.input), v.expected) << "input: " << v.input;
}

TEST(Digest, HmacMd5MatchesRfc2104) {
    struct Case {
        std::string key, data, expected;
    };
    const Case cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        // A key longer than the block is hashed first (RFC 2202 case 6).
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
    };
    // Prints the data and not the key on failure, since some keys are unprintable bytes.
    for (const auto& c : cases) EXPECT_EQ(dg::hmacMd5Hex(c.key, c.data), c.expected) << c.data;
}

TEST(Digest, BinaryInputWithZeroBytesIsHashedWhole) {
    // The explicit length 3 is needed: built from the literal alone, the string would stop at the
    // zero byte and equal "a".
    std::string withNul("a\0b", 3);
    EXPECT_NE(dg::md5Hex(withNul), dg::md5Hex("a"));
    EXPECT_NE(dg::md4Hex(withNul), dg::md4Hex("a"));
    // HMAC pads short keys with zero bytes, so "a" and "a" plus a zero would give the same result.
    // The "b" after the zero is what makes these keys differ.
    EXPECT_NE(dg::hmacMd5Hex(withNul, "x"), dg::hmacMd5Hex("a", "x"));
}

}  // namespace

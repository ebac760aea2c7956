/*
 * Tests the digest module: each algorithm's name, tag and hex length, the parses that map them
 * back, and the rejection of near misses. It also checks known answers for empty and three-byte
 * input, and compares pieces fed in with one-shot digests from the test oracle. The tests depend
 * on FinalHex also starting the digest over, so the next Update begins a new message.
 */
#include "checksums/digest.h"

#include <gtest/gtest.h>

#include "checksum_oracle.h"

namespace {

using vellum::Digest;
using vellum::DigestAlgorithm;
using vellum::test::OneShotHex;
using vellum::test::RandomBytes;

// Covers both block sizes, 64 and 128 bytes, for the piecewise test below.
constexpr DigestAlgorithm kAll[] = {DigestAlgorithm::Md5, DigestAlgorithm::Sha1,
                                    DigestAlgorithm::Sha256, DigestAlgorithm::Sha512};

TEST(DigestNames, NameTagAndLengthOfEachAlgorithm) {
    const struct {
        DigestAlgorithm algorithm;
        const char* name;
        const char* tag;
        std::size_t hex_length;
    } cases[] = {{DigestAlgorithm::Md5, "md5", "MD5", 32},
                 {DigestAlgorithm::Sha1, "sha1", "SHA1", 40},
                 {DigestAlgorithm::Sha256, "sha256", "SHA256", 64},
                 {DigestAlgorithm::Sha512, "sha512", "SHA512", 128}};
    for (const auto& c : cases) {
        EXPECT_STREQ(vellum::DigestName(c.algorithm), c.name);
        EXPECT_STREQ(vellum::DigestTag(c.algorithm), c.tag);
        EXPECT_EQ(vellum::DigestHexLength(c.algorithm), c.hex_length);
        // Both the lower-case name and the upper-case tag must parse, and the hex length must map
        // back, so these mappings are one-to-one over the four algorithms.
        EXPECT_EQ(vellum::ParseDigestAlgorithm(c.name), c.algorithm);
        EXPECT_EQ(vellum::ParseDigestAlgorithm(c.tag), c.algorithm);
        EXPECT_EQ(vellum::DigestForHexLength(c.hex_length), c.algorithm);
        // A fresh digest's output already has the stated length, with no input needed.
        EXPECT_EQ(Digest(c.algorithm).FinalHex().size(), c.hex_length) << c.name;
    }
}

TEST(DigestNames, OtherNamesAndLengthsAreNone) {
    // Parsing must match whole strings: a prefix, an extra character, a hyphen or a space on
    // either side all give none.
    for (const char* name : {"", "sha", "sha-256", "SHA2", "md55", "sha2566", " md5", "sha256 "}) {
        EXPECT_FALSE(vellum::ParseDigestAlgorithm(name)) << '"' << name << '"';
    }
    // Zero, lengths one off a valid one, and lengths in between must not be taken for any
    // algorithm.
    for (const std::size_t length : {0, 1, 31, 33, 56, 96, 127, 129}) {
        EXPECT_FALSE(vellum::DigestForHexLength(length)) << length;
    }
}

// The published digests of "" and "abc".
TEST(Digest, KnownDigests) {
    const struct {
        DigestAlgorithm algorithm;
        const char* empty;
        const char* abc;
    } cases[] = {
        {DigestAlgorithm::Md5, "d41d8cd98f00b204e9800998ecf8427e",
         "900150983cd24fb0d6963f7d28e17f72"},
        {DigestAlgorithm::Sha1, "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {DigestAlgorithm::Sha256,
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {DigestAlgorithm::Sha512,
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
         "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto& c : cases) {
        Digest digest(c.algorithm);
        EXPECT_EQ(digest.FinalHex(), c.empty);
        digest.Update("abc", 3);
        EXPECT_EQ(digest.FinalHex(), c.abc);
    }
}

// Fed in pieces of odd sizes, across the algorithms' 64- and 128-byte blocks, a digest is the
// one-shot digest of the whole; FinalHex and Reset both start over.
TEST(Digest, PiecesMakeTheWholeAndEachMessageStartsOver) {
    const std::string bytes = RandomBytes(100000, 7);
    for (const DigestAlgorithm algorithm : kAll) {
        Digest digest(algorithm);
        digest.Update("stale", 5);
        digest.Reset();
        for (std::size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 + 1) {
            piece = std::min(piece, bytes.size() - at);
            digest.Update(bytes.data() + at, piece);
        }
        // An empty update with a null pointer must leave the state unchanged.
        digest.Update(nullptr, 0);
        EXPECT_EQ(digest.FinalHex(), OneShotHex(algorithm, bytes)) << vellum::DigestName(algorithm);
        // Gives the digest of "abc" alone only if the FinalHex above started the digest over.
        digest.Update("abc", 3);
        EXPECT_EQ(digest.FinalHex(), OneShotHex(algorithm, "abc"));

        // The moved-to digest must carry the fresh state left by FinalHex.
        Digest moved = std::move(digest);
        moved.Update(bytes.data(), 10);
        EXPECT_EQ(moved.FinalHex(), OneShotHex(algorithm, bytes.substr(0, 10)));
    }
}

}  // namespace

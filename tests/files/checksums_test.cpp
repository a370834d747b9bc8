#include "files/checksums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marquee {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// The published test vectors, and one whose padding spills into a second block (56 bytes).
TEST(Checksums, GiveThePublishedDigests) {
    struct Case {
        std::string input;
        const char* md5;
        const char* sha1;
        const char* sha256;
        const char* crc32;
    };
    const std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "00000000"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", "352441c2"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1", "171a3f5f"},
        {std::string(1'000'000, 'a'), "7707d6ae4e027c70eea2a935c2296f21",
         "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0", "dc25bfbc"},
    };
    for (const Case& c : cases) {
        const Checksums got = checksumsOf(bytesOf(c.input));
        const std::string name = c.input.substr(0, 8) + " (" + std::to_string(c.input.size()) + ")";
        EXPECT_EQ(got.size, c.input.size()) << name;
        EXPECT_EQ(got.md5, c.md5) << name;
        EXPECT_EQ(got.sha1, c.sha1) << name;
        EXPECT_EQ(got.sha256, c.sha256) << name;
        EXPECT_EQ(got.crc32, c.crc32) << name;
        EXPECT_EQ(sha1HexPortable(bytesOf(c.input)), c.sha1) << name;
        EXPECT_EQ(sha256HexPortable(bytesOf(c.input)), c.sha256) << name;
    }
}

// The processor's SHA instructions and the portable code agree at every length around the
// block and padding boundaries, and on a whole show image's worth of bytes.
TEST(Checksums, ProcessorAndPortableShaAgreeAtEveryLength) {
    std::vector<std::uint8_t> bytes(128474);
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n) {
        lengths.push_back(n);
    }
    lengths.push_back(bytes.size());
    for (std::size_t n : lengths) {
        const std::span<const std::uint8_t> s(bytes.data(), n);
        ASSERT_EQ(sha1Hex(s), sha1HexPortable(s)) << n;
        ASSERT_EQ(sha256Hex(s), sha256HexPortable(s)) << n;
    }
}

}  // namespace
}  // namespace marquee

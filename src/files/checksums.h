// The checksums archives record for a file: MD5, SHA-1, SHA-256 and CRC-32 (the zip and PNG
// one), with its size. Hex digests in lower case, as md5sum and its kin print them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace marquee {

struct Checksums {
    std::uint64_t size = 0;
    std::string md5;
    std::string sha1;
    std::string sha256;
    std::string crc32;  // eight hex digits
};

Checksums checksumsOf(std::span<const std::uint8_t> bytes);

// Each on its own, for tests and for callers that need only one.
std::string md5Hex(std::span<const std::uint8_t> bytes);
std::string sha1Hex(std::span<const std::uint8_t> bytes);
std::string sha256Hex(std::span<const std::uint8_t> bytes);
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes);
// The MD5 digest's bytes, allocating nothing (a checksum for every frame of a video).
std::array<std::uint8_t, 16> md5Of(std::span<const std::uint8_t> bytes);

// The portable SHA code alone, whatever the processor offers (for the test that holds the
// processor's own instructions to it).
std::string sha1HexPortable(std::span<const std::uint8_t> bytes);
std::string sha256HexPortable(std::span<const std::uint8_t> bytes);

}  // namespace marquee

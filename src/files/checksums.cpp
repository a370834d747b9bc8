#include "files/checksums.h"

#include <libdeflate.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define MARQUEE_X86_SHA 1
#endif

namespace marquee {

namespace {

using BlockFunction = void (*)(std::uint32_t* state, const std::uint8_t* blocks, std::size_t n);

// The whole 64-byte blocks, then the tail with its padding: a one bit, zeros, and the length in
// bits in the last eight bytes (low byte first for MD5, high byte first for SHA).
void digest(std::span<const std::uint8_t> bytes, std::uint32_t* state, BlockFunction blocks,
            bool bigEndianLength) {
    const std::size_t whole = bytes.size() / 64;
    if (whole > 0) {
        blocks(state, bytes.data(), whole);
    }
    std::array<std::uint8_t, 128> tail{};
    const std::size_t rest = bytes.size() - whole * 64;
    if (rest > 0) {
        std::memcpy(tail.data(), bytes.data() + whole * 64, rest);
    }
    tail[rest] = 0x80;
    const std::size_t tailBytes = rest + 9 <= 64 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t at = bigEndianLength ? tailBytes - 1 - i : tailBytes - 8 + i;
        tail[at] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    blocks(state, tail.data(), tailBytes / 64);
}

std::string hexOf(const std::uint32_t* words, std::size_t count, bool bigEndian) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 8);
    for (std::size_t w = 0; w < count; ++w) {
        for (std::size_t b = 0; b < 4; ++b) {
            const unsigned shift = static_cast<unsigned>(bigEndian ? 24 - 8 * b : 8 * b);
            const unsigned byte = (words[w] >> shift) & 0xFFu;
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        }
    }
    return out;
}

std::uint32_t loadLe(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t loadBe(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// MD5 (RFC 1321).
constexpr std::array<std::uint32_t, 64> kMd5Sines = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr std::array<int, 16> kMd5Shifts = {7, 12, 17, 22, 5, 9,  14, 20,
                                            4, 11, 16, 23, 6, 10, 15, 21};

void md5Blocks(std::uint32_t* state, const std::uint8_t* data, std::size_t n) {
    for (std::size_t block = 0; block < n; ++block, data += 64) {
        std::array<std::uint32_t, 16> m;
        for (std::size_t i = 0; i < 16; ++i) {
            m[i] = loadLe(data + 4 * i);
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        // Four loops of sixteen steps, each with its own function and message order, so that
        // no step branches.
        auto step = [&](std::uint32_t f, std::size_t i, std::size_t g) {
            const std::uint32_t next = d;
            d = c;
            c = b;
            b = b + std::rotl(a + f + kMd5Sines[i] + m[g], kMd5Shifts[(i / 16) * 4 + i % 4]);
            a = next;
        };
        for (std::size_t i = 0; i < 16; ++i) {
            step(d ^ (b & (c ^ d)), i, i);
        }
        for (std::size_t i = 16; i < 32; ++i) {
            step(c ^ (d & (b ^ c)), i, (5 * i + 1) % 16);
        }
        for (std::size_t i = 32; i < 48; ++i) {
            step(b ^ c ^ d, i, (3 * i + 5) % 16);
        }
        for (std::size_t i = 48; i < 64; ++i) {
            step(c ^ (b | ~d), i, (7 * i) % 16);
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
    }
}

// SHA-1 and SHA-256 (FIPS 180-4).
void sha1Portable(std::uint32_t* state, const std::uint8_t* data, std::size_t n) {
    for (std::size_t block = 0; block < n; ++block, data += 64) {
        std::array<std::uint32_t, 80> w;
        for (std::size_t i = 0; i < 16; ++i) {
            w[i] = loadBe(data + 4 * i);
        }
        for (std::size_t i = 16; i < 80; ++i) {
            w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (std::size_t i = 0; i < 80; ++i) {
            std::uint32_t f;
            std::uint32_t k;
            if (i < 20) {
                f = d ^ (b & (c ^ d));
                k = 0x5a827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ed9eba1;
            } else if (i < 60) {
                f = (b & c) | (d & (b | c));
                k = 0x8f1bbcdc;
            } else {
                f = b ^ c ^ d;
                k = 0xca62c1d6;
            }
            const std::uint32_t t = std::rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = std::rotl(b, 30);
            b = a;
            a = t;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

alignas(16) constexpr std::array<std::uint32_t, 64> kSha256Rounds = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

void sha256Portable(std::uint32_t* state, const std::uint8_t* data, std::size_t n) {
    for (std::size_t block = 0; block < n; ++block, data += 64) {
        std::array<std::uint32_t, 64> w;
        for (std::size_t i = 0; i < 16; ++i) {
            w[i] = loadBe(data + 4 * i);
        }
        for (std::size_t i = 16; i < 64; ++i) {
            const std::uint32_t s0 =
                std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 =
                std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (std::size_t i = 0; i < 64; ++i) {
            const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
            const std::uint32_t ch = g ^ (e & (f ^ g));
            const std::uint32_t t1 = h + s1 + ch + kSha256Rounds[i] + w[i];
            const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
            const std::uint32_t maj = (a & b) | (c & (a | b));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + s0 + maj;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if MARQUEE_X86_SHA
// The processor's SHA instructions, where it has them: several times the portable code's speed,
// which is what lets `info` read a collection as fast as the disk gives it.
__attribute__((target("sha,sse4.1"))) void sha256Native(std::uint32_t* state,
                                                        const std::uint8_t* data, std::size_t n) {
    const __m128i order = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i state1 =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH
    for (std::size_t block = 0; block < n; ++block, data += 64) {
        const __m128i saved0 = state0;
        const __m128i saved1 = state1;
        __m128i w[4];
        for (int i = 0; i < 4; ++i) {
            w[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), order);
        }
        for (int g = 0; g < 16; ++g) {
            __m128i& cur = w[g % 4];
            if (g >= 4) {
                cur = _mm_sha256msg1_epu32(cur, w[(g + 1) % 4]);
                cur = _mm_add_epi32(cur, _mm_alignr_epi8(w[(g + 3) % 4], w[(g + 2) % 4], 4));
                cur = _mm_sha256msg2_epu32(cur, w[(g + 3) % 4]);
            }
            __m128i msg = _mm_add_epi32(
                cur,
                _mm_load_si128(reinterpret_cast<const __m128i*>(kSha256Rounds.data() + 4 * g)));
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            msg = _mm_shuffle_epi32(msg, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
        }
        state0 = _mm_add_epi32(state0, saved0);
        state1 = _mm_add_epi32(state1, saved1);
    }
    tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);     // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

__attribute__((target("sha,sse4.1"))) __m128i sha1Rounds(__m128i abcd, __m128i e, int group) {
    // The round function is an immediate operand.
    switch (group / 5) {
        case 0: return _mm_sha1rnds4_epu32(abcd, e, 0);
        case 1: return _mm_sha1rnds4_epu32(abcd, e, 1);
        case 2: return _mm_sha1rnds4_epu32(abcd, e, 2);
        default: return _mm_sha1rnds4_epu32(abcd, e, 3);
    }
}

__attribute__((target("sha,sse4.1"))) void sha1Native(std::uint32_t* state,
                                                      const std::uint8_t* data, std::size_t n) {
    const __m128i order = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
    __m128i abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (std::size_t block = 0; block < n; ++block, data += 64) {
        const __m128i savedAbcd = abcd;
        const __m128i savedE = e;
        __m128i w[4];
        for (int i = 0; i < 4; ++i) {
            w[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), order);
        }
        __m128i previous = abcd;
        for (int g = 0; g < 20; ++g) {
            __m128i& cur = w[g % 4];
            if (g >= 4) {
                cur = _mm_sha1msg2_epu32(
                    _mm_xor_si128(_mm_sha1msg1_epu32(cur, w[(g + 1) % 4]), w[(g + 2) % 4]),
                    w[(g + 3) % 4]);
            }
            const __m128i in = g == 0 ? _mm_add_epi32(e, cur) : _mm_sha1nexte_epu32(previous, cur);
            previous = abcd;
            abcd = sha1Rounds(abcd, in, g);
        }
        e = _mm_sha1nexte_epu32(previous, savedE);
        abcd = _mm_add_epi32(abcd, savedAbcd);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
}

// Asked of the processor itself: clang 14's __builtin_cpu_supports knows no "sha".
bool nativeSha() {
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_SSE4_1) == 0) {
            return false;
        }
        return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA) != 0;
    }();
    return has;
}
#endif

BlockFunction sha1Blocks() {
#if MARQUEE_X86_SHA
    if (nativeSha()) {
        return sha1Native;
    }
#endif
    return sha1Portable;
}

BlockFunction sha256Blocks() {
#if MARQUEE_X86_SHA
    if (nativeSha()) {
        return sha256Native;
    }
#endif
    return sha256Portable;
}

std::string sha1With(std::span<const std::uint8_t> bytes, BlockFunction f) {
    std::array<std::uint32_t, 5> s = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
    digest(bytes, s.data(), f, true);
    return hexOf(s.data(), s.size(), true);
}

std::string sha256With(std::span<const std::uint8_t> bytes, BlockFunction f) {
    std::array<std::uint32_t, 8> s = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    digest(bytes, s.data(), f, true);
    return hexOf(s.data(), s.size(), true);
}

}  // namespace

std::string md5Hex(std::span<const std::uint8_t> bytes) {
    std::array<std::uint32_t, 4> s = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    digest(bytes, s.data(), md5Blocks, false);
    return hexOf(s.data(), s.size(), false);
}

std::array<std::uint8_t, 16> md5Of(std::span<const std::uint8_t> bytes) {
    std::array<std::uint32_t, 4> s = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    digest(bytes, s.data(), md5Blocks, false);
    std::array<std::uint8_t, 16> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(s[i / 4] >> (8 * (i % 4)));
    }
    return out;
}

std::string sha1Hex(std::span<const std::uint8_t> bytes) { return sha1With(bytes, sha1Blocks()); }
std::string sha256Hex(std::span<const std::uint8_t> bytes) {
    return sha256With(bytes, sha256Blocks());
}
std::string sha1HexPortable(std::span<const std::uint8_t> bytes) {
    return sha1With(bytes, sha1Portable);
}
std::string sha256HexPortable(std::span<const std::uint8_t> bytes) {
    return sha256With(bytes, sha256Portable);
}

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) {
    return libdeflate_crc32(0, bytes.data(), bytes.size());
}

Checksums checksumsOf(std::span<const std::uint8_t> bytes) {
    Checksums c;
    c.size = bytes.size();
    c.md5 = md5Hex(bytes);
    c.sha1 = sha1Hex(bytes);
    c.sha256 = sha256Hex(bytes);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", crc32Of(bytes));
    c.crc32 = crc;
    return c;
}

}  // namespace marquee

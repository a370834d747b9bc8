#include "files/pack_trailer.h"

#include <algorithm>
#include <cstring>

namespace marquee {

namespace {

constexpr char kShowMagic[16] = {'M', 'A', 'R', 'Q', 'U', 'E', 'E', '-',
                                 'S', 'H', 'O', 'W', '-', 'v', '1', '\n'};
constexpr char kScreenMagic[16] = {'M', 'A', 'R', 'Q', 'U', 'E', 'E', '-',
                                   'S', 'C', 'R', 'N', '-', 'v', '1', '\n'};
constexpr std::size_t kTailBytes = 16 + 8;

// The mark: a signature and the state byte after it, 0 as built, 1 once packed. Read through
// volatile so that the compiler never takes the built value for granted; the signature to look
// for in a copy is read from here as well, so it appears in the program's data only once.
constexpr std::size_t kMarkSignature = 19;
const volatile std::uint8_t packedMark[kMarkSignature + 1] = {
    'M', 'A', 'R', 'Q', 'U', 'E', 'E', '-', 'P', 'A', 'C', 'K', 'E', 'D', '-', 'M', 'A', 'R', 'K', 0};
constexpr std::size_t kScreenBytes = kTextScreenBytes + 2;

std::uint32_t fnv1a(const std::uint8_t* p, std::size_t n) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) {
        h = (h ^ p[i]) * 16777619u;
    }
    return h;
}

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

// A record at `out`: its bytes, then the signature, their size and their checksum; the
// pointer past it.
std::uint8_t* writeRecord(std::uint8_t* out, const std::uint8_t* data, std::size_t size,
                          const char (&magic)[16]) {
    std::memcpy(out, data, size);
    out += size;
    std::memcpy(out, magic, 16);
    out += 16;
    const std::uint32_t sum = fnv1a(data, size);
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(size >> (8 * i));
        out[4 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
    }
    return out + 8;
}

enum class Record { absent, good, damaged };

// The record of `size` bytes whose tail ends at `end` bytes into `tail`.
Record readRecord(std::span<const std::uint8_t> tail, std::size_t end, const char (&magic)[16],
                  std::size_t size, std::uint8_t* data) {
    if (end < kTailBytes || end > tail.size() ||
        std::memcmp(tail.data() + end - kTailBytes, magic, 16) != 0) {
        return Record::absent;
    }
    const std::uint8_t* numbers = tail.data() + end - 8;
    if (le32(numbers) != size || end < kTailBytes + size) {
        return Record::damaged;
    }
    std::memcpy(data, tail.data() + end - kTailBytes - size, size);
    return fnv1a(data, size) == le32(numbers + 4) ? Record::good : Record::damaged;
}

}  // namespace

std::vector<std::uint8_t> packTrailer(const ShowImage& image, const PackedScreen* screen) {
    std::vector<std::uint8_t> out((screen ? kScreenBytes + kTailBytes : 0) + kShowImageBytes +
                                  kTailBytes);
    std::uint8_t* at = out.data();
    if (screen) {
        std::uint8_t record[kScreenBytes];
        std::memcpy(record, screen->cells.data(), kTextScreenBytes);
        record[kTextScreenBytes] = screen->cursorRow;
        record[kTextScreenBytes + 1] = screen->cursorColumn;
        at = writeRecord(at, record, kScreenBytes, kScreenMagic);
    }
    writeRecord(at, image.bytes(), kShowImageBytes, kShowMagic);
    return out;
}

bool setPackedMark(std::span<std::uint8_t> program) {
    std::uint8_t signature[kMarkSignature];
    for (std::size_t i = 0; i < kMarkSignature; ++i) {
        signature[i] = packedMark[i];
    }
    std::uint8_t* found = nullptr;
    const auto end = program.end();
    for (auto at = program.begin();;) {
        at = std::search(at, end, signature, signature + kMarkSignature);
        if (at == end || end - at <= static_cast<std::ptrdiff_t>(kMarkSignature)) {
            break;
        }
        const std::uint8_t state = *(at + kMarkSignature);
        if (state <= 1) {
            if (found) {
                return false;
            }
            found = &*(at + kMarkSignature);
        }
        ++at;
    }
    if (!found) {
        return false;
    }
    *found = 1;
    return true;
}

bool packedMarkSet() { return packedMark[kMarkSignature] == 1; }

std::size_t packedTailBytes() { return kShowImageBytes + kScreenBytes + 2 * kTailBytes; }

PackedShow readPackedTail(std::span<const std::uint8_t> tail, std::uint64_t fileBytes) {
    PackedShow packed;
    packed.programBytes = fileBytes;
    // The tail's bytes are the file's last ones: positions count back from its end.
    auto image = std::make_unique<ShowImage>();
    std::size_t end = tail.size();
    const Record show = readRecord(tail, end, kShowMagic, kShowImageBytes, image->bytes());
    if (show == Record::absent) {
        return packed;
    }
    if (end >= kShowImageBytes + kTailBytes) {
        // Packing again replaces even a damaged show: the program is what lies before it.
        end -= kShowImageBytes + kTailBytes;
        packed.programBytes = fileBytes - (kShowImageBytes + kTailBytes);
    }
    if (show == Record::damaged) {
        packed.error = "the show packed into this program is damaged (size or checksum wrong)";
        return packed;
    }
    std::uint8_t record[kScreenBytes];
    const Record screen = readRecord(tail, end, kScreenMagic, kScreenBytes, record);
    if (screen == Record::damaged) {
        packed.error =
            "the DOS screen packed into this program is damaged (size or checksum "
            "wrong)";
        return packed;
    }
    if (screen == Record::good) {
        PackedScreen s;
        std::memcpy(s.cells.data(), record, kTextScreenBytes);
        s.cursorRow = record[kTextScreenBytes];
        s.cursorColumn = record[kTextScreenBytes + 1];
        packed.screen = s;
        packed.programBytes -= kScreenBytes + kTailBytes;
    }
    packed.image = std::move(image);
    return packed;
}

}  // namespace marquee

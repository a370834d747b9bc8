#include "files/pack_trailer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

namespace marquee {

namespace {

constexpr std::array<std::uint8_t, 16> kMagic = {'M', 'A', 'R', 'Q', 'U', 'E', 'E', '-',
                                                 'S', 'H', 'O', 'W', '-', 'v', '1', '\n'};
constexpr std::size_t kTailBytes = kMagic.size() + 8;  // signature, size, checksum
constexpr std::array<std::uint8_t, 16> kScreenMagic = {'M', 'A', 'R', 'Q', 'U', 'E', 'E', '-',
                                                       'S', 'C', 'R', 'N', '-', 'v', '1', '\n'};
constexpr std::size_t kScreenBytes = kPackedScreenCells + 2;
static_assert(kPackedScreenRecordBytes == kScreenBytes + kTailBytes);
constexpr std::array<std::uint8_t, 16> kTitleMagic = {'M', 'A', 'R', 'Q', 'U', 'E', 'E', '-',
                                                      'N', 'A', 'M', 'E', '-', 'v', '1', '\n'};
// The records before the show lie within what the search for a damaged show's signature
// reads anyway.
static_assert(kPackedScreenRecordBytes + kPackedTitleMaxBytes + kTailBytes <= kPackSearchBytes);

// The mark: a signature, the state byte after it (0 as built, 1 once packed) and the packed
// file's size, u32 LE. Read through volatile so that the compiler never takes the built value
// for granted; the signature to look for in a copy is read from here as well, so it appears in
// the program's data only once. (Programs packed before the seal had "-MARK" and no size.)
constexpr std::size_t kMarkSignature = 19;
constexpr std::size_t kMarkBytes = kMarkSignature + 1 + 4;
const volatile std::uint8_t packedMark[kMarkBytes] = {'M', 'A', 'R', 'Q', 'U', 'E', 'E', '-',
                                                      'P', 'A', 'C', 'K', 'E', 'D', '-', 'S',
                                                      'I', 'Z', 'E', 0,   0,   0,   0,   0};

constexpr std::array<std::uint8_t, 16> kSealMagic = {'M', 'A', 'R', 'Q', 'U', 'E', 'E', '-',
                                                     'S', 'E', 'A', 'L', '-', 'v', '1', '\n'};
static_assert(kPackSealBytes == kSealMagic.size() + 8);
// CRC-32 four bytes at a step (slicing by 4): the players check their whole file at start.
constexpr std::array<std::array<std::uint32_t, 256>, 4> crcTables() {
    std::array<std::array<std::uint32_t, 256>, 4> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        for (std::size_t k = 1; k < 4; ++k) {
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
    return t;
}
constexpr auto kCrcTables = crcTables();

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

void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::string damaged(const std::string& why) {
    return "the show packed into this program is damaged: " + why;
}

// A signature at `at` in `tail`, allowing for a changed byte or two and for one cut off by the
// file's end; only the last half may be missing, so ordinary programs never match by chance.
bool signatureAt(std::span<const std::uint8_t> tail, std::size_t at) {
    const std::size_t available = std::min(kMagic.size(), tail.size() - at);
    if (available < 8) {
        return false;
    }
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < available; ++i) {
        wrong += tail[at + i] != kMagic[i];
    }
    return wrong <= (available == kMagic.size() ? 2u : available >= 12 ? 1u : 0u);
}

// The title as packed: at most kPackedTitleMaxBytes, cut where a UTF-8 character starts.
std::string packedTitle(const std::string& title) {
    if (title.size() <= kPackedTitleMaxBytes) {
        return title;
    }
    std::size_t n = kPackedTitleMaxBytes;
    while (n > 0 && (static_cast<unsigned char>(title[n]) & 0xC0) == 0x80) {
        --n;
    }
    return title.substr(0, n);
}

// A record's fields (size, checksum) right after its signature, which ends at `end` in `tail`.
bool recordAt(std::span<const std::uint8_t> tail, std::size_t end,
              const std::array<std::uint8_t, 16>& magic) {
    return end >= kTailBytes &&
           std::memcmp(tail.data() + end - kTailBytes, magic.data(), magic.size()) == 0;
}

}  // namespace

std::vector<std::uint8_t> packTrailer(const ShowImage& image, const PackedScreen* screen,
                                      const std::string& title) {
    const std::string name = packedTitle(title);
    const std::size_t titleBytes = name.empty() ? 0 : name.size() + kTailBytes;
    const std::size_t screenBytes = screen ? kPackedScreenRecordBytes : 0;
    std::vector<std::uint8_t> out(titleBytes + screenBytes + kPackTrailerBytes);
    if (!name.empty()) {
        std::uint8_t* r = out.data();
        std::memcpy(r, name.data(), name.size());
        std::memcpy(r + name.size(), kTitleMagic.data(), kTitleMagic.size());
        putLe32(r + name.size() + 16, static_cast<std::uint32_t>(name.size()));
        putLe32(r + name.size() + 20, fnv1a(r, name.size()));
    }
    if (screen) {
        std::uint8_t* r = out.data() + titleBytes;
        std::memcpy(r, screen->cells.data(), kPackedScreenCells);
        r[kPackedScreenCells] = screen->cursorRow;
        r[kPackedScreenCells + 1] = screen->cursorColumn;
        std::memcpy(r + kScreenBytes, kScreenMagic.data(), kScreenMagic.size());
        putLe32(r + kScreenBytes + 16, static_cast<std::uint32_t>(kScreenBytes));
        putLe32(r + kScreenBytes + 20, fnv1a(r, kScreenBytes));
    }
    std::uint8_t* t = out.data() + titleBytes + screenBytes;
    std::memcpy(t, image.bytes(), kShowImageBytes);
    std::memcpy(t + kShowImageBytes, kMagic.data(), kMagic.size());
    putLe32(t + kShowImageBytes + 16, static_cast<std::uint32_t>(kShowImageBytes));
    putLe32(t + kShowImageBytes + 20, fnv1a(image.bytes(), kShowImageBytes));
    return out;
}

bool setPackedMark(std::span<std::uint8_t> program, std::uint32_t fileBytes) {
    std::uint8_t signature[kMarkSignature];
    for (std::size_t i = 0; i < kMarkSignature; ++i) {
        signature[i] = packedMark[i];
    }
    std::uint8_t* found = nullptr;
    const auto end = program.end();
    for (auto at = program.begin();; ++at) {
        at = std::search(at, end, signature, signature + kMarkSignature);
        if (at == end || end - at < static_cast<std::ptrdiff_t>(kMarkBytes)) {
            break;
        }
        if (*(at + kMarkSignature) <= 1) {
            if (found) {
                return false;
            }
            found = &*(at + kMarkSignature);
        }
    }
    if (!found) {
        return false;
    }
    found[0] = 1;
    putLe32(found + 1, fileBytes);
    return true;
}

bool packedMarkSet() { return packedMark[kMarkSignature] == 1; }

std::uint32_t packedFileBytes() {
    if (!packedMarkSet()) {
        return 0;
    }
    std::uint8_t size[4];
    for (std::size_t i = 0; i < 4; ++i) {
        size[i] = packedMark[kMarkSignature + 1 + i];
    }
    return le32(size);
}

std::uint32_t packedMarkIn(std::span<const std::uint8_t> file) {
    std::uint8_t signature[kMarkSignature];
    for (std::size_t i = 0; i < kMarkSignature; ++i) {
        signature[i] = packedMark[i];
    }
    const auto end = file.end();
    for (auto at = file.begin();; ++at) {
        at = std::search(at, end, signature, signature + kMarkSignature);
        if (at == end || end - at < static_cast<std::ptrdiff_t>(kMarkBytes)) {
            return 0;
        }
        if (*(at + kMarkSignature) == 1) {
            return le32(&*(at + kMarkSignature + 1));
        }
    }
}

std::uint32_t packCrc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 4; p += 4, n -= 4) {
        c ^= le32(p);
        c = kCrcTables[3][c & 0xFF] ^ kCrcTables[2][(c >> 8) & 0xFF] ^
            kCrcTables[1][(c >> 16) & 0xFF] ^ kCrcTables[0][c >> 24];
    }
    for (; n > 0; ++p, --n) {
        c = kCrcTables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    }
    return ~c;
}

std::array<std::uint8_t, kPackSealBytes> packSeal(std::span<const std::uint8_t> sealed) {
    std::array<std::uint8_t, kPackSealBytes> seal{};
    std::memcpy(seal.data(), kSealMagic.data(), kSealMagic.size());
    putLe32(seal.data() + 16, static_cast<std::uint32_t>(sealed.size()));
    putLe32(seal.data() + 20, packCrc32(sealed));
    return seal;
}

SealCheck checkSeal(std::span<const std::uint8_t> file, std::uint64_t fileBytes,
                    std::uint32_t markedBytes) {
    const bool whole = file.size() == fileBytes;
    // Whether the file holds a seal at `at` over all before it.
    const auto sealAt = [&](std::size_t at, bool checksum) {
        if (!whole || at + kPackSealBytes > file.size()) {
            return false;
        }
        const std::uint8_t* seal = file.data() + at;
        return std::memcmp(seal, kSealMagic.data(), kSealMagic.size()) == 0 &&
               le32(seal + 16) == at && (!checksum || le32(seal + 20) == packCrc32(file.first(at)));
    };
    if (markedBytes < kPackTrailerBytes + kPackSealBytes || markedBytes > kPackMostReadBytes) {
        return {SealVerdict::badMark, 0};
    }
    if (fileBytes == markedBytes) {
        if (sealAt(markedBytes - kPackSealBytes, true)) {
            return {SealVerdict::whole, 0};
        }
        return {whole ? SealVerdict::changed : SealVerdict::unreadable, 0};
    }
    // A file that ends in a seal is whole at its end, whatever its mark says: the mark altered.
    if (fileBytes >= kPackSealBytes && sealAt(fileBytes - kPackSealBytes, false)) {
        return {SealVerdict::changed, 0};
    }
    if (fileBytes < markedBytes) {
        return {SealVerdict::shorter, markedBytes - fileBytes};
    }
    return {SealVerdict::longer, fileBytes - markedBytes};
}

const char* sealVerdictFormat(SealVerdict verdict) {
    switch (verdict) {
        case SealVerdict::whole: break;
        case SealVerdict::shorter:
            return "this program is incomplete: it is %llu byte%s shorter than when it was packed "
                   "(a copy or download cut short)";
        case SealVerdict::longer:
            return "this program is damaged: it is %llu byte%s longer than when it was packed "
                   "(bytes were added to it)";
        case SealVerdict::changed:
            return "this program is damaged: bytes of it changed after it was packed (its "
                   "checksum does not match)";
        case SealVerdict::badMark:
            return "this program is damaged: the size it records for itself is wrong";
        case SealVerdict::unreadable: return "this program cannot read its own file to check it";
    }
    return "";
}

std::string sealVerdictText(const SealCheck& check) {
    char text[200];
    std::snprintf(text, sizeof text, sealVerdictFormat(check.verdict),
                  static_cast<unsigned long long>(check.difference),
                  check.difference == 1 ? "" : "s");
    return text;
}

PackedShow findSealedShow(std::span<const std::uint8_t> file, std::uint64_t fileBytes,
                          std::uint32_t markedBytes) {
    const SealCheck check = checkSeal(file, fileBytes, markedBytes);
    if (check.verdict != SealVerdict::whole) {
        PackedShow r;
        r.codeBytes = fileBytes;
        r.error = sealVerdictText(check);
        return r;
    }
    return sealedShow(file, markedBytes);
}

PackedShow sealedShow(std::span<const std::uint8_t> file, std::uint32_t markedBytes) {
    const std::size_t sealed = markedBytes - kPackSealBytes;
    const std::size_t tail = std::min(sealed, kPackTrailerBytes + kPackSearchBytes);
    PackedShow r = findPackedShow(file.subspan(sealed - tail, tail), sealed);
    if (!r.image && r.error.empty()) {
        r.error = "this program is damaged: it carries no show";
    }
    return r;
}

PackedShow findPackedShowInFile(std::span<const std::uint8_t> file) {
    if (const std::uint32_t marked = packedMarkIn(file)) {
        return findSealedShow(file, file.size(), marked);
    }
    const std::size_t tail = std::min(file.size(), kPackTrailerBytes + kPackSearchBytes);
    return findPackedShow(file.last(tail), file.size());
}

PackedShow findPackedShow(std::span<const std::uint8_t> tail, std::uint64_t fileBytes) {
    PackedShow r;
    r.codeBytes = fileBytes;
    const std::size_t n = tail.size();
    if (n >= kTailBytes &&
        std::memcmp(tail.data() + n - kTailBytes, kMagic.data(), kMagic.size()) == 0) {
        const std::uint8_t* fields = tail.data() + n - 8;
        if (le32(fields) != kShowImageBytes) {
            r.error = damaged("the size it records is wrong");
            return r;
        }
        if (n < kPackTrailerBytes) {
            r.error = damaged("the program is shorter than the show it says it carries");
            return r;
        }
        auto image = std::make_unique<ShowImage>();
        std::memcpy(image->bytes(), tail.data() + n - kPackTrailerBytes, kShowImageBytes);
        if (fnv1a(image->bytes(), kShowImageBytes) != le32(fields + 4)) {
            r.error = damaged("its checksum does not match (bytes of the show have changed)");
            return r;
        }
        r.codeBytes = fileBytes - kPackTrailerBytes;
        // A screen packed with it ends where the show begins, and a title where the screen
        // (or else the show) begins.
        std::size_t end = n - kPackTrailerBytes;
        if (recordAt(tail, end, kScreenMagic)) {
            const std::uint8_t* screenFields = tail.data() + end - 8;
            if (le32(screenFields) != kScreenBytes || end < kPackedScreenRecordBytes ||
                fnv1a(tail.data() + end - kPackedScreenRecordBytes, kScreenBytes) !=
                    le32(screenFields + 4)) {
                r.error =
                    "the DOS screen packed into this program is damaged (its size or "
                    "checksum is wrong)";
                return r;
            }
            const std::uint8_t* record = tail.data() + end - kPackedScreenRecordBytes;
            PackedScreen screen;
            std::memcpy(screen.cells.data(), record, kPackedScreenCells);
            screen.cursorRow = record[kPackedScreenCells];
            screen.cursorColumn = record[kPackedScreenCells + 1];
            r.screen = screen;
            r.codeBytes -= kPackedScreenRecordBytes;
            end -= kPackedScreenRecordBytes;
        }
        if (recordAt(tail, end, kTitleMagic)) {
            const std::uint8_t* titleFields = tail.data() + end - 8;
            const std::uint32_t size = le32(titleFields);
            if (size == 0 || size > kPackedTitleMaxBytes || end < size + kTailBytes ||
                fnv1a(tail.data() + end - kTailBytes - size, size) != le32(titleFields + 4)) {
                r.error =
                    "the title packed into this program is damaged (its size or checksum is "
                    "wrong)";
                return r;
            }
            const std::uint8_t* title = tail.data() + end - kTailBytes - size;
            r.title.assign(reinterpret_cast<const char*>(title), size);
            // A window title is one line of text.
            for (char& c : r.title) {
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    c = ' ';
                }
            }
            r.codeBytes -= size + kTailBytes;
        }
        r.image = std::move(image);
        return r;
    }
    // Not where it belongs: a signature close by means a program cut short or added to after
    // packing, which must not pass for one that carries no show. The nearest one counts.
    const std::size_t lowest =
        n > kTailBytes + kPackSearchBytes ? n - kTailBytes - kPackSearchBytes : 0;
    std::optional<std::size_t> found;
    auto distance = [&](std::size_t at) {
        const std::size_t want = n >= kTailBytes ? n - kTailBytes : 0;
        return at > want ? at - want : want - at;
    };
    for (std::size_t at = lowest; at + 8 <= n; ++at) {
        if (signatureAt(tail, at) && (!found || distance(at) < distance(*found))) {
            found = at;
        }
    }
    if (!found) {
        return r;
    }
    const auto after =
        static_cast<std::int64_t>(n - *found) - static_cast<std::int64_t>(kTailBytes);
    if (after > 0) {
        r.error = damaged(std::to_string(after) + " byte" + (after == 1 ? "" : "s") +
                          " follow it: the program was changed after packing");
    } else if (after < 0) {
        r.error = damaged("the program is cut short by " + std::to_string(-after) + " byte" +
                          (after == -1 ? "" : "s") + " (an incomplete copy or download)");
    } else {
        r.error = damaged("its signature is wrong");
    }
    const std::uint64_t fromEnd = (n - *found) + kShowImageBytes;
    r.codeBytes = fileBytes >= fromEnd ? fileBytes - fromEnd : 0;
    return r;
}

}  // namespace marquee

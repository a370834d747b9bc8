#include "catalog/archive.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "author/utf8.h"
#include "layout/show_image.h"

namespace marquee {

namespace {

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

bool endsWith(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) {
        return false;
    }
    return std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) {
                          return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b;
                      });
}

// Reads at most `limit` bytes of entry `index`; false with `error` when libzip refuses it (a
// password, a method it lacks, a damaged stream, a checksum that does not match).
bool readEntry(zip_t* z, std::uint64_t index, std::size_t limit, std::vector<std::uint8_t>& bytes,
               std::string& error) {
    zip_file_t* f = zip_fopen_index(z, index, 0);
    if (!f) {
        error = zip_strerror(z);
        return false;
    }
    bytes.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const zip_int64_t n = zip_fread(f, bytes.data() + got, limit - got);
        if (n < 0) {
            error = zip_file_strerror(f);
            zip_fclose(f);
            bytes.clear();
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    zip_fclose(f);
    bytes.resize(got);
    return true;
}

ArchiveScan scan(zip_t* z, const ArchiveLimits& limits) {
    ArchiveScan out;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    const std::uint64_t total = count > 0 ? static_cast<std::uint64_t>(count) : 0;
    const std::uint64_t examined = std::min(total, limits.maxEntries);
    out.notExamined = total - examined;
    std::vector<std::uint8_t> bytes;
    for (std::uint64_t i = 0; i < examined; ++i) {
        const char* raw = zip_get_name(z, i, ZIP_FL_ENC_GUESS);
        ArchiveEntry e;
        e.index = i;
        e.name = printableName(raw ? raw : "");
        if (e.name.empty()) {
            e.name = "(entry " + std::to_string(i + 1) + " without a name)";
        }
        if (raw && endsWith(raw, "/")) {
            continue;  // a folder
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, i, 0, &st) != 0) {
            e.problem = std::string("cannot be read: ") + zip_strerror(z);
            out.entries.push_back(std::move(e));
            continue;
        }
        const bool sized = (st.valid & ZIP_STAT_SIZE) != 0;
        std::string error;
        if (raw && endsWith(raw, ".zip")) {
            e.problem = "an archive inside an archive: not looked into (unpack it first)";
        } else if (raw && endsWith(raw, ".toml")) {
            if (sized && st.size > limits.maxSidecarBytes) {
                e.problem = "a TOML file larger than a sidecar may be (" +
                            std::to_string(limits.maxSidecarBytes) + " bytes)";
            } else if (!readEntry(z, i, limits.maxSidecarBytes + 1, e.sidecarBytes, error)) {
                e.problem = "cannot be read: " + error;
            } else if (e.sidecarBytes.size() > limits.maxSidecarBytes) {
                e.sidecarBytes.clear();
                e.problem = "a TOML file larger than a sidecar may be";
            } else {
                e.sidecar = true;
            }
        } else if (sized && st.size != kShowImageBytes) {
            // libzip reads no more than the size the archive records, so nothing need be
            // inflated to know this.
            e.problem = "not a show image: it has " + std::to_string(st.size) +
                        " bytes, a show image " + std::to_string(kShowImageBytes);
        } else if (!readEntry(z, i, kShowImageBytes + 1, bytes, error)) {
            e.problem = "cannot be read: " + error;
        } else if (bytes.size() != kShowImageBytes) {
            e.problem = bytes.size() > kShowImageBytes
                            ? "not a show image: it has more bytes than a show image's " +
                                  std::to_string(kShowImageBytes)
                            : "not a show image: it has " + std::to_string(bytes.size()) +
                                  " bytes, a show image " + std::to_string(kShowImageBytes);
        } else if (looksLikeZip(bytes)) {
            e.problem = "an archive inside an archive: not looked into (unpack it first)";
        } else {
            e.show = true;
            e.checksums = checksumsOf(bytes);
        }
        out.entries.push_back(std::move(e));
    }
    return out;
}

}  // namespace

bool looksLikeZip(std::span<const std::uint8_t> head) {
    return head.size() >= 4 && head[0] == 'P' && head[1] == 'K' &&
           ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

std::string printableName(std::string_view name) {
    std::string out;
    const auto* data = reinterpret_cast<const std::uint8_t*>(name.data());
    const std::span<const std::uint8_t> bytes(data, name.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t from = at;
        const std::optional<char32_t> c = decodeUtf8(bytes, at);
        if (!c) {
            appendUtf8(out, 0xFFFD);
            if (at == from) {
                ++at;
            }
            continue;
        }
        if (*c < 0x20 || *c == 0x7F || (*c >= 0x80 && *c < 0xA0)) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", static_cast<unsigned>(*c));
            out += b;
        } else {
            appendUtf8(out, *c);
        }
    }
    return out;
}

ArchiveScan scanZipFile(const std::filesystem::path& path, const ArchiveLimits& limits) {
    int code = 0;
    ZipHandle z(zip_open(path.c_str(), ZIP_RDONLY, &code));
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        ArchiveScan out;
        out.error = std::string("not a zip archive that can be read: ") + zip_error_strerror(&e);
        zip_error_fini(&e);
        return out;
    }
    return scan(z.get(), limits);
}

ArchiveScan scanZipBytes(std::span<const std::uint8_t> bytes, const ArchiveLimits& limits) {
    zip_error_t e;
    zip_error_init(&e);
    ArchiveScan out;
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &e);
    if (!src) {
        out.error = zip_error_strerror(&e);
        zip_error_fini(&e);
        return out;
    }
    ZipHandle z(zip_open_from_source(src, ZIP_RDONLY, &e));
    if (!z) {
        zip_source_free(src);
        out.error = std::string("not a zip archive that can be read: ") + zip_error_strerror(&e);
        zip_error_fini(&e);
        return out;
    }
    zip_error_fini(&e);
    return scan(z.get(), limits);
}

bool readZipEntry(const std::filesystem::path& path, std::uint64_t index,
                  std::vector<std::uint8_t>& bytes, std::string& error) {
    int code = 0;
    ZipHandle z(zip_open(path.c_str(), ZIP_RDONLY, &code));
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = zip_error_strerror(&e);
        zip_error_fini(&e);
        return false;
    }
    if (!readEntry(z.get(), index, kShowImageBytes + 1, bytes, error)) {
        return false;
    }
    if (bytes.size() != kShowImageBytes) {
        error = "the entry is no longer a show image";
        return false;
    }
    return true;
}

}  // namespace marquee

// Show images inside .zip archives, read with libzip. Nothing is ever extracted to disk: an
// entry's name is only text for the catalog's pages, and its bytes are read into memory with a
// limit, so names with "../", absolute paths or NULs cannot write anywhere, and a zip bomb
// costs at most a show image's size (and one byte) of inflating per entry. An archive is
// looked into at its top level only: an archive inside one is reported, not opened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/checksums.h"

namespace marquee {

struct ArchiveLimits {
    // Entries looked at in one archive; the rest are counted and reported, not read.
    std::uint64_t maxEntries = 10'000;
    // A sidecar ([about]) read from an archive: at most this many bytes.
    std::size_t maxSidecarBytes = 64 * 1024;
};

struct ArchiveEntry {
    std::uint64_t index = 0;  // libzip's index, to read the entry again
    std::string name;         // as the archive gives it, in UTF-8; only ever shown, never a path
    bool show = false;        // exactly a show image's bytes
    Checksums checksums;      // of the entry's bytes, when a show
    std::string problem;      // why it is no show (empty for a show or a sidecar)
    bool sidecar = false;     // a NAME.toml, kept for the show beside it
    std::vector<std::uint8_t> sidecarBytes;
};

struct ArchiveScan {
    std::string error;  // the archive as a whole cannot be read (no entries then)
    std::vector<ArchiveEntry> entries;
    std::uint64_t notExamined = 0;  // entries past maxEntries
};

// Every entry of a zip archive on disk, or in memory (the fuzz target's way in).
ArchiveScan scanZipFile(const std::filesystem::path& path, const ArchiveLimits& limits = {});
ArchiveScan scanZipBytes(std::span<const std::uint8_t> bytes, const ArchiveLimits& limits = {});

// The bytes of entry `index` again, at most a show image's and one more; false with `error`.
bool readZipEntry(const std::filesystem::path& path, std::uint64_t index,
                  std::vector<std::uint8_t>& bytes, std::string& error);

// Whether bytes begin as a zip archive does (a local header, or the end record of an empty one).
bool looksLikeZip(std::span<const std::uint8_t> head);

// An entry's name made safe to print: control characters (and a cut-off after a NUL, which
// libzip already ends the name at) shown as \xNN, invalid UTF-8 as U+FFFD.
std::string printableName(std::string_view name);

}  // namespace marquee

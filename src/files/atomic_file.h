// Output files that appear whole or not at all: written to a temporary name beside the target,
// renamed over it when complete, removed when abandoned. A device or pipe (/dev/stdout) is
// written into directly. A file replaced this way keeps its permissions when it is the user's
// own; a new one gets the usual ones (0666, or 0777 for a program, less the umask).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace marquee {

enum class FileKind { data, program };

class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Opens the temporary file; false with `error` set when it cannot be created.
    bool open(const std::filesystem::path& target, std::string& error, FileKind kind = FileKind::data);
    std::FILE* file() { return file_; }
    // The temporary file's name, for a helper program that writes the output itself.
    const std::filesystem::path& tempPath() const { return temp_; }
    // Flushes, closes and renames; false with `error` set on any failure (nothing is left).
    bool commit(std::string& error);
    // Removes the temporary file.
    void abandon();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::FILE* file_ = nullptr;
    bool direct_ = false;  // writing into a device or pipe: nothing to rename or remove
    unsigned mode_ = 0644;  // what the finished file's permissions will be
    int cleanupSlot_ = -1;
};

// Writes a whole buffer atomically.
bool writeFileAtomically(const std::filesystem::path& target, const void* data, std::size_t size,
                         std::string& error, FileKind kind = FileKind::data);

// Writes a set of files into `folder` (created when missing), all or none: every one is written
// in full before the first is renamed into place, and a failure leaves the folder as it was.
struct NamedBytes {
    std::string name;
    std::span<const std::uint8_t> bytes;
};
bool writeFilesAtomically(const std::filesystem::path& folder, const std::vector<NamedBytes>& files,
                          std::string& error);

}  // namespace marquee

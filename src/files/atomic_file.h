// Output files that appear whole or not at all: written to a temporary name beside the target,
// renamed over it when complete, removed when abandoned. A device or pipe (/dev/stdout) is
// written into directly.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace marquee {

class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Opens the temporary file; false with `error` set when it cannot be created.
    bool open(const std::filesystem::path& target, std::string& error);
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
    int cleanupSlot_ = -1;
};

// Writes a whole buffer atomically.
bool writeFileAtomically(const std::filesystem::path& target, const void* data, std::size_t size,
                         std::string& error);

}  // namespace marquee

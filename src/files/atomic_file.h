// Output files that appear whole or not at all: written to a temporary name beside the target,
// renamed over it when complete, removed when abandoned. Standard output ("-"), a device or a
// pipe (/dev/stdout) cannot be renamed over: their bytes gather in a temporary file and are
// copied in once complete, so that a failure leaves nothing there either and a writer may go
// back to fill in sizes (WAV, GIF, MP4). A file replaced by a rename keeps its permissions when
// it is the user's own; a new one gets the usual ones (0666, or 0777 for a program, less the
// umask).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace marquee {

class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Opens the temporary file; false with `error` set when it cannot be created.
    bool open(const std::filesystem::path& target, std::string& error);
    // A working file for a helper beside `near` (in the temporary directory when `near` is
    // standard output, a device or a pipe, which are not touched): never committed, removed
    // when abandoned.
    bool openScratch(const std::filesystem::path& near, std::string& error);
    std::FILE* file() { return file_; }
    // The temporary file's name, for a helper program that writes the output itself.
    const std::filesystem::path& tempPath() const { return temp_; }
    // A program: the file gets execute permission (as the umask allows, or wherever the file
    // it replaces may be read) before it appears.
    void setExecutable() { executable_ = true; }
    // Flushes, closes and renames; false with `error` set on any failure (nothing is left).
    bool commit(std::string& error);
    // Removes the temporary file.
    void abandon();

private:
    bool copyInto(std::string& error);

    std::filesystem::path target_;
    std::string name_;  // the target as messages name it
    std::filesystem::path temp_;
    std::FILE* file_ = nullptr;
    std::FILE* direct_ = nullptr;  // standard output, a device or a pipe: copied into at commit
    bool executable_ = false;
    int cleanupSlot_ = -1;
};

// Writes a whole buffer atomically.
bool writeFileAtomically(const std::filesystem::path& target, const void* data, std::size_t size,
                         std::string& error, bool executable = false);

// Writes a set of files into `folder` (created when missing), all or none: every one is written
// in full before the first is renamed into place, and a failure leaves the folder as it was.
struct NamedBytes {
    std::string name;
    std::span<const std::uint8_t> bytes;
};
bool writeFilesAtomically(const std::filesystem::path& folder, const std::vector<NamedBytes>& files,
                          std::string& error);

}  // namespace marquee

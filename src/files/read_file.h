// Reading a file the user named: whole, and never more than a limit, so that a mistaken path
// (a huge file, a device that never ends) costs nothing but an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace marquee {

enum class FileRead { ok, tooLarge, failed };

// Reads all of `path` into `bytes` when it holds at most `limit` bytes. A larger file
// (tooLarge), a directory or an unreadable file (failed) is an error in `error` that names the
// path; `what` says what the file should have been ("a tune file"), for the message. "-" reads
// standard input.
FileRead readFile(const std::filesystem::path& path, std::size_t limit,
                  std::vector<std::uint8_t>& bytes, std::string& error, std::string_view what = {});

// A limit as a message gives it: "16 MiB", "128474 bytes".
std::string describeSize(std::size_t bytes);

}  // namespace marquee

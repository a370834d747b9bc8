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

// What a named path may be. `ordinary` is for files a program goes back to by itself (a
// manifest, the files `run --watch` reads again): opened without waiting, so that a pipe put
// in its place cannot stop the program until some writer comes, and refused unless a regular
// file. `any` also reads a pipe or a device the user names on the command line.
enum class FileKinds { any, ordinary };

// Reads all of `path` into `bytes` when it holds at most `limit` bytes. A larger file
// (tooLarge), a directory or an unreadable file (failed) is an error in `error` that names the
// path; `what` says what the file should have been ("a tune file"), for the message. "-" reads
// standard input, whatever `kinds` says.
FileRead readFile(const std::filesystem::path& path, std::size_t limit,
                  std::vector<std::uint8_t>& bytes, std::string& error, std::string_view what = {},
                  FileKinds kinds = FileKinds::any);

// A limit as a message gives it: "16 MiB", "128474 bytes".
std::string describeSize(std::size_t bytes);

}  // namespace marquee

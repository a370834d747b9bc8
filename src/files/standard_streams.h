// "-" names standard input wherever a file is read, and standard output wherever one is
// written, as in most command-line tools. A file really named "-" is written "./-".
#pragma once

#include <filesystem>
#include <string>

namespace marquee {

bool isStandardStream(const std::filesystem::path& path);

// The name a message gives the file: "<stdin>" or "<stdout>" for "-", else the path.
std::string inputName(const std::filesystem::path& path);
std::string outputName(const std::filesystem::path& path);

// True when writing `path` lands on standard output: "-", /dev/stdout, or the very file the
// standard output is redirected to. A command then sends its summary to standard error, so
// that the output holds the file's bytes alone.
bool writesToStandardOutput(const std::filesystem::path& path);

}  // namespace marquee

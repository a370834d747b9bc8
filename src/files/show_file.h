// Show images on disk: the raw 128474-byte block.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/pack_trailer.h"
#include "layout/show_image.h"

namespace marquee {

// Reads a file, at most `maxBytes` of it: a caller that must know a file is too large asks for
// one byte more than it takes. A directory or an unreadable file is an error naming the path
// (`what` says what the file should have been, for the message).
bool readFilePrefix(const std::filesystem::path& path, std::size_t maxBytes,
                    std::vector<std::uint8_t>& bytes, std::string& error,
                    const std::string& what = "");

// Reads a show file; on failure returns nothing and `error` names the file and the fault.
std::unique_ptr<ShowImage> loadShowFile(const std::filesystem::path& path, std::string& error);
std::unique_ptr<ShowImage> builtinShowImage();

// Looks at the end of the program file `program` for a packed show.
PackedShow readPackedShow(const std::filesystem::path& program);

}  // namespace marquee

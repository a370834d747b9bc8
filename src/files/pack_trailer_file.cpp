// Reading a packed show from a program file, apart from the rest of pack_trailer.cpp: the
// standard library's file streams it takes would double the size of the Windows player, which
// reads its own file through the Windows API instead.
#include <algorithm>
#include <fstream>

#include "files/pack_trailer.h"

namespace marquee {

PackedShow readPackedShow(const std::filesystem::path& program) {
    std::ifstream in(program, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    const std::streamoff size = in.tellg();
    if (size <= 0) {
        return {};
    }
    const auto fileBytes = static_cast<std::uint64_t>(size);
    const std::uint64_t want =
        std::min<std::uint64_t>(fileBytes, kPackTrailerBytes + kPackSearchBytes);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(want));
    in.seekg(size - static_cast<std::streamoff>(want));
    if (!in.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(want))) {
        PackedShow r;
        r.codeBytes = fileBytes;
        r.error = "the show packed into this program cannot be read";
        return r;
    }
    return findPackedShow(tail, fileBytes);
}

}  // namespace marquee

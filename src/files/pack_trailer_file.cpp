// Reading a packed show from a program file, apart from the rest of pack_trailer.cpp: the
// standard library's file streams it takes would double the size of the Windows player, which
// reads its own file through the Windows API instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "files/pack_trailer.h"

namespace marquee {

namespace {

bool readAt(std::ifstream& in, std::uint64_t at, std::vector<std::uint8_t>& out) {
    in.seekg(static_cast<std::streamoff>(at));
    return static_cast<bool>(
        in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size())));
}

PackedShow unreadable(std::uint64_t fileBytes) {
    PackedShow r;
    r.codeBytes = fileBytes;
    r.error = "the show packed into this program cannot be read";
    return r;
}

}  // namespace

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
    if (fileBytes <= kPackMostReadBytes) {
        std::vector<std::uint8_t> file(static_cast<std::size_t>(fileBytes));
        if (!readAt(in, 0, file)) {
            return unreadable(fileBytes);
        }
        return findPackedShowInFile(file);
    }
    std::vector<std::uint8_t> tail(kPackTrailerBytes + kPackSearchBytes);
    if (!readAt(in, fileBytes - tail.size(), tail)) {
        return unreadable(fileBytes);
    }
    return findPackedShow(tail, fileBytes);
}

// With the system's calls alone, not file streams: this runs before the rest of a player, and
// the less of its own code runs before its verdict, the less of a damaged copy runs unchecked.
OwnFile checkOwnFile(const char* self) {
    OwnFile own;
    const std::uint32_t marked = packedFileBytes();
    if (marked == 0) {
        return own;
    }
    own.check.verdict = SealVerdict::unreadable;
    const int fd = ::open(self, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return own;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_size >= 0;
    const auto fileBytes = static_cast<std::uint64_t>(ok ? st.st_size : 0);
    if (ok && fileBytes <= kPackMostReadBytes) {
        own.bytes.resize(static_cast<std::size_t>(fileBytes));
        for (std::size_t got = 0; ok && got < own.bytes.size();) {
            const ssize_t n = ::read(fd, own.bytes.data() + got, own.bytes.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            ok = n > 0;
            got += ok ? static_cast<std::size_t>(n) : 0;
        }
    }
    ::close(fd);
    if (ok) {
        own.check = checkSeal(own.bytes, fileBytes, marked);
    }
    return own;
}

PackedShow readOwnPackedShow(const char* self) {
    const OwnFile own = checkOwnFile(self);
    if (packedFileBytes() == 0) {
        return {};
    }
    if (own.check.verdict != SealVerdict::whole) {
        PackedShow r;
        r.error = sealVerdictText(own.check);
        return r;
    }
    return sealedShow(own.bytes, packedFileBytes());
}

}  // namespace marquee

#include "cli/author_io.h"

#include "files/pack_trailer.h"

namespace marquee::cli {

std::unique_ptr<ShowImage> packedShow(std::string& error) {
    PackedShow packed = readPackedShow("/proc/self/exe");
    error = packed.error;
    return std::move(packed.image);
}

}  // namespace marquee::cli

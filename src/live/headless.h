// The player without a window: the show in virtual time as fast as the host allows, exactly
// as `marquee render` runs it, optionally writing every refresh the monitor shows. Tests
// compare that stream with the Linux build's refresh captures byte for byte.
//
// The refresh stream: one record per refresh, in order. Each starts with
//   u32 refresh index (from 1), u16 width, u16 height, u8 kind     (little-endian)
// where kind 1 is followed by width x height RGB triples, top row first, and kind 0 means
// the same pixels as the record before.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "layout/show_image.h"
#include "platform/emulated_pc.h"

namespace marquee {

struct HeadlessResult {
    bool ok = false;
    std::string error;
    std::uint64_t showFrames = 0;
    std::uint64_t refreshes = 0;
    double virtualSeconds = 0.0;
    int exitCode = 0;
};

// Runs the show on a copy of `image`; `capture` (may be null) receives the refresh stream.
HeadlessResult runHeadless(const ShowImage& image, const MachineSettings& machine,
                           std::uint64_t frames, std::FILE* capture);

}  // namespace marquee

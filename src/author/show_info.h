// What a show is, without running it: whether a file is a show image at all (and why not),
// its checksums, the settings that shape it, its script's text and commands, its tune and how
// long one pass of its script lasts. One line for a person, or one JSON object a line for a
// program (docs/info.md gives the schema).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "author/about.h"
#include "layout/show_image.h"

namespace marquee {

// The version of the JSON's shape: raised when a key changes meaning or goes away.
inline constexpr int kInfoSchemaVersion = 1;

struct InfoInput {
    std::string name;                     // the file as the output names it
    std::span<const std::uint8_t> bytes;  // the file's bytes
    // A manifest: the show it built (the checksums are then the image's); null for a file that
    // is read as a show image.
    const ShowImage* built = nullptr;
    About about;
};

struct InfoReport {
    bool show = false;  // the file is a show (or a manifest, or a program carrying one)
    std::string line;   // one line, no newline
    std::string json;   // one object on one line, no newline
};

InfoReport describeShowFile(const InfoInput& input);

// A file that could not be read, or a manifest that did not build: `error` says why.
InfoReport describeFailure(const std::string& name, const std::string& error);

// The show image in a file's bytes: the file itself, or the show a packed program carries
// (`kind` says which); nothing for any other file, with `why` saying what it is instead.
std::unique_ptr<ShowImage> showImageIn(std::span<const std::uint8_t> bytes, std::string& kind,
                                       std::string& why);

// What the show's settings make it do, in the names info gives them (its text effect, its
// transitions, its bounce, whether it cycles colours and has a tune), as words to search.
std::string settingsWords(const ShowImage& image);

// One pass of the script in emulated seconds from the first show frame: two refreshes a frame,
// and the timer ticks of the waits.
double passSeconds(std::uint64_t frames, std::uint64_t waitTicks);

}  // namespace marquee

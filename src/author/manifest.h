// Show manifests: a TOML file that names settings by their field names and the picture, fonts,
// script and tune files; built into a show image, and written back from one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "author/about.h"
#include "author/diagnostic.h"
#include "author/script_text.h"
#include "author/text_screen.h"
#include "layout/show_image.h"

namespace marquee {

// Reads a file the manifest names (the path as written there); false with `error` set when it
// cannot.
using FileReader = std::function<bool(const std::string& path, std::vector<std::uint8_t>& bytes,
                                      std::string& error)>;

struct BuildOptions {
    // Check the built show as `check` does: every valid range, and the script read as the show
    // will read it. Off only where the result is not a show for people (unpack's own base).
    bool check = true;
    // Keep a show the check finds errors in; they are reported all the same.
    bool allowInvalid = false;
};

struct BuildResult {
    std::unique_ptr<ShowImage> image;  // null when the build failed
    std::vector<Diagnostic> diagnostics;
    std::vector<std::string> inputs;  // the files the manifest named, as written
    // Where the script came from, for messages about it.
    std::string scriptFile;
    std::vector<SourcePos> scriptPositions;
    // Where each key of the manifest stands.
    std::map<std::string, SourcePos> keys;
    // The DOS screen the manifest's textScreen names, which the show starts from: not part of
    // the image, so kept beside it, with the file as it was for unpack.
    std::optional<TextScreen> textScreen;
    std::string textScreenFile;
    std::vector<std::uint8_t> textScreenBytes;
    // The manifest's [about] table: what the show is, for those who keep it.
    About about;
    // The manifest's title, when it gives one (not part of the image either).
    std::string title;
};

BuildResult buildShow(std::span<const std::uint8_t> manifest, const std::string& manifestName,
                      const FileReader& read, const BuildOptions& options = {});

// The files of an unpacked show, by name, "show.toml" among them. Building them gives the
// image back byte for byte; a text screen file, when given, is written beside them and named
// by the manifest's textScreen.
std::map<std::string, std::vector<std::uint8_t>> unpackShow(
    const ShowImage& image, std::span<const std::uint8_t> textScreenFile = {});

}  // namespace marquee

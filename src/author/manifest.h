// Show manifests: a TOML file that names settings by their field names and the picture, fonts,
// script and tune files; built into a show image, and written back from one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "author/about.h"
#include "author/diagnostic.h"
#include "author/script_text.h"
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
    // The show this manifest built last time, and its name for messages: a truecolour picture
    // keeps the palette entries the script and the cycling use as that show had them (see
    // palette.keep). Asked only when a truecolour picture is quantised; null when there is none.
    std::function<std::unique_ptr<ShowImage>(std::string& name)> previous = {};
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
    // The manifest's [about] table: what the show is, for those who keep it.
    About about;
};

BuildResult buildShow(std::span<const std::uint8_t> manifest, const std::string& manifestName,
                      const FileReader& read, const BuildOptions& options = {});

// The files of an unpacked show, by name, "show.toml" among them. Building them gives the
// image back byte for byte.
std::map<std::string, std::vector<std::uint8_t>> unpackShow(const ShowImage& image);

}  // namespace marquee

// Where a command's show comes from: a show image file, a manifest (SHOW.toml) built from disk,
// or, when none is named, the show packed into this program or else the built-in show.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "author/manifest.h"
#include "files/named_file.h"
#include "layout/show_image.h"
#include "live/author_keys.h"
#include "platform/emulated_pc.h"

namespace marquee::cli {

// The program this is, as a file: a packed program reads its show from there.
inline constexpr const char* kSelfPath = "/proc/self/exe";

// A manifest's files are read only inside its folder unless `outside` allows them anywhere.
// `built`, when given, also receives the manifest's build (its text screen; none for a show
// file).
std::unique_ptr<ShowImage> loadShowOrManifest(const std::string& path, std::string& error,
                                              OutsideFiles outside = OutsideFiles::refuse,
                                              BuildResult* built = nullptr);

// What the show at `path` is: a manifest's [about] (from `built`), or a show file's sidecar
// NAME.toml. True when there is none; false with `error` when a sidecar cannot be read.
bool aboutOfShow(const std::string& path, const BuildResult& built, About& about,
                 std::string& error);

// The same as key and value pairs, for the exports. A sidecar that cannot be read is reported
// on standard error ("marquee COMMAND: ...") and leaves the description empty: the show is
// used all the same.
std::vector<std::pair<std::string, std::string>> describeShow(const std::string& path,
                                                              const BuildResult& built,
                                                              const char* command);

// The DOS screen the show at `path` starts from, first of: the --text-screen file `option`, the
// manifest's textScreen (`built`), a packed program's own screen; the machine's own prompt
// when there is none. False, with `error`, when the option's file cannot be used. `chosen`
// learns whether any was.
bool chooseTextScreen(const std::string& option, const BuildResult& built, const std::string& path,
                      MachineSettings& settings, std::string& error, bool* chosen = nullptr);

// The DOS screen a packed program was packed with goes into `settings`: this program's own for
// its own show (`path` empty), or that of the packed program at `path`; true when it did.
bool applyPackedTextScreen(const std::string& path, MachineSettings& settings);

// Where each byte of the built show's script came from, for the author's overlay and sheet.
inline ScriptSource scriptSourceOf(const BuildResult& built) {
    ScriptSource script;
    script.file = built.scriptFile;
    script.places.reserve(built.scriptPositions.size());
    for (const SourcePos& p : built.scriptPositions) {
        script.places.push_back({p.line, p.column});
    }
    return script;
}

}  // namespace marquee::cli

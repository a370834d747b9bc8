#include <cstdio>
#include <memory>

#include "author/manifest_file.h"
#include "author/show_info.h"
#include "catalog/archive.h"
#include "cli/commands.h"
#include "cli/outside_files.h"
#include "cli/show_source.h"
#include "files/read_file.h"
#include "files/standard_streams.h"

namespace marquee::cli {

namespace {

// Far more than a show image, so that an image inside a larger file is still found.
constexpr std::size_t kMaxInfoBytes = std::size_t{64} << 20;

struct InfoArgs {
    std::vector<std::string> paths;
    bool json = false;
    bool allowOutside = false;
};

InfoReport describePath(const std::string& path, const InfoArgs& args) {
    const std::string name = inputName(path);
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (readFile(path, kMaxInfoBytes, bytes, error, "a show file") != FileRead::ok) {
        return describeFailure(name, error);
    }
    InfoInput in;
    in.name = name;
    in.bytes = bytes;
    BuildResult built;
    if (isManifestPath(path)) {
        built =
            buildManifestFile(path, BuildOptions{true, false}, {}, outsideFiles(args.allowOutside));
        if (!built.image) {
            for (const auto& d : built.diagnostics) {
                if (d.error) {
                    error += (error.empty() ? "" : "; ") + d.format();
                }
            }
            return describeFailure(name, error.empty() ? "the show could not be built" : error);
        }
        in.built = built.image.get();
        in.about = built.about;
    } else if (!loadSidecar(path, in.about, error)) {
        // The show is described all the same; only what the sidecar says is missing.
        std::fprintf(stderr, "marquee info: %s\n", error.c_str());
    }
    return describeShowFile(in);
}

// A .zip archive: a report for each show image among its entries, named ARCHIVE:ENTRY; other
// entries (a README, pictures) are no failure, but an archive that holds no show is.
bool isZipFile(const std::string& path) {
    if (isStandardStream(path) || isManifestPath(path)) {
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    std::uint8_t head[4] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return looksLikeZip({head, n});
}

std::vector<InfoReport> describeArchive(const std::string& path) {
    const std::string name = inputName(path);
    const ArchiveScan scan = scanZipFile(path);
    if (!scan.error.empty()) {
        return {describeFailure(name, scan.error)};
    }
    std::vector<InfoReport> out;
    for (const ArchiveEntry& e : scan.entries) {
        if (!e.show) {
            continue;
        }
        const std::string entryName = name + ":" + printableName(e.name);
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!readZipEntry(path, e.index, bytes, error)) {
            out.push_back(describeFailure(entryName, error));
            continue;
        }
        InfoInput in;
        in.name = entryName;
        in.bytes = bytes;
        out.push_back(describeShowFile(in));
    }
    if (out.empty()) {
        out.push_back(describeFailure(
            name, "a zip archive of " + std::to_string(scan.entries.size() + scan.notExamined) +
                      " entries, none of them a show image"));
    }
    return out;
}

int doInfo(const InfoArgs& args) {
    if (args.paths.empty()) {
        // The show this program runs by itself: its packed one, or the built-in show.
        std::string error;
        const auto image = loadShowOrManifest("", error);
        if (!image) {
            std::fprintf(stderr, "marquee info: %s\n", error.c_str());
            return kExitFailed;
        }
        InfoInput in;
        in.name = "the built-in show";
        in.bytes = {image->bytes(), kShowImageBytes};
        const InfoReport r = describeShowFile(in);
        std::fprintf(stdout, "%s\n", args.json ? r.json.c_str() : r.line.c_str());
        return kExitOk;
    }
    bool failed = false;
    for (const std::string& path : args.paths) {
        const std::vector<InfoReport> reports =
            isZipFile(path) ? describeArchive(path)
                            : std::vector<InfoReport>{describePath(path, args)};
        for (const InfoReport& r : reports) {
            failed = failed || !r.show;
            std::fprintf(stdout, "%s\n", args.json ? r.json.c_str() : r.line.c_str());
        }
        // Each line as it is ready: a long list shows its progress in a pipe too.
        std::fflush(stdout);
    }
    return failed ? kExitFailed : kExitOk;
}

}  // namespace

void addInfoCommand(CLI::App& app) {
    auto args = std::make_shared<InfoArgs>();
    CLI::App* cmd = app.add_subcommand(
        "info",
        "Say what each file is without running it: a show image or not (and why not), its "
        "checksums, settings, script, tune and the length of one pass; exit status 1 when any "
        "is not a show");
    cmd->add_option("show", args->paths,
                    "Show files, manifests (SHOW.toml), packed programs or .zip archives (each "
                    "show inside, as ARCHIVE:ENTRY); - reads one from standard input (default: "
                    "the built-in show)")
        ->type_name("SHOW");
    cmd->add_flag("--json", args->json,
                  "One JSON object a line for each file (its schema: docs/info.md)");
    addOutsideFilesFlag(*cmd, args->allowOutside);
    cmd->callback([args] {
        requireOneStandardStream(args->paths, "input");
        throw CLI::RuntimeError(doInfo(*args));
    });
}

}  // namespace marquee::cli

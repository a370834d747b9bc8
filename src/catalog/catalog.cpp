#include "catalog/catalog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "author/captions.h"
#include "author/script_timeline.h"
#include "author/show_info.h"
#include "catalog/archive.h"
#include "catalog/site_text.h"
#include "files/atomic_file.h"
#include "files/png_writer.h"
#include "files/read_file.h"
#include "platform/monitor.h"
#include "record/recorder.h"
#include "record/sheet.h"

namespace marquee {

namespace fs = std::filesystem;

namespace {

// Of one pass, the preview keeps at most this much, at the picture's own 320x200: a GIF of
// every second refresh of a show that cycles colours takes some 100 KB a second.
constexpr double kPreviewSeconds = 12.0;
// A master is of one pass; a script that never comes round is kept for ten minutes.
constexpr double kMaxMasterSeconds = 600.0;
constexpr std::size_t kSidecarBytes = 64 * 1024;

bool endsWithToml(const std::string& name) {
    if (name.size() < 5) {
        return false;
    }
    std::string tail = name.substr(name.size() - 5);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return tail == ".toml";
}

// A file found by the walk: what to open, and how it is named.
struct Found {
    fs::path path;
    std::string name;
    bool follow = false;  // named on the command line: a symbolic link is followed
};

// Reads a regular file without following a link (unless `follow`) and without waiting on a
// pipe put in its place. Up to `limit` bytes; tooLarge past it.
FileRead readRegular(const fs::path& path, bool follow, std::size_t limit,
                     std::vector<std::uint8_t>& bytes, std::uint64_t& size, std::string& error) {
    const int fd =
        open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        error = errno == ELOOP ? "a symbolic link: not followed" : std::strerror(errno);
        return FileRead::failed;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = "not a regular file";
        return FileRead::failed;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    if (size > limit) {
        close(fd);
        return FileRead::tooLarge;
    }
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = std::strerror(errno);
            close(fd);
            return FileRead::failed;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    bytes.resize(got);
    size = got;
    return FileRead::ok;
}

bool isZipFile(const fs::path& path, bool follow) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return false;
    }
    std::uint8_t head[4] = {};
    const bool got = read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head);
    close(fd);
    return got && looksLikeZip(head);
}

struct FileResult {
    std::vector<CatalogSource> sources;
    std::vector<CatalogProblem> problems;
};

// The sidecar names of a show named `name`: NAME.EXT.toml, then NAME.toml.
std::vector<std::string> sidecarNames(const std::string& name) {
    std::vector<std::string> out = {name + ".toml"};
    const std::size_t slash = name.find_last_of("/!");
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
        out.push_back(name.substr(0, dot) + ".toml");
    }
    return out;
}

void scanArchive(const Found& f, FileResult& out, std::set<std::string>& usedSidecars) {
    const ArchiveScan scan = scanZipFile(f.path);
    if (!scan.error.empty()) {
        out.problems.push_back({f.name, scan.error});
        return;
    }
    std::map<std::string, const ArchiveEntry*> sidecars;
    for (const ArchiveEntry& e : scan.entries) {
        if (e.sidecar) {
            sidecars[e.name] = &e;
        }
    }
    for (const ArchiveEntry& e : scan.entries) {
        const std::string name = f.name + "!" + e.name;
        if (!e.show) {
            if (!e.sidecar) {
                out.problems.push_back({name, e.problem});
            }
            continue;
        }
        CatalogSource s;
        s.name = name;
        s.file = f.path.string();
        s.entry = e.name;
        s.entryIndex = e.index;
        s.kind = "archive entry";
        s.checksums = e.checksums;
        s.show = e.checksums.sha256;
        for (const std::string& side : sidecarNames(e.name)) {
            const auto it = sidecars.find(side);
            if (it == sidecars.end()) {
                continue;
            }
            usedSidecars.insert(side);
            std::string error;
            if (!readAboutFile(it->second->sidecarBytes, f.name + "!" + side, s.about, error)) {
                out.problems.push_back({f.name + "!" + side, error});
            } else {
                s.sidecar = f.name + "!" + side;
            }
            break;
        }
        out.sources.push_back(std::move(s));
    }
    for (const auto& [side, e] : sidecars) {
        if (!usedSidecars.count(side)) {
            out.problems.push_back({f.name + "!" + side,
                                    "a TOML file beside no show image of its name (catalog "
                                    "takes show images: build a manifest first)"});
        }
    }
    if (scan.notExamined > 0) {
        out.problems.push_back({f.name, std::to_string(scan.notExamined) +
                                            " more entries not looked at (at most " +
                                            std::to_string(ArchiveLimits{}.maxEntries) +
                                            " of an archive are)"});
    }
}

void scanFile(const Found& f, FileResult& out) {
    if (isZipFile(f.path, f.follow)) {
        std::set<std::string> used;
        scanArchive(f, out, used);
        return;
    }
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
    std::string error;
    const FileRead read = readRegular(f.path, f.follow, kMaxCatalogFileBytes, bytes, size, error);
    if (read == FileRead::tooLarge) {
        out.problems.push_back({f.name, "larger than " + describeSize(kMaxCatalogFileBytes) +
                                            ": not looked into"});
        return;
    }
    if (read != FileRead::ok) {
        out.problems.push_back({f.name, error});
        return;
    }
    std::string kind;
    std::string why;
    const auto image = showImageIn(bytes, kind, why);
    if (!image) {
        out.problems.push_back({f.name, why});
        return;
    }
    CatalogSource s;
    s.name = f.name;
    s.file = f.path.string();
    s.kind = kind;
    s.checksums = checksumsOf(bytes);
    s.show = kind == "show image" ? s.checksums.sha256
                                  : sha256Hex({image->bytes(), kShowImageBytes});
    out.sources.push_back(std::move(s));
}

void walk(const fs::path& dir, const std::string& name, std::vector<Found>& files,
          std::vector<CatalogProblem>& problems, int depth) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        problems.push_back({name, "cannot be read: " + ec.message()});
        return;
    }
    std::vector<std::pair<std::string, fs::path>> children;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            problems.push_back({name, "cannot be read to its end: " + ec.message()});
            break;
        }
        children.emplace_back(it->path().filename().string(), it->path());
    }
    std::sort(children.begin(), children.end());
    for (const auto& [leaf, path] : children) {
        const std::string childName = name + (name.ends_with('/') ? "" : "/") + leaf;
        const fs::file_status st = fs::symlink_status(path, ec);
        if (ec) {
            problems.push_back({childName, "cannot be read: " + ec.message()});
        } else if (fs::is_symlink(st)) {
            // Followed, a link could take the catalog anywhere on the machine (and round in
            // circles): what the folder holds is what it holds.
            problems.push_back({childName, "a symbolic link: not followed"});
        } else if (fs::is_directory(st)) {
            if (depth >= 64) {
                problems.push_back({childName, "folders nested too deep: not looked into"});
            } else {
                walk(path, childName, files, problems, depth + 1);
            }
        } else if (fs::is_regular_file(st)) {
            files.push_back({path, childName, false});
        } else {
            problems.push_back({childName, "not a regular file"});
        }
    }
}

std::string aboutKey(const About& about) {
    std::string out;
    for (const auto& v : about.values) {
        out += v;
        out += '\x1f';
    }
    return out;
}

std::string stemOf(const std::string& name) {
    std::string leaf = name.substr(name.find_last_of("/!") == std::string::npos
                                       ? 0
                                       : name.find_last_of("/!") + 1);
    const std::size_t dot = leaf.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        leaf.resize(dot);
    }
    return leaf.empty() ? name : leaf;
}

// The entry folders of a set of shows: a prefix of the checksum, or the whole of it for the
// (never yet seen) shows whose prefixes meet.
std::map<std::string, std::string> entryDirs(const std::vector<std::string>& shas) {
    std::map<std::string, int> prefixes;
    for (const std::string& s : shas) {
        ++prefixes[s.substr(0, kEntryNameDigits)];
    }
    std::map<std::string, std::string> out;
    for (const std::string& s : shas) {
        const std::string p = s.substr(0, kEntryNameDigits);
        out[s] = prefixes[p] > 1 ? s : p;
    }
    return out;
}

}  // namespace

SourceScan scanSources(const std::vector<std::string>& roots, unsigned jobs) {
    SourceScan out;
    std::vector<Found> files;
    for (const std::string& root : roots) {
        std::error_code ec;
        const fs::file_status st = fs::status(root, ec);
        if (ec || !fs::exists(st)) {
            out.problems.push_back({root, "no such file or folder"});
        } else if (fs::is_directory(st)) {
            walk(root, root, files, out.problems, 0);
        } else if (fs::is_regular_file(st)) {
            files.push_back({root, root, true});
        } else {
            out.problems.push_back({root, "not a regular file"});
        }
    }
    // The sidecars: TOML files beside a file of their name. The rest are looked at.
    std::set<std::string> names;
    for (const Found& f : files) {
        names.insert(f.name);
    }
    std::vector<Found> candidates;
    std::map<std::string, const Found*> tomls;
    for (const Found& f : files) {
        if (endsWithToml(f.name)) {
            tomls[f.name] = &f;
        } else {
            candidates.push_back(f);
        }
    }
    std::vector<FileResult> results(candidates.size());
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < candidates.size(); i = next++) {
            scanFile(candidates[i], results[i]);
        }
    };
    std::vector<std::thread> threads;
    const unsigned n = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(
                                                                 candidates.size())));
    for (unsigned t = 1; t < n; ++t) {
        threads.emplace_back(worker);
    }
    worker();
    for (std::thread& t : threads) {
        t.join();
    }
    std::set<std::string> usedSidecars;
    for (FileResult& r : results) {
        for (CatalogSource& s : r.sources) {
            if (s.entry.empty()) {
                for (const std::string& side : sidecarNames(s.name)) {
                    const auto it = tomls.find(side);
                    if (it == tomls.end()) {
                        continue;
                    }
                    usedSidecars.insert(side);
                    std::vector<std::uint8_t> bytes;
                    std::uint64_t size = 0;
                    std::string error;
                    const FileRead read =
                        readRegular(it->second->path, it->second->follow, kSidecarBytes, bytes,
                                    size, error);
                    if (read == FileRead::tooLarge) {
                        out.problems.push_back({side, "a sidecar larger than " +
                                                          describeSize(kSidecarBytes)});
                    } else if (read != FileRead::ok) {
                        out.problems.push_back({side, error});
                    } else if (!readAboutFile(bytes, side, s.about, error)) {
                        out.problems.push_back({side, error});
                    } else {
                        s.sidecar = side;
                    }
                    break;
                }
            }
            out.sources.push_back(std::move(s));
        }
        for (CatalogProblem& p : r.problems) {
            out.problems.push_back(std::move(p));
        }
    }
    for (const auto& [name, f] : tomls) {
        if (!usedSidecars.count(name)) {
            out.problems.push_back({name,
                                    "a TOML file beside no show image of its name (catalog "
                                    "takes show images: build a manifest first)"});
        }
    }
    std::sort(out.sources.begin(), out.sources.end(),
              [](const CatalogSource& a, const CatalogSource& b) { return a.name < b.name; });
    std::sort(out.problems.begin(), out.problems.end(),
              [](const CatalogProblem& a, const CatalogProblem& b) {
                  return a.name != b.name ? a.name < b.name : a.why < b.why;
              });
    return out;
}

std::vector<PlannedShow> planShows(const SourceScan& scan, const std::string& version,
                                   bool withPage, bool withMasters) {
    std::map<std::string, std::vector<std::size_t>> bySha;
    for (std::size_t i = 0; i < scan.sources.size(); ++i) {
        bySha[scan.sources[i].show].push_back(i);
    }
    std::vector<std::string> shas;
    for (const auto& [sha, copies] : bySha) {
        shas.push_back(sha);
    }
    const auto dirs = entryDirs(shas);
    std::vector<PlannedShow> out;
    for (const auto& [sha, copies] : bySha) {
        PlannedShow p;
        p.sha256 = sha;
        p.dir = dirs.at(sha);
        p.copies = copies;
        const CatalogSource& first = scan.sources[copies.front()];
        p.name = first.name;
        for (const std::size_t c : copies) {
            if (!scan.sources[c].about.empty()) {
                p.about = scan.sources[c].about;
                break;
            }
        }
        p.title = !p.about.get("title").empty() ? p.about.get("title") : stemOf(first.name);
        const std::string key = "entry " + std::to_string(kCatalogEntryVersion) + "\n" +
                                version + "\n" + sha + "\n" + p.name + "\n" + p.title +
                                "\n" + aboutKey(p.about) + "\n" + (withPage ? "page" : "") + "\n" +
                                (withMasters ? "masters\n" : "");
        p.masters = withMasters;
        p.stamp = sha256Hex({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
        out.push_back(std::move(p));
    }
    return out;
}

bool inShard(const std::string& sha256, unsigned k, unsigned n) {
    if (n <= 1) {
        return true;
    }
    const std::uint64_t v = std::stoull(sha256.substr(0, kEntryNameDigits), nullptr, 16);
    return v % n == k - 1;
}

namespace {

// The image the copy `source` holds, checked against the checksum the scan found.
std::unique_ptr<ShowImage> readShow(const CatalogSource& source, const std::string& sha,
                                    std::string& error) {
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<ShowImage> image;
    if (!source.entry.empty()) {
        if (!readZipEntry(source.file, source.entryIndex, bytes, error)) {
            return nullptr;
        }
        image = std::make_unique<ShowImage>();
        std::memcpy(image->bytes(), bytes.data(), kShowImageBytes);
    } else {
        std::uint64_t size = 0;
        if (readRegular(source.file, true, kMaxCatalogFileBytes, bytes, size, error) !=
            FileRead::ok) {
            error = error.empty() ? "grown too large" : error;
            return nullptr;
        }
        std::string kind;
        image = showImageIn(bytes, kind, error);
        if (!image) {
            return nullptr;
        }
    }
    if (sha256Hex({image->bytes(), kShowImageBytes}) != sha) {
        error = "changed since the catalog looked at it";
        return nullptr;
    }
    return image;
}

std::string fixed3(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}

bool writeText(const fs::path& path, const std::string& text, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = path.string() + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !ok) {
        error = path.string() + ": cannot be written";
        return false;
    }
    return true;
}

// Test only: MARQUEE_CATALOG_CRASH_AT=N ends the whole catalog (this worker and the one that
// started it) without any cleanup, part-way into the N-th entry a worker makes, as a power cut
// would: the test of what an interrupted run leaves uses it.
void crashPointForTests() {
    static int made = 0;
    const char* at = std::getenv("MARQUEE_CATALOG_CRASH_AT");
    if (at && ++made == std::atoi(at)) {
        kill(getppid(), SIGKILL);
        kill(getpid(), SIGKILL);
    }
}

bool makeEntryFiles(const fs::path& tmp, const PlannedShow& show, const ShowImage& image,
                    const PageMaker& page, std::string& error) {
    // What it is.
    InfoInput in;
    in.name = show.name;
    in.bytes = {image.bytes(), kShowImageBytes};
    in.about = show.about;
    if (!writeText(tmp / "info.json", describeShowFile(in).json + "\n", error)) {
        return false;
    }
    crashPointForTests();

    // One pass, at most kPreviewSeconds of it, recorded once for the preview, the poster and
    // the captions.
    const double frameSeconds1 = passSeconds(1, 0);
    const auto cap = static_cast<std::uint64_t>(kPreviewSeconds / frameSeconds1);
    const ScriptTimeline pass = followScript(image, 1, kMaxPassFrames, true);
    const std::uint64_t passFrameCount = passFrames(pass, 1);
    const bool never = pass.end == PassEnd::never || passFrameCount == 0;
    RenderOptions options;
    options.frames = never ? cap : std::min(passFrameCount, cap);
    options.gifPath = tmp / "preview.gif";
    options.gifScale = 1;
    options.aspect = false;
    std::vector<double> frameTimes;
    bool framed = false;
    bool posterFixed = false;
    std::vector<std::uint8_t> poster(kMonitorMaxBytes);
    MonitorFrame posterSize;
    options.onFrame = [&](std::uint64_t, double seconds) {
        frameTimes.push_back(seconds);
        framed = true;
    };
    options.onRefresh = [&](const EmulatedPc& pc, std::uint64_t index) {
        if (!posterFixed) {
            // The first picture after the opening: the refresh that shows the first frame.
            posterSize = renderMonitor(pc, index, poster);
            posterFixed = framed;
        }
    };
    const RenderResult r = renderShow(image, options);
    if (!r.ok) {
        error = r.error;
        return false;
    }
    if (!writeRgbPng(tmp / "poster.png", posterSize.width, posterSize.height, poster.data(),
                     error)) {
        return false;
    }
    const std::vector<std::uint8_t> thumb =
        sheetThumbnail(poster.data(), posterSize.width, posterSize.height);
    if (!writeRgbPng(tmp / "thumbnail.png", SheetLayout::kFrameW, SheetLayout::kFrameH,
                     thumb.data(), error)) {
        return false;
    }
    const ScriptTimeline timeline = followScript(image, ~0u, frameTimes.size() + kMaxPassFrames);
    const double end =
        r.exportSeconds > 0 ? r.exportStartSeconds + r.exportSeconds : r.virtualSeconds;
    if (!writeText(tmp / "captions.vtt",
                   webVtt(captionsOf(timeline), frameTimes, r.exportStartSeconds, end), error)) {
        return false;
    }

    if (show.masters) {
        // The archival master of one whole pass (at most kMaxMasterSeconds), every refresh
        // as the monitor shows it, with the checksums that prove it lossless.
        RenderOptions master;
        const auto most = static_cast<std::uint64_t>(kMaxMasterSeconds / frameSeconds1);
        master.frames = never ? most : std::min(passFrameCount, most);
        master.mkvPath = tmp / "master.mkv";
        master.framemd5Path = tmp / "master.framemd5";
        for (const auto& [key, value] : show.about.given()) {
            master.about.emplace_back(std::string(key), value);
        }
        const RenderResult m = renderShow(image, master);
        if (!m.ok) {
            error = m.error;
            return false;
        }
    }

    SheetOptions sheetOptions;
    sheetOptions.title = show.title;
    const Sheet sheet = makeSheet(image, sheetOptions);
    if (!sheet.ok) {
        error = sheet.error;
        return false;
    }
    if (!writeRgbPng(tmp / "sheet.png", sheet.canvas.width(), sheet.canvas.height(),
                     sheet.canvas.rgb(), error)) {
        return false;
    }
    std::string html;
    if (page) {
        html = page(image, show.title);
        if (!writeText(tmp / "show.html", html, error)) {
            return false;
        }
    }

    EntryRecord rec;
    rec.stamp = show.stamp;
    rec.sha256 = show.sha256;
    rec.dir = show.dir;
    rec.name = show.name;
    rec.title = show.title;
    rec.about = show.about;
    if (!never) {
        rec.passSeconds = fixed3(passSeconds(
            passFrameCount, pass.passWaitTicks.empty() ? 0 : pass.passWaitTicks.front()));
    }
    rec.search = show.title;
    for (const auto& [k, v] : show.about.given()) {
        if (k != "title") {
            rec.search += " " + v;
        }
    }
    for (const auto& piece : pass.pieces) {
        if (piece.pass == 1) {
            rec.search += " " + piece.text;
        }
    }
    rec.search += " " + settingsWords(image);
    rec.page = page != nullptr;
    return writeText(tmp / "entry.txt", entryRecordText(rec), error);
}

}  // namespace

bool buildEntry(const fs::path& site, const PlannedShow& show, const CatalogSource& source,
                const PageMaker& page, std::string& error) {
    const auto image = readShow(source, show.sha256, error);
    if (!image) {
        error = source.name + ": " + error;
        return false;
    }
    const fs::path shows = site / "shows";
    const std::string tag = show.dir + "-" + std::to_string(getpid());
    const fs::path tmp = shows / (".tmp-" + tag);
    std::error_code ec;
    fs::remove_all(tmp, ec);
    if (!fs::create_directories(tmp, ec)) {
        error = tmp.string() + ": cannot be made: " + ec.message();
        return false;
    }
    if (!makeEntryFiles(tmp, show, *image, page, error)) {
        fs::remove_all(tmp, ec);
        return false;
    }
    // Whole or not at all: the old folder steps aside, the new one takes its name, the old one
    // goes. A reader sees the old entry, none for an instant, or the new one.
    const fs::path target = shows / show.dir;
    const fs::path old = shows / (".old-" + tag);
    bool moved = false;
    if (fs::exists(fs::symlink_status(target, ec))) {
        fs::rename(target, old, ec);
        if (ec) {
            error = target.string() + ": cannot be replaced: " + ec.message();
            fs::remove_all(tmp, ec);
            return false;
        }
        moved = true;
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        error = target.string() + ": cannot be made: " + ec.message();
        fs::remove_all(tmp, ec);
        return false;
    }
    if (moved) {
        fs::remove_all(old, ec);
    }
    return true;
}

std::optional<EntryRecord> readEntryRecord(const fs::path& folder) {
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
    std::string error;
    if (readRegular(folder / "entry.txt", false, 1 << 20, bytes, size, error) != FileRead::ok) {
        return std::nullopt;
    }
    return parseEntryRecord({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

bool entryCurrent(const fs::path& site, const PlannedShow& show) {
    const fs::path folder = site / "shows" / show.dir;
    const auto rec = readEntryRecord(folder);
    if (!rec || rec->stamp != show.stamp) {
        return false;
    }
    std::error_code ec;
    for (const char* f : kEntryFiles) {
        if (!fs::is_regular_file(folder / f, ec)) {
            return false;
        }
    }
    return !rec->page || fs::is_regular_file(folder / "show.html", ec);
}

void removeLeftovers(const fs::path& site) {
    std::error_code ec;
    for (fs::directory_iterator it(site / "shows", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        if (leaf.starts_with(".tmp-") || leaf.starts_with(".old-")) {
            std::error_code rm;
            fs::remove_all(it->path(), rm);
        }
    }
}

bool siteUsable(const fs::path& site, std::string& error) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(site, ec);
    if (!fs::exists(st)) {
        return true;
    }
    if (!fs::is_directory(fs::status(site, ec))) {
        error = site.string() + ": not a folder";
        return false;
    }
    if (fs::is_directory(site, ec) && fs::directory_iterator(site, ec) == fs::directory_iterator()) {
        return true;
    }
    // A catalog's own files, or what a run cut short left of them (an entry or two, the
    // temporary files of its lists): anything else is someone's folder, never written into.
    static constexpr const char* kOwn[] = {"shows",       "index.html",   "catalog.json",
                                           "catalog.csv", "problems.txt", "catalog.state"};
    for (fs::directory_iterator it(site, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        const bool own = std::any_of(std::begin(kOwn), std::end(kOwn), [&](const char* n) {
            return leaf == n || (leaf.starts_with(".") && leaf.find(n) != std::string::npos);
        });
        if (!own) {
            error = site.string() + ": holds files that are not a catalog's (" + leaf +
                    "): give a new or empty folder";
            return false;
        }
    }
    return true;
}

bool copyEntry(const fs::path& from, const fs::path& to, const std::string& dir,
               std::string& error) {
    const fs::path source = from / "shows" / dir;
    const auto rec = readEntryRecord(source);
    if (!rec) {
        error = source.string() + ": no whole entry there";
        return false;
    }
    const auto have = readEntryRecord(to / "shows" / dir);
    if (have && have->stamp == rec->stamp) {
        return true;
    }
    const std::string tag = dir + "-" + std::to_string(getpid());
    const fs::path tmp = to / "shows" / (".tmp-" + tag);
    std::error_code ec;
    fs::remove_all(tmp, ec);
    fs::create_directories(tmp, ec);
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) {
            continue;
        }
        fs::copy_file(it->path(), tmp / it->path().filename(), ec);
        if (ec) {
            error = it->path().string() + ": cannot be copied: " + ec.message();
            fs::remove_all(tmp, ec);
            return false;
        }
    }
    if (ec) {
        error = source.string() + ": cannot be read: " + ec.message();
        fs::remove_all(tmp, ec);
        return false;
    }
    const fs::path target = to / "shows" / dir;
    const fs::path old = to / "shows" / (".old-" + tag);
    fs::rename(target, old, ec);
    fs::rename(tmp, target, ec);
    if (ec) {
        error = target.string() + ": cannot be made: " + ec.message();
        fs::remove_all(tmp, ec);
        return false;
    }
    fs::remove_all(old, ec);
    return true;
}

}  // namespace marquee

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "catalog/catalog.h"
#include "catalog/workers.h"
#include "cli/commands.h"
#include "cli/version.h"
#include "cli/web_page.h"
#include "files/interrupt_cleanup.h"

namespace marquee::cli {

namespace {

namespace fs = std::filesystem;

struct CatalogArgs {
    std::vector<std::string> sources;
    std::string site;
    unsigned jobs = 0;
    std::string shard;
    std::vector<std::string> merge;
    bool masters = false;
};

// "catalog: 57/200 shows, 3.4 a second, 0:50 left", rewritten in place on a terminal.
class Progress {
public:
    Progress(std::size_t total, bool shown)
        : total_(total), shown_(shown && total > 0), start_(std::chrono::steady_clock::now()) {}
    void update(std::size_t done) {
        if (!shown_) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (done < total_ && now - last_ < std::chrono::milliseconds(200)) {
            return;
        }
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
        char left[32] = "";
        if (rate > 0 && done < total_) {
            const auto s = static_cast<long>(static_cast<double>(total_ - done) / rate + 0.5);
            std::snprintf(left, sizeof left, ", %ld:%02ld left", s / 60, s % 60);
        }
        std::fprintf(stderr, "\rcatalog: %zu/%zu shows, %.1f a second%s\x1b[K", done, total_,
                     rate, left);
        std::fflush(stderr);
    }
    void end() {
        if (shown_) {
            std::fprintf(stderr, "\n");
        }
    }

private:
    std::size_t total_;
    bool shown_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_{};
};

bool parseShard(const std::string& text, unsigned& k, unsigned& n) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return false;
    }
    try {
        std::size_t a = 0;
        std::size_t b = 0;
        const unsigned long kk = std::stoul(text.substr(0, slash), &a);
        const unsigned long nn = std::stoul(text.substr(slash + 1), &b);
        if (a != slash || b != text.size() - slash - 1 || nn < 1 || nn > 100000 || kk < 1 ||
            kk > nn) {
            return false;
        }
        k = static_cast<unsigned>(kk);
        n = static_cast<unsigned>(nn);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool prepareSite(const fs::path& site) {
    std::string error;
    if (!siteUsable(site, error)) {
        std::fprintf(stderr, "marquee catalog: %s\n", error.c_str());
        return false;
    }
    std::error_code ec;
    fs::create_directories(site / "shows", ec);
    if (ec) {
        std::fprintf(stderr, "marquee catalog: %s: cannot be made: %s\n",
                     (site / "shows").c_str(), ec.message().c_str());
        return false;
    }
    removeLeftovers(site);
    return true;
}

int doCatalog(const CatalogArgs& args) {
    const auto started = std::chrono::steady_clock::now();
    unsigned k = 1;
    unsigned n = 1;
    if (!args.shard.empty() && !parseShard(args.shard, k, n)) {
        return usageFailure("catalog", "--shard takes K/N, a share K from 1 to N, not '" +
                                           args.shard + "'");
    }
    const unsigned jobs = args.jobs > 0 ? args.jobs : std::max(1u, std::thread::hardware_concurrency());
    const fs::path site = args.site;
    installInterruptCleanup();
    if (!prepareSite(site)) {
        return kExitFailed;
    }
    const auto parts = builtWebPageParts();
    PageMaker page;
    if (parts) {
        page = [&parts](const ShowImage& image, const std::string& title) {
            return makeWebPage(*parts, image, nullptr, title);
        };
    }
    const SourceScan scan = scanSources(args.sources, jobs);
    const std::vector<PlannedShow> planned = planShows(scan, kVersionText, parts.has_value(), args.masters);
    std::vector<const PlannedShow*> mine;
    std::vector<const PlannedShow*> todo;
    for (const PlannedShow& p : planned) {
        if (inShard(p.sha256, k, n)) {
            mine.push_back(&p);
            if (!entryCurrent(site, p)) {
                todo.push_back(&p);
            }
        }
    }
    SiteState state;
    state.version = kVersionText;
    state.shard = k;
    state.shards = n;
    state.problems = scan.problems;
    Progress progress(todo.size(), isatty(STDERR_FILENO) == 1);
    std::size_t done = 0;
    std::map<std::string, std::string> failed;
    runInWorkers(
        todo.size(), jobs,
        [&](std::size_t i) {
            const PlannedShow& p = *todo[i];
            std::string error;
            const bool ok = buildEntry(site, p, scan.sources[p.copies.front()], page, error);
            return WorkResult{ok, error};
        },
        [&](std::size_t i, const WorkResult& r) {
            if (!r.ok) {
                failed[todo[i]->sha256] = r.message;
            }
            progress.update(++done);
        });
    progress.end();
    std::vector<EntryRecord> records;
    for (const PlannedShow* p : mine) {
        if (failed.count(p->sha256)) {
            state.problems.push_back(
                {p->name, "a show, but its entry could not be made: " + failed[p->sha256]});
            continue;
        }
        auto rec = readEntryRecord(site / "shows" / p->dir);
        if (!rec || rec->stamp != p->stamp) {
            state.problems.push_back({p->name, "a show, but its entry is missing"});
            continue;
        }
        records.push_back(std::move(*rec));
        for (const std::size_t c : p->copies) {
            state.sources.push_back(scan.sources[c]);
        }
    }
    std::sort(state.sources.begin(), state.sources.end(),
              [](const CatalogSource& a, const CatalogSource& b) { return a.name < b.name; });
    std::sort(state.problems.begin(), state.problems.end(),
              [](const CatalogProblem& a, const CatalogProblem& b) {
                  return a.name != b.name ? a.name < b.name : a.why < b.why;
              });
    std::string error;
    if (!writeSite(site, state, records, error)) {
        std::fprintf(stderr, "marquee catalog: %s\n", error.c_str());
        return kExitFailed;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::size_t made = todo.size() - failed.size();
    std::printf("%s: %zu show%s (%zu made, %zu up to date), %zu file%s that %s no show; %.1f s",
                args.site.c_str(), records.size(), records.size() == 1 ? "" : "s", made,
                mine.size() - todo.size(), state.problems.size() - failed.size(),
                state.problems.size() - failed.size() == 1 ? "" : "s",
                state.problems.size() - failed.size() == 1 ? "is" : "are", seconds);
    if (made > 0) {
        std::printf(", %.0f shows a minute, largest worker %.1f MB",
                    static_cast<double>(made) * 60.0 / seconds,
                    static_cast<double>(largestWorkerBytes()) / 1e6);
    }
    std::printf("\n");
    for (const auto& [sha, why] : failed) {
        std::fprintf(stderr, "marquee catalog: %s: %s\n", sha.substr(0, kEntryNameDigits).c_str(),
                     why.c_str());
    }
    return failed.empty() ? kExitOk : kExitFailed;
}

int doMerge(const CatalogArgs& args) {
    const fs::path site = args.site;
    installInterruptCleanup();
    std::vector<SiteState> shards;
    for (const std::string& s : args.merge) {
        SiteState st;
        std::string error;
        if (!readSiteState(s, st, error)) {
            std::fprintf(stderr, "marquee catalog: %s\n", error.c_str());
            return kExitFailed;
        }
        shards.push_back(std::move(st));
    }
    const unsigned n = shards.front().shards;
    std::set<unsigned> have;
    for (std::size_t i = 0; i < shards.size(); ++i) {
        if (shards[i].shards != n) {
            std::fprintf(stderr,
                         "marquee catalog: %s is shard %u of %u, %s of %u: they are not shares "
                         "of one catalog\n",
                         args.merge[i].c_str(), shards[i].shard, shards[i].shards,
                         args.merge.front().c_str(), n);
            return kExitFailed;
        }
        if (shards[i].version != shards.front().version) {
            std::fprintf(stderr, "marquee catalog: %s was made by another marquee (%s)\n",
                         args.merge[i].c_str(), shards[i].version.c_str());
            return kExitFailed;
        }
        have.insert(shards[i].shard);
    }
    std::string missing;
    for (unsigned k = 1; k <= n; ++k) {
        if (!have.count(k)) {
            missing += (missing.empty() ? "" : ", ") + std::to_string(k) + "/" + std::to_string(n);
        }
    }
    if (!missing.empty()) {
        std::fprintf(stderr, "marquee catalog: the shards given lack %s\n", missing.c_str());
        return kExitFailed;
    }
    if (!prepareSite(site)) {
        return kExitFailed;
    }
    SiteState merged;
    merged.version = shards.front().version;
    std::map<std::string, std::size_t> from;  // show -> the shard site with its entry
    std::set<std::pair<std::string, std::string>> problems;
    for (std::size_t i = 0; i < shards.size(); ++i) {
        for (CatalogSource& c : shards[i].sources) {
            from.emplace(c.show, i);
            merged.sources.push_back(std::move(c));
        }
        for (CatalogProblem& p : shards[i].problems) {
            problems.insert({p.name, p.why});
        }
    }
    for (const auto& [name, why] : problems) {
        merged.problems.push_back({name, why});
    }
    std::sort(merged.sources.begin(), merged.sources.end(),
              [](const CatalogSource& a, const CatalogSource& b) { return a.name < b.name; });
    std::vector<EntryRecord> records;
    for (const auto& [sha, i] : from) {
        // The folder's name is the shard's, which saw the same shows.
        std::string dir = sha.substr(0, kEntryNameDigits);
        if (!readEntryRecord(fs::path(args.merge[i]) / "shows" / dir)) {
            dir = sha;
        }
        std::string error;
        if (!copyEntry(args.merge[i], site, dir, error)) {
            std::fprintf(stderr, "marquee catalog: %s\n", error.c_str());
            return kExitFailed;
        }
        auto rec = readEntryRecord(site / "shows" / dir);
        if (!rec) {
            std::fprintf(stderr, "marquee catalog: %s: the entry did not arrive whole\n",
                         (site / "shows" / dir).c_str());
            return kExitFailed;
        }
        records.push_back(std::move(*rec));
    }
    std::string error;
    if (!writeSite(site, merged, records, error)) {
        std::fprintf(stderr, "marquee catalog: %s\n", error.c_str());
        return kExitFailed;
    }
    std::printf("%s: %zu shows from %zu shards, %zu files that are no show\n", args.site.c_str(),
                records.size(), shards.size(), merged.problems.size());
    return kExitOk;
}

}  // namespace

void addCatalogCommand(CLI::App& app) {
    auto args = std::make_shared<CatalogArgs>();
    CLI::App* cmd = app.add_subcommand(
        "catalog",
        "Make an offline gallery of every show image in files, folders and .zip archives: "
        "for each show its description, poster, preview, web page, sheet and captions, once "
        "each by checksum; a second run does only what is missing");
    cmd->add_option("source", args->sources,
                    "Show files, packed programs, .zip archives and folders (looked through "
                    "recursively)")
        ->type_name("SOURCE");
    cmd->add_option("-o,--output", args->site,
                    "The site's folder: new, empty, or a catalog made before (brought up to date)")
        ->required()
        ->type_name("DIR");
    cmd->add_option("-j,--jobs", args->jobs,
                    "Shows made at once, each in a worker process (default: the processors)")
        ->check(CLI::Range(1u, 1024u));
    cmd->add_option("--shard", args->shard,
                    "Make only share K of N (K/N, from 1) of the shows, by their checksums, "
                    "for --merge to join")
        ->type_name("K/N");
    cmd->add_option("--merge", args->merge,
                    "Join the sites of all N shards (made by --shard K/N over the same sources) "
                    "into the output folder")
        ->type_name("DIR");
    cmd->add_flag("--masters", args->masters,
                  "Also keep each show's lossless master of one pass (master.mkv, FFV1 and FLAC, "
                  "with master.framemd5, its frames' checksums; needs ffmpeg)");
    cmd->callback([args] {
        requireDirectory("--output", args->site);
        if (!args->merge.empty()) {
            if (!args->sources.empty() || !args->shard.empty()) {
                throw CLI::RuntimeError(usageFailure(
                    "catalog", "--merge joins shard sites: give no sources and no --shard"));
            }
            throw CLI::RuntimeError(doMerge(*args));
        }
        if (args->sources.empty()) {
            throw CLI::RuntimeError(
                usageFailure("catalog", "give the files and folders to catalogue"));
        }
        throw CLI::RuntimeError(doCatalog(*args));
    });
}

}  // namespace marquee::cli

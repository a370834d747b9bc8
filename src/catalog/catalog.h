// A collection from a folder: every show image in the files and folders given (and in the .zip
// archives among them), once each by its SHA-256, into a site of static files a browser opens
// from disk. docs/catalog.md describes the site; this is the work behind `marquee catalog`.
//
// The steps, each its own function so that a shard, a merge and a resumed run share them:
// scanSources finds the shows and the files that are none; planShows groups the copies of one
// show; buildEntry makes one show's folder (in a temporary folder, renamed into place whole);
// writeSite writes the pages and lists that cover them all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "author/about.h"
#include "files/checksums.h"
#include "layout/show_image.h"

namespace marquee {

// Raised when an entry's folder would come out different for the same show and version.
inline constexpr int kCatalogEntryVersion = 1;
// A file on disk is read whole up to this size (a packed program carries its show at its end).
inline constexpr std::size_t kMaxCatalogFileBytes = std::size_t{64} << 20;
// The entry folder's name: this many hex digits of the show's SHA-256.
inline constexpr std::size_t kEntryNameDigits = 16;

// One file that holds a show: a show image, a program carrying one, or an archive's entry.
struct CatalogSource {
    std::string name;   // as the catalog prints it: "dir/a.show", "dir/b.zip!x/c.show"
    std::string file;   // the file on disk (the archive, for an entry)
    std::string entry;  // the entry's name in the archive; empty for a file on disk
    std::uint64_t entryIndex = 0;
    std::string kind;     // "show image", "packed program" or "archive entry"
    Checksums checksums;  // of the file's (or the entry's) own bytes
    std::string show;     // SHA-256 of the show image it holds
    About about;          // from its sidecar
    std::string sidecar;  // the sidecar's name, when there was one
};

struct CatalogProblem {
    std::string name;
    std::string why;
};

struct SourceScan {
    std::vector<CatalogSource> sources;  // sorted by name
    std::vector<CatalogProblem> problems;
};

// Walks `roots` (files and folders, recursively) with `jobs` threads. Symbolic links found
// inside a folder are not followed (a problem each); a root that is one is. A folder or file
// that cannot be read, and every file that is no show, is a problem; none stops the scan.
SourceScan scanSources(const std::vector<std::string>& roots, unsigned jobs);

// The shows, once each, in the order of their checksums.
struct PlannedShow {
    std::string sha256;
    std::string dir;                  // the entry's folder under shows/
    std::vector<std::size_t> copies;  // indexes into SourceScan::sources, by name
    std::string name;                 // the first copy's
    std::string title;                // [about] title, or the first copy's file name
    About about;                      // the first copy's with a sidecar
    std::string stamp;                // what the entry's folder was made from, as one digest
    bool masters = false;             // the entry holds the lossless master of one pass
};
// `version` is the marquee that makes the entries, `withPage` whether it makes web pages,
// `withMasters` whether it makes the masters: an entry made by another is out of date.
std::vector<PlannedShow> planShows(const SourceScan& scan, const std::string& version,
                                   bool withPage, bool withMasters = false);

// The share of shard K of N (from 1) by the show's checksum, the same on every machine.
bool inShard(const std::string& sha256, unsigned k, unsigned n);

// What an entry's folder holds about its show, for the pages and lists (entry.txt).
struct EntryRecord {
    std::string stamp;
    std::string sha256;
    std::string dir;
    std::string name;
    std::string title;
    About about;
    std::string passSeconds;  // "12.345", or "" when the script never returns
    std::string search;       // the show's text and settings, for the gallery's search
    bool page = false;        // it has show.html
};
std::optional<EntryRecord> readEntryRecord(const std::filesystem::path& folder);

// The files of an entry, by name.
inline constexpr const char* kEntryFiles[] = {"info.json",   "poster.png", "thumbnail.png",
                                              "preview.gif", "sheet.png",  "captions.vtt"};

// Makes a web page of a show (the one-file page of `pack --web`); none in a marquee built
// without the web player.
using PageMaker = std::function<std::string(const ShowImage&, const std::string& title)>;

// Builds the folder of `show` from the copy `source` into site/shows/<dir>, through a
// temporary folder renamed into place; false with `error` (nothing then appears).
bool buildEntry(const std::filesystem::path& site, const PlannedShow& show,
                const CatalogSource& source, const PageMaker& page, std::string& error);

// Whether site/shows/<dir> is there, whole, and made from what `show` would be made from.
bool entryCurrent(const std::filesystem::path& site, const PlannedShow& show);

// The shard a site was made as, and what it covers: read from and written to catalog.state.
struct SiteState {
    std::string version;  // the marquee that wrote it
    unsigned shard = 1;
    unsigned shards = 1;
    std::vector<CatalogSource> sources;  // of the shows this site has entries for
    std::vector<CatalogProblem> problems;
};
bool readSiteState(const std::filesystem::path& site, SiteState& state, std::string& error);

// index.html, catalog.json, catalog.csv, problems.txt and catalog.state, each written whole,
// from the records of the entries there and `state`. Entries of the site's share that the
// state no longer names are removed.
bool writeSite(const std::filesystem::path& site, const SiteState& state,
               const std::vector<EntryRecord>& records, std::string& error);

// The gallery page (index.html) alone.
std::string galleryPage(const std::vector<EntryRecord>& records,
                        const std::vector<CatalogSource>& sources, std::size_t problems);

// Text made safe for HTML (elements and quoted attributes alike).
std::string escapeHtmlText(std::string_view s);

// Removes what an interrupted run left in site/shows (its temporary folders).
void removeLeftovers(const std::filesystem::path& site);

// Whether `site` may be written: missing, empty, or a catalog's site already.
bool siteUsable(const std::filesystem::path& site, std::string& error);

// Copies the entry `dir` of the site `from` into `to` (whole, through a temporary folder).
bool copyEntry(const std::filesystem::path& from, const std::filesystem::path& to,
               const std::string& dir, std::string& error);

}  // namespace marquee

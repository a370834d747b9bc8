// The text forms of a catalog's site: the entry's record (entry.txt) and the site's state
// (catalog.state), both lines of tab-separated fields that a later run and a merge read back,
// and the escaping that the JSON, CSV and HTML outputs need.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalog/catalog.h"

namespace marquee {

std::string entryRecordText(const EntryRecord& record);
std::optional<EntryRecord> parseEntryRecord(std::string_view text);

std::string siteStateText(const SiteState& state);
std::optional<SiteState> parseSiteState(std::string_view text);

// A JSON string, quotes included: valid UTF-8 in, and "<" written as \u003c so that the text
// can sit in a page's <script> too.
std::string jsonString(std::string_view s);
// A CSV field, quoted. A field a spreadsheet would read as a formula (=, +, -, @ or a control
// character first) gets a ' before it.
std::string csvField(std::string_view s);

}  // namespace marquee

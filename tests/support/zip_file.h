// Zip archives made in memory for the tests that read them (catalog, info).
#pragma once

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace marquee::test {

// A zip archive in memory, its entries as given (names unchecked, as a hostile one has them).
inline std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(out);
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    std::vector<std::string> keep;
    keep.reserve(entries.size());
    for (const auto& [name, bytes] : entries) {
        keep.push_back(bytes);
        zip_source_t* s = zip_source_buffer(z, keep.back().data(), keep.back().size(), 0);
        zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_RAW);
    }
    zip_close(z);
    std::string bytes;
    zip_stat_t st;
    zip_source_stat(out, &st);
    bytes.resize(st.size);
    zip_source_open(out);
    zip_source_read(out, bytes.data(), st.size);
    zip_source_close(out);
    zip_source_free(out);
    zip_error_fini(&error);
    return bytes;
}

}  // namespace marquee::test

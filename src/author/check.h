// The valid ranges of a show: every setting, table and content field, the script read as the
// show will read it, and the band's geometry.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "author/diagnostic.h"
#include "author/script_text.h"
#include "layout/show_image.h"

namespace marquee {

struct FieldProblem {
    std::string field;  // the field the problem is about, for finding it in a manifest
    bool error = true;
    std::string message;
};

std::vector<FieldProblem> checkFields(const ShowImage& image);

ScriptContext scriptContextOf(const ShowImage& image);

// The script's bytes up to and including its end marker, or all 7000 when it has none.
std::span<const std::uint8_t> scriptBytesOf(const ShowImage& image);

}  // namespace marquee

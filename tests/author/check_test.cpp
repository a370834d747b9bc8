// The field checks: each field's range in the field table, and the rules that tie fields
// together.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "author/check.h"
#include "author/fields.h"

namespace marquee {
namespace {

bool flags(const FieldProblems& problems, std::string_view field) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const FieldProblem& p) { return p.field == field; });
}

// A value just past either end of a field's range is flagged at that field, in any element;
// the ends themselves pass.
TEST(FieldCheck, EveryFieldIsHeldToTheRangeBesideItsEntry) {
    auto stored = std::make_unique<ShowImage>();
    initShowImage(*stored);
    ASSERT_TRUE(checkFields(*stored).empty());
    std::size_t ranged = 0;
    for (const FieldInfo& f : showFields()) {
        if (!f.hasRange()) {
            continue;
        }
        ++ranged;
        SCOPED_TRACE(std::string(f.name));
        for (const long v : {f.validMin - 1, f.validMin, f.validMax, f.validMax + 1}) {
            if (v < f.minValue() || v > f.maxValue()) {
                continue;
            }
            auto image = std::make_unique<ShowImage>(*stored);
            writeField(image->bytes(), f, f.count - 1, v);
            EXPECT_EQ(flags(checkFields(*image), f.name), v < f.validMin || v > f.validMax) << v;
        }
    }
    EXPECT_GT(ranged, 0u);
}

}  // namespace
}  // namespace marquee

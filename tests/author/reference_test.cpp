// The reference cannot drift: docs/script.md, docs/fields.md and the manual page
// marquee-show(5) are what the program makes of its own tables, and they name every command
// and every field.
#include <gtest/gtest.h>

#include <filesystem>

#include "author/author_files.h"
#include "author/fields.h"
#include "author/reference.h"
#include "scroll/script_commands.h"

namespace marquee {
namespace {

TEST(Reference, TheFilesInTheTreeAreWhatTheTablesMake) {
    const std::filesystem::path root = MARQUEE_SOURCE_DIR;
    const struct {
        const char* file;
        std::string made;
    } files[] = {
        {"docs/script.md", scriptReference(DocFormat::markdown)},
        {"docs/fields.md", fieldsReference(DocFormat::markdown)},
        {"dist/man/marquee-show.5", showManualPage()},
    };
    for (const auto& f : files) {
        const auto bytes = test::readBytes(root / f.file);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), f.made)
            << f.file << " is not what the tables make: run `make docs` and commit the result";
    }
}

TEST(Reference, EveryCommandAndFieldHasItsEntry) {
    const std::string script = scriptReference(DocFormat::markdown);
    for (const ScriptCommand& c : kScriptCommands) {
        const std::string heading = "### `" + std::string(c.name.substr(0, c.name.size() - 1));
        EXPECT_NE(script.find(heading), std::string::npos) << c.name;
    }
    const std::string fields = fieldsReference(DocFormat::markdown);
    for (const FieldInfo& f : showFields()) {
        EXPECT_FALSE(f.meaning.empty()) << f.name;
        EXPECT_NE(fields.find("| `" + std::string(f.name) + "` |"), std::string::npos) << f.name;
    }
}

}  // namespace
}  // namespace marquee

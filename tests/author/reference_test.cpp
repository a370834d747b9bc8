// The reference cannot drift: docs/script.md, docs/fields.md and the manual page
// marquee-show(5) are what the program makes of its own tables, and they name every command
// and every field.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "author/author_files.h"
#include "author/fields.h"
#include "author/manifest.h"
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

// The keys the manifest reader takes, as it names them when it refuses one it does not, and the
// keys `help fields` documents are the same, both ways: top-level keys, each file's table keys,
// and [palette]'s.
TEST(Reference, TheManifestKeysTheReaderTakesAreTheKeysDocumented) {
    auto refusal = [](const std::string& manifest) {
        const FileReader none = [](const std::string&, std::vector<std::uint8_t>&,
                                   std::string& error) {
            error = "not read";
            return false;
        };
        const BuildResult r = buildShow(test::bytesOf(manifest), "show.toml", none);
        for (const Diagnostic& d : r.diagnostics) {
            if (d.message.find("unknown key") != std::string::npos) {
                return d.message;
            }
        }
        return std::string();
    };
    // "a, b, c or d" (or "a, b, c"), from `after` to `end`, as a set.
    auto listed = [](const std::string& message, const std::string& after, char end) {
        std::set<std::string> keys;
        std::size_t at = message.find(after);
        if (at == std::string::npos) {
            return keys;
        }
        at += after.size();
        std::string list = message.substr(at, message.find(end, at) - at);
        for (std::size_t or_ = list.find(" or "); or_ != std::string::npos;
             or_ = list.find(" or ")) {
            list.replace(or_, 4, ", ");
        }
        for (std::size_t from = 0; from <= list.size();) {
            const std::size_t comma = std::min(list.find(", ", from), list.size());
            keys.insert(list.substr(from, comma - from));
            from = comma + 2;
        }
        return keys;
    };

    std::set<std::string> taken;
    const std::set<std::string> top =
        listed(refusal("unknownKey = 1\n"), "not a field of the show, nor ", '\0');
    ASSERT_FALSE(top.empty());
    for (const std::string& key : top) {
        taken.insert(key);
        // Each key's table, as the reader lists it when a key of it is misspelt.
        const std::string manifest =
            key == "fonts"     ? "[fonts]\n3 = { file = \"f.psf\", hieght = 8 }\n"
            : key == "palette" ? "[palette]\nkepp = []\n"
                               : key + " = { file = \"x\", unknownKey = 1 }\n";
        const std::string prefix = key + (key == "fonts" ? ".N." : ".");
        for (const std::string& option : listed(refusal(manifest), "takes ", ')')) {
            taken.insert(prefix + option);
        }
    }

    // What the reference documents: each entry's key, and the table keys its lines begin with.
    std::set<std::string> documented;
    const std::string doc = fieldsReference(DocFormat::markdown);
    const std::size_t from = doc.find("## Files and tables");
    const std::size_t to = doc.find("\n## ", from + 1);
    ASSERT_NE(from, std::string::npos);
    std::istringstream section(doc.substr(from, to - from));
    for (std::string line; std::getline(section, line);) {
        if (line.rfind("### `", 0) == 0) {
            std::string term = line.substr(5);
            if (term[0] == '[') {
                term = term.substr(1, term.find(']') - 1);
            }
            documented.insert(term.substr(0, term.find(' ')));
        } else if (line.rfind("`", 0) == 0 && line.find("`: ") != std::string::npos) {
            documented.insert(line.substr(1, line.find("`: ") - 1));
        }
    }
    for (const std::string& key : taken) {
        EXPECT_TRUE(documented.count(key)) << key << " is taken by the reader but not documented";
    }
    for (const std::string& key : documented) {
        EXPECT_TRUE(taken.count(key)) << key << " is documented but the reader does not take it";
    }
    EXPECT_TRUE(taken.count("picture.fit") && taken.count("textScreen") &&
                taken.count("palette.keep"));
}

}  // namespace
}  // namespace marquee

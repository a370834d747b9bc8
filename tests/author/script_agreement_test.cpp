// The show and the lint read a script alike: the same characters drawn and the same commands
// run with the same numbers, in the same order, over one pass of the script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "author/script_text.h"
#include "author_files.h"
#include "scroll/scroll_fixture.h"
#include "show/builtin_show.h"

namespace marquee {
namespace {

// Both readings go through this, so two entries are equal only when the name, the count of numbers
// and each value agree; a command without numbers gives its bare name.
std::string describe(const ScriptCommand& command, std::span<const std::uint16_t> numbers) {
    std::string out(command.name);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        out += (i == 0 ? " " : ",") + std::to_string(numbers[i]);
    }
    return out;
}

// Hex keeps control bytes legible in a failure message: 'A' is logged as "draw 41", a zero byte as
// "draw 00".
std::string drawn(std::uint8_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "draw %02X", c);
    return text;
}

// Appends to the caller's list, the same one that takes the drawn characters, so commands and
// characters stay in the order they happened. The list must outlive the log.
class CommandLog : public ShowObserver {
public:
    explicit CommandLog(std::vector<std::string>& out) : out_(out) {}
    void onScriptCommand(const ScriptCommand& command,
                         std::span<const std::uint16_t> numbers) override {
        out_.push_back(describe(command, numbers));
    }

private:
    std::vector<std::string>& out_;
};

// One pass of the script as the show takes it in, on a recording platform.
std::vector<std::string> showReading(const ShowImage& image) {
    std::vector<std::string> items;
    test::ScrollShow s;
    *s.image = image;
    // 0xFFFF is both the starting value and the mark tested after each call below: a call that
    // leaves textPos there ends the pass, and its character is not logged.
    s.image->textPos.set(0xFFFF);
    CommandLog log(items);
    s.show.observer = &log;
    setupFont(s.show);
    // One call for each byte of the area and one more for the end. If the pass has not ended by
    // then, the list lacks its "end" and expectAgreement fails instead of looping forever.
    for (std::size_t i = 0; i <= kScriptBytes; ++i) {
        const std::uint8_t c = nextDisplayChar(s.show);
        if (s.image->textPos.get() == 0xFFFF) {
            items.push_back("end");
            break;
        }
        items.push_back(drawn(c));
    }
    return items;
}

// Collects the lint's tokens in showReading's wording. The diagnostics lintScript returns are
// ignored, since the scripts here contain mistakes on purpose.
std::vector<std::string> lintReading(const ShowImage& image) {
    std::vector<std::string> items;
    lintScript(image, {}, "x", [&items](const ScriptToken& t) {
        if (t.kind == ScriptTokenKind::drawn) {
            items.push_back(drawn(t.c));
        }
        if (t.kind == ScriptTokenKind::command) {
            items.push_back(describe(*t.command, t.numbers()));
        }
        if (t.kind == ScriptTokenKind::end) {
            items.push_back("end");
        }
    });
    return items;
}

// The file is not passed through convertScript, so line breaks and the like reach both readers as
// they stand.
std::string fixture(const char* name) {
    const auto b =
        test::readBytes(std::string(MARQUEE_SOURCE_DIR) + "/tests/author/fixtures/scripts/" + name);
    return {b.begin(), b.end()};
}

// An empty script keeps the built-in text. Otherwise the area is zeroed first, so nothing of that
// text remains behind a shorter script, and prepare runs last, on the finished image.
void expectAgreement(const std::string& script, void (*prepare)(ShowImage&) = nullptr) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    if (!script.empty()) {
        std::memset(image->scriptText, 0, kScriptBytes);
        std::memcpy(image->scriptText, script.data(), std::min(script.size(), kScriptBytes));
    }
    if (prepare) {
        prepare(*image);
    }
    const auto show = showReading(*image);
    const auto lint = lintReading(*image);
    ASSERT_FALSE(show.empty());
    EXPECT_EQ(show.back(), "end");
    EXPECT_EQ(show, lint);
}

TEST(ScriptAgreement, ShowAndLintReadEveryScriptAlike) {
    struct Case {
        const char* name;
        std::string script;  // empty: the built-in show's own
        void (*prepare)(ShowImage&);
    };
    std::string noMarker;
    for (int i = 0; noMarker.size() < kScriptBytes; ++i) {
        noMarker += "Text " + std::to_string(i) + " [Tc " + std::to_string(i % 300) + "]";
    }
    // The loop may overshoot the area; these six characters land on its last six bytes, and
    // expectAgreement drops what lies beyond.
    noMarker.replace(kScriptBytes - 6, 6, "[Tc 12");
    const Case cases[] = {
        {"the built-in show", "", nullptr},
        {"the grave accent is the digit 9", "[Sw `]A[END]", nullptr},
        {"... after a digit too", "[Sw 1`]A[END]", nullptr},
        {"a surplus runs on into a command", "[Tc 5,x[Ts 2]AB[END]", nullptr},
        {"every command", fixture("commands.txt"), nullptr},
        {"quirks and mistakes", fixture("quirks.txt"), nullptr},
        {"no end marker, a command cut off at the area's end", noMarker, nullptr},
        {"a gradient sized by the image's own table", "[Tg 2,1,2,3]A[Tg 2,4,5,6,7,8,9,10,11]B[END]",
         [](ShowImage& s) { s.gradientColours[2] = 3; }},
        {"a pattern past the tables", "[Tg 9,1,2,3,4,5,6,7,8,9,10]A[Ti 12,3]B[END]", nullptr},
        {"the closing ']' is the area's last byte", std::string(kScriptBytes - 7, 'a') + "[Tc 5,",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectAgreement(c.script, c.prepare);
    }
}

// Scripts of command fragments, numbers of every length and stray bytes.
TEST(ScriptAgreement, ShowAndLintReadFragmentsAlike) {
    static const char* const pieces[] = {
        "[",    "]",    ",",     "[[",   "[E",   "[EN",  "[END", "[T",   "[C",     "[P",    "[S",
        "[M ",  "[Tf ", "[Td ",  "[Ts ", "[Tc ", "[Ti ", "[Tg ", "[Tw ", "[Tl ",   "[Tr ",  "[Tt ",
        "[Tb ", "[Tm ", "[Tv ",  "[Cc ", "[Cs ", "[Pc ", "[Pr ", "[Sb ", "[Sw 1]", "0",     "7",
        "9",    "255",  "99999", "`",    "A",    " ",    "\xFF", "300",  "[Tg 2,", "[Tg 4,"};
    // The fixed seed makes every run build the same scripts, so a failing round can be repeated.
    // The shift drops the generator's low bits, which repeat after short cycles.
    std::uint32_t seed = 77;
    auto random = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::string script;
        const std::size_t length = round == 0 ? kScriptBytes : random(600) + 1;
        while (script.size() < length) {
            script += pieces[random(std::size(pieces))];
        }
        // Odd rounds finish with a marker; even ones may have none and run to the end of the area.
        if (round % 2 == 1) {
            script += "[END]";
        }
        expectAgreement(script.substr(0, kScriptBytes));
    }
}

}  // namespace
}  // namespace marquee

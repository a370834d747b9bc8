// libFuzzer targets for the readers of authors' files. One source, one target per reader: the
// reader is chosen at compile time by MARQUEE_FUZZ_READER.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "show/builtin_show.h"
#include "author/event_list.h"
#include "author/font_file.h"
#include "author/manifest.h"
#include "author/picture.h"
#include "author/psf.h"
#include "author/script_text.h"

using namespace marquee;

#if MARQUEE_FUZZ_READER == 8
#include <cstring>
#include <memory>

#include "scroll/font.h"
#include "scroll/script.h"
#include "support/recording_platform.h"

namespace {

// Each item is a drawn character, or a command's id (from 256 on), count and numbers.
class Reading : public ShowObserver {
public:
    std::vector<std::uint32_t> items;
    void onScriptCommand(const ScriptCommand& c, std::span<const std::uint16_t> n) override { command(c, n); }
    void command(const ScriptCommand& c, std::span<const std::uint16_t> n) {
        items.push_back(256u + static_cast<std::uint32_t>(c.id));
        items.push_back(static_cast<std::uint32_t>(n.size()));
        items.insert(items.end(), n.begin(), n.end());
    }
};

bool scriptReadingsDiffer(std::span<const std::uint8_t> in) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    std::memset(image->scriptText, 0, kScriptBytes);
    std::memcpy(image->scriptText, in.data(), std::min(in.size(), kScriptBytes));
    Reading lint;
    (void)lintScript(*image, {}, "raw", [&lint](const ScriptToken& t) {
        if (t.kind == ScriptTokenKind::drawn) lint.items.push_back(t.c);
        if (t.kind == ScriptTokenKind::command) lint.command(*t.command, t.numbers());
    });
    test::RecordingPlatform pc;
    pc.logTicks = false;
    Reading shown;
    Show show{*image, pc, &shown};
    setupFont(show);
    for (std::size_t i = 0; i <= kScriptBytes; ++i) {
        const std::uint8_t c = nextDisplayChar(show);
        pc.log.clear();
        if (image->textPos.get() == 0xFFFF) break;
        shown.items.push_back(c);
    }
    return shown.items != lint.items;
}

}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    std::string error;
#if MARQUEE_FUZZ_READER == 1
    if (auto img = decodePcx(in, error)) (void)img->pixels.size();
#elif MARQUEE_FUZZ_READER == 2
    if (auto img = decodeIlbm(in, error)) (void)img->pixels.size();
#elif MARQUEE_FUZZ_READER == 3
    if (auto img = decodeBmp(in, error)) (void)img->pixels.size();
#elif MARQUEE_FUZZ_READER == 4
    if (auto font = parsePsf(in, error)) (void)psfToCp437(*font, nullptr);
    (void)readFontFile(in, 0, error);
#elif MARQUEE_FUZZ_READER == 5
    (void)readBdf(in, error);
#elif MARQUEE_FUZZ_READER == 6
    (void)readRawFont(in, size > 0 ? data[0] % 18 : 0, error);
#elif MARQUEE_FUZZ_READER == 7
    const auto list = parseEventList(in);
    (void)formatEventList(list.events);
#elif MARQUEE_FUZZ_READER == 8
    // The text reader, then the input as a show's script: the show and the lint must read it
    // alike, character by character and command by command.
    const auto text = convertScript(in, "s.txt", size > 0 && data[0] & 1);
    (void)text;
    if (scriptReadingsDiffer(in)) __builtin_trap();
#elif MARQUEE_FUZZ_READER == 9
    // The manifest layer; every file it names reads as the same few bytes.
    const FileReader reader = [](const std::string& path, std::vector<std::uint8_t>& out, std::string&) {
        out.assign(path.begin(), path.end());
        return path.size() % 3 != 0;
    };
    BuildResult r = buildShow(in, "show.toml", reader, BuildOptions{true});
    if (r.image) (void)unpackShow(*r.image);
#elif MARQUEE_FUZZ_READER == 10
    if (auto img = decodeGif(in, error)) (void)img->pixels.size();
#elif MARQUEE_FUZZ_READER == 11
    if (auto img = decodePng(in, error)) (void)img->pixels.size();
#endif
    return 0;
}

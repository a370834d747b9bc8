// libFuzzer targets for the readers of authors' files. One source, one target per reader: the
// reader is chosen at compile time by MARQUEE_FUZZ_READER.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "author/event_list.h"
#include "author/font_file.h"
#include "author/manifest.h"
#include "author/picture.h"
#include "author/psf.h"
#include "author/script_text.h"

using namespace marquee;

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
    const auto text = convertScript(in, "s.txt", size > 0 && data[0] & 1);
    (void)lintScript(text.bytes, text.positions, "s.txt", ScriptContext{});
    (void)lintScript(in, {}, "raw", ScriptContext{});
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

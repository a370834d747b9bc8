#include "fuzz_targets.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "author/check.h"
#include "author/event_list.h"
#include "author/font_file.h"
#include "author/manifest.h"
#include "author/midi.h"
#include "author/picture.h"
#include "author/play.h"
#include "author/psf.h"
#include "author/script_text.h"
#include "author/text_screen.h"
#include "author/tune_timeline.h"
#include "catalog/archive.h"
#include "files/pack_trailer.h"
#include "platform/emulated_pc.h"
#include "scroll/font.h"
#include "scroll/script.h"
#include "show/builtin_show.h"
#include "show/show.h"
#include "support/recording_platform.h"

namespace marquee::fuzz {

namespace {

using Bytes = std::span<const std::uint8_t>;

// What a tune reader accepts must be a valid tune: events within their ranges, as many as a
// show holds, at least one.
bool validTune(const TuneImport& tune) {
    if (!tune.errors.empty()) {
        return true;
    }
    if (tune.events.empty() || tune.events.size() > kMaxTuneEvents) {
        return false;
    }
    for (const auto& e : tune.events) {
        if (e.octave > 8 || e.pitch > 12 || e.articulation > 10 || e.duration >= 48 * 256) {
            return false;
        }
    }
    return true;
}

template <typename Decode>
bool picture(Bytes in, Decode decode) {
    std::string error;
    if (auto img = decode(in, error)) {
        // What a reader returns is whole: as many pixels as its size says.
        const std::size_t per = img->indexed ? 1 : 4;
        if (img->pixels.size() != std::size_t{img->width} * img->height * per) {
            return false;
        }
        // And every fit brings a small one to the screen's size.
        if (std::size_t{img->width} * img->height > (1u << 16)) {
            return true;
        }
        for (const PictureFit fit : {PictureFit::scale, PictureFit::crop, PictureFit::pad}) {
            DecodedImage fitted = *img;
            if (!fitPicture(fitted, fit, error) || fitted.width != 320 || fitted.height != 200 ||
                fitted.pixels.size() != std::size_t{320} * 200 * per) {
                return false;
            }
        }
        return true;
    }
    return !error.empty();
}

class StopAfterFrames : public ShowObserver, public MachineObserver {
public:
    explicit StopAfterFrames(std::uint64_t frames) : frames_(frames) {}
    void onKeyQuery(EmulatedPc& pc, std::uint64_t index) override {
        if (index == frames_) {
            pc.typeKey(0x1C0D);
        }
    }

private:
    std::uint64_t frames_;
};

// A show users load: an image that `check` passes runs a few hundred frames in the emulated PC
// without reading or writing outside the image. The input patches the built-in show's
// settings, tables and script, three bytes a patch (an offset and a value), or is a whole image.
bool show(Bytes in) {
    auto image = std::make_unique<ShowImage>();
    if (in.size() == kShowImageBytes) {
        std::memcpy(image->bytes(), in.data(), in.size());
    } else {
        copyBuiltinShow(*image);
        constexpr std::size_t kFrom = 0x583A, kTo = 0xA8DA;
        for (std::size_t i = 0; i + 3 <= in.size(); i += 3) {
            const std::size_t at = kFrom + ((in[i] | (in[i + 1] << 8)) % (kTo - kFrom));
            image->bytes()[at] = in[i + 2];
        }
    }
    if (hasErrors(checkShow(*image, "", nullptr))) {
        return true;
    }
    auto pc = std::make_unique<EmulatedPc>(MachineSettings{});
    StopAfterFrames stop(300);
    pc->setObserver(&stop);
    pc->loadProgram();
    Show run{*image, *pc, &stop};
    runShow(run);
    return true;
}

// Each item is a drawn character, or a command's id (from 256 on), count and numbers.
class Reading : public ShowObserver {
public:
    std::vector<std::uint32_t> items;
    void onScriptCommand(const ScriptCommand& c, std::span<const std::uint16_t> n) override {
        command(c, n);
    }
    void command(const ScriptCommand& c, std::span<const std::uint16_t> n) {
        items.push_back(256u + static_cast<std::uint32_t>(c.id));
        items.push_back(static_cast<std::uint32_t>(n.size()));
        items.insert(items.end(), n.begin(), n.end());
    }
};

// The input as a show's script: the show and the lint must read it alike, character by
// character and command by command.
bool scriptReadingsAgree(Bytes in) {
    auto image = std::make_unique<ShowImage>();
    copyBuiltinShow(*image);
    std::memset(image->scriptText, 0, kScriptBytes);
    std::memcpy(image->scriptText, in.data(), std::min(in.size(), kScriptBytes));
    Reading lint;
    (void)lintScript(*image, {}, "raw", [&lint](const ScriptToken& t) {
        if (t.kind == ScriptTokenKind::drawn) {
            lint.items.push_back(t.c);
        }
        if (t.kind == ScriptTokenKind::command) {
            lint.command(*t.command, t.numbers());
        }
    });
    test::RecordingPlatform pc;
    pc.logTicks = false;
    Reading shown;
    Show show{*image, pc, &shown};
    setupFont(show);
    for (std::size_t i = 0; i <= kScriptBytes; ++i) {
        const std::uint8_t c = nextDisplayChar(show);
        pc.log.clear();
        if (image->textPos.get() == 0xFFFF) {
            break;
        }
        shown.items.push_back(c);
    }
    return shown.items == lint.items;
}

struct Target {
    std::string_view name;
    bool (*run)(Bytes);
};

const Target kTargets[] = {
    {"pcx", [](Bytes in) { return picture(in, decodePcx); }},
    {"ilbm", [](Bytes in) { return picture(in, decodeIlbm); }},
    {"bmp", [](Bytes in) { return picture(in, decodeBmp); }},
    {"gif", [](Bytes in) { return picture(in, decodeGif); }},
    {"png", [](Bytes in) { return picture(in, decodePng); }},
    {"jpeg", [](Bytes in) { return picture(in, decodeJpeg); }},
    {"psf",
     [](Bytes in) {
         std::string error;
         if (auto font = parsePsf(in, error)) {
             (void)psfToCp437(*font, nullptr);
         }
         (void)readFontFile(in, 0, error);
         return true;
     }},
    {"bdf",
     [](Bytes in) {
         std::string error;
         (void)readBdf(in, error);
         return true;
     }},
    {"truetype",
     [](Bytes in) {
         // Every size the manifest takes, chosen by the input's length.
         const unsigned size = 1 + static_cast<unsigned>(in.size() % 16);
         std::string error;
         if (auto font = readOutlineFont(in, size, error)) {
             return font->height == size && font->glyphs.size() == 256u * size;
         }
         return !error.empty();
     }},
    {"raw_font",
     [](Bytes in) {
         std::string error;
         (void)readRawFont(in, in.empty() ? 0 : in[0] % 18, error);
         return true;
     }},
    {"event_list",
     [](Bytes in) {
         const auto list = parseEventList(in);
         (void)formatEventList(list.events);
         return true;
     }},
    {"script",
     [](Bytes in) {
         // The text reader, then the input as a show's script, read by the show and the lint.
         (void)convertScript(in, "s.txt", !in.empty() && (in[0] & 1));
         // The input's end as the end of a script area, where the line-break record is read.
         std::vector<std::uint8_t> area(kScriptBytes, 0);
         const std::size_t tail = std::min(in.size(), kScriptBytes);
         std::copy(in.end() - static_cast<std::ptrdiff_t>(tail), in.end(),
                   area.end() - static_cast<std::ptrdiff_t>(tail));
         const StoredScript stored = storedScript(area.data());
         (void)scriptToUtf8(stored.text, stored.lineBreaks);
         return scriptReadingsAgree(in);
     }},
    {"manifest",
     [](Bytes in) {
         // The manifest layer; every file it names reads as the same few bytes.
         const FileReader reader = [](const std::string& path, std::vector<std::uint8_t>& out,
                                      std::string&) {
             out.assign(path.begin(), path.end());
             return path.size() % 3 != 0;
         };
         BuildResult r = buildShow(in, "show.toml", reader, BuildOptions{true});
         if (r.image) {
             (void)unpackShow(*r.image);
         }
         return true;
     }},
    {"show", show},
    {"play", [](Bytes in) { return validTune(parsePlay(in)); }},
    {"midi", [](Bytes in) { return validTune(parseMidi(in)); }},
    {"text_screen",
     [](Bytes in) {
         const TextScreenResult r = readTextScreen(in);
         return r.ok ? r.screen.cursorRow < kTextRows && r.screen.cursorColumn < kTextColumns
                     : !r.error.empty();
     }},
    {"zip",
     [](Bytes in) {
         // An archive from anyone: entries as the catalog sees them, never more than the limit,
         // a show exactly a show's bytes, every name printable.
         ArchiveLimits limits;
         limits.maxEntries = 64;
         const ArchiveScan r = scanZipBytes(in, limits);
         if (!r.error.empty() && !r.entries.empty()) {
             return false;
         }
         if (r.entries.size() > limits.maxEntries) {
             return false;
         }
         for (const ArchiveEntry& e : r.entries) {
             if ((e.show && e.checksums.size != kShowImageBytes) ||
                 (!e.show && !e.sidecar && e.problem.empty()) ||
                 e.sidecarBytes.size() > limits.maxSidecarBytes ||
                 std::any_of(e.name.begin(), e.name.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
                 return false;
             }
         }
         return true;
     }},
    {"pack_trailer",
     [](Bytes in) {
         // The end of a program: the input, then (when the first byte is odd) a genuine trailer,
         // cut short or lengthened by what the second byte says, with a byte changed where the
         // next two say. A show is found only where a whole, true trailer ends the file.
         std::vector<std::uint8_t> tail(in.begin(), in.end());
         if (in.size() >= 4 && (in[0] & 1)) {
             static const std::vector<std::uint8_t> trailer = [] {
                 auto image = std::make_unique<ShowImage>();
                 copyBuiltinShow(*image);
                 return packTrailer(*image);
             }();
             tail.insert(tail.end(), trailer.begin(), trailer.end());
             const int cut = in[1] % 64 - 32;
             if (cut > 0) {
                 tail.resize(tail.size() - static_cast<std::size_t>(cut));
             } else {
                 tail.insert(tail.end(), static_cast<std::size_t>(-cut), in[2]);
             }
             tail[(std::size_t{in[2]} | std::size_t{in[3]} << 8) * 61 % tail.size()] ^= in[3];
         }
         const std::uint64_t fileBytes = tail.size() + (in.empty() ? 0u : (in[0] >> 1) * 4096u);
         const PackedShow r = findPackedShow(tail, fileBytes);
         if (r.codeBytes > fileBytes || (r.image && !r.error.empty())) {
             return false;
         }
         if (!r.image) {
             return true;
         }
         const auto genuine = packTrailer(*r.image);
         return tail.size() >= genuine.size() &&
                std::equal(genuine.begin(), genuine.end(),
                           tail.end() - static_cast<std::ptrdiff_t>(genuine.size()));
     }},
    {"pack_seal",
     [](Bytes in) {
         // A whole sealed program (the input as its code, with a mark, when the first byte is
         // odd), cut short or lengthened by what the second byte says, a byte changed where the
         // next two say (when the fourth's top bit is set). Its show is found only when it is
         // exactly as packed; otherwise it is incomplete exactly when shorter than packed.
         std::vector<std::uint8_t> file(in.begin(), in.end());
         std::vector<std::uint8_t> packed;
         if (in.size() >= 4 && (in[0] & 1)) {
             static const std::vector<std::uint8_t> trailer = [] {
                 auto image = std::make_unique<ShowImage>();
                 copyBuiltinShow(*image);
                 return packTrailer(*image);
             }();
             static const std::string mark = std::string("MARQUEE-PACKED-SIZE") + '\0';
             file.insert(file.begin() + (in[1] % 4), mark.begin(), mark.end());
             file.insert(file.begin() + (in[1] % 4) + mark.size(), 4, 0);
             // A program's code ends as an executable does (in its section headers), never in
             // the signature of a record pack appends.
             file.insert(file.end(), 24, 0);
             if (!setPackedMark(file, static_cast<std::uint32_t>(file.size() + trailer.size() +
                                                                 kPackSealBytes))) {
                 return true;  // the input holds a mark of its own
             }
             file.insert(file.end(), trailer.begin(), trailer.end());
             const auto seal = packSeal(file);
             file.insert(file.end(), seal.begin(), seal.end());
             packed = file;
             const int cut = in[1] % 64 - 32;
             if (cut > 0) {
                 file.resize(file.size() - static_cast<std::size_t>(cut));
             } else {
                 file.insert(file.end(), static_cast<std::size_t>(-cut), in[2]);
             }
             if (in[3] & 0x80) {
                 file[(std::size_t{in[2]} | std::size_t{in[3]} << 8) * 61 % file.size()] ^= in[3];
             }
         }
         const PackedShow r = findPackedShowInFile(file);
         if (r.image && !r.error.empty()) {
             return false;
         }
         if (packed.empty()) {
             return true;
         }
         if (file == packed) {
             return r.image != nullptr;
         }
         if (r.image) {
             return false;
         }
         // A byte changed as well may make it either; cut or added to alone, it is exactly one.
         const bool incomplete = r.error.find("incomplete") != std::string::npos;
         return (in[3] & 0x80) != 0 || incomplete == (file.size() < packed.size());
     }},
};

}  // namespace

bool runTarget(std::string_view name, std::span<const std::uint8_t> input) {
    for (const Target& t : kTargets) {
        if (t.name == name) {
            return t.run(input);
        }
    }
    return false;
}

const std::vector<std::string_view>& targetNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const Target& t : kTargets) {
            out.push_back(t.name);
        }
        return out;
    }();
    return names;
}

}  // namespace marquee::fuzz

#include "author/show_info.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "author/cp437.h"
#include "author/script_timeline.h"
#include "author/utf8.h"
#include "files/checksums.h"
#include "files/pack_trailer.h"
#include "scroll/script_reader.h"

namespace marquee {

namespace {

// One JSON object or array being written: keys in the order they are given, no spaces, so that
// a line can be compared byte for byte.
class Json {
public:
    Json& key(std::string_view k) {
        comma();
        string(k);
        out_ += ':';
        fresh_ = true;
        return *this;
    }
    Json& open(char bracket) {
        comma();
        out_ += bracket;
        fresh_ = true;
        return *this;
    }
    Json& close(char bracket) {
        out_ += bracket;
        fresh_ = false;
        return *this;
    }
    Json& text(std::string_view s) {
        comma();
        string(s);
        return *this;
    }
    Json& number(std::int64_t v) {
        comma();
        out_ += std::to_string(v);
        return *this;
    }
    Json& seconds(double v) {
        comma();
        char b[32];
        std::snprintf(b, sizeof b, "%.3f", v);
        out_ += b;
        return *this;
    }
    Json& boolean(bool v) {
        comma();
        out_ += v ? "true" : "false";
        return *this;
    }
    Json& null() {
        comma();
        out_ += "null";
        return *this;
    }
    std::string take() { return std::move(out_); }

private:
    void comma() {
        if (!fresh_) {
            out_ += ',';
        }
        fresh_ = false;
    }
    void string(std::string_view s) {
        out_ += '"';
        for (const char ch : s) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += ch;
            } else if (c < 0x20) {
                char b[8];
                std::snprintf(b, sizeof b, "\\u%04x", c);
                out_ += b;
            } else {
                out_ += ch;
            }
        }
        out_ += '"';
    }

    std::string out_;
    bool fresh_ = true;
};

constexpr std::array<const char*, kTextEffects> kTextEffectNames = {
    "noEffect", "textFadeOut", "fontSlideRight", "fontSlideLeft"};
constexpr std::array<const char*, kTransitions> kTransitionNames = {
    "cutIn",    "wipeUp",       "wipeDown",    "wipeLeft", "wipeRight",  "closeRows",
    "openRows", "closeColumns", "openColumns", "fadeIn",   "fadeOutLive"};

// What the show does with each setting, including the values outside its range (the
// departures of the show sequence).
const char* textEffectName(int v) {
    return v >= 0 && v < static_cast<int>(kTextEffects)
               ? kTextEffectNames[static_cast<std::size_t>(v)]
               : "noEffect";
}
const char* transitionName(int v, bool opening) {
    const int last = opening ? 9 : 10;
    return v >= 0 && v <= last ? kTransitionNames[static_cast<std::size_t>(v)] : "cutIn";
}

const char* bounceName(std::uint8_t mode) {
    return mode == 4 ? "fixed" : mode == 0 ? "down" : "up";
}

const char* directionName(std::uint8_t mode) {
    return mode == 2 ? "off" : mode == 1 ? "down" : "up";
}

std::string fontSource(const ShowImage& image, unsigned font) {
    if (font >= kFonts) {
        return "none";
    }
    const unsigned sel = image.fontRomSelect[font].get() & 0xFF;
    switch (sel) {
        case 0: return font >= 3 ? "slot " + std::to_string(font - 3) : "none";
        case 2: return "rom8x14";
        case 3: return "rom8x8";
        case 6: return "rom8x16";
        default: return "rom selector " + std::to_string(sel);
    }
}

// Where a show image lies in a file that is not one: the register lists that open and close
// the font plane are the same in every show, 20 bytes at 618Ch.
constexpr std::size_t kSignatureOffset = 0x618C;
constexpr std::array<std::uint8_t, 20> kSignature = {2, 4, 4, 7, 5, 0,    6, 4,    4, 2,
                                                     2, 3, 4, 3, 5, 0x10, 6, 0x0E, 4, 0};

struct Found {
    std::int64_t start = 0;  // where the image starts (negative: its first bytes are missing)
};

std::optional<Found> findImage(std::span<const std::uint8_t> bytes) {
    const auto at = std::search(bytes.begin(), bytes.end(), kSignature.begin(), kSignature.end());
    if (at == bytes.end()) {
        return std::nullopt;
    }
    return Found{static_cast<std::int64_t>(at - bytes.begin()) -
                 static_cast<std::int64_t>(kSignatureOffset)};
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Why bytes that are neither a show image nor a packed program are no show: their size against
// an image's, and where an image lies in them, if one does.
std::string notAShowReason(std::span<const std::uint8_t> bytes, std::optional<Found>& found) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    const auto want = static_cast<std::int64_t>(kShowImageBytes);
    std::string why = "not a show image: it has " + std::to_string(size) + " bytes, " +
                      std::to_string(size > want ? size - want : want - size) +
                      (size > want ? " more" : " fewer") + " than a show image's " +
                      std::to_string(want);
    found = findImage(bytes);
    if (found) {
        const std::int64_t header = found->start;
        const std::int64_t trailer = size - (found->start + want);
        if (header > 0 && trailer >= 0) {
            why += "; a show image lies inside it after a header of " +
                   plural(static_cast<std::uint64_t>(header), "byte", "bytes") +
                   (trailer > 0 ? ", with a trailer of " +
                                      plural(static_cast<std::uint64_t>(trailer), "byte", "bytes")
                                : std::string());
        } else if (header == 0 && trailer > 0) {
            why += "; it is a show image with a trailer of " +
                   plural(static_cast<std::uint64_t>(trailer), "byte", "bytes");
        } else if (header >= 0) {
            why += "; it begins as a show image but is cut short by " +
                   plural(static_cast<std::uint64_t>(-trailer), "byte", "bytes");
        } else {
            why += "; it holds part of a show image whose first " +
                   plural(static_cast<std::uint64_t>(-header), "byte is", "bytes are") +
                   " missing";
        }
    }
    return why;
}

void checksumsJson(Json& j, const char* key, const Checksums& c) {
    j.key(key).open('{');
    j.key("size").number(static_cast<std::int64_t>(c.size));
    j.key("md5").text(c.md5);
    j.key("sha1").text(c.sha1);
    j.key("sha256").text(c.sha256);
    j.key("crc32").text(c.crc32);
    j.close('}');
}

void aboutJson(Json& j, const About& about) {
    j.key("about").open('{');
    for (const auto& [k, v] : about.given()) {
        j.key(k).text(v);
    }
    j.close('}');
}

std::string aboutLine(const About& about) {
    std::string out;
    if (!about.get("title").empty()) {
        out += " \"" + about.get("title") + "\"";
    }
    const std::string& by = !about.get("author").empty() ? about.get("author") : about.get("group");
    if (!by.empty()) {
        out += " by " + by;
    }
    return out;
}

struct Command {
    std::size_t at;      // its first byte in scriptText
    std::size_t textAt;  // characters of the text drawn before it
    std::string source;  // as written, through the code page
    const ScriptCommand* command;
    std::vector<std::uint16_t> numbers;
};

struct Cycling {
    std::size_t channel;
    std::uint8_t first, last, mode;
    std::int8_t delay;
    std::optional<std::size_t> at;  // the command that set it; none: the show starts with it
};

// The show's settings, script, tune and pass, described into `j`; the one-line summary's part
// about them into `line`.
void describeShow(Json& j, std::string& line, const ShowImage& source) {
    auto image = std::make_unique<ShowImage>(source);
    const ShowImage& start = source;

    // The script, read once as the show reads it, commands applied to the copy's settings.
    std::string text;
    std::size_t drawn = 0;
    std::vector<Command> commands;
    std::vector<Cycling> cycling;
    std::vector<unsigned> fonts = {start.fontNumber};
    bool musicCommand = false;
    for (std::size_t ch = 0; ch < kCycleChannels; ++ch) {
        if (start.cycleMode[ch] != 2) {
            cycling.push_back({ch, start.cycleFirst[ch], start.cycleLast[ch], start.cycleMode[ch],
                               static_cast<std::int8_t>(start.cycleDelay[ch]), std::nullopt});
        }
    }
    PassEnd end = PassEnd::marker;
    std::size_t scriptBytes = kScriptBytes;
    for (;;) {
        const std::size_t first = static_cast<std::uint16_t>(image->textPos.get() + 1);
        const ScriptToken t = readToken(*image);
        const std::size_t last = std::min<std::size_t>(image->textPos.get(), kScriptBytes - 1);
        if (t.kind == ScriptTokenKind::end) {
            end = t.marker ? PassEnd::marker : PassEnd::areaEnd;
            scriptBytes = t.marker ? last + 1 : kScriptBytes;
            break;
        }
        if (t.kind == ScriptTokenKind::drawn) {
            appendUtf8(text, cp437ToUnicode(t.c));
            ++drawn;
            continue;
        }
        if (t.kind != ScriptTokenKind::command) {
            continue;
        }
        Command c{first, drawn, {}, t.command, {t.numbers().begin(), t.numbers().end()}};
        for (std::size_t i = first; i <= last && i < kScriptBytes; ++i) {
            appendUtf8(c.source, cp437ToUnicode(image->scriptText[i]));
        }
        commands.push_back(std::move(c));
        const bool applied = applyCommandSettings(*image, t);
        switch (t.command->id) {
            case ScriptCommandId::cycleChannel:
            case ScriptCommandId::cycleDelay:
            case ScriptCommandId::cycleMode:
            case ScriptCommandId::cycleFirst:
            case ScriptCommandId::cycleLast:
                if (applied) {
                    const std::size_t ch = t.n[0];
                    cycling.push_back({ch, image->cycleFirst[ch], image->cycleLast[ch],
                                       image->cycleMode[ch],
                                       static_cast<std::int8_t>(image->cycleDelay[ch]), first});
                }
                break;
            case ScriptCommandId::textFont:
                if (std::find(fonts.begin(), fonts.end(), image->fontNumber) == fonts.end()) {
                    fonts.push_back(image->fontNumber);
                }
                break;
            case ScriptCommandId::music: musicCommand = musicCommand || t.n[0] != 0; break;
            default: break;
        }
    }

    const ScriptTimeline timeline = followScript(start, 1, kMaxPassFrames, false);
    const std::uint64_t frames = passFrames(timeline, 1);
    const std::uint64_t waitTicks = timeline.passWaitTicks.empty() ? 0 : timeline.passWaitTicks[0];
    const bool never = timeline.end == PassEnd::never || frames == 0;
    const double pass = never ? 0.0 : passSeconds(frames, waitTicks);

    // The tune.
    const std::size_t events = std::min<std::size_t>(start.tuneHeaderCount(), kTuneCapacity);
    std::uint64_t notes = 0;
    std::uint64_t ticks = 0;
    for (std::size_t i = 0; i < events; ++i) {
        const TuneEvent e = tuneEventAt(start, i);
        notes += e.pitch >= 1 && e.pitch <= 12 ? 1 : 0;
        ticks += e.duration / 48 == 0 ? 1 : e.duration / 48;
    }
    const double tuneSeconds = static_cast<double>(ticks) * 65536.0 / 1193182.0;
    const bool plays = events > 0 && (start.musicOn != 0 || musicCommand);
    const bool loops = plays && (never || tuneSeconds < pass);

    j.key("settings").open('{');
    j.key("textEffect").open('{').key("value").number(start.textEffect);
    j.key("name").text(textEffectName(start.textEffect)).close('}');
    j.key("openTransition").open('{').key("value").number(start.openTransition);
    j.key("name").text(transitionName(start.openTransition, true)).close('}');
    j.key("closeTransition").open('{').key("value").number(start.closeTransition);
    j.key("name").text(transitionName(start.closeTransition, false)).close('}');
    j.key("band").open('{');
    j.key("bandY").number(start.bandY.get());
    j.key("bandTop").number(start.bandTop.get());
    j.key("bandBottom").number(start.bandBottom.get());
    j.key("bandLeft").number(start.bandLeft.get());
    j.key("bandRight").number(start.bandRight.get());
    j.key("bounceMode").number(start.bounceMode);
    j.key("bounce").text(bounceName(start.bounceMode));
    j.key("scrollSpeed").number(start.scrollSpeed.get());
    j.close('}');
    j.key("musicOn").number(start.musicOn);
    j.close('}');

    j.key("cycling").open('[');
    for (const Cycling& c : cycling) {
        j.open('{');
        j.key("channel").number(static_cast<std::int64_t>(c.channel));
        j.key("cycleFirst").number(c.first);
        j.key("cycleLast").number(c.last);
        j.key("cycleMode").number(c.mode);
        j.key("direction").text(directionName(c.mode));
        j.key("cycleDelay").number(c.delay);
        j.key("at");
        if (c.at) {
            j.number(static_cast<std::int64_t>(*c.at));
        } else {
            j.null();
        }
        j.close('}');
    }
    j.close(']');

    j.key("fonts").open('{');
    j.key("used").open('[');
    for (const unsigned f : fonts) {
        j.open('{');
        j.key("fontNumber").number(f);
        j.key("source").text(fontSource(start, f));
        j.key("height").number(f < kFonts ? start.fontHeights[f].get() : 0);
        j.close('}');
    }
    j.close(']');
    j.key("slots").open('[');
    for (std::size_t slot = 0; slot < kCustomFontSlots; ++slot) {
        const std::uint8_t* data = start.customFonts + slot * kCustomFontSlotBytes;
        const bool empty =
            std::all_of(data, data + kCustomFontSlotBytes, [](std::uint8_t b) { return b == 0; });
        const unsigned f = static_cast<unsigned>(slot + 3);
        const bool selected = (start.fontRomSelect[f].get() & 0xFF) == 0;
        if (empty && !selected) {
            continue;
        }
        j.open('{');
        j.key("slot").number(static_cast<std::int64_t>(slot));
        j.key("fontNumber").number(f);
        j.key("selected").boolean(selected);
        j.key("height").number(start.fontHeights[f].get());
        j.key("used").boolean(std::find(fonts.begin(), fonts.end(), f) != fonts.end() && selected);
        j.key("empty").boolean(empty);
        j.close('}');
    }
    j.close(']');
    j.close('}');

    j.key("script").open('{');
    j.key("bytes").number(static_cast<std::int64_t>(scriptBytes));
    j.key("end").text(end == PassEnd::marker ? "marker" : "areaEnd");
    j.key("characters").number(static_cast<std::int64_t>(drawn));
    j.key("text").text(text);
    j.key("commands").open('[');
    for (const Command& c : commands) {
        j.open('{');
        j.key("at").number(static_cast<std::int64_t>(c.at));
        j.key("textAt").number(static_cast<std::int64_t>(c.textAt));
        j.key("name").text(c.command->name);
        j.key("numbers").open('[');
        for (const auto n : c.numbers) {
            j.number(n);
        }
        j.close(']');
        j.key("source").text(c.source);
        j.close('}');
    }
    j.close(']');
    j.close('}');

    j.key("tune").open('{');
    j.key("events").number(static_cast<std::int64_t>(events));
    j.key("notes").number(static_cast<std::int64_t>(notes));
    j.key("rests").number(static_cast<std::int64_t>(events - notes));
    j.key("ticks").number(static_cast<std::int64_t>(ticks));
    j.key("seconds").seconds(tuneSeconds);
    j.key("plays").boolean(plays);
    j.key("loops").boolean(loops);
    j.close('}');

    j.key("pass").open('{');
    j.key("ends").text(never ? "never" : timeline.end == PassEnd::marker ? "marker" : "areaEnd");
    j.key("frames");
    if (never) {
        j.null();
    } else {
        j.number(static_cast<std::int64_t>(frames));
    }
    j.key("seconds");
    if (never) {
        j.null();
    } else {
        j.seconds(pass);
    }
    j.key("waitTicks").number(static_cast<std::int64_t>(waitTicks));
    j.close('}');

    char passText[64];
    if (never) {
        std::snprintf(passText, sizeof passText, "the script never returns to its beginning");
    } else {
        std::snprintf(passText, sizeof passText, "a pass of %.3f s (%llu frames, %s)", pass,
                      static_cast<unsigned long long>(frames),
                      timeline.end == PassEnd::marker ? "to the end marker" : "to the area's end");
    }
    line += ", " + std::string(passText) + ", " + plural(drawn, "character", "characters") + ", " +
            plural(commands.size(), "command", "commands") + ", " +
            (events == 0 ? std::string("no tune")
                         : plural(notes, "note", "notes") + (plays ? "" : " (never played)"));
}

}  // namespace

double passSeconds(std::uint64_t frames, std::uint64_t waitTicks) {
    // A refresh: 800 dots of 449 lines at 25.175 MHz; a tick: 65536 PIT clocks at 1.193182 MHz.
    const double refresh = 800.0 * 449.0 / 25'175'000.0;
    const double tick = 65536.0 / 1'193'182.0;
    return static_cast<double>(frames) * 2.0 * refresh + static_cast<double>(waitTicks) * tick;
}

std::unique_ptr<ShowImage> showImageIn(std::span<const std::uint8_t> bytes, std::string& kind,
                                       std::string& why) {
    if (bytes.size() == kShowImageBytes) {
        auto image = std::make_unique<ShowImage>();
        std::memcpy(image->bytes(), bytes.data(), kShowImageBytes);
        kind = "show image";
        return image;
    }
    PackedShow packed = findPackedShowInFile(bytes);
    if (packed.image) {
        kind = "packed program";
        return std::move(packed.image);
    }
    kind = "not a show";
    std::optional<Found> found;
    why = !packed.error.empty() ? packed.error : notAShowReason(bytes, found);
    return nullptr;
}

std::string settingsWords(const ShowImage& image) {
    std::string out = textEffectName(image.textEffect);
    out += ' ';
    out += transitionName(image.openTransition, true);
    out += ' ';
    out += transitionName(image.closeTransition, false);
    out += " bounce ";
    out += bounceName(image.bounceMode);
    for (std::size_t ch = 0; ch < kCycleChannels; ++ch) {
        if (image.cycleMode[ch] != 2) {
            out += " cycling";
            break;
        }
    }
    const std::size_t events = std::min<std::size_t>(image.tuneHeaderCount(), kTuneCapacity);
    out += events == 0 ? " no tune" : image.musicOn != 0 ? " tune music" : " tune";
    return out;
}

InfoReport describeFailure(const std::string& name, const std::string& error) {
    InfoReport r;
    Json j;
    j.open('{');
    j.key("file").text(name);
    j.key("schema").number(kInfoSchemaVersion);
    j.key("show").boolean(false);
    j.key("kind").text("unreadable");
    j.key("error").text(error);
    j.close('}');
    r.json = j.take();
    r.line = name + ": " + error;
    return r;
}

InfoReport describeShowFile(const InfoInput& in) {
    InfoReport r;
    Json j;
    j.open('{');
    j.key("file").text(in.name);
    j.key("schema").number(kInfoSchemaVersion);
    const Checksums sums = checksumsOf(in.bytes);
    const ShowImage* image = in.built;
    const char* kind = "show image";
    std::unique_ptr<ShowImage> read;
    std::string why;
    std::optional<Found> found;
    if (in.built) {
        kind = "manifest";
    } else if (in.bytes.size() == kShowImageBytes) {
        read = std::make_unique<ShowImage>();
        std::memcpy(read->bytes(), in.bytes.data(), kShowImageBytes);
        image = read.get();
    } else {
        PackedShow packed = findPackedShowInFile(in.bytes);
        if (packed.image) {
            kind = "packed program";
            read = std::move(packed.image);
            image = read.get();
        } else if (!packed.error.empty()) {
            kind = "not a show";
            why = packed.error;
        } else {
            kind = "not a show";
            why = notAShowReason(in.bytes, found);
        }
    }
    r.show = image != nullptr;
    j.key("show").boolean(r.show);
    j.key("kind").text(kind);
    if (!r.show) {
        j.key("error").text(why);
        if (found) {
            const auto want = static_cast<std::int64_t>(kShowImageBytes);
            j.key("found").open('{');
            j.key("offset").number(found->start);
            j.key("header").number(std::max<std::int64_t>(found->start, 0));
            j.key("trailer").number(std::max<std::int64_t>(
                static_cast<std::int64_t>(in.bytes.size()) - found->start - want, 0));
            j.key("missing").number(
                std::max<std::int64_t>(
                    found->start + want - static_cast<std::int64_t>(in.bytes.size()), 0) +
                std::max<std::int64_t>(-found->start, 0));
            j.close('}');
        }
    }
    checksumsJson(j, "checksums", sums);
    if (in.built) {
        checksumsJson(j, "imageChecksums", checksumsOf({in.built->bytes(), kShowImageBytes}));
    }
    aboutJson(j, in.about);
    r.line = in.name + ":" + aboutLine(in.about) + (in.about.empty() ? " " : ", ") +
             (image ? kind : why);
    if (image) {
        describeShow(j, r.line, *image);
    }
    r.line += ", md5 " + sums.md5;
    j.close('}');
    r.json = j.take();
    return r;
}

}  // namespace marquee

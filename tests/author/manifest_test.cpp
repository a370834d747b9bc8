// Manifests built into show images, their errors, and unpack giving back the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <map>
#include <random>

#include "author/default_palette.h"
#include "author/fields.h"
#include "author/manifest.h"
#include "author/manifest_file.h"
#include "author/psf.h"
#include "author_files.h"
#include "show/builtin_show.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using Files = std::map<std::string, std::vector<std::uint8_t>>;

BuildResult build(const std::string& manifest, const Files& files = {}, BuildOptions options = {}) {
    const FileReader reader = [&](const std::string& path, std::vector<std::uint8_t>& out,
                                  std::string& error) {
        const auto it = files.find(path);
        if (it == files.end()) {
            error = "cannot read: No such file or directory";
            return false;
        }
        out = it->second;
        return true;
    };
    return buildShow(test::bytesOf(manifest), "show.toml", reader, options);
}

std::string messages(const BuildResult& r) {
    std::string s;
    for (const auto& d : r.diagnostics) {
        s += d.format() + "\n";
    }
    return s;
}

// The messages about the manifest itself, without the check of the script that build runs.
std::string manifestMessages(const BuildResult& r) {
    std::string s;
    for (const auto& d : r.diagnostics) {
        if (d.file == "show.toml") {
            s += d.format() + "\n";
        }
    }
    return s;
}

TEST(Manifest, SettingsByFieldNameAndEverythingElseStored) {
    const auto r = build(
        "bandY = 60\nopenTransition = 3\nmaskColours = [1, 2, 3, 4, 5, 6, 7, 8]\n"
        "cycleDelay = [-1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]\n");
    ASSERT_TRUE(r.image) << messages(r);
    ShowImage stored;
    initShowImage(stored);
    EXPECT_EQ(r.image->bandY.get(), 60);
    EXPECT_EQ(r.image->openTransition, 3);
    EXPECT_EQ(r.image->maskColours[7].get(), 8);
    EXPECT_EQ(r.image->cycleDelay[0], -1);
    // Only those bytes differ from the stored image.
    std::size_t differ = 0;
    for (std::size_t i = 0; i < kShowImageBytes; ++i) {
        differ += r.image->bytes()[i] != stored.bytes()[i];
    }
    // bandY and the masks change their low bytes only; a show without a script gets an empty
    // one, its end marker.
    EXPECT_EQ(differ, 1u + 1 + 16 + 16 + 5);
}

TEST(Manifest, TitleIsKeptBesideTheImage) {
    const auto r = build("title = \"Caf\u00e9 <Summer> Sale\"\n");
    ASSERT_TRUE(r.image) << messages(r);
    EXPECT_EQ(r.title, "Caf\u00e9 <Summer> Sale");
    EXPECT_EQ(build("").title, "");
}

TEST(Manifest, ErrorsNameTheManifestLineAndKey) {
    const struct {
        const char* manifest;
        const char* expect;
    } cases[] = {
        {"bandY = 60\nbandWhy = 3\n",
         "show.toml:2:11: error: unknown key 'bandWhy': not a field of the show, nor picture, "
         "script, tune, textScreen, fonts, palette, about or title"},
        {"[about]\ntitel = \"Harbour\"\n",
         "show.toml:2:9: error: about: unknown key 'titel' (about takes title, author, group, "
         "date, source, licence, notes)"},
        {"[about]\ntitle = 3\n", "show.toml:2:9: error: about.title must be text in quotes"},
        {"\n\nbandY = 300\n", "show.toml:3:9: error: bandY: 300 is outside 0-166"},
        {"textEffect = 200\n",
         "show.toml:1:14: error: textEffect: 200 does not fit the field (-128-127)"},
        {"maskColours = [1, 2]\n",
         "show.toml:1:15: error: maskColours: expected 8 numbers, found 2"},
        {"scrollSpeed = \"fast\"\n", "show.toml:1:15: error: scrollSpeed: expected a whole number"},
        {"bandY = \n", "show.toml:1:9: error:"},
        {"closeTransition = 11\n", "show.toml:1:19: error: closeTransition: 11 is outside 0-10"},
        {"musicOn = 1\n",
         "show.toml:1:11: error: musicOn: the tune is switched on but has no events"},
        {"script = \"missing.txt\"\n",
         "show.toml:1:10: error: script: cannot read: No such file or directory"},
        {"[fonts]\n2 = \"f.psf\"\n",
         "show.toml:2:5: error: fonts.2: custom fonts are font numbers 3-7"},
        {"[fonts]\nbandY = 60\n",
         "show.toml:2:9: error: fonts.bandY: 'bandY' stands under [fonts]; move it above"},
        // Names that name nothing, and options nobody reads, are mistakes, not defaults.
        {"picture = \"\"\n", "show.toml:1:11: error: picture: the file name is empty"},
        {"script = { file = \"\" }\n", "show.toml:1:10: error: script: the file name is empty"},
        {"[fonts]\n4 = { file = \"\", height = 8 }\n",
         "show.toml:2:5: error: fonts.4: the file name is empty"},
        {"picture = { file = \"p.png\", dithr = true }\n",
         "show.toml:1:37: error: picture: unknown key 'dithr' (picture takes file, dither, fit)"},
        {"script = { file = \"s.txt\", appendend = false }\n",
         "show.toml:1:40: error: script: unknown key 'appendend' (script takes file, appendEnd)"},
        {"tune = { file = \"t.mid\", trak = 2 }\n",
         "show.toml:1:33: error: tune: unknown key 'trak' (tune takes file, track, channel)"},
        // Floats beyond any integer are refused before they are converted.
        {"bandY = 6e46\n", "show.toml:1:9: error: bandY: expected a whole number"},
        {"maskColours = [1, 2, 3, 4, 5, 6, 7, -1e300]\n",
         "show.toml:1:37: error: maskColours: expected a whole number"},
        {"tune = { file = \"t.mid\", track = 1e30 }\n",
         "show.toml:1:34: error: tune.track must be a whole number from 0 to 65535"},
        {"tune = { file = \"t.mid\", channel = nan }\n",
         "show.toml:1:36: error: tune.channel must be a whole number from 0 to 16"},
        {"[fonts]\n4 = { file = \"f.bin\", height = 1e19 }\n",
         "show.toml:2:32: error: fonts.4.height must be 1-16"},
        {"[fonts]\n4 = { file = \"f.bin\", height = 8.5 }\n",
         "show.toml:2:32: error: fonts.4.height must be 1-16"},
        {"[fonts]\n3 = \"odd.psf\"\n",
         "show.toml:2:5: error: fonts.3: odd.psf: a raw font of 2543 bytes is not 256 glyphs"},
        // `height` is a raw font's, `size` a TrueType or OpenType font's.
        {"[fonts]\n4 = { file = \"m.ttf\", height = 8 }\n",
         "show.toml:2:32: error: fonts.4.height: m.ttf is a TrueType or OpenType font: give its "
         "`size`"},
        {"[fonts]\n4 = { file = \"odd.psf\", size = 8 }\n",
         "show.toml:2:32: error: fonts.4.size: odd.psf is no TrueType or OpenType font"},
        {"[fonts]\n4 = { file = \"m.ttf\", size = 0 }\n",
         "show.toml:2:30: error: fonts.4.size must be 1-16"},
        {"[fonts]\n6 = \"wide.ttf\"\n",
         "show.toml:2:5: error: fonts.6: wide.ttf: the font is too wide for the show's 8-pixel "
         "cells at size 16: its widest character, 'W'"},
        {"title = 3\n", "show.toml:1:9: error: title: not a string"},
        {"title = \"\"\n", "show.toml:1:9: error: title: 0 characters, where it takes 1 to 200"},
        {"title = \"two\\nlines\"\n",
         "show.toml:1:9: error: title: one line of text, without control characters"},
    };
    const Files files = {
        {"odd.psf", std::vector<std::uint8_t>(2543, 1)},
        {"m.ttf", test::readBytes(MARQUEE_SOURCE_DIR
                                  "/tests/author/fixtures/fonts/DejaVuSansMono-cp437-subset.ttf")},
        {"wide.ttf", test::readBytes(MARQUEE_SOURCE_DIR
                                     "/tests/author/fixtures/fonts/DejaVuSans-wide-subset.ttf")},
    };
    for (const auto& c : cases) {
        const auto r = build(c.manifest, files);
        EXPECT_FALSE(r.image) << c.manifest;
        ASSERT_FALSE(r.diagnostics.empty()) << c.manifest;
        EXPECT_EQ(r.diagnostics[0].format().rfind(c.expect, 0), 0u) << r.diagnostics[0].format();
    }
}

// The system reads a file name only up to a NUL: "scr\u0000ipt.txt" would read "scr". A control
// character is an error at its own place in the manifest, escapes counted as what they stand for.
TEST(Manifest, AControlCharacterInAFileNameIsAnErrorAtItsPlace) {
    const Files files = {{"scr", test::bytesOf("one")}, {"p", {}}};
    const struct {
        const char* manifest;
        const char* expect;
    } cases[] = {
        {"script = \"scr\\u0000ipt.txt\"\n",
         "show.toml:1:14: error: script: the file name \"scr\\u0000ipt.txt\" holds U+0000, a "
         "control character"},
        {"picture = { dither = true, file = \"p\\u001B.png\" }\n",
         "show.toml:1:37: error: picture: the file name \"p\\u001B.png\" holds U+001B"},
        {"script = { file = \"\"\"\nab\\\n   c\\t.txt\"\"\" }\n",
         "show.toml:3:5: error: script: the file name \"abc\\u0009.txt\" holds U+0009"},
        {"picture = 'x\ty.png'\n", "show.toml:1:13: error: picture: the file name"},
        {"[fonts]\n4 = \"f\\u007F.psf\"\n",
         "show.toml:2:7: error: fonts.4: the file name \"f\\u007F.psf\" holds U+007F"},
        {"tune = \"\\u00e9\\u0085.mid\"\n",
         "show.toml:1:15: error: tune: the file name \"\xC3\xA9\\u0085.mid\" holds U+0085"},
    };
    for (const auto& c : cases) {
        const auto r = build(c.manifest, files);
        EXPECT_FALSE(r.image) << c.manifest;
        ASSERT_FALSE(r.diagnostics.empty()) << c.manifest;
        EXPECT_EQ(r.diagnostics[0].format().rfind(c.expect, 0), 0u) << r.diagnostics[0].format();
        EXPECT_TRUE(r.inputs.empty()) << c.manifest << ": nothing read";
    }
}

TEST(Manifest, FilesFillTheirFieldsAndAFontMakesItsNumberCustom) {
    std::vector<std::uint8_t> glyphs(256 * 14, 0x18);
    const test::TestPicture picture;
    const Files files = {
        {"p.png", picture.png()},
        {"f.psf", writePsf2Cp437(glyphs, 14)},
        {"raw.fnt", std::vector<std::uint8_t>(256 * 8, 0x81)},
        {"s.txt", test::bytesOf("Hello\n[M 2]world\n")},
        {"t.txt", test::bytesOf("# a tune\n3 10 1 96\n0 0 0 48\n")},
    };
    const auto r = build(
        "picture = \"p.png\"\nscript = \"s.txt\"\ntune = \"t.txt\"\nmusicOn = 1\n"
        "[fonts]\n5 = \"f.psf\"\n7 = { file = \"raw.fnt\", height = 8 }\n",
        files);
    ASSERT_TRUE(r.image) << messages(r);
    const ShowImage& s = *r.image;
    EXPECT_EQ(0, std::memcmp(s.picturePixels, picture.pixels.data(), 64000));
    EXPECT_EQ(0, std::memcmp(s.scriptText, "Hello[M 2]world[END]", 21));  // zero after the text
    EXPECT_EQ(s.tuneHeaderCount(), 2);
    EXPECT_EQ(tuneEventAt(s, 0).pitch, 10);
    EXPECT_EQ(tuneEventAt(s, 0).duration, 96);
    EXPECT_EQ(s.fontRomSelect[5].get(), 0);
    EXPECT_EQ(s.fontHeights[5].get(), 14);
    EXPECT_EQ(s.customFonts[2 * 4096 + 100], 0x18);
    EXPECT_EQ(s.customFonts[2 * 4096 + 256 * 14], 0);  // the rest of the slot is clear
    EXPECT_EQ(s.fontHeights[7].get(), 8);
    EXPECT_EQ(s.customFonts[4 * 4096], 0x81);
    EXPECT_EQ(s.fontRomSelect[4].get(), 6);  // untouched
}

// A TrueType font fills its slot at its size, and what it lacks is one warning at its key that
// lists every character, not one for each.
TEST(Manifest, ATrueTypeFontFillsItsSlotAtItsSizeAndItsGapsAreOneWarning) {
    const Files files = {
        {"m.ttf", test::readBytes(MARQUEE_SOURCE_DIR
                                  "/tests/author/fixtures/fonts/DejaVuSansMono-cp437-subset.ttf")},
        {"s.txt", test::bytesOf("[Tf 4]Hello\n")},
    };
    const auto r =
        build("script = \"s.txt\"\n[fonts]\n4 = { file = \"m.ttf\", size = 12 }\n", files);
    ASSERT_TRUE(r.image) << messages(r);
    const ShowImage& s = *r.image;
    EXPECT_EQ(s.fontRomSelect[4].get(), 0);
    EXPECT_EQ(s.fontHeights[4].get(), 12);
    const std::uint8_t* slot = s.customFonts + 1 * 4096;
    EXPECT_TRUE(std::any_of(slot + 'H' * 12, slot + 'H' * 12 + 12, [](auto b) { return b; }));
    EXPECT_TRUE(std::all_of(slot + 256 * 12, slot + 4096, [](auto b) { return b == 0; }));
    const std::string m = manifestMessages(r);
    EXPECT_EQ(m.rfind("show.toml:3:5: warning: fonts.4: m.ttf has no glyph, or an empty one, for "
                      "152 of code page 437's characters, which stay blank: \u263A \u263B ",
                      0),
              0u)
        << m;
    EXPECT_NE(m.find(" \u00C7 \u00FC \u00E2 \u00E4 "), std::string::npos)
        << m;                                             // 80h, 81h, 83h, 84h
    EXPECT_EQ(m.find("\u00E9"), std::string::npos) << m;  // 82h it has
    EXPECT_EQ(std::count(m.begin(), m.end(), '\n'), 1) << m;
}

// A build refuses what `check` rejects, script included, and says why; allowed through, the
// show is written with the same messages.
TEST(Manifest, ABuildRefusesWhatCheckRejectsAndSaysWhy) {
    const Files files = {
        {"s.txt", test::bytesOf("[Tc 99999][Ts 9][Tf 99][Cc 99,1,2,3,4][Pr 0,0]Hi")}};
    const std::string manifest = "script = \"s.txt\"\n";
    const auto refused = build(manifest, files);
    EXPECT_FALSE(refused.image);
    const std::string want =
        "s.txt:1:5: error: the number '99999' is longer than 4 characters\n"
        "s.txt:1:11: error: [Ts]: speed 9 is outside 0-3\n"
        "s.txt:1:17: error: [Tf]: font 99 is outside 0-7\n"
        "s.txt:1:24: error: [Cc]: channel 99 is outside 0-15\n"
        "s.txt:1:39: error: [Pr]: count 0 is outside 1-256\n"
        "s.txt:1:47: warning: font 3 has no glyphs (nothing in its slot: give it a file under "
        "[fonts] in the manifest), so the text drawn in it is invisible\n";
    EXPECT_EQ(messages(refused), want);
    const auto allowed = build(manifest, files, BuildOptions{true, true});
    ASSERT_TRUE(allowed.image);
    EXPECT_EQ(messages(allowed), want);
    // A stored palette component the DAC cannot hold is refused like one a command sets.
    std::string palette = "picturePalette = [64";
    for (int i = 1; i < 768; ++i) {
        palette += ", 0";
    }
    const auto r = build(palette + "]\n");
    EXPECT_FALSE(r.image);
    EXPECT_EQ(messages(r), "show.toml:1:18: error: picturePalette: entry 0 is 64, outside 0-63\n");
}

// A manifest that names no script gets an empty one, which ends at once, rather than 7000
// bytes the show would draw without an end marker.
TEST(Manifest, WithoutAScriptTheShowDrawsNothing) {
    const auto r = build("bandY = 60\n");
    ASSERT_TRUE(r.image) << messages(r);
    EXPECT_EQ(0, std::memcmp(r.image->scriptText, "[END]\0", 6));
    // A script the manifest gives as the field itself is taken as it is, and checked.
    std::string text = "scriptText = [65";
    for (std::size_t i = 1; i < kScriptBytes; ++i) {
        text += ", 65";
    }
    const auto raw = build(text + "]\n");
    EXPECT_FALSE(raw.image);
    EXPECT_EQ(messages(raw).rfind(
                  "show.toml[scriptText]:1:7001: error: the script has no end marker [END]\n", 0),
              0u)
        << messages(raw);
}

// Builds what unpack wrote and compares it byte for byte with the original.
void expectRoundTrip(const ShowImage& original) {
    const auto files = unpackShow(original);
    const auto r = build(std::string(files.at("show.toml").begin(), files.at("show.toml").end()),
                         files, BuildOptions{false, false});
    ASSERT_TRUE(r.image) << messages(r);
    for (const FieldInfo& f : showFields()) {
        EXPECT_EQ(0,
                  std::memcmp(original.bytes() + f.offset, r.image->bytes() + f.offset, f.bytes()))
            << f.name;
    }
}

// A script built and unpacked again keeps the author's line breaks where the area has room for
// them past the end marker, and the show built from what unpack wrote is the same image.
TEST(Manifest, UnpackGivesTheScriptBackWithItsLineBreaks) {
    const std::string full(6990, 'a');
    struct Case {
        const char* name;
        std::string script;
        std::string manifestExtra;
        std::string unpacked;
    };
    const Case cases[] = {
        {"lines and a blank line", "one \ntwo\n\nthree\n", "", "one \ntwo\n\nthree\n[END]"},
        {"a break after the marker", "Hi[END]\n", "", "Hi[END]\n"},
        {"notes after the marker", "Hi[END]\nnotes\n", "", "Hi[END]\nnotes\n"},
        {"CR LF and CR", "a\r\nb\rc[END]", "", "a\nb\nc[END]"},
        {"no line breaks", "one line[END]", "", "one line[END]"},
        {"no room past the text", full + "\nb[END]", "", full + "b[END]"},
        {"no end marker the show meets", "a\nb",
         "script = { file = \"s.txt\", appendEnd = false }\n", "ab"},
    };
    for (const Case& c : cases) {
        const std::string manifest =
            c.manifestExtra.empty() ? "script = \"s.txt\"\n" : c.manifestExtra;
        const auto r =
            build(manifest, {{"s.txt", test::bytesOf(c.script)}}, BuildOptions{false, false});
        ASSERT_TRUE(r.image) << c.name << messages(r);
        const auto files = unpackShow(*r.image);
        EXPECT_EQ(std::string(files.at("script.txt").begin(), files.at("script.txt").end()),
                  c.unpacked)
            << c.name;
        expectRoundTrip(*r.image);
        // The text the show reads is that of the script without its line breaks.
        std::string flat = c.script;
        std::erase_if(flat, [](char ch) { return ch == '\n' || ch == '\r'; });
        const auto oneLine =
            build(manifest, {{"s.txt", test::bytesOf(flat)}}, BuildOptions{false, false});
        ASSERT_TRUE(oneLine.image);
        const auto text = storedScript(r.image->scriptText).text;
        const auto flatText = storedScript(oneLine.image->scriptText).text;
        EXPECT_TRUE(std::equal(text.begin(), text.end(), flatText.begin(), flatText.end()))
            << c.name;
    }
    // A script the manifest gives byte by byte stays as it is given.
    std::string text = "scriptText = [65, 91, 69, 78, 68, 93";
    for (std::size_t i = 6; i < kScriptBytes; ++i) {
        text += ", 0";
    }
    const auto raw = build(text + "]\n");
    ASSERT_TRUE(raw.image) << messages(raw);
    EXPECT_TRUE(std::all_of(raw.image->scriptText + 6, raw.image->scriptText + kScriptBytes,
                            [](std::uint8_t b) { return b == 0; }));
}

// The repository's own folder builds as it stands into the built-in show, with nothing to
// report.
TEST(Manifest, TheBuiltInShowIsItsFolderBuilt) {
    const BuildResult r =
        buildManifestFile(std::filesystem::path(MARQUEE_SOURCE_DIR) / "data/default/show.toml");
    ASSERT_TRUE(r.image);
    EXPECT_TRUE(r.diagnostics.empty()) << r.diagnostics[0].format();
    ShowImage builtin;
    copyBuiltinShow(builtin);
    EXPECT_EQ(0, std::memcmp(r.image->bytes(), builtin.bytes(), kShowImageBytes));
    // Unpacked, it gives its script back as it was written.
    const auto unpacked = unpackShow(builtin).at("script.txt");
    EXPECT_EQ(unpacked, test::readBytes(std::filesystem::path(MARQUEE_SOURCE_DIR) /
                                        "data/default/script.txt"));
}

TEST(Manifest, UnpackThenBuildGivesTheBuiltinShowBack) {
    ShowImage builtin;
    copyBuiltinShow(builtin);
    expectRoundTrip(builtin);
    const auto files = unpackShow(builtin);
    const std::string manifest(files.at("show.toml").begin(), files.at("show.toml").end());
    // Content travels as files, not as arrays of numbers.
    EXPECT_EQ(manifest.find("picturePixels"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("scriptText"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("customFonts"), std::string::npos) << manifest;
}

TEST(Manifest, UnpackThenBuildKeepsAnEmptyScriptEmpty) {
    ShowImage s;
    initShowImage(s);  // no script at all: 7000 zeros
    expectRoundTrip(s);
}

TEST(Manifest, UnpackThenBuildKeepsEveryKindOfContentStateAndBuffer) {
    ShowImage s;
    copyBuiltinShow(s);
    std::mt19937 rng(5);
    auto fill = [&](std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            p[i] = static_cast<std::uint8_t>(rng());
        }
    };
    // Buffers, state and unused bytes with leftovers in them.
    fill(s.unused0000, 10);
    fill(s.scrollBand, 500);
    fill(s.strip + 9000, 100);
    fill(s.paletteWork, 768);
    fill(s.numberBuffer, 5);
    s.unused61A5 = 9;
    s.tunePos.set(3);
    s.textPos.set(17);
    s.scrollPhase.setSigned(-3);
    s.cycleCount[4] = 7;
    s.fontData[1].set(0x1000);
    // A font for every slot: heights 8 and 12 custom, a slot with data but no font using it.
    fill(s.customFonts + 4096, 256 * 8);
    s.fontRomSelect[4].set(0);
    s.fontHeights[4].set(8);
    fill(s.customFonts + 2 * 4096, 4096);
    s.fontRomSelect[6].set(0);
    s.fontHeights[6].set(12);  // bytes past 256 x 12 are left over
    fill(s.customFonts + 4 * 4096 + 10, 20);
    // A script without an end marker, with every byte value in it.
    for (int i = 0; i < 256; ++i) {
        s.scriptText[i] = static_cast<std::uint8_t>(i == '[' ? 'x' : i);
    }
    std::memset(s.scriptText + 256, 0, 7000 - 256);
    s.scriptText[3000] = 'q';  // text after a run of zeros
    // A tune with a header of its own and events past its count.
    s.setTuneHeaderCount(2);
    s.tuneHeader[0] = 0x55;
    for (int i = 0; i < 5; ++i) {
        setTuneEvent(s, i, TuneEvent{3, static_cast<std::uint8_t>(i + 1), 2, 100});
    }
    // A palette entry that a 6-bit palette cannot hold.
    s.picturePalette[30] = 200;
    expectRoundTrip(s);
}

// A script file cannot hold a NUL: the text before it goes into the file and the stored bytes
// into the field, so the round trip still holds.
TEST(Manifest, UnpackCarriesAScriptWithANulInTheField) {
    ShowImage s;
    copyBuiltinShow(s);
    std::memset(s.scriptText, 0, kScriptBytes);
    std::memcpy(s.scriptText, "Hi\0there[END]", 14);
    expectRoundTrip(s);
    const auto files = unpackShow(s);
    EXPECT_EQ(std::string(files.at("script.txt").begin(), files.at("script.txt").end()), "Hi");
}

// A truecolour PNG of a gradient of a thousand colours, as an editor saves a picture it has
// flattened.
std::vector<std::uint8_t> photoPng(unsigned w = 320, unsigned h = 200) {
    std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            std::uint8_t* p = &rgb[(std::size_t{y} * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(x * 40 / w * 6);
            p[1] = static_cast<std::uint8_t>(y * 25 / h * 10);
            p[2] = 90;
        }
    }
    test::TempDir dir;
    const auto file = dir.path() / "photo.png";
    std::string error;
    EXPECT_TRUE(writeRgbPng(file, static_cast<int>(w), static_cast<int>(h), rgb.data(), error))
        << error;
    return test::readBytes(file);
}

// An indexed picture whose palette is entry e = (e % 64, e / 4, 63 - e % 64).
test::TestPicture oldPicture() {
    test::TestPicture p;
    for (int e = 0; e < 256; ++e) {
        p.palette[e * 3] = static_cast<std::uint8_t>(e % 64);
        p.palette[e * 3 + 1] = static_cast<std::uint8_t>(e / 4);
        p.palette[e * 3 + 2] = static_cast<std::uint8_t>(63 - e % 64);
    }
    return p;
}

// The kept entries hold `palette`'s colours and no pixel of the picture takes one.
void expectKept(const ShowImage& s, const std::string& entries, const std::uint8_t* palette) {
    std::bitset<256> kept;
    for (std::size_t at = 0; at < entries.size();) {
        const std::size_t end = std::min(entries.find(", ", at), entries.size());
        const std::string part = entries.substr(at, end - at);
        const std::size_t dash = part.find('-');
        const int first = std::stoi(part);
        const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
        for (int e = first; e <= last; ++e) {
            kept.set(static_cast<std::size_t>(e));
        }
        at = end + 2;
    }
    for (std::size_t e = 0; e < 256; ++e) {
        if (kept[e]) {
            EXPECT_EQ(0, std::memcmp(s.picturePalette + e * 3, palette + e * 3, 3))
                << "entry " << e;
        }
    }
    for (std::size_t i = 0; i < sizeof s.picturePixels; ++i) {
        ASSERT_FALSE(kept[s.picturePixels[i]])
            << "pixel " << i << " took entry " << int(s.picturePixels[i]);
    }
}

TEST(ManifestPicture, OtherSizesNeedAFitAndTheErrorSaysWhereAndWhich) {
    const test::TestPicture small;
    std::vector<std::uint8_t> big(640 * 400);
    const Files files = {{"big.png", encodeIndexedPng(640, 400, big.data(), small.palette)},
                         {"photo.png", photoPng(500, 300)}};
    const struct {
        const char* manifest;
        const char* expect;
    } cases[] = {
        {"picture = \"big.png\"\n",
         "show.toml:1:11: error: picture: big.png is 640x400, a show picture 320x200; give it a "
         "fit: "
         "picture = { file = \"big.png\", fit = \"crop\" }"},
        {"picture = { file = \"big.png\", fit = \"stretch\" }\n",
         "show.toml:1:37: error: picture.fit must be \"scale\""},
        {"picture = \"photo.png\"\npalette.keep = [300]\n",
         "show.toml:2:17: error: palette.keep: an entry is a number from 0 to 255"},
        {"picture = \"photo.png\"\npalette.keep = [\"159-128\"]\n",
         "show.toml:2:17: error: palette.keep: an entry is a number from 0 to 255"},
        {"palette.keep = 5\n", "show.toml:1:16: error: palette.keep must be an array"},
        {"palette.frm = \"x\"\n", "show.toml:1:15: error: palette: unknown key 'frm'"},
        {"picture = { file = \"photo.png\", fit = \"pad\" }\npalette.from = \"photo.png\"\n",
         "show.toml:2:16: error: palette.from: photo.png has no palette of its own"},
    };
    for (const auto& c : cases) {
        const auto r = build(c.manifest, files);
        EXPECT_FALSE(r.image) << c.manifest;
        ASSERT_FALSE(r.diagnostics.empty()) << c.manifest;
        EXPECT_EQ(r.diagnostics[0].format().rfind(c.expect, 0), 0u) << r.diagnostics[0].format();
    }
    for (const char* fit : {"scale", "crop", "pad"}) {
        const auto r =
            build(std::string("picture = { file = \"big.png\", fit = \"") + fit + "\" }\n", files);
        EXPECT_TRUE(r.image) << fit << ": " << messages(r);
    }
}

TEST(ManifestPicture, KeptEntriesComeFromPaletteFromAndThePictureLeavesThem) {
    const test::TestPicture old = oldPicture();
    const Files files = {{"photo.png", photoPng()}, {"old.png", old.png()}};
    const auto r = build(
        "picture = \"photo.png\"\npalette.keep = [\"100-109\", 5]\npalette.from = \"old.png\"\n",
        files);
    ASSERT_TRUE(r.image) << messages(r);
    EXPECT_EQ(messages(r), "");
    expectKept(*r.image, "5, 100-109", old.palette);
    // A show file serves as well, and an empty list keeps nothing.
    ShowImage shown;
    initShowImage(shown);
    std::memcpy(shown.picturePalette, old.palette, 768);
    Files withShow = files;
    withShow["old.show"] =
        std::vector<std::uint8_t>(shown.bytes(), shown.bytes() + kShowImageBytes);
    const auto fromShow = build(
        "picture = \"photo.png\"\npalette.keep = [7]\npalette.from = \"old.show\"\n", withShow);
    ASSERT_TRUE(fromShow.image) << messages(fromShow);
    expectKept(*fromShow.image, "7", old.palette);
}

// The kept entries' colours come from what the manifest names or from the default palette,
// never from a show that lies beside it: each case says where, and what the build says.
TEST(ManifestPicture, KeptEntriesComeFromPaletteFromOrTheDefaultPaletteAndTheBuildSaysWhich) {
    const test::TestPicture old = oldPicture();
    const Files files = {{"photo.png", photoPng()},
                         {"s.txt", test::bytesOf("Go[Tc 15]Hi[Ti 1,64]there[Cc 3,200,207,0,2]")},
                         {"old.png", old.png()}};
    const std::string manifest = "picture = \"photo.png\"\nscript = \"s.txt\"\n";
    const std::uint8_t* defaults = defaultPalette().data();
    const struct {
        const char* name;
        std::string palette;  // the manifest's [palette] lines
        const char* kept;     // the entries kept, or null for none
        const std::uint8_t* colours;
        std::vector<std::string> says;  // the manifest's warnings, each from its start
    } cases[] = {
        // The stored text colour 32, [Tc 15], [Ti 1,64] over pattern 1's 32 rows, the channel.
        // (Alone, "Go" would keep 32 for its first pass and 64-95 after.)
        {"from alone keeps what the script uses",
         "palette.from = \"old.png\"\n",
         "15, 32, 64-95, 200-207",
         old.palette,
         {"show.toml:1:11: warning: picture: photo.png is truecolour: palette entries 15, 32, "
          "64-95, 200-207, which the script's colours and the cycling use, keep their colours "
          "from old.png, and the picture's colours take the other 214; name the entries to keep "
          "in palette.keep (palette.keep = [] for none)"}},
        {"neither keeps nothing and says what is lost",
         "",
         nullptr,
         nullptr,
         {"show.toml:1:11: warning: picture: photo.png is truecolour and takes all 256 palette "
          "entries, 15, 32, 64-95, 200-207 among them"}},
        {"an empty keep keeps nothing, silently", "palette.keep = []\n", nullptr, nullptr, {}},
        {"keep without from takes the default palette",
         "palette.keep = [15, \"64-95\"]\n",
         "15, 64-95",
         defaults,
         {"show.toml:3:16: warning: palette.keep: entries 15, 64-95 take their colours from the "
          "default palette, as there is no palette.from (0-15 the text screen's"}},
        {"a kept entry the default leaves black is said to end black",
         "palette.keep = [0, 15, \"200-207\"]\n",
         "0, 15, 200-207",
         defaults,
         {"show.toml:3:16: warning: palette.keep: entries 0, 15, 200-207 take their colours",
          "show.toml:3:16: warning: palette.keep: entries 200-207 end black, as the default "
          "palette has them: text or cycling in it shows black"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = build(manifest + c.palette, files);
        ASSERT_TRUE(r.image) << messages(r);
        const std::string said = manifestMessages(r);
        std::size_t lines = 0;
        for (const char ch : said) {
            lines += ch == '\n';
        }
        EXPECT_EQ(lines, c.says.size()) << said;
        for (const std::string& s : c.says) {
            EXPECT_NE(said.find(s), std::string::npos) << s << "\nin:\n" << said;
        }
        if (c.kept) {
            expectKept(*r.image, c.kept, c.colours);
        }
    }
}

// An indexed picture keeps its own palette; [palette] is said to change nothing, unless its
// palette.from agrees with the picture on every kept entry (the starter's copy of its own).
TEST(ManifestPicture, AnIndexedPictureSaysPaletteChangesNothingUnlessFromAgrees) {
    const test::TestPicture old = oldPicture();
    test::TestPicture other = oldPicture();
    other.palette[15 * 3] ^= 1;
    const Files files = {
        {"old.png", old.png()}, {"copy.png", old.png()}, {"other.png", other.png()}};
    const struct {
        const char* palette;
        bool said;
    } cases[] = {
        {"palette.keep = [15]\n", true},
        {"palette.keep = [15]\npalette.from = \"copy.png\"\n", false},
        {"palette.keep = [14]\npalette.from = \"other.png\"\n", false},
        {"palette.keep = [15]\npalette.from = \"other.png\"\n", true},
        {"palette.from = \"copy.png\"\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.palette);
        const auto r = build(std::string("picture = \"old.png\"\n") + c.palette, files);
        ASSERT_TRUE(r.image) << messages(r);
        EXPECT_EQ(messages(r).find("old.png is indexed: its own palette is used as it is") !=
                      std::string::npos,
                  c.said)
            << messages(r);
        EXPECT_EQ(0, std::memcmp(r.image->picturePalette, old.palette, 768));
    }
}

}  // namespace
}  // namespace marquee

/*
 * Turns a show image into one tall picture that documents it, together with a record of where each
 * part lies. The script is replayed token by token on a private copy to collect cycling channels
 * and colour maps, while font slots and the tune are decoded straight from the image. The show is
 * then rendered twice, once to find when its picture is visible and once to capture the chosen
 * refreshes. A single placement routine follows, run first without a canvas to learn the height
 * and then with a canvas of that height to draw. A failed render ends the work early with the
 * error set.
 */
#include "record/sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "layout/dac.h"
#include "pixels/resample.h"
#include "platform/monitor.h"
#include "record/recorder.h"
#include "scroll/font.h"
#include "scroll/script_reader.h"
#include "show/show.h"

namespace marquee {

namespace {

constexpr int kWidth = 1320;
constexpr int kMargin = 20;
// Comes to 1280 pixels, exactly the 256 palette entries at 5 pixels each, so a change to the width
// or margin also affects whether the palette strip fits.
constexpr int kInner = kWidth - 2 * kMargin;

constexpr Rgb kBackground{24, 24, 28};
constexpr Rgb kText{220, 220, 220};
constexpr Rgb kHeading{255, 210, 90};
constexpr Rgb kDim{130, 130, 140};
constexpr Rgb kCell{44, 44, 52};
constexpr Rgb kWarn{255, 110, 90};
constexpr Rgb kBar{170, 170, 180};
constexpr Rgb kGlyph{255, 255, 255};
constexpr Rgb kNote{120, 200, 255};
constexpr Rgb kNoteTail{50, 80, 110};

// The pitch of the cycling bars; the bars themselves are 4 pixels less, which leaves a gap between
// neighbours.
constexpr int kCycleRow = 16;
constexpr int kFontPanel = 250;
constexpr int kMapPitch = 124;
constexpr int kMapsShown = 30;
// Counts the entries for channels already cycling at the start too. Script changes past the limit
// are dropped without a note on the sheet, unlike colour maps, which are counted.
constexpr std::size_t kCyclesShown = 32;
constexpr int kRollLabels = 40;
constexpr int kFrameGap = 12;
// Frames pass at 35 a second in the frame loop; cycling counts them.
constexpr double kFramesPerSecond = 70.086 / 2;

// The palette is packed three DAC components to an entry, so entry 10 starts at byte 30. The
// components go through dacTo8 because the canvas takes 8-bit colours.
Rgb paletteColour(const ShowImage& image, std::uint8_t entry) {
    const std::uint8_t* p = &image.picturePalette[entry * 3];
    return {dacTo8(p[0]), dacTo8(p[1]), dacTo8(p[2])};
}

// The result holds at most 159 characters: snprintf cuts longer text and still ends it with a
// zero, so a long script name shortens a label instead of overrunning the buffer.
std::string format(const char* f, auto... args) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, f, args...);
    return buffer;
}

// The script file's own name, when it is known.
std::string scriptName(const SheetOptions& options) {
    if (!options.script || options.script->file.empty()) {
        return {};
    }
    const std::string& file = options.script->file;
    // Either kind of slash ends the folder part, so "shows/a.txt" and "shows\a.txt" both give
    // "a.txt"; with no slash the whole string is kept.
    const std::size_t slash = file.find_last_of("/\\");
    return file.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Where a script byte came from: its line and column in the script file, or its number.
std::string placeOf(const SheetOptions& options, std::size_t pos, bool withFile) {
    // The place table may be absent or shorter than the script. Positions outside it are named by
    // byte number counted from 1, so position 0 reads "byte 1".
    if (options.script && pos < options.script->places.size()) {
        const auto& p = options.script->places[pos];
        const std::string file = withFile ? scriptName(options) + ":" : std::string();
        return format("%s%u:%u", file.c_str(), p.line, p.column);
    }
    return format("byte %zu", pos + 1);
}

// A string that is too long comes back exactly `columns` long, the last two being dots: with 14,
// twelve characters survive. `columns` must be at least 2, or the subtraction wraps.
std::string cut(std::string s, std::size_t columns) {
    if (s.size() > columns) {
        s.resize(columns - 2);
        s += "..";
    }
    return s;
}

// One channel's settings as a value, so that a change can be found by comparing the whole state
// before and after a command.
struct CycleState {
    std::uint8_t first, last, mode;
    std::int8_t delay;
    bool operator==(const CycleState&) const = default;
};

CycleState cycleOf(const ShowImage& image, std::size_t ch) {
    return {image.cycleFirst[ch], image.cycleLast[ch], image.cycleMode[ch], image.cycleDelay[ch]};
}

// A channel that rotates something: on, and over more than one entry.
bool rotates(const CycleState& s) { return s.mode != 2 && s.first != s.last; }

// Expects a state that passed rotates(): mode 1 is shown as down and any other value as up, so a
// switched-off channel would be labelled as running.
SheetLayout::Cycle cycleEntry(std::size_t ch, const CycleState& s, std::string where) {
    SheetLayout::Cycle c;
    c.channel = static_cast<int>(ch);
    c.first = s.first;
    c.last = s.last;
    c.down = s.mode == 1;
    // A delay of zero or less is shown as a step every frame, which also keeps the rate below from
    // dividing by zero.
    c.delay = s.delay <= 0 ? 1 : s.delay;
    c.where = std::move(where);
    // The cast to a byte makes the count right for ranges that wrap: first 250 and last 5 give
    // -245, which is 11 as a byte, so 12 entries (250 to 255 and 0 to 5).
    const unsigned entries = static_cast<std::uint8_t>(s.last - s.first) + 1u;
    c.label = format("ch %zu: %u-%u (%u), %s, a step every %s (%.1f/s), %s", ch, s.first, s.last,
                     entries, c.down ? "down" : "up",
                     c.delay == 1 ? "frame" : format("%d frames", c.delay).c_str(),
                     kFramesPerSecond / c.delay, c.where.c_str());
    return c;
}

// The script read as the show reads it, over a copy of the image: the cycling channels and
// the colour maps its commands leave.
void readScript(const ShowImage& image, const SheetOptions& options, SheetLayout& layout) {
    // Reading tokens and applying commands changes the image's state, so the replay works on a
    // copy and the caller's image stays as it was for the later steps.
    auto copy = std::make_unique<ShowImage>(image);
    copy->textPos.set(0xFFFF);
    // The machine is here because Show needs one for buildColourMap; no show is run on it.
    EmulatedPc pc(MachineSettings{});
    Show show{*copy, pc, nullptr};
    // The state each channel was last seen in, including channels that do not rotate. A command
    // that sets what is already set therefore adds no bar, while switching a channel off and on
    // again adds a second one.
    std::array<CycleState, kCycleChannels> last{};
    for (std::size_t ch = 0; ch < kCycleChannels; ++ch) {
        last[ch] = cycleOf(image, ch);
        if (rotates(last[ch])) {
            layout.cycles.push_back(cycleEntry(ch, last[ch], "at start"));
        }
    }
    SheetLayout::ColourMap start;
    std::copy(std::begin(image.colourMap), std::end(image.colourMap), start.map.begin());
    start.label = {"at start"};
    // The starting map is always the first entry, so the list is never empty and the placement
    // code always gets a row height from it.
    layout.colourMaps.push_back(start);

    ScriptTrace trace;
    for (;;) {
        const ScriptToken t = readToken(*copy, &trace);
        if (t.kind == ScriptTokenKind::end) {
            break;
        }
        // Text and other non-command tokens are passed over, and so are commands for which
        // applyCommandSettings returns false. The call itself updates the copy, so it must come
        // before the state is read below.
        if (t.kind != ScriptTokenKind::command || !applyCommandSettings(*copy, t)) {
            continue;
        }
        const ScriptCommandId id = t.command->id;
        const std::string where = placeOf(options, trace.start, true);
        switch (id) {
            case ScriptCommandId::cycleChannel:
            case ScriptCommandId::cycleDelay:
            case ScriptCommandId::cycleMode:
            case ScriptCommandId::cycleFirst:
            case ScriptCommandId::cycleLast: {
                const std::size_t ch = t.n[0];
                const CycleState now = cycleOf(*copy, ch);
                // Compared after the command has been applied. A script that sets first, last and
                // mode in three commands can add up to three bars, one for each intermediate state
                // that rotates.
                if (now != last[ch] && rotates(now) && layout.cycles.size() < kCyclesShown) {
                    layout.cycles.push_back(cycleEntry(ch, now, where));
                }
                // Updated even when no bar was added, so the next comparison is against the true
                // previous state.
                last[ch] = now;
                break;
            }
            case ScriptCommandId::textColour:
            case ScriptCommandId::textGradientRun:
            case ScriptCommandId::textGradientList: {
                // The gradient commands need the map built from their settings before it is
                // copied; for textColour the map is taken as applyCommandSettings left it.
                if (id != ScriptCommandId::textColour) {
                    buildColourMap(show, t.n[0]);
                }
                SheetLayout::ColourMap m;
                std::copy(std::begin(copy->colourMap), std::end(copy->colourMap), m.map.begin());
                // The closing position is included in the quoted command, so it is held to the
                // last script byte to keep the read inside the buffer. A command from byte 10 to
                // byte 14 gives five characters.
                const std::size_t end = std::min<std::size_t>(trace.close, kScriptBytes - 1);
                const std::string command(
                    reinterpret_cast<const char*>(copy->scriptText) + trace.start,
                    end + 1 - trace.start);
                // Both lines are cut to 14 characters because the maps stand only kMapPitch pixels
                // apart and a longer label would run into the next one.
                m.label = {cut(placeOf(options, trace.start, false), 14), cut(command, 14)};
                if (layout.colourMaps.size() < kMapsShown) {
                    layout.colourMaps.push_back(m);
                } else {
                    // Feeds the "and N more" line under the maps.
                    ++layout.colourMapsLeftOut;
                }
                break;
            }
            default: break;
        }
    }
}

// Slot s belongs to font s + kFirstCustomFont. The slot's bytes are described even when that font
// is set to draw from elsewhere, in which case the label says so and is dimmed.
void readFonts(const ShowImage& image, SheetLayout& layout) {
    for (std::size_t s = 0; s < kCustomFontSlots; ++s) {
        SheetLayout::FontSlot& f = layout.fonts[s];
        f.slot = static_cast<int>(s);
        const std::size_t font = s + kFirstCustomFont;
        const unsigned stored = image.fontHeights[font].get();
        // A stored height of zero or above the maximum is replaced by the maximum, so the grid
        // below always has at least one row per glyph.
        f.height = stored >= 1 && stored <= kMaxCustomFontHeight ? stored : kMaxCustomFontHeight;
        // Only the low byte of the selector counts: zero means the font draws from its custom
        // slot.
        if ((image.fontRomSelect[font].get() & 0xFF) == 0) {
            f.fonts.push_back(static_cast<int>(font));
        }
        const std::uint8_t* bytes = image.customFonts + s * kCustomFontSlotBytes;
        // Tests the slot's full size, not just the rows that the height uses, so data left beyond
        // the last glyph row still makes the slot count as filled.
        f.empty =
            std::all_of(bytes, bytes + kCustomFontSlotBytes, [](std::uint8_t b) { return b == 0; });
        if (f.fonts.empty()) {
            f.label = format("slot %zu: no font draws from it", s);
        } else {
            f.label = format("slot %zu: font %zu, %u rows", s, font, f.height);
        }
    }
}

// Times are in timer ticks from the start of the pass. `sounding` is the part of `ticks` that is
// heard and never exceeds it; for a rest it has no meaning.
struct Note {
    std::uint64_t start;
    std::uint64_t ticks;
    std::uint64_t sounding;
    int semitone;  // -1: a rest
};

// Lays the events end to end, each starting where the one before it stopped, and leaves the sum in
// tune.ticks as the length of one pass.
std::vector<Note> readTune(const ShowImage& image, SheetLayout::Tune& tune) {
    std::vector<Note> notes;
    // The count comes from the image's header, so it is held to the table's capacity before it is
    // used as a loop bound.
    tune.events = std::min<std::size_t>(image.tuneHeaderCount(), kTuneCapacity);
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < tune.events; ++i) {
        const TuneEvent e = tuneEventAt(image, i);
        // The division drops fractions, and a short event would come to zero ticks; the minimum of
        // one keeps every event on the time line and the total above zero.
        const std::uint64_t ticks = std::max<std::uint64_t>(1, e.duration / kDurationPerTick);
        Note n{at, ticks, ticks, -1};
        // Pitches 1 to 12 are notes and anything else is a rest. Octave and articulation are
        // clamped to their tables before use.
        if (e.pitch >= 1 && e.pitch <= 12) {
            const unsigned octave = std::min<unsigned>(e.octave, kOctaves - 1);
            const unsigned articulation = std::min<unsigned>(e.articulation, kArticulations - 1);
            // Pitch counts from 1, hence the subtraction: octave 4 with pitch 10 is 4 x 12 + 9 =
            // 57.
            n.semitone = static_cast<int>(octave * 12 + e.pitch - 1);
            // Integer division can round a short note's sounding part down to zero, so it is
            // raised to one tick; the next line stops a large table value from running into the
            // following note.
            n.sounding = std::max<std::uint64_t>(
                1, ticks * image.articulationTenths[articulation].get() / kTenthsOfANote);
            n.sounding = std::min(n.sounding, ticks);
        }
        notes.push_back(n);
        at += ticks;
    }
    tune.ticks = at;
    return notes;
}

// The refreshes that show the picture (mode 13h, the display on), first and last: the strip
// spans them.
struct Span {
    // Zero means "not seen yet", which works because refreshes are numbered from 1.
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

bool runFrames(const ShowImage& image, const SheetOptions& options, SheetLayout& layout,
               std::vector<std::vector<std::uint8_t>>& thumbs, std::string& error) {
    RenderOptions render;
    render.frames = options.frames;
    render.machine = options.machine;
    Span span;
    // The first match fixes the start and each later one moves the end, so dark or text-mode
    // refreshes in between stay inside the span.
    render.onRefresh = [&span](const EmulatedPc& pc, std::uint64_t index) {
        if (pc.displayMode() == DisplayMode::graphics && pc.displayEnabled()) {
            span.first = span.first == 0 ? index : span.first;
            span.last = index;
        }
    };
    RenderResult r = renderShow(image, render);
    if (!r.ok) {
        error = r.error;
        return false;
    }
    if (span.first == 0 || options.stripFrames <= 0) {
        return true;  // the show never showed its picture
    }
    // The middles of equal stretches: the ends are often black (a fade in, a closing).
    const int n = options.stripFrames;
    for (int k = 0; k < n; ++k) {
        SheetLayout::Frame f;
        // For refreshes 100 to 220 and 12 frames, the first is 100 + 120 x 0.5 / 12 = 105 and the
        // last 100 + 120 x 11.5 / 12 = 215.
        f.refresh = span.first + static_cast<std::uint64_t>(std::llround(
                                     static_cast<double>(span.last - span.first) * (k + 0.5) / n));
        // A span shorter than the strip rounds several middles to the same refresh. Repeats are
        // adjacent because the numbers never fall, so a look at the last entry is enough. They
        // must go: the second run takes one thumbnail per refresh and would never reach the
        // repeat.
        if (!layout.frames.empty() && layout.frames.back().refresh == f.refresh) {
            continue;
        }
        layout.frames.push_back(f);
    }
    // The same deterministic run again, keeping the chosen refreshes.
    std::vector<std::uint8_t> rgb(kMonitorMaxBytes);
    // Index of the next frame to capture. One counter suffices because both the chosen numbers and
    // the refreshes rise, and it keeps `thumbs` in step with layout.frames.
    std::size_t next = 0;
    render.onRefresh = [&](const EmulatedPc& pc, std::uint64_t index) {
        if (next < layout.frames.size() && layout.frames[next].refresh == index) {
            const MonitorFrame m = renderMonitor(pc, index, rgb);
            thumbs.push_back(sheetThumbnail(rgb.data(), m.width, m.height));
            layout.frames[next].seconds = pc.nowSeconds();
            ++next;
        }
    };
    r = renderShow(image, render);
    // A leftover frame means the second run ended before a refresh that the first one reached, so
    // the strip would be incomplete and is refused.
    if (!r.ok || next != layout.frames.size()) {
        error = r.ok ? "the show ran differently the second time" : r.error;
        return false;
    }
    return true;
}

// Returns the same new height with or without a canvas, as the measuring pass relies on it.
int heading(Canvas* canvas, int y, const std::string& text) {
    if (canvas) {
        canvas->text(kMargin, y, text, kHeading, 16);
    }
    return y + 22;
}

// Places everything; with a canvas, draws it too. Returns the height used.
int place(const ShowImage& image, const SheetOptions& options, SheetLayout& layout,
          const std::vector<Note>& notes, const std::vector<std::vector<std::uint8_t>>& thumbs,
          Canvas* canvas) {
    // The running top of the next part. Every step of it must stay outside the canvas checks; a
    // step taken only while drawing would push later parts off a canvas sized by the other pass.
    int y = kMargin;
    if (canvas) {
        canvas->text(kMargin, y, options.title, kText, 16);
    }
    y += 28;

    // The picture, twice as large, in its own palette.
    y = heading(canvas, y, "picture");
    constexpr int kScale = SheetLayout::kPictureScale;
    layout.picture = {kMargin, y, static_cast<int>(kScreenWidth) * kScale,
                      static_cast<int>(kScreenHeight) * kScale};
    if (canvas) {
        for (std::size_t py = 0; py < kScreenHeight; ++py) {
            for (std::size_t px = 0; px < kScreenWidth; ++px) {
                canvas->fill({layout.picture.x + static_cast<int>(px) * kScale,
                              layout.picture.y + static_cast<int>(py) * kScale, kScale, kScale},
                             paletteColour(image, image.picturePixels[py * kScreenWidth + px]));
            }
        }
        // These lines stand to the right of the picture and keep their own height, so they do not
        // move `y`; they have to fit beside the picture.
        const int x = layout.picture.x + layout.picture.w + 24;
        int line = layout.picture.y;
        const auto info = [&](const std::string& s) {
            canvas->text(x, line, s, kText, 16);
            line += 20;
        };
        info(format("text effect %d, opening %d, closing %d", image.textEffect,
                    image.openTransition, image.closeTransition));
        info(format("band at row %u, bounce %u between rows %u and %u", image.bandY.get(),
                    image.bounceMode, image.bandTop.get(), image.bandBottom.get()));
        info(format("text in columns %u to %u, %u pixels a frame", image.bandLeft.get(),
                    image.bandRight.get(), image.scrollSpeed.get()));
        const auto end = findEndMarker(image);
        info(end ? format("script: %zu bytes to its end marker", *end)
                 : std::string("script: no end marker"));
        info(format("music %s at the start", image.musicOn ? "on" : "off"));
    }
    y += layout.picture.h + 16;

    // The palette, with one bar for each channel that cycles.
    y = heading(canvas, y, "palette and cycling");
    constexpr int kEntry = SheetLayout::kPaletteEntryWidth;
    layout.palette = {kMargin, y, 256 * kEntry, 40};
    if (canvas) {
        for (int e = 0; e < 256; ++e) {
            canvas->fill({layout.palette.x + e * kEntry, y, kEntry, layout.palette.h},
                         paletteColour(image, static_cast<std::uint8_t>(e)));
        }
        for (int e = 0; e < 256; e += 16) {
            const int x = layout.palette.x + e * kEntry;
            canvas->fill({x, y + layout.palette.h, 1, 4}, kDim);
            canvas->text(x, y + layout.palette.h + 6, format("%d", e), kDim);
        }
    }
    // Makes room for the tick marks and entry numbers drawn under the strip, which reach below its
    // 40 pixels.
    y += layout.palette.h + 18;
    if (layout.cycles.empty() && canvas) {
        canvas->text(kMargin, y, "no channel cycles the palette", kDim);
    }
    for (SheetLayout::Cycle& c : layout.cycles) {
        const int x0 = layout.palette.x + c.first * kEntry;
        if (c.first <= c.last) {
            // Both ends are included: entries 16 to 31 give a bar 16 x 5 = 80 pixels wide,
            // directly under those colours.
            c.bar = {x0, y, (c.last - c.first + 1) * kEntry, kCycleRow - 4};
        } else {
            // Through entry 255 and on from entry 0.
            c.bar = {x0, y, (256 - c.first) * kEntry, kCycleRow - 4};
            // For a range from 250 to 5 the first piece covers six entries up to the strip's right
            // end and this one six from its left end, 30 pixels each.
            c.wrapped = {layout.palette.x, y, (c.last + 1) * kEntry, kCycleRow - 4};
        }
        const int right = std::max(c.bar.x + c.bar.w, c.wrapped.x + c.wrapped.w);
        const int width = textWidth(c.label);
        // The label goes right of the bar if it fits inside the margin and otherwise left of the
        // first piece, but never past the canvas's left edge. A wrapped bar ends at the strip's
        // right end, so its label goes left.
        c.labelX =
            right + 6 + width <= kMargin + kInner ? right + 6 : std::max(0, c.bar.x - 6 - width);
        c.labelY = y + 2;
        if (canvas) {
            for (const Rect& r : {c.bar, c.wrapped}) {
                if (r.w <= 0) {
                    continue;
                }
                canvas->fill(r, kBar);
                // The way the colours move, as many times as the bar holds.
                const std::string arrow(static_cast<std::size_t>(r.w / 8), c.down ? '<' : '>');
                canvas->text(r.x + (r.w - textWidth(arrow)) / 2, r.y + 2, arrow, {0, 0, 0});
            }
            canvas->text(c.labelX, c.labelY, c.label, kText);
        }
        y += kCycleRow;
    }
    // Also leaves the height for the "no channel cycles" line, which does not move `y` itself.
    y += 16;

    // The custom font slots, each glyph of each.
    y = heading(canvas, y, "font slots");
    int tallest = 0;
    for (SheetLayout::FontSlot& f : layout.fonts) {
        const int x = kMargin + f.slot * kFontPanel;
        f.labelX = x;
        f.labelY = y;
        f.cellW = 10;
        f.cellH = static_cast<int>(f.height) + 2;
        f.gridX = x + 1;
        f.gridY = y + 14;
        const int gridH = 16 * f.cellH;
        // Taken before the canvas check so both passes agree. It adds the label line above the
        // grid and a gap below: 16 rows make cells of 18, a grid of 288 and 314 in all.
        tallest = std::max(tallest, 14 + gridH + 12);
        if (!canvas) {
            continue;
        }
        canvas->text(f.labelX, f.labelY, f.label, f.fonts.empty() ? kDim : kText);
        const Rect grid{f.gridX - 1, f.gridY - 1, 16 * f.cellW + 1, gridH + 1};
        if (f.empty) {
            // Nothing to draw: a hatch, so the slot is plainly blank.
            canvas->fill(grid, kCell);
            for (int gy = 0; gy < grid.h; ++gy) {
                for (int gx = 0; gx < grid.w; ++gx) {
                    if ((gx + gy) % 8 == 0) {
                        canvas->put(grid.x + gx, grid.y + gy, kDim);
                    }
                }
            }
            // "empty", and for a slot a font draws from, what that font will show.
            std::vector<std::pair<std::string, Rgb>> lines{{"empty", kText}};
            for (const int font : f.fonts) {
                lines.push_back({format("font %d: blank text", font), kWarn});
            }
            // Centres the lines: they stand 12 pixels apart, so half their total height is 6 for
            // each.
            int by = grid.y + grid.h / 2 - static_cast<int>(lines.size()) * 6;
            for (const auto& [line, colour] : lines) {
                const int bx = grid.x + (grid.w - textWidth(line)) / 2;
                canvas->fill({bx - 3, by - 3, textWidth(line) + 6, 14}, kBackground);
                canvas->text(bx, by, line, colour);
                by += 12;
            }
            continue;
        }
        const std::uint8_t* bytes = image.customFonts + f.slot * kCustomFontSlotBytes;
        for (int c = 0; c < 256; ++c) {
            const int cx = f.gridX + (c % 16) * f.cellW;
            const int cy = f.gridY + (c / 16) * f.cellH;
            canvas->fill({cx, cy, 8, static_cast<int>(f.height)}, kCell);
            for (unsigned r = 0; r < f.height; ++r) {
                // Glyphs are packed by the font's own height, not at a fixed 16 rows: at 14 rows,
                // glyph 65 starts at byte 910. Rows that would lie beyond the slot are drawn
                // blank.
                const std::size_t at = static_cast<std::size_t>(c) * f.height + r;
                const std::uint8_t bits = at < kCustomFontSlotBytes ? bytes[at] : 0;
                for (int b = 0; b < 8; ++b) {
                    // The highest bit is the leftmost pixel.
                    if ((bits >> (7 - b)) & 1) {
                        canvas->put(cx + b, cy + static_cast<int>(r), kGlyph);
                    }
                }
            }
        }
    }
    y += tallest + 8;

    // The colour maps: the text's colour at each pixel of its 32 x 8 cell.
    const std::string name = scriptName(options);
    y = heading(canvas, y,
                "colour maps: the text's colours, at the start and after each command" +
                    (name.empty() ? std::string() : " (places in " + name + ")"));
    // 1280 / 124 gives 10 maps to a row, so the limit of 30 fills three rows.
    const int perRow = kInner / kMapPitch;
    int mapRowHeight = 0;
    for (std::size_t i = 0; i < layout.colourMaps.size(); ++i) {
        SheetLayout::ColourMap& m = layout.colourMaps[i];
        const int col = static_cast<int>(i) % perRow;
        const int row = static_cast<int>(i) / perRow;
        // Two label lines of 10, a gap of 4, 32 cells of 4 and 16 below make 168. The 24 used for
        // the cells' top is the same labels and gap, so the two must change together.
        mapRowHeight = 10 * 2 + 4 + 32 * SheetLayout::ColourMap::kCellH + 16;
        m.labelX = kMargin + col * kMapPitch;
        m.labelY = y + row * mapRowHeight;
        m.cells = {m.labelX, m.labelY + 24, 8 * SheetLayout::ColourMap::kCellW,
                   32 * SheetLayout::ColourMap::kCellH};
        if (!canvas) {
            continue;
        }
        for (std::size_t l = 0; l < m.label.size(); ++l) {
            canvas->text(m.labelX, m.labelY + static_cast<int>(l) * 10, m.label[l],
                         l == 0 ? kDim : kText);
        }
        for (int r = 0; r < 32; ++r) {
            for (int k = 0; k < 8; ++k) {
                canvas->fill({m.cells.x + k * SheetLayout::ColourMap::kCellW,
                              m.cells.y + r * SheetLayout::ColourMap::kCellH,
                              SheetLayout::ColourMap::kCellW, SheetLayout::ColourMap::kCellH},
                             paletteColour(image, m.map[static_cast<std::size_t>(r * 8 + k)]));
            }
        }
    }
    // Rounds up, so 11 maps take two rows.
    const int mapRows = (static_cast<int>(layout.colourMaps.size()) + perRow - 1) / perRow;
    y += mapRows * mapRowHeight;
    if (layout.colourMapsLeftOut > 0) {
        if (canvas) {
            canvas->text(kMargin, y, format("and %d more", layout.colourMapsLeftOut), kDim);
        }
        y += 14;
    }
    y += 8;

    // The tune, as a piano roll: time across, pitch up.
    SheetLayout::Tune& tune = layout.tune;
    // The PC timer runs at 1193182 Hz and ticks once per 65536 counts, about 18.2 times a second;
    // 182 ticks come to 10.00 s.
    const double seconds = static_cast<double>(tune.ticks) * 65536.0 / 1193182.0;
    tune.label = tune.events == 0
                     ? std::string("tune: none")
                     : format("tune: %zu events, %llu ticks, %.2f s a pass", tune.events,
                              static_cast<unsigned long long>(tune.ticks), seconds);
    tune.labelX = kMargin;
    tune.labelY = y;
    y = heading(canvas, y, tune.label);
    int lowest = 1000;
    int highest = -1;
    for (const Note& n : notes) {
        if (n.semitone >= 0) {
            lowest = std::min(lowest, n.semitone);
            highest = std::max(highest, n.semitone);
        }
    }
    // `highest` keeps its starting -1 when no note was found, whether the tune is empty or all
    // rests. The roll then stays empty and its divisions are never reached.
    if (highest < 0) {
        if (canvas && tune.events > 0) {
            canvas->text(kMargin, y, "rests only: nothing sounds", kDim);
        }
        y += 14;
    } else {
        tune.lowest = lowest;
        tune.highest = highest;
        const int rows = highest - lowest + 1;
        // Aims at a roll about 240 pixels high: 13 semitones would give 18 and are held to 8, 40
        // give 6, and 100 would give 2 and are raised to 3, making the roll 300 high.
        tune.rowHeight = std::clamp(240 / rows, 3, 8);
        tune.roll = {kMargin + kRollLabels, y, kInner - kRollLabels, rows * tune.rowHeight};
        // Safe from division by zero, since a note exists here and each event lasts at least one
        // tick.
        tune.pixelsPerTick = static_cast<double>(tune.roll.w) / static_cast<double>(tune.ticks);
        const auto rowY = [&](int semitone) {
            return tune.roll.y + (highest - semitone) * tune.rowHeight;
        };
        const auto tickX = [&](std::uint64_t tick) {
            return tune.roll.x +
                   static_cast<int>(std::lround(static_cast<double>(tick) * tune.pixelsPerTick));
        };
        if (canvas) {
            canvas->fill(tune.roll, kCell);
            for (int s = lowest; s <= highest; ++s) {
                // Pitch 1 of an octave is semitone octave x 12, so multiples of 12 are the Cs that
                // get a line and a label.
                if (s % 12 == 0) {
                    canvas->fill({tune.roll.x, rowY(s) + tune.rowHeight - 1, tune.roll.w, 1}, kDim);
                    canvas->text(kMargin, rowY(s) + tune.rowHeight - 8, format("C%d", s / 12),
                                 kDim);
                }
            }
            for (const Note& n : notes) {
                if (n.semitone < 0) {
                    continue;
                }
                const int x0 = tickX(n.start);
                // The end is converted from its own tick rather than added as a width, so rounding
                // does not build up and neighbours meet. At least one pixel is kept for notes too
                // short for the scale.
                const int x1 = std::max(x0 + 1, tickX(n.start + n.ticks));
                const int xs = std::max(x0 + 1, tickX(n.start + n.sounding));
                // The full length is drawn first and the sounding part over it, leaving the silent
                // tail visible. One pixel less than the row keeps rows apart and the C lines in
                // view.
                canvas->fill({x0, rowY(n.semitone), x1 - x0, tune.rowHeight - 1}, kNoteTail);
                canvas->fill({x0, rowY(n.semitone), xs - x0, tune.rowHeight - 1}, kNote);
            }
            // A mark every second (every few when the tune is long).
            const double step = seconds > 60 ? 10.0 : seconds > 20 ? 5.0 : 1.0;
            for (double t = 0; t <= seconds; t += step) {
                // The reverse of the conversion to seconds above, so the marks share the notes'
                // scale. A tune of 45 seconds gets a mark every 5.
                const auto tick = static_cast<std::uint64_t>(t * 1193182.0 / 65536.0);
                const int x = tickX(tick);
                canvas->fill({x, tune.roll.y + tune.roll.h, 1, 4}, kDim);
                canvas->text(x, tune.roll.y + tune.roll.h + 6, format("%gs", t), kDim);
            }
        }
        y += tune.roll.h + 20;
    }
    y += 10;

    // Frames across the run.
    y = heading(canvas, y,
                layout.frames.empty()
                    ? std::string("frames: the show never showed its picture")
                    : format("frames: %zu across the show, from its picture's first refresh to "
                             "the end of its closing, at emulated times",
                             layout.frames.size()));
    // 1280 / 212 gives six frames to a row, so the default of 12 makes two rows.
    const int perStrip = kInner / (SheetLayout::kFrameW + kFrameGap);
    for (std::size_t i = 0; i < layout.frames.size(); ++i) {
        SheetLayout::Frame& f = layout.frames[i];
        const int col = static_cast<int>(i) % perStrip;
        const int row = static_cast<int>(i) / perStrip;
        f.at = {kMargin + col * (SheetLayout::kFrameW + kFrameGap),
                y + row * (SheetLayout::kFrameH + 26), SheetLayout::kFrameW, SheetLayout::kFrameH};
        if (canvas && i < thumbs.size()) {
            canvas->picture(f.at.x, f.at.y, thumbs[i].data(), SheetLayout::kFrameW,
                            SheetLayout::kFrameH, 1);
            canvas->text(f.at.x, f.at.y + f.at.h + 4, format("%.2f s", f.seconds), kDim);
        }
    }
    // Rounds up, and gives zero rows when there are no frames, so only the heading remains.
    const int stripRows = (static_cast<int>(layout.frames.size()) + perStrip - 1) / perStrip;
    y += stripRows * (SheetLayout::kFrameH + 26);
    return y + kMargin;
}

}  // namespace

// The result is tightly packed RGB, 200 x 150 x 3 = 90000 bytes, the form in which the strip hands
// it to the canvas.
std::vector<std::uint8_t> sheetThumbnail(const std::uint8_t* rgb, int w, int h) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(SheetLayout::kFrameW) *
                                  SheetLayout::kFrameH * 3);
    resampleArea(rgb, w, h, 3, out.data(), SheetLayout::kFrameW, SheetLayout::kFrameH);
    return out;
}

// The readers must finish before anything is placed, because the positions depend on how many
// bars, maps and frames they found.
Sheet makeSheet(const ShowImage& image, const SheetOptions& options) {
    Sheet sheet;
    SheetLayout& layout = sheet.layout;
    readScript(image, options, layout);
    readFonts(image, layout);
    const std::vector<Note> notes = readTune(image, layout.tune);
    std::vector<std::vector<std::uint8_t>> thumbs;
    if (!runFrames(image, options, layout, thumbs, sheet.error)) {
        // `ok` is still false and the canvas still the one-pixel default here, though the layout
        // already holds the script, font and tune data.
        return sheet;
    }
    const int height = place(image, options, layout, notes, thumbs, nullptr);
    sheet.canvas = Canvas(kWidth, height, kBackground);
    place(image, options, layout, notes, thumbs, &sheet.canvas);
    sheet.ok = true;
    return sheet;
}

}  // namespace marquee

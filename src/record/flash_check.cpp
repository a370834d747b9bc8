#include "record/flash_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/cost_model.h"
#include "platform/monitor.h"
#include "record/flash_analyser.h"
#include "show/show.h"

namespace marquee {

namespace {

// Enter, as the BIOS stores it: scan code 1Ch, character 0Dh.
constexpr std::uint16_t kEnterKey = 0x1C0D;
// The commands that change what the palette or the screen shows, named as causes.
constexpr bool changesColours(ScriptCommandId id) {
    switch (id) {
        case ScriptCommandId::cycleChannel:
        case ScriptCommandId::cycleDelay:
        case ScriptCommandId::cycleMode:
        case ScriptCommandId::cycleFirst:
        case ScriptCommandId::cycleLast:
        case ScriptCommandId::paletteColour:
        case ScriptCommandId::paletteRestore:
        case ScriptCommandId::textColour:
        case ScriptCommandId::textGradientRun:
        case ScriptCommandId::textGradientList:
        case ScriptCommandId::screenBlank: return true;
        default: return false;
    }
}

class FlashWatcher final : public MachineObserver, public ShowObserver {
public:
    FlashWatcher(ShowImage& image, const EmulatedPc& pc, const FlashCheckOptions& options)
        : image_(image),
          pc_(pc),
          options_(options),
          indices_(std::make_unique<std::uint8_t[]>(kMonitorMaxPixels)) {}

    FlashCheckResult finish(const EmulatedPc& pc) {
        result_.seconds = pc.nowSeconds();
        // The second round of the script shows what the first did: the same stretch again is
        // told as a time, not as an episode of its own.
        std::vector<FlashEpisode> kept;
        for (FlashEpisode& e : result_.episodes) {
            auto same = std::find_if(kept.begin(), kept.end(), [&](const FlashEpisode& k) {
                return k.kind == e.kind && k.causes == e.causes && k.commands == e.commands;
            });
            if (same == kept.end()) {
                kept.push_back(std::move(e));
            } else {
                same->again.push_back(e.fromSeconds);
            }
        }
        result_.episodes = std::move(kept);
        return std::move(result_);
    }

    // MachineObserver
    void onRefresh(EmulatedPc& pc, std::uint64_t index) override {
        if (!pc.displayEnabled()) {
            blankedAt_ = pc.nowSeconds();
        }
        // Unchanged pictures move no place's transitions; only the blinking of the text mode
        // changes what shows without a write.
        const std::uint64_t blink = pc.displayMode() == DisplayMode::text ? index / 16 : 0;
        if (pc.videoWrites() == lastWrites_ && blink == lastBlink_) {
            return;
        }
        lastWrites_ = pc.videoWrites();
        lastBlink_ = blink;
        previous_ = palette_;
        const MonitorFrame f =
            renderMonitorIndexed(pc, index, {indices_.get(), kMonitorMaxPixels}, palette_);
        const IndexedPicture picture{indices_.get(), f.width, f.height, palette_.data()};
        const double now = pc.nowSeconds();
        const FlashMoment moment = analyser_.add(now, picture);
        ++result_.pictures;
        note(flash::Kind::general, moment.general, now, picture, pc);
        note(flash::Kind::red, moment.red, now, picture, pc);
    }

    void onKeyQuery(EmulatedPc& pc, std::uint64_t) override {
        if (!keyTyped_ && (passOver_ || pc.nowSeconds() >= options_.mostSeconds)) {
            keyTyped_ = pc.typeKey(kEnterKey);
            result_.wholePass = passOver_;
        }
    }

    // ShowObserver
    void onOpened() override { phase_ = Phase::frames; }
    void onFrame(std::uint64_t) override {
        const std::uint16_t raw = image_.textPos.get();
        const int pos = raw == 0xFFFF ? -1 : raw;
        // The script has come round when its place moves back. The reader runs ahead of the band
        // by up to its width, so the pass has been shown once it comes round a second time.
        if (pos < lastPos_) {
            ++rounds_;
        }
        passOver_ = rounds_ >= 2;
        lastPos_ = pos;
    }
    void onClosed() override { phase_ = Phase::closed; }
    void onScriptCommand(const ScriptCommand& command, std::span<const std::uint16_t>) override {
        if (!changesColours(command.id)) {
            return;
        }
        // The command's bracket: the last one at or before where the reader stands.
        std::size_t at = std::min<std::size_t>(image_.textPos.get(), kScriptBytes - 1);
        while (at > 0 && image_.scriptText[at] != '[') {
            --at;
        }
        recent_[recentNext_] = {pc_.nowSeconds(), static_cast<std::uint16_t>(at)};
        recentNext_ = (recentNext_ + 1) % recent_.size();
        recentCount_ = std::min(recentCount_ + 1, recent_.size());
    }

private:
    enum class Phase { before, frames, closed };

    void note(flash::Kind kind, const FlashBreach& breach, double now,
              const IndexedPicture& picture, const EmulatedPc& pc) {
        const std::size_t k = kind == flash::Kind::general ? 0 : 1;
        if (!breach.breaks) {
            return;
        }
        FlashEpisode* e =
            open_[k] >= 0 ? &result_.episodes[static_cast<std::size_t>(open_[k])] : nullptr;
        if (!e || now - e->toSeconds > 1.0) {
            open_[k] = static_cast<int>(result_.episodes.size());
            result_.episodes.push_back({});
            e = &result_.episodes.back();
            e->kind = kind;
            e->fromSeconds = now;
        }
        e->toSeconds = now;
        e->area = std::max(e->area, breach.area);
        e->flashesPerSecond = std::max(e->flashesPerSecond, breach.flashesPerSecond);
        causes(*e, kind, now, picture, pc);
    }

    // Compared before it is copied: a long stretch names the same causes at every refresh.
    static void addCause(FlashEpisode& e, std::string_view cause) {
        if (std::find(e.causes.begin(), e.causes.end(), cause) == e.causes.end()) {
            e.causes.emplace_back(cause);
        }
    }

    void causes(FlashEpisode& e, flash::Kind kind, double now, const IndexedPicture& picture,
                const EmulatedPc& pc) {
        char text[96];
        if (phase_ == Phase::before) {
            if (pc.displayMode() == DisplayMode::text) {
                std::snprintf(text, sizeof text, "the text effect (textEffect %d)",
                              image_.textEffect);
            } else {
                std::snprintf(text, sizeof text, "the opening transition (openTransition %d)",
                              image_.openTransition);
            }
            addCause(e, text);
        } else if (phase_ == Phase::frames && keyTyped_) {
            std::snprintf(text, sizeof text, "the closing transition (closeTransition %d)",
                          image_.closeTransition);
            addCause(e, text);
        } else if (phase_ == Phase::closed) {
            addCause(e, "the return to the DOS screen");
        }
        if (blankedAt_ >= 0.0 && now - blankedAt_ < 1.0) {
            addCause(e, "screen blanking");
        }
        if (phase_ == Phase::frames && !keyTyped_) {
            const std::bitset<256> shown = analyser_.entriesWhereBreaking(kind, picture);
            std::bitset<256> changed;
            for (std::size_t i = 0; i < 256; ++i) {
                changed[i] = shown[i] && (palette_[i * 3] != previous_[i * 3] ||
                                          palette_[i * 3 + 1] != previous_[i * 3 + 1] ||
                                          palette_[i * 3 + 2] != previous_[i * 3 + 2]);
            }
            for (std::size_t c = 0; c < kCycleChannels; ++c) {
                if (image_.cycleMode[c] == 2) {
                    continue;
                }
                const unsigned first = image_.cycleFirst[c];
                const unsigned last = image_.cycleLast[c];
                bool hit = false;
                for (unsigned i = 0; i < 256 && !hit; ++i) {
                    const bool inside =
                        first <= last ? i >= first && i <= last : i >= first || i <= last;
                    hit = inside && first != last && changed[i];
                }
                if (hit) {
                    std::snprintf(text, sizeof text,
                                  "palette cycling channel %zu (entries %u-%u, cycleDelay %d)", c,
                                  first, last, image_.cycleDelay[c]);
                    addCause(e, text);
                }
            }
        }
        for (std::size_t n = 0; n < recentCount_; ++n) {
            const Command& c = recent_[(recentNext_ + recent_.size() - 1 - n) % recent_.size()];
            if (now - c.seconds > 1.0) {
                break;
            }
            if (std::find(e.commands.begin(), e.commands.end(), c.offset) == e.commands.end()) {
                e.commands.push_back(c.offset);
            }
        }
    }

    ShowImage& image_;
    const EmulatedPc& pc_;
    const FlashCheckOptions& options_;
    std::unique_ptr<std::uint8_t[]> indices_;
    std::array<std::uint8_t, 768> palette_{};
    std::array<std::uint8_t, 768> previous_{};
    FlashAnalyser analyser_;
    FlashCheckResult result_;
    std::array<int, 2> open_{-1, -1};
    std::uint64_t lastWrites_ = ~0ULL;
    std::uint64_t lastBlink_ = 0;
    double blankedAt_ = -1.0;
    Phase phase_ = Phase::before;
    int lastPos_ = -2;
    int rounds_ = 0;
    bool passOver_ = false;
    bool keyTyped_ = false;
    struct Command {
        double seconds = 0.0;
        std::uint16_t offset = 0;
    };
    std::array<Command, 64> recent_{};
    std::size_t recentNext_ = 0;
    std::size_t recentCount_ = 0;
};

}  // namespace

FlashCheckResult checkFlashes(const ShowImage& source, const FlashCheckOptions& options) {
    auto image = std::make_unique<ShowImage>(source);
    auto pc = std::make_unique<EmulatedPc>(options.machine);
    auto watcher = std::make_unique<FlashWatcher>(*image, *pc, options);
    pc->setObserver(watcher.get());
    pc->loadProgram();
    Show show{*image, *pc, watcher.get()};
    runShow(show);
    pc->setObserver(nullptr);
    return watcher->finish(*pc);
}

}  // namespace marquee
